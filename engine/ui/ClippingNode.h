#pragma once

#include <vector>

#include "engine/core/Node.h"

namespace engine {

// Shows its children only where its stencils are drawn (or, inverted, only outside them). The
// stencils are nodes of their own, drawn with the clipping node's transform but never shown;
// several stencils add up. With an alpha threshold below 1, stencil pixels whose alpha is not
// above it do not count (a sprite's transparent corners then stay outside the mask); at 1 every
// pixel a stencil covers counts. Without a stencil, nothing is drawn, unless inverted.
class ClippingNode : public Node {
public:
    static ClippingNode* create();
    static ClippingNode* create(Node* stencil);
    bool init() override;
    bool init(Node* stencil);

    // Replaces all stencils by this one (null: none).
    void setStencil(Node* stencil);
    Node* stencil() const { return stencils_.empty() ? nullptr : stencils_.front(); }
    void addStencil(Node* stencil);
    void removeAllStencils();
    const std::vector<Node*>& stencils() const { return stencils_; }
    bool hasContent() const { return !stencils_.empty(); }

    void setAlphaThreshold(float threshold) { alphaThreshold_ = threshold; }
    float alphaThreshold() const { return alphaThreshold_; }
    void setInverted(bool inverted) { inverted_ = inverted; }
    bool isInverted() const { return inverted_; }

    // Stencils live with the clipping node: they enter and leave the running tree with it.
    void onEnter() override;
    void onEnterTransitionFinished() override;
    void onExitTransitionStarted() override;
    void onExit() override;

protected:
    ~ClippingNode() override;
    void drawSubtree(DrawContext& context, const DrawState& state) override;

    std::vector<Node*> stencils_;
    float alphaThreshold_ = 1;
    bool inverted_ = false;
};

}  // namespace engine
