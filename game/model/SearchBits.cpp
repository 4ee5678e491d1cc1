#include "model/SearchBits.h"

namespace {
using Bits = SearchBits::Bits;

// Bit e of the result tells whether entry e + offset is in `bits`. Entries past either end of
// the table read as empty, as the border does.
[[gnu::always_inline]] inline Bits at(Bits bits, int offset) {
    return offset >= 0 ? bits >> offset : bits << -offset;
}
}  // namespace

namespace {
// The moves for a row length known when compiling (the 9 x 9 board's), so every shift is by a
// constant, or for one known only at run time (Stride 0).
// The moves into `out`, or without `out` only whether there is one, stopping at the first. The
// row length is known when compiling (the 9 x 9 board's), so every shift is by a constant, or
// only at run time (Stride 0).
template <int Stride>
bool movesFor(const SearchBits& sets, int runStride, Bits* out, Bits* seen = nullptr) {
    const int stride = Stride > 0 ? Stride : runStride;
    const int steps[4] = {stride, 1, -stride, -1};
    // Per direction, the entries whose ball may be swapped with its neighbour there, and of
    // those the moves without a run: a miracle beside anything but a gimmick, two bombs.
    Bits reach[4];
    Bits found[4];
    for (int side = 0; side < 4; ++side) {
        const int step = steps[side];
        reach[side] = sets.drag & at(sets.target, step);
        found[side] = reach[side] & ((sets.miracle & ~at(sets.gimmick, step)) |
                                     (sets.bomb & at(sets.bomb, step)));
    }
    auto any = [&found, seen] {
        const bool some = (found[0] | found[1] | found[2] | found[3]) != 0;
        if (some && seen) {
            for (int side = 0; side < 4; ++side) seen[side] = found[side];
        }
        return some;
    };
    if (!out && any()) return true;
    // Then, colour by colour, the entries whose ball makes a run by landing one step on. The
    // ball cannot match the neighbour it swaps with; a run through its landing entry comes from
    // the two entries further along the way or from the line across (its own old entry lies
    // behind it, never in the run). Every pattern is a row of neighbouring entries, so the
    // one-entry border keeps runs from wrapping round from one row to the next.
    for (int k = 0; k < SearchBits::kKeys; ++k) {
        const Bits have = sets.key[k];
        const Bits joins = sets.run[k];
        if (!have || !joins) continue;
        // Whether the entry 1 or 2 on in each way can join.
        const Bits right = at(joins, 1), right2 = at(joins, 2);
        const Bits left = at(joins, -1), left2 = at(joins, -2);
        const Bits up = at(joins, stride), up2 = at(joins, 2 * stride);
        const Bits down = at(joins, -stride), down2 = at(joins, -2 * stride);
        // A ball of the colour landing at e completes a run along its row, or its column.
        const Bits rowRun = (right & (right2 | left)) | (left & left2);
        const Bits columnRun = (up & (up2 | down)) | (down & down2);
        // Landing one step on from e: the run at the landing entry, whose own ball is of
        // another colour. at(x, step) & at(y, step) is at(x & y, step), so each direction takes
        // a single shift.
        const Bits have0 = have & reach[0], have1 = have & reach[1];
        const Bits have2 = have & reach[2], have3 = have & reach[3];
        found[0] |= have0 & at(~have & (rowRun | (up & up2)), stride);
        found[1] |= have1 & at(~have & (columnRun | (right & right2)), 1);
        found[2] |= have2 & at(~have & (rowRun | (down & down2)), -stride);
        found[3] |= have3 & at(~have & (columnRun | (left & left2)), -1);
        if (!out && any()) return true;
    }
    if (out) {
        for (int side = 0; side < 4; ++side) out[side] = found[side];
    }
    return any();
}
}  // namespace

void SearchBits::moves(int stride, Bits out[4]) const {
    if (stride == 11) {
        movesFor<11>(*this, stride, out);
    } else {
        movesFor<0>(*this, stride, out);
    }
}

bool SearchBits::anyMove(int stride, Bits seen[4]) const {
    return stride == 11 ? movesFor<11>(*this, stride, nullptr, seen)
                        : movesFor<0>(*this, stride, nullptr, seen);
}
