/*
 * Keeps one cell's rules tile and the two pictures drawn from it, the gimmick above the
 * background. setData has to run first with a nonzero bg, because drawGimmickBack draws nothing
 * until a background exists. Later hits go through vanishBallOnTile, which lets the tile change
 * itself and then brings the counter and the picture into line.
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
    tile_ = data;
    // Counted before the early return and without comparing old and new, so a tile with no
    // background also reaches whoever follows the counter.
    countChange();
    if (tile_.bg == 0) return;
    const std::string picture = "images/play_stage/bg_tile/" + std::to_string(tile_.bg) + ".png";
    if (!background_) {
        background_ = BoardPicture::create(picture);
        background_->setPosition(size_.width * 0.5f, size_.height * 0.5f);
        background_->setFitSize(size_);
        addChild(background_, 0);
    } else {
        background_->setPicture("bg_tile_" + std::to_string(tile_.bg) + ".png");
    }
    drawGimmickBack(tile_.gimmickBack);
}

void StageTileBackNode::drawGimmickBack(kGimmickBack::Type type) {
    if (!background_) return;
    if (type == kGimmickBack::None) {
        if (gimmick_) gimmick_->removeFromParent();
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

kGimmickBack::Type StageTileBackNode::vanishBallOnTile() {
    const kGimmickBack::Type before = tile_.hitByBall();
    // hitByBall has already altered tile_ and handed back the old gimmick, so a difference here
    // means the hit took effect.
    if (tile_.gimmickBack != before) {
        countChange();
        drawGimmickBack(tile_.gimmickBack);
    }
    return before;
}
