#pragma once

// Per-cell records of a stage's tile layers, as StageTileManager decodes them. Every grid is a
// vector of rows, row 0 the bottom row of the board, each row from the left column.
//
// Gimmick kinds are the board's enumerations. A file may hold a number the board has no name
// for; it is kept as it stands (the enumerations are ints underneath) and the board decides.

#include <array>
#include <vector>

#include "board/BoardTypes.h"
#include "model/Tiles.h"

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

// What lies under and over the ball: the rules' own tile records.
using StageTileBack = TileBack;
using StageTileFront = TileFront;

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
using StageBallGrid = std::vector<std::vector<kGimmickBall::Type>>;  // 0 = none
using StageFrameGrid = std::vector<std::vector<StageFrame>>;
