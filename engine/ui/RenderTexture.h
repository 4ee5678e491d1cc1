#pragma once

#include "engine/core/Node.h"
#include "engine/render/Texture.h"

namespace engine {

// An off-screen picture that nodes can be drawn into, shown like a sprite of its size (anchored
// at its centre). One design unit is one pixel of the picture. Without a window there is no
// picture: drawing into it does nothing and it shows nothing.
class RenderTexture : public Node {
public:
    using Node::init;
    static RenderTexture* create(int width, int height);
    bool init(int width, int height);

    // Clears the picture to the colour.
    bool clear(Rgba8 color);
    // Draws the node (and its subtree) into the picture, as if the picture were a screen of its
    // size with the origin at its lower-left corner; with clearFirst the picture is cleared to
    // transparent before. False when there is no picture.
    bool render(Node* node, bool clearFirst = false);

    const TexturePtr& texture() const { return texture_; }
    bool hasPicture() const;

protected:
    void draw(DrawContext& context, const DrawState& state) override;

    TexturePtr texture_;
    int width_ = 0;
    int height_ = 0;
};

}  // namespace engine
