#pragma once

// Per-cell records of a stage's tile layers, as StageTileManager decodes them. Every grid is a
// vector of rows, row 0 the bottom row of the board, each row from the left column.
//
// Gimmick kinds are kept as the board's raw numbers (kGimmickBack::Type, kGimmickFront::Type,
// kGimmickBall::Type belong to the board); the stage files store exactly these numbers.

#include <array>
#include <vector>

// Grid size and the first global tile id of each recognised tileset (0 when it is missing).
struct StageTileData {
    int width = 0;
    int height = 0;
    int firstGidBg = 0;
    int firstGidBack = 0;
    int firstGidFront = 0;
    int firstGidBall = 0;
    int firstGidFrameLine = 0;
    int firstGidFall = 0;

    friend bool operator==(const StageTileData&, const StageTileData&) = default;
};

// What lies under the ball. "Line" is the column.
struct StageTileBack {
    int bg = 0;             // background picture number; 0 = the cell does not exist (a hole)
    int gimmickBack = 0;    // kGimmickBack::Type: 1 Jelly, 2 DoubleJelly
    int fallType = 0;       // 0 Normal, 1 DropExit, 2 Spawner, 3 FallStop, 4..6 marks, 7 WarpEnter,
                            // 8 WarpExit
    int warpId = 0;         // pairing number of a warp cell, 0 when the cell is no warp
    int warpEnterRow = -1;  // on a warp exit: the cell of its entrance
    int warpEnterLine = -1;
    int warpExitRow = -1;  // on a warp entrance: the cell of its exit
    int warpExitLine = -1;

    friend bool operator==(const StageTileBack&, const StageTileBack&) = default;
};

// What lies over the ball.
struct StageTileFront {
    int gimmickFront = 0;  // kGimmickFront::Type

    friend bool operator==(const StageTileFront&, const StageTileFront&) = default;
};

// The board outline drawn on one cell: picture numbers, -1 = nothing.
// tate 0 = a line on the cell's left side, 1 both sides, 2 its right side;
// yoko 3 = a line along the cell's top, 4 top and bottom, 5 its bottom.
struct StageFrame {
    int yoko = -1;
    int tate = -1;
    std::array<int, 4> corners = {-1, -1, -1, -1};  // slot k: -1 or a kFrameCorner::Type

    friend bool operator==(const StageFrame&, const StageFrame&) = default;
};

using StageTileBackGrid = std::vector<std::vector<StageTileBack>>;
using StageTileFrontGrid = std::vector<std::vector<StageTileFront>>;
using StageBallGrid = std::vector<std::vector<int>>;  // kGimmickBall::Type codes, 0 = none
using StageFrameGrid = std::vector<std::vector<StageFrame>>;
