/*
 * Draws a rectangular part of a texture, stretched over the node's content size. Loading by file
 * name or passing a texture both end in the same setter, which picks the part and resizes the node
 * to it. Drawing then reads that shared state.
 */
#include "engine/ui/Sprite.h"

#include "engine/render/TextureCache.h"

namespace engine {

Sprite* Sprite::create() {
    return createRef<Sprite>();
}

Sprite* Sprite::create(const std::string& file) {
    return createRef<Sprite>(file);
}

Sprite* Sprite::createWithTexture(TexturePtr texture, const Rect& part) {
    Sprite* sprite = createRef<Sprite>();
    if (sprite) sprite->setTexture(std::move(texture), part);
    return sprite;
}

bool Sprite::init() {
    if (!Node::init()) return false;
    setAnchor({0.5f, 0.5f});
    return true;
}

bool Sprite::init(const std::string& file) {
    if (!init()) return false;
    setTexture(file);
    // Set even when loading fails: init still succeeds, with nothing to draw.
    textureName_ = file;
    return true;
}

bool Sprite::initWithTexture(TexturePtr texture, const Rect& part) {
    if (!init()) return false;
    setTexture(std::move(texture), part);
    return true;
}

bool Sprite::setTexture(const std::string& file) {
    TexturePtr texture = TextureCache::shared().get(file);
    // A failed load keeps the previous picture, name and size.
    if (!texture) return false;
    setTexture(texture);
    // Must follow the call above, which clears the name.
    textureName_ = file;
    return true;
}

void Sprite::setTexture(TexturePtr texture, const Rect& part) {
    texture_ = std::move(texture);
    textureName_.clear();
    if (!texture_) {
        part_ = Rect();
        setContentSize(Size());
        return;
    }
    // An empty size selects the whole picture: a 64x32 texture gives (0, 0, 64, 32), whatever the
    // part's origin.
    setTextureRect(part.size.isEmpty() ? Rect(0, 0, static_cast<float>(texture_->width()),
                                              static_cast<float>(texture_->height()))
                                       : part);
}

void Sprite::setTextureRect(const Rect& part) {
    part_ = part;
    // Overwrites any custom size, so set that afterwards.
    setContentSize(part.size);
}

void Sprite::showFrame(const std::vector<std::string>& pictures, std::size_t index) {
    // An index past the end leaves the current picture showing.
    if (index < pictures.size()) setTexture(pictures[index]);
}

void Sprite::draw(DrawContext& context, const DrawState& state) {
    if (!texture_ || contentSize().isEmpty()) return;
    const Rgba8 tint(state.color, state.opacity);
    context.drawTexture(*texture_, part_, Rect(Vec2(), contentSize()), state.transform, tint,
                        blend_, flipX_, flipY_);
}

}  // namespace engine
