#include "model/Tiles.h"

#include <cstdlib>

kGimmickBack::Type TileBack::hitByBall() {
    const kGimmickBack::Type before = gimmickBack;
    if (before == kGimmickBack::DoubleJelly) {
        gimmickBack = kGimmickBack::Jelly;
    } else if (before == kGimmickBack::Jelly) {
        gimmickBack = kGimmickBack::None;
    }
    return before;
}

int TileBack::score(kGimmickBack::Type type) {
    return (type == kGimmickBack::Jelly || type == kGimmickBack::DoubleJelly) ? 50 : 0;
}

kGimmickFront::Type TileFront::hitByBall() {
    const kGimmickFront::Type before = gimmickFront;
    if (before > kGimmickFront::Decoration7) return hitByNeighbour();
    if (before == kGimmickFront::Net || before == kGimmickFront::Lock) {
        gimmickFront = kGimmickFront::None;
    }
    return before;
}

kGimmickFront::Type TileFront::hitByNeighbour() {
    const kGimmickFront::Type before = gimmickFront;
    if (before == kGimmickFront::BlockTile1 || before == kGimmickFront::WaffleTile ||
        before == kGimmickFront::Lock) {
        gimmickFront = kGimmickFront::None;
    } else if (before >= kGimmickFront::BlockTile2 && before <= kGimmickFront::BlockTile4) {
        gimmickFront = static_cast<kGimmickFront::Type>(before - 1);
    }
    return before;
}

int TileFront::score(kGimmickFront::Type type) {
    return (type == kGimmickFront::Net || type == kGimmickFront::Lock) ? 50 : 0;
}

// A warp carries balls from its entrance to its exit, falls and slides only ever move them down.
// So a warp whose exit lies above an entrance that balls can fall or slide to from that exit
// (directly, or through further warps) would keep balls going round for ever and the board would
// never settle. Such warps are taken out, as the stage loader takes out an entrance without an
// exit: the entrance becomes a normal cell and its exit receives nothing.
void breakWarpLoops(std::vector<std::vector<TileBack>>& back) {
    struct Warp {
        int enterRow, enterColumn, exitRow, exitColumn;
    };
    std::vector<Warp> warps;
    for (int row = 0; row < static_cast<int>(back.size()); ++row) {
        for (int column = 0; column < static_cast<int>(back[row].size()); ++column) {
            const TileBack& cell = back[row][column];
            if (cell.fallType == kGimmickFall::WarpEnter && cell.warpExitRow >= 0) {
                warps.push_back({row, column, cell.warpExitRow, cell.warpExitLine});
            }
        }
    }
    const std::size_t count = warps.size();
    if (count == 0) return;
    // reach[i][j]: from warp i's exit, balls may come down to warp j's entrance (every cell
    // below within the slant of one column per row counts: blockers are not looked at).
    std::vector<std::vector<bool>> reach(count, std::vector<bool>(count, false));
    for (std::size_t i = 0; i < count; ++i) {
        for (std::size_t j = 0; j < count; ++j) {
            const int drop = warps[i].exitRow - warps[j].enterRow;
            reach[i][j] = drop > 0 && std::abs(warps[i].exitColumn - warps[j].enterColumn) <= drop;
        }
    }
    // Transitive closure; a warp that can reach itself is on a loop.
    for (std::size_t k = 0; k < count; ++k) {
        for (std::size_t i = 0; i < count; ++i) {
            if (!reach[i][k]) continue;
            for (std::size_t j = 0; j < count; ++j) {
                if (reach[k][j]) reach[i][j] = true;
            }
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (!reach[i][i]) continue;
        TileBack& enter = back[warps[i].enterRow][warps[i].enterColumn];
        TileBack& exit = back[warps[i].exitRow][warps[i].exitColumn];
        enter.fallType = kGimmickFall::Normal;
        enter.warpId = 0;
        enter.warpExitRow = enter.warpExitLine = -1;
        exit.warpEnterRow = exit.warpEnterLine = -1;
    }
}
