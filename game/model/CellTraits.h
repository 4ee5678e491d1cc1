#pragma once

#include <cstddef>
#include <vector>

#include "model/Cell.h"
#include "model/Tiles.h"

// What the two tiles of each cell let a ball do, worked out once for every cell of a board:
// gravity, refill and the match pass ask these of every cell many times a turn, and they change
// only when a tile does.
class CellTraits {
public:
    // StandsStill: a still ball here never falls straight down (it cannot fall, or it is on the
    // bottom row and no warp takes it); StandsOnBall: it does not while the cell below holds a
    // ball. Spawns: an empty cell here gets a new ball; Vanishes: a ball here can be matched.
    enum Trait : unsigned char {
        LetsFall = 1,
        TakesBall = 2,
        StandsStill = 4,
        StandsOnBall = 8,
        Spawns = 16,
        Vanishes = 32,
    };

    // Works the traits out anew; `back(row, column)` and `front(row, column)` give a cell's
    // tiles.
    template <class BackOf, class FrontOf>
    void rebuild(int rows, int columns, BackOf back, FrontOf front);

    unsigned char at(int row, int column) const {
        return traits_[static_cast<std::size_t>(row * columns_ + column)];
    }
    // Whether a warp entrance lies in the column (its falls then read other columns).
    bool hasWarp(std::size_t column) const { return warpColumns_[column] != 0; }
    // The spawners' cells in the order refills visit them: by column, from the top row down.
    const std::vector<Cell>& spawners() const { return spawners_; }

private:
    int columns_ = 0;
    std::vector<unsigned char> traits_;
    std::vector<unsigned char> warpColumns_;
    std::vector<Cell> spawners_;
};

template <class BackOf, class FrontOf>
void CellTraits::rebuild(int rows, int columns, BackOf back, FrontOf front) {
    columns_ = columns;
    traits_.assign(static_cast<std::size_t>(rows * columns), 0);
    warpColumns_.assign(static_cast<std::size_t>(columns), 0);
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            const TileFront& f = front(row, column);
            const TileBack& b = back(row, column);
            unsigned char traits = 0;
            if (f.canFallBall() && b.canFallBall()) traits |= LetsFall;
            if (b.canPutBall() && f.canPutBall()) traits |= TakesBall;
            if (b.canAddBall() && f.canFallBall()) traits |= Spawns;
            if (f.canVanishBall()) traits |= Vanishes;
            traits_[static_cast<std::size_t>(row * columns + column)] = traits;
            if (b.isWarpEnter()) warpColumns_[static_cast<std::size_t>(column)] = 1;
        }
    }
    spawners_.clear();
    for (int column = 0; column < columns; ++column) {
        for (int row = rows - 1; row >= 0; --row) {
            if (back(row, column).canAddBall()) spawners_.emplace_back(row, column);
        }
    }
    // Rows go up: the cell below is already known.
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            unsigned char& traits = traits_[static_cast<std::size_t>(row * columns + column)];
            if (!(traits & LetsFall)) {
                traits |= StandsStill;
            } else if (!back(row, column).isWarpEnter()) {
                if (row == 0) {
                    traits |= StandsStill;
                } else if (traits_[static_cast<std::size_t>((row - 1) * columns + column)] &
                           TakesBall) {
                    traits |= StandsOnBall;
                }
            }
        }
    }
}
