#pragma once

#include <vector>

#include "model/BoardKinds.h"

// The two tile layers of a cell as the rules see them, as a stage file gives them: what each
// kind lets a ball do, and what a hit makes of it. "Line" is the column.

// What lies under the ball.
struct TileBack {
    int bg = 0;  // background picture number; 0 = the cell does not exist (a hole)
    // 1 Jelly, 2 DoubleJelly.
    kGimmickBack::Type gimmickBack = kGimmickBack::None;
    int fallType = 0;       // 0 Normal, 1 DropExit, 2 Spawner, 3 FallStop, 4..6 marks, 7 WarpEnter,
                            // 8 WarpExit
    int warpId = 0;         // pairing number of a warp cell, 0 when the cell is no warp
    int warpEnterRow = -1;  // on a warp exit: the cell of its entrance
    int warpEnterLine = -1;
    int warpExitRow = -1;  // on a warp entrance: the cell of its exit
    int warpExitLine = -1;

    bool canPutBall() const { return bg != 0; }
    bool canAddBall() const { return fallType == kGimmickFall::Spawner; }
    bool canFallBall() const {
        return fallType != kGimmickFall::DropExit && fallType != kGimmickFall::FallStop;
    }
    bool canSwapBall() const { return true; }
    bool canDropBall() const { return fallType == kGimmickFall::DropExit; }
    bool isWarpEnter() const { return fallType == kGimmickFall::WarpEnter; }
    bool isWarpExit() const { return fallType == kGimmickFall::WarpExit; }
    bool isJelly() const {
        return gimmickBack == kGimmickBack::Jelly || gimmickBack == kGimmickBack::DoubleJelly;
    }
    // One hit from the ball on it (a jelly loses a layer); the gimmick before the hit.
    kGimmickBack::Type hitByBall();
    static int score(kGimmickBack::Type type);

    friend bool operator==(const TileBack&, const TileBack&) = default;
};

// What lies over the ball.
struct TileFront {
    kGimmickFront::Type gimmickFront = kGimmickFront::None;

    bool isExistGimmick() const { return gimmickFront != kGimmickFront::None; }
    bool canFallBall() const { return !holds(gimmickFront); }
    bool canSwapBall() const { return !holds(gimmickFront); }
    bool canPutBall() const {
        return gimmickFront != kGimmickFront::Net && gimmickFront != kGimmickFront::WaffleMaker &&
               !(gimmickFront >= kGimmickFront::BlockTile1 &&
                 gimmickFront <= kGimmickFront::WaffleTile);
    }
    bool needPutBallToPrepare() const { return gimmickFront == kGimmickFront::Net; }
    bool canVanishBall() const { return gimmickFront != kGimmickFront::Lock; }
    // One hit from the ball under it; the type before the hit.
    kGimmickFront::Type hitByBall();
    // One hit from a vanishing neighbour; the type before the hit.
    kGimmickFront::Type hitByNeighbour();
    static int score(kGimmickFront::Type type);
    // Tiles that hold their ball in place: it can neither be swapped nor fall.
    static bool holds(kGimmickFront::Type type) {
        return type == kGimmickFront::Net || type == kGimmickFront::Lock ||
               type == kGimmickFront::WaffleMaker ||
               (type >= kGimmickFront::BlockTile1 && type <= kGimmickFront::WaffleTile);
    }

    friend bool operator==(const TileFront&, const TileFront&) = default;
};

// Takes out the warps that would keep balls going round for ever (rows from the bottom, each row
// from the left column).
void breakWarpLoops(std::vector<std::vector<TileBack>>& back);
