// A clipping node with several stencils: children show only where any stencil is drawn (or, when
// inverted, only outside all of them). The tutorial spotlight cuts its holes with it.
#pragma once

#include <vector>

#include "engine/core/Node.h"

class PluralClippingNode : public engine::Node {
public:
    static PluralClippingNode* create();
    bool init() override;

    // Taken only once: a node that already has stencils keeps them.
    void setStencils(const std::vector<engine::Node*>& stencils);
    const std::vector<engine::Node*>& stencils() const { return stencils_; }

    void setAlphaThreshold(float value) { alphaThreshold_ = value; }
    float getAlphaThreshold() const { return alphaThreshold_; }
    void setInverted(bool flag) { inverted_ = flag; }
    bool isInverted() const { return inverted_; }
    bool hasContent() const { return !stencils_.empty(); }

    // The stencils are not children, so they follow the node's own enter and exit.
    void onEnter() override;
    void onEnterTransitionFinished() override;
    void onExitTransitionStarted() override;
    void onExit() override;

protected:
    ~PluralClippingNode() override;
    void drawSubtree(engine::DrawContext& context, const engine::DrawState& state) override;

private:
    std::vector<engine::Node*> stencils_;
    float alphaThreshold_ = 1.0f;
    bool inverted_ = false;
};
