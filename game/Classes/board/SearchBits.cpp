#include "board/SearchBits.h"

namespace {
using Bits = SearchBits::Bits;

// Bit e of the result tells whether entry e + offset is in `bits`. Entries past either end of
// the table read as empty, as the border does.
[[gnu::always_inline]] inline Bits at(Bits bits, int offset) {
    return offset >= 0 ? bits >> offset : bits << -offset;
}
}  // namespace

void SearchBits::moves(int stride, Bits out[4]) const {
    const int steps[4] = {stride, 1, -stride, -1};
    // Per direction, the entries whose ball makes a run by landing one step on. The ball cannot
    // match the neighbour it swaps with; a run through its landing entry comes from the two
    // entries further along the way or from the line across (its own old entry lies behind it,
    // never in the run). Every pattern is a row of neighbouring entries, so the one-entry border
    // keeps runs from wrapping round from one row to the next.
    Bits runs[4] = {};
    for (int k = 0; k < kKeys; ++k) {
        const Bits have = key[k];
        const Bits joins = run[k];
        if (!have || !joins) continue;
        const Bits rowPair = joins & at(joins, 1);          // e and e + 1 can join
        const Bits columnPair = joins & at(joins, stride);  // e and the entry above
        // A ball of the colour landing at e completes a run along its row, or its column.
        const Bits rowRun = at(rowPair, 1) | at(rowPair, -2) | (at(joins, 1) & at(joins, -1));
        const Bits columnRun = at(columnPair, stride) | at(columnPair, -2 * stride) |
                               (at(joins, stride) & at(joins, -stride));
        const Bits landing[4] = {
            at(rowRun, stride) | at(columnPair, 2 * stride),
            at(columnRun, 1) | at(rowPair, 2),
            at(rowRun, -stride) | at(columnPair, -3 * stride),
            at(columnRun, -1) | at(rowPair, -3),
        };
        for (int side = 0; side < 4; ++side) {
            runs[side] |= have & ~at(have, steps[side]) & landing[side];
        }
    }
    for (int side = 0; side < 4; ++side) {
        const int step = steps[side];
        const Bits special = (miracle & ~at(gimmick, step)) | (bomb & at(bomb, step));
        out[side] = drag & at(target, step) & (runs[side] | special);
    }
}
