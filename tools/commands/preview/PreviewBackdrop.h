// The screen's still parts drawn once into one picture.
#pragma once

#include "engine/core/Node.h"
#include "engine/ui/RenderTexture.h"

namespace preview {

// Holds nodes that never change (the sky, the panels, fixed captions) and, in a window, draws
// them into one picture of the screen's pixel size the first time it is shown, then shows only
// that: layer upon layer of translucent panels costs a software renderer more than everything
// that moves. Without a window it simply draws its nodes.
class PreviewBackdrop : public engine::Node {
public:
    static PreviewBackdrop* create();
    bool init() override;

    // Where the still nodes go (in scene space).
    engine::Node* content() const { return content_; }
    bool isBaked() const { return picture_ != nullptr; }

protected:
    void drawSubtree(engine::DrawContext& context, const engine::DrawState& state) override;

private:
    bool bake();

    engine::Node* content_ = nullptr;           // a child, hidden once baked
    engine::RenderTexture* picture_ = nullptr;  // a child
    float bakedScale_ = 0.0f;
    float failedScale_ = 0.0f;
};

}  // namespace preview
