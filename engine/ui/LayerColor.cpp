/*
 * Draws rectangles that fill the node's content size, in one colour or as a vertical gradient. The
 * plain fill has no field of its own: it is stored as the node's colour and opacity and comes back
 * through the state given to draw(). The gradient keeps two colours and uses the node's colour and
 * opacity to tint and fade them.
 */
#include "engine/ui/LayerColor.h"

#include "engine/core/Director.h"
#include "engine/render/DrawContext.h"

namespace engine {

LayerColor* LayerColor::create() {
    return createRef<LayerColor>();
}

LayerColor* LayerColor::create(Rgba8 color) {
    // The size is read once, at creation; nothing in this class follows a later change.
    const Size size = Director::shared().visibleSize();
    return createRef<LayerColor>(color, size.width, size.height);
}

LayerColor* LayerColor::create(Rgba8 color, float width, float height) {
    return createRef<LayerColor>(color, width, height);
}

bool LayerColor::init() {
    const Size size = Director::shared().visibleSize();
    return init(Rgba8(0, 0, 0, 0), size.width, size.height);
}

bool LayerColor::init(Rgba8 color, float width, float height) {
    if (!Node::init()) return false;
    setFillColor(color);
    setContentSize(Size(width, height));
    return true;
}

void LayerColor::setFillColor(Rgba8 color) {
    setColor(color.rgb());
    setOpacity(color.a);
}

void LayerColor::draw(DrawContext& context, const DrawState& state) {
    if (contentSize().isEmpty() || state.opacity == 0) return;
    context.fillRect(Rect(Vec2(), contentSize()), state.transform,
                     Rgba8(state.color, state.opacity));
}

LayerGradient* LayerGradient::create(Rgba8 bottom, Rgba8 top) {
    return createRef<LayerGradient>(bottom, top);
}

bool LayerGradient::init(Rgba8 bottom, Rgba8 top) {
    const Size size = Director::shared().visibleSize();
    // White at full opacity is the neutral tint, so the gradient's colours show unchanged until
    // the node is tinted.
    if (!LayerColor::init(Rgba8(255, 255, 255, 255), size.width, size.height)) return false;
    setColors(bottom, top);
    return true;
}

void LayerGradient::setColors(Rgba8 bottom, Rgba8 top) {
    bottom_ = bottom;
    top_ = top;
}

void LayerGradient::draw(DrawContext& context, const DrawState& state) {
    if (contentSize().isEmpty()) return;
    auto shade = [&](Rgba8 color) {
        const Rgb8 tinted = color.rgb().modulated(state.color);
        // The two alphas multiply: 128 under an opacity of 128 gives 16384 / 255 = 64.
        return Rgba8(tinted, static_cast<std::uint8_t>(color.a * state.opacity / 255));
    };
    const Rgba8 corners[4] = {shade(bottom_), shade(bottom_), shade(top_), shade(top_)};
    context.fillGradient(Rect(Vec2(), contentSize()), state.transform, corners);
}

}  // namespace engine
