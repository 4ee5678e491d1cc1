#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "engine/core/FrameAnimation.h"
#include "engine/core/Node.h"
#include "engine/render/Texture.h"

// A node that shows one picture (or a text) by name. The board keeps its pictures by file name
// so that its rules run the same with and without a window; the names are looked up in the
// search paths (BoardArt), so a picture has its file's size headless too, and draws itself when
// the board is in a window. Without a picture but with a size it is a plain layer of its colour
// (the flash of the countdown bombs).
class BoardPicture : public engine::Node, public engine::FrameTarget {
public:
    static BoardPicture* create(const std::string& picture);
    bool init(const std::string& picture);

    // A name that cannot be found keeps the picture shown so far, as a sprite would.
    void setPicture(const std::string& picture);
    const std::string& picture() const { return picture_; }
    void setText(const std::string& text);
    const std::string& text() const { return text_; }

    // Scales the picture to fill the size (a cell, a frame piece), whatever its file's size;
    // kept when the picture changes.
    void setFitSize(engine::Size size);
    // Adds its light to what is below (the blink of a waiting circle bomb).
    void setAdditive(bool additive) { additive_ = additive; }
    const engine::TexturePtr& texture() const { return texture_; }

    void showFrame(const std::vector<std::string>& pictures, std::size_t index) override {
        if (index < pictures.size()) setPicture(pictures[index]);
    }

protected:
    void draw(engine::DrawContext& context, const engine::DrawState& state) override;

private:
    void applyFit();

    std::string picture_;
    std::string text_;
    engine::TexturePtr texture_;
    engine::Size fitSize_;
    bool additive_ = false;
    engine::Node* label_ = nullptr;  // a child, while a text is shown in a window
};
