#include "PreviewBackdrop.h"

#include <cmath>

#include "engine/core/Ref.h"
#include "engine/render/DrawContext.h"

namespace preview {

PreviewBackdrop* PreviewBackdrop::create() {
    return engine::createRef<PreviewBackdrop>();
}

bool PreviewBackdrop::init() {
    if (!Node::init()) return false;
    content_ = engine::Node::create();
    addChild(content_);
    return true;
}

bool PreviewBackdrop::bake() {
    engine::DrawContext* context = engine::DrawContext::active();
    if (!context || context->isHeadless()) return false;
    // One pixel of the picture per pixel on screen, so the panels stay as crisp as drawn live.
    const engine::DrawContext::Placement& placement = context->placement();
    const float scale = placement.scale > 0 ? placement.scale : 1.0f;
    const engine::Size design = context->designSize();
    const int width = static_cast<int>(std::ceil(design.width * scale));
    const int height = static_cast<int>(std::ceil(design.height * scale));
    engine::RenderTexture* picture = engine::RenderTexture::create(width, height);
    if (!picture || !picture->hasPicture()) return false;
    // The content is drawn alone, scaled up to the screen's pixels, as if it were the screen.
    auto* holder = engine::Node::create();
    holder->setScale(scale);
    content_->setVisible(true);
    content_->retain();
    removeChild(content_, false);
    holder->addChild(content_);
    const bool drawn = picture->render(holder, true);
    holder->removeChild(content_, false);
    addChild(content_);
    content_->release();
    if (!drawn) return false;
    content_->setVisible(false);
    if (picture_) picture_->removeFromParent();
    picture->setAnchor({0.0f, 0.0f});
    picture->setScale(1.0f / scale);
    addChild(picture);
    picture_ = picture;
    bakedScale_ = scale;
    return true;
}

void PreviewBackdrop::drawSubtree(engine::DrawContext& context, const engine::DrawState& state) {
    // Baked again when the window's size changes the scale.
    const float scale = context.placement().scale;
    if (!context.isHeadless() && scale > 0 && scale != bakedScale_ && scale != failedScale_) {
        if (!bake()) failedScale_ = scale;
    }
    Node::drawSubtree(context, state);
}

}  // namespace preview
