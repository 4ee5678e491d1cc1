/*
 * Holds the state of the layer beneath a ball and keeps its pictures in step with it. Stage data
 * sets the background, jelly and fall rules, and each hit from a ball then takes one layer of
 * jelly off, counts the change and redraws. The two pictures are child nodes, made when first
 * needed, with the jelly above the background.
 */
#include "board/StageTileBackNode.h"

#include <string>

#include "board/BoardPicture.h"
#include "engine/core/Ref.h"

StageTileBackNode* StageTileBackNode::create(engine::Size size) {
    return engine::createRef<StageTileBackNode>(size);
}

bool StageTileBackNode::init(engine::Size size) {
    if (!Node::init()) return false;
    size_ = size;
    setContentSize(size);
    setAnchor({0.5f, 0.5f});
    return true;
}

void StageTileBackNode::setData(const StageTileBack& data) {
    bg_ = data.bg;
    gimmickBack_ = static_cast<kGimmickBack::Type>(data.gimmickBack);
    fallType_ = data.fallType;
    warpId_ = data.warpId;
    warpEnterRow_ = data.warpEnterRow;
    warpEnterLine_ = data.warpEnterLine;
    warpExitRow_ = data.warpExitRow;
    warpExitLine_ = data.warpExitLine;
    // Counted on every call, even if the new data carries the same gimmick.
    countChange();
    // Background 0 marks a cell that cannot hold a ball, so nothing is drawn for it.
    if (bg_ == 0) return;
    const std::string picture = "images/play_stage/bg_tile/" + std::to_string(bg_) + ".png";
    if (!background_) {
        background_ = BoardPicture::create(picture);
        background_->setPosition(size_.width * 0.5f, size_.height * 0.5f);
        background_->setFitSize(size_);
        addChild(background_, 0);
    } else {
        background_->setPicture("bg_tile_" + std::to_string(bg_) + ".png");
    }
    drawGimmickBack(gimmickBack_);
}

void StageTileBackNode::drawGimmickBack(kGimmickBack::Type type) {
    // Jelly is drawn only on cells that have a background, so the background must be made first.
    if (!background_) return;
    if (type == kGimmickBack::None) {
        if (gimmick_) gimmick_->removeFromParent();
        // The removed node may be freed, so the pointer is cleared; the next jelly makes a new
        // picture.
        gimmick_ = nullptr;
        return;
    }
    const std::string picture =
        "images/play_stage/gimmick_back/" + std::to_string(static_cast<int>(type)) + ".png";
    if (!gimmick_) {
        gimmick_ = BoardPicture::create(picture);
        gimmick_->setPosition(size_.width * 0.5f, size_.height * 0.5f);
        gimmick_->setFitSize(size_);
        addChild(gimmick_, 1);
    } else {
        gimmick_->setPicture(picture);
    }
}

// DoubleJelly becomes Jelly, and Jelly becomes None. The type from before the hit is returned so
// the caller can score it and can tell the last layer, where the result is Jelly, from the first.
kGimmickBack::Type StageTileBackNode::vanishBallOnTile() {
    const kGimmickBack::Type before = gimmickBack_;
    if (before == kGimmickBack::DoubleJelly) {
        gimmickBack_ = kGimmickBack::Jelly;
        countChange();
        drawGimmickBack(gimmickBack_);
    } else if (before == kGimmickBack::Jelly) {
        gimmickBack_ = kGimmickBack::None;
        countChange();
        drawGimmickBack(gimmickBack_);
    }
    return before;
}

// Scores the type from before a hit, so clearing a DoubleJelly brings 50 twice, 100 in all.
int StageTileBackNode::getScore(kGimmickBack::Type type) {
    return (type == kGimmickBack::Jelly || type == kGimmickBack::DoubleJelly) ? 50 : 0;
}
