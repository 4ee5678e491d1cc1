/*
 * Shows the gimmick that lies over a ball, following the rules tile kept here. Both kinds of hit
 * let the tile change first and then hand the old type to changed, which counts and redraws only
 * on a difference, while setData does both unconditionally. The waffle maker's movement is purely
 * visual and leaves the tile and the counter alone.
 */
#include "board/StageTileFrontNode.h"

#include <string>
#include <vector>

#include "board/BoardPicture.h"
#include "engine/core/Actions.h"
#include "engine/core/Ref.h"

namespace {
const char* const kGimmickFrontFolder = "images/play_stage/gimmick_front/";
}  // namespace

StageTileFrontNode* StageTileFrontNode::create(engine::Size size) {
    return engine::createRef<StageTileFrontNode>(size);
}

bool StageTileFrontNode::init(engine::Size size) {
    if (!Node::init()) return false;
    size_ = size;
    setContentSize(size);
    setAnchor({0.5f, 0.5f});
    return true;
}

void StageTileFrontNode::setData(const StageTileFront& data) {
    tile_ = data;
    countChange();
    drawGimmick(tile_.gimmickFront);
}

void StageTileFrontNode::drawGimmick(kGimmickFront::Type type) {
    // Types past Decoration7 are treated like None. Clearing the pointer along with the removal
    // makes the next draw create a new picture instead of reusing the removed one.
    if (type == kGimmickFront::None || type > kGimmickFront::Decoration7) {
        if (gimmick_) gimmick_->removeFromParent();
        gimmick_ = nullptr;
        return;
    }
    const std::string picture =
        type == kGimmickFront::WaffleMaker
            ? std::string(kGimmickFrontFolder) + "waffle_0.png"
            : std::string(kGimmickFrontFolder) + std::to_string(static_cast<int>(type)) + ".png";
    if (!gimmick_) {
        gimmick_ = BoardPicture::create(picture);
        gimmick_->setPosition(size_.width * 0.5f, size_.height * 0.5f);
        gimmick_->setFitSize(size_);
        addChild(gimmick_, 0);
    } else {
        gimmick_->setPicture(picture);
    }
}

kGimmickFront::Type StageTileFrontNode::changed(kGimmickFront::Type before) {
    // The caller's hit has run by now, so tile_ holds the new type and before the old one. An
    // unchanged tile costs no count and no redraw.
    if (tile_.gimmickFront != before) {
        countChange();
        drawGimmick(tile_.gimmickFront);
    }
    return before;
}

kGimmickFront::Type StageTileFrontNode::vanishBallOnTile() {
    return changed(tile_.hitByBall());
}

kGimmickFront::Type StageTileFrontNode::vanishNeighborBall() {
    return changed(tile_.hitByNeighbour());
}

void StageTileFrontNode::doAnimation() {
    if (tile_.gimmickFront != kGimmickFront::WaffleMaker || !gimmick_) return;
    std::vector<std::string> frames;
    // The sequence runs up to 3 and back to 0. Its first frame, waffle_0, is also the still
    // picture of drawGimmick, so the closing call restores the resting look.
    for (int index : {0, 1, 2, 3, 3, 2, 1, 0}) {
        frames.push_back(std::string(kGimmickFrontFolder) + "waffle_" + std::to_string(index) +
                         ".png");
    }
    const std::string first = frames.front();
    BoardPicture* sprite = gimmick_;
    gimmick_->runAction(engine::Sequence::create(
        {engine::AnimateFrames::create(frames, 0.1f),
         engine::Call::create([sprite, first] { sprite->setPicture(first); })}));

    std::vector<std::string> smokeFrames;
    for (int index = 1; index <= 5; ++index) {
        smokeFrames.push_back(std::string(kGimmickFrontFolder) + "waffle_kemuri_" +
                              std::to_string(index) + ".png");
    }
    auto* smoke = BoardPicture::create(std::string(kGimmickFrontFolder) + "waffle_kemuri_0.png");
    // Hidden until the 0.2 second delay ends, or waffle_kemuri_0 would show at once. The smoke
    // lies above the gimmick and removes itself, so no member has to track it.
    smoke->setVisible(false);
    addChild(smoke, 1);
    smoke->runAction(engine::Sequence::create({engine::Delay::create(0.2f), engine::Show::create(),
                                               engine::AnimateFrames::create(smokeFrames, 0.1f),
                                               engine::RemoveSelf::create()}));
}
