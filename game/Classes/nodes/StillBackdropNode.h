// The screen's still parts (the sky behind the board, its tray) drawn once into one picture.
#pragma once

#include <vector>

#include "engine/core/Node.h"
#include "engine/ui/RenderTexture.h"

// Holds nodes that never change (the sky, the panels, fixed captions) and, in a window, draws
// them into one picture of the screen's pixel size the first time it is shown, then shows only
// that: layer upon layer of translucent pictures costs the renderer more than everything
// that moves. Without a window it simply draws its nodes.
class StillBackdropNode : public engine::Node {
public:
    static StillBackdropNode* create();
    bool init() override;

    // Where the still nodes go (in scene space).
    engine::Node* content() const { return content_; }
    // A part of the screen (in scene space) that something opaque always covers: the picture
    // leaves it out rather than have every pixel of it drawn twice.
    void setHole(engine::Rect hole) { hole_ = hole; }
    bool isBaked() const { return picture_ != nullptr; }

protected:
    ~StillBackdropNode() override;
    void drawSubtree(engine::DrawContext& context, const engine::DrawState& state) override;

private:
    bool bake();

    engine::Node* content_ = nullptr;           // a child, hidden once baked
    engine::RenderTexture* picture_ = nullptr;  // retained: the pieces show its texture
    std::vector<engine::Node*> pieces_;         // children
    engine::Rect hole_;
    float bakedScale_ = 0.0f;
    float failedScale_ = 0.0f;
};
