/*
 * Keeps an off-screen texture that node trees are drawn into and shows it as a node. Both clear
 * and render bracket their work with beginTarget and endTarget on the active draw context, and
 * endTarget is called only after beginTarget succeeded. Without a context init still succeeds, but
 * no texture is made.
 */
#include "engine/ui/RenderTexture.h"

#include "engine/render/DrawContext.h"

namespace engine {

RenderTexture* RenderTexture::create(int width, int height) {
    return createRef<RenderTexture>(width, height);
}

bool RenderTexture::init(int width, int height) {
    if (!Node::init() || width <= 0 || height <= 0) return false;
    width_ = width;
    height_ = height;
    setAnchor({0.5f, 0.5f});
    setContentSize(Size(static_cast<float>(width), static_cast<float>(height)));
    if (DrawContext* context = DrawContext::active()) {
        texture_ = Texture::renderTarget(context->renderer(), width, height);
        // clear passes contentSize to the target, so the size has to be set before this call.
        clear(Rgba8(0, 0, 0, 0));
    }
    return true;
}

bool RenderTexture::hasPicture() const {
    return texture_ && DrawContext::active() &&
           texture_->deviceTexture(DrawContext::active()->renderer()) != nullptr;
}

bool RenderTexture::clear(Rgba8 color) {
    DrawContext* context = DrawContext::active();
    if (!context || !texture_) return false;
    if (!context->beginTarget(*texture_, contentSize(), &color)) return false;
    context->endTarget();
    return true;
}

bool RenderTexture::render(Node* node, bool clearFirst) {
    DrawContext* context = DrawContext::active();
    if (!context || !texture_ || !node) return false;
    const Rgba8 transparent(0, 0, 0, 0);
    // A null colour asks for no clearing, which lets several render calls build up one picture.
    if (!context->beginTarget(*texture_,
                              Size(static_cast<float>(width_), static_cast<float>(height_)),
                              clearFirst ? &transparent : nullptr)) {
        return false;
    }
    // The node is drawn where it stands in the world, so a picture of part of the screen lines up.
    const Transform2D parent =
        node->parent() ? node->parent()->nodeToWorldTransform() : Transform2D::identity();
    node->visit(*context, parent);
    context->endTarget();
    return true;
}

void RenderTexture::draw(DrawContext& context, const DrawState& state) {
    if (!texture_) return;
    // Blending nodes into a transparent target leaves colours already multiplied by alpha;
    // premultiplied blending avoids applying it twice.
    context.drawTexture(*texture_, Rect(), Rect(Vec2(), contentSize()), state.transform,
                        Rgba8(state.color, state.opacity), BlendMode::Premultiplied);
}

}  // namespace engine
