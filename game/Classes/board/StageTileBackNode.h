/*
 * Describes one board cell's lower layer and answers the board's questions about it: whether a
 * ball may stand there, spawn, fall on, leave or warp. The answers are derived from the background
 * number and the fall type, both copied in by setData. Only the jelly changes through play, by way
 * of vanishBallOnTile, and those changes are counted through a counter shared with the board.
 */
#pragma once

#include <cstdint>

#include "board/BoardTypes.h"
#include "engine/core/Geometry.h"
#include "engine/core/Node.h"
#include "stage/StageTileData.h"

class BoardPicture;

// The layer under a ball: the cell's background, its jelly and how balls fall through it.
class StageTileBackNode : public engine::Node {
public:
    static StageTileBackNode* create(engine::Size size);
    bool init(engine::Size size);

    // Counts every change of the tile's gimmick (the board's move search follows the count).
    void setChangeCounter(std::uint32_t* counter) { changeCounter_ = counter; }

    void setData(const StageTileBack& data);
    void drawGimmickBack(kGimmickBack::Type type);

    bool canPutBall() const { return bg_ != 0; }
    bool canAddBall() const { return fallType_ == kGimmickFall::Spawner; }
    // Exits and fall stops both hold a ball in place; other fall types let it pass.
    bool canFallBall() const {
        return fallType_ != kGimmickFall::DropExit && fallType_ != kGimmickFall::FallStop;
    }
    bool canSwapBall() const { return true; }
    bool canDropBall() const { return fallType_ == kGimmickFall::DropExit; }
    bool isWarpEnter() const { return fallType_ == kGimmickFall::WarpEnter; }
    bool isWarpExit() const { return fallType_ == kGimmickFall::WarpExit; }
    int getGimmickFallType() const { return fallType_; }
    int getWarpEnterRow() const { return warpEnterRow_; }
    int getWarpEnterLine() const { return warpEnterLine_; }
    int getWarpExitRow() const { return warpExitRow_; }
    int getWarpExitLine() const { return warpExitLine_; }
    int getWarpId() const { return warpId_; }
    int getBg() const { return bg_; }
    bool isJelly() const {
        return gimmickBack_ == kGimmickBack::Jelly || gimmickBack_ == kGimmickBack::DoubleJelly;
    }
    kGimmickBack::Type getGimmickBack() const { return gimmickBack_; }

    // One hit from the ball on it; the gimmick before the hit.
    kGimmickBack::Type vanishBallOnTile();
    // Neighbour hits leave this layer unchanged, though the board passes them to both layers
    // alike.
    void vanishNeighborBall() {}
    static int getScore(kGimmickBack::Type type);

private:
    engine::Size size_;
    int bg_ = 0;
    kGimmickBack::Type gimmickBack_ = kGimmickBack::None;
    // Compared with the kGimmickFall values; it alone decides spawning, falling, exits and warps.
    int fallType_ = 0;
    int warpId_ = 0;
    // The warp cells stay at -1 until setData fills them in.
    int warpEnterRow_ = -1;
    int warpEnterLine_ = -1;
    int warpExitRow_ = -1;
    int warpExitLine_ = -1;
    // Plain pointers to child nodes. They are null until first drawn, and the jelly's is cleared
    // again when it is removed.
    BoardPicture* background_ = nullptr;
    BoardPicture* gimmick_ = nullptr;
    void countChange() {
        if (changeCounter_) ++*changeCounter_;
    }
    // Optional: with null, changes go uncounted. The counter belongs to the caller and has to
    // outlive its use by this tile.
    std::uint32_t* changeCounter_ = nullptr;
};
