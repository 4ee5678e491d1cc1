#pragma once

#include <string>
#include <vector>

#include "engine/core/FrameAnimation.h"
#include "engine/core/Node.h"
#include "engine/render/DrawContext.h"
#include "engine/render/Texture.h"

namespace engine {

// A picture on screen. Its content size is the picture's (or the chosen part's) size, so a
// sprite anchored in the middle (the default) is centred on its position. Sprite-frame
// animations (AnimateFrames) show each named picture in turn.
class Sprite : public Node, public FrameTarget {
public:
    static Sprite* create();
    // A sprite of the named picture. A missing picture is logged and gives an empty sprite
    // (no content, draws nothing) rather than nothing at all, so a missing asset never crashes.
    static Sprite* create(const std::string& file);
    static Sprite* createWithTexture(TexturePtr texture, const Rect& part = Rect());

    bool init() override;
    bool init(const std::string& file);
    bool initWithTexture(TexturePtr texture, const Rect& part);

    // Shows another picture; the content size follows it. False when the file cannot be loaded
    // (the sprite then keeps its old picture).
    bool setTexture(const std::string& file);
    void setTexture(TexturePtr texture, const Rect& part = Rect());
    const TexturePtr& texture() const { return texture_; }
    const std::string& textureName() const { return textureName_; }
    // The part of the picture shown, in picture pixels (origin top-left).
    void setTextureRect(const Rect& part);
    Rect textureRect() const { return part_; }

    void setFlippedX(bool flipped) { flipX_ = flipped; }
    void setFlippedY(bool flipped) { flipY_ = flipped; }
    bool isFlippedX() const { return flipX_; }
    bool isFlippedY() const { return flipY_; }
    void setBlendMode(BlendMode blend) { blend_ = blend; }
    BlendMode blendMode() const { return blend_; }

    void showFrame(const std::vector<std::string>& pictures, std::size_t index) override;

protected:
    void draw(DrawContext& context, const DrawState& state) override;

    TexturePtr texture_;
    std::string textureName_;
    Rect part_;
    bool flipX_ = false;
    bool flipY_ = false;
    BlendMode blend_ = BlendMode::Normal;
};

}  // namespace engine
