#pragma once

#include <cstdint>

#include "board/BoardTypes.h"
#include "engine/core/Geometry.h"
#include "engine/core/Node.h"
#include "stage/StageTileData.h"

class BoardPicture;

// The layer over a ball: nets, locks, block and waffle tiles, waffle makers, decorations.
class StageTileFrontNode : public engine::Node {
public:
    static StageTileFrontNode* create(engine::Size size);
    bool init(engine::Size size);

    // Counts every change of the tile's gimmick (the board's move search follows the count).
    void setChangeCounter(std::uint32_t* counter) { changeCounter_ = counter; }

    void setData(const StageTileFront& data);
    void drawGimmick(kGimmickFront::Type type);
    kGimmickFront::Type getGimmickType() const { return gimmickType_; }
    bool isExistGimmick() const { return gimmickType_ != kGimmickFront::None; }

    bool canFallBall() const { return !holds(gimmickType_); }
    bool canSwapBall() const { return !holds(gimmickType_); }
    bool canPutBall() const {
        return gimmickType_ != kGimmickFront::Net && gimmickType_ != kGimmickFront::WaffleMaker &&
               !(gimmickType_ >= kGimmickFront::BlockTile1 &&
                 gimmickType_ <= kGimmickFront::WaffleTile);
    }
    bool needPutBallToPrepare() const { return gimmickType_ == kGimmickFront::Net; }
    bool canVanishBall() const { return gimmickType_ != kGimmickFront::Lock; }

    // One hit from the ball under it; the type before the hit.
    kGimmickFront::Type vanishBallOnTile();
    // One hit from a vanishing neighbour; the type before the hit.
    kGimmickFront::Type vanishNeighborBall();
    void doAnimation();
    static int getScore(kGimmickFront::Type type);

private:
    // Tiles that hold their ball in place: it can neither be swapped nor fall.
    static bool holds(kGimmickFront::Type type) {
        return type == kGimmickFront::Net || type == kGimmickFront::Lock ||
               type == kGimmickFront::WaffleMaker ||
               (type >= kGimmickFront::BlockTile1 && type <= kGimmickFront::WaffleTile);
    }
    void setType(kGimmickFront::Type type);

    engine::Size size_;
    kGimmickFront::Type gimmickType_ = kGimmickFront::None;
    BoardPicture* gimmick_ = nullptr;
    void countChange() {
        if (changeCounter_) ++*changeCounter_;
    }
    std::uint32_t* changeCounter_ = nullptr;
};
