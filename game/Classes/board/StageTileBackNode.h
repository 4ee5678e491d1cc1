#pragma once

#include <cstdint>

#include "board/BoardTypes.h"
#include "engine/core/Geometry.h"
#include "engine/core/Node.h"
#include "stage/StageTileData.h"

class BoardPicture;

// The layer under a ball on screen: the cell's background and its jelly, drawn from the rules'
// tile (model/Tiles), which also says how balls fall through it.
class StageTileBackNode : public engine::Node {
public:
    static StageTileBackNode* create(engine::Size size);
    bool init(engine::Size size);

    // Counts every change of the tile's gimmick (the board's move search follows the count).
    void setChangeCounter(std::uint32_t* counter) { changeCounter_ = counter; }

    void setData(const StageTileBack& data);
    void drawGimmickBack(kGimmickBack::Type type);

    // The tile as the rules see it.
    const TileBack& model() const { return tile_; }
    bool canPutBall() const { return tile_.canPutBall(); }
    bool canAddBall() const { return tile_.canAddBall(); }
    bool canFallBall() const { return tile_.canFallBall(); }
    bool canSwapBall() const { return tile_.canSwapBall(); }
    bool canDropBall() const { return tile_.canDropBall(); }
    bool isWarpEnter() const { return tile_.isWarpEnter(); }
    bool isWarpExit() const { return tile_.isWarpExit(); }
    int getGimmickFallType() const { return tile_.fallType; }
    int getWarpEnterRow() const { return tile_.warpEnterRow; }
    int getWarpEnterLine() const { return tile_.warpEnterLine; }
    int getWarpExitRow() const { return tile_.warpExitRow; }
    int getWarpExitLine() const { return tile_.warpExitLine; }
    int getWarpId() const { return tile_.warpId; }
    int getBg() const { return tile_.bg; }
    bool isJelly() const { return tile_.isJelly(); }
    kGimmickBack::Type getGimmickBack() const { return tile_.gimmickBack; }

    // One hit from the ball on it; the gimmick before the hit.
    kGimmickBack::Type vanishBallOnTile();
    void vanishNeighborBall() {}
    static int getScore(kGimmickBack::Type type) { return TileBack::score(type); }

private:
    engine::Size size_;
    TileBack tile_;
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
