#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "engine/core/FrameAnimation.h"
#include "engine/core/Node.h"

// A node that shows one picture (or a text) by name. The board keeps its pictures by file name
// so that its rules run the same with and without a window; the drawing back end looks the
// names up.
class BoardPicture : public engine::Node, public engine::FrameTarget {
public:
    static BoardPicture* create(const std::string& picture);
    bool init(const std::string& picture);

    void setPicture(const std::string& picture) { picture_ = picture; }
    const std::string& picture() const { return picture_; }
    void setText(const std::string& text) { text_ = text; }
    const std::string& text() const { return text_; }

    void showFrame(const std::vector<std::string>& pictures, std::size_t index) override {
        if (index < pictures.size()) picture_ = pictures[index];
    }

private:
    std::string picture_;
    std::string text_;
};
