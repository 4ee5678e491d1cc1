/*
 * Draws a named picture as a quad sized by its texture and scaled by an optional fit size. A new
 * name replaces the texture only when the lookup finds a different one, and the fit is then worked
 * out again.
 */
#include "board/BoardPicture.h"

#include "board/BoardArt.h"
#include "engine/core/Ref.h"
#include "engine/render/DrawContext.h"

namespace {
// The design size of the board's pictures, for scaling one whose file is not at hand.
constexpr float kStandInPictureSize = 120.0f;
}  // namespace

BoardPicture* BoardPicture::create(const std::string& picture) {
    return engine::createRef<BoardPicture>(picture);
}

bool BoardPicture::init(const std::string& picture) {
    if (!Node::init()) return false;
    setAnchor({0.5f, 0.5f});
    setPicture(picture);
    // For a particle name setPicture has found no texture, so the node draws nothing itself and
    // the child system does the showing.
    if (BoardArt::isParticleName(picture)) {
        if (engine::Node* particles = BoardArt::makeParticles(picture)) addChild(particles);
    }
    return true;
}

void BoardPicture::setPicture(const std::string& picture) {
    picture_ = picture;
    if (picture.empty()) {
        // The content size is kept, so a node given a size goes on as a plain coloured layer.
        texture_ = nullptr;
        return;
    }
    engine::TexturePtr texture = BoardArt::picture(picture);
    if (!texture || texture == texture_) return;
    texture_ = std::move(texture);
    setContentSize({static_cast<float>(texture_->width()), static_cast<float>(texture_->height())});
    applyFit();
}

void BoardPicture::setText(const std::string& text) {
    text_ = text;
    // While the board is not shown no label is made; the text is still stored, and a later call
    // tries again.
    if (label_) {
        BoardArt::setCountLabelText(label_, text);
    } else if ((label_ = BoardArt::makeCountLabel(text))) {
        label_->setPosition(contentSize().width * 0.5f, contentSize().height * 0.5f);
        addChild(label_);
    }
}

void BoardPicture::setFitSize(engine::Size size) {
    fitSize_ = size;
    applyFit();
}

void BoardPicture::applyFit() {
    if (fitSize_.isEmpty()) return;
    // A fit of 80 by 80 over a 160 by 100 texture gives scales 0.5 and 0.8, so proportions may
    // change.
    const float width = texture_ ? static_cast<float>(texture_->width()) : kStandInPictureSize;
    const float height = texture_ ? static_cast<float>(texture_->height()) : kStandInPictureSize;
    setScale(fitSize_.width / width, fitSize_.height / height);
}

void BoardPicture::draw(engine::DrawContext& context, const engine::DrawState& state) {
    const engine::Rect quad(engine::Vec2(), contentSize());
    const engine::Rgba8 tint(state.color, state.opacity);
    if (texture_) {
        context.drawTexture(*texture_, engine::Rect(), quad, state.transform, tint,
                            additive_ ? engine::BlendMode::Additive : engine::BlendMode::Normal);
    } else if (picture_.empty() && !contentSize().isEmpty()) {
        context.fillRect(quad, state.transform, tint);
    }
}
