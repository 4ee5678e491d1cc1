/*
 * Keeps the bit sets in step with the entries and remembers the answers drawn from them. A changed
 * entry drops the full move list, which countMoves works out again when next asked and forEachMove
 * then reads. The yes of anyMove outlives a change while a witness move stands. A table too big
 * for the bits leaves them empty, so these answers hold only when bitsFit does.
 */
#include "model/SearchTable.h"

void SearchTable::reset(int rows, int columns) {
    rows_ = rows;
    columns_ = columns;
    const std::size_t size = static_cast<std::size_t>((rows + 2) * (columns + 2));
    // The border entries keep their defaults: no ball, no run key.
    entries_.assign(size, Entry{});
    orders_.assign(size, 0);
    bits_ = SearchBits{};
    // moveEntries_ and moveSides_ keep their old contents, since countMoves finds the sides it
    // must zero by the old entries.
    moveBitsKnown_ = anyMoveKnown_ = false;
    witnesses_[0] = witnesses_[1] = Witness{};
}

// Tests the cross around the landing entry. With 11 entries to a row, a witness at 60 going Right
// lands on 61: a change at 63, two columns on, drops it, while one at 64 leaves it.
void SearchTable::forgetWitnessesReading(int entry) {
    const int stride = columns_ + 2;
    for (Witness& witness : witnesses_) {
        if (witness.entry < 0) continue;
        const int landing = witness.entry + step(witness.side);
        const int rows = entry / stride - landing / stride;
        const int columns = entry % stride - landing % stride;
        const bool read = entry == witness.entry || (rows == 0 && columns >= -2 && columns <= 2) ||
                          (columns == 0 && rows >= -2 && rows <= 2);
        if (read) witness.entry = -1;
    }
}

void SearchTable::set(int entry, Entry value, std::uint32_t order) {
    // Must come before the entry is overwritten: setBits reads the stored entry to know which sets
    // to clear.
    setBits(entry, false);
    entries_[static_cast<std::size_t>(entry)] = value;
    orders_[static_cast<std::size_t>(entry)] = order;
    setBits(entry, true);
    moveBitsKnown_ = false;
    forgetWitnessesReading(entry);
    // With a move still standing, whether there is one is still known.
    anyMoveKnown_ = anyMoveKnown_ && anyMove_ && hasWitness();
}

void SearchTable::setBits(int entry, bool on) {
    if (!bitsFit()) return;
    const Entry& cell = entries_[static_cast<std::size_t>(entry)];
    const SearchBits::Bits bit = SearchBits::Bits(1) << entry;
    auto apply = [&](SearchBits::Bits& bits, bool member) {
        if (member) bits = on ? (bits | bit) : (bits & ~bit);
    };
    constexpr unsigned swappableBall = Entry::HasBall | Entry::Swappable;
    if (cell.key >= 0 && cell.key < SearchBits::kKeys) apply(bits_.key[cell.key], true);
    if (cell.runKey >= 0 && cell.runKey < SearchBits::kKeys) apply(bits_.run[cell.runKey], true);
    apply(bits_.drag, (cell.kind & swappableBall) == swappableBall);
    // A drop may be dragged but not swapped with: kind 11 (ball, swappable, drop) passes the test
    // for drag and fails this one.
    apply(bits_.target, (cell.kind & (swappableBall | Entry::Drop)) == swappableBall);
    apply(bits_.miracle, (cell.kind & Entry::Miracle) != 0);
    apply(bits_.bomb, (cell.kind & Entry::IsBomb) != 0);
    apply(bits_.gimmick, (cell.kind & Entry::Gimmick) != 0);
    apply(bits_.jelly, (cell.flags & Entry::Jelly) != 0);
}

bool SearchTable::anyMove() const {
    if (moveBitsKnown_) return moveEntries_ != 0;
    if (anyMoveKnown_) return anyMove_;
    anyMoveKnown_ = true;
    if (hasWitness()) return anyMove_ = true;
    // Only whether there is a move: that much is quicker to find than all of them.
    SearchBits::Bits seen[kSides];
    anyMove_ = bits_.anyMove(columns_ + 2, seen);
    if (anyMove_) {
        // The count of trailing zeros is undefined for 0, so the low half is tested first, and the
        // loop below skips empty sets. Bit 70 alone gives 64 + 6.
        auto lowest = [](SearchBits::Bits bits) {
            const auto low = static_cast<std::uint64_t>(bits);
            return low ? __builtin_ctzll(low)
                       : 64 + __builtin_ctzll(static_cast<std::uint64_t>(bits >> 64));
        };
        auto highest = [](SearchBits::Bits bits) {
            const auto high = static_cast<std::uint64_t>(bits >> 64);
            return high ? 127 - __builtin_clzll(high)
                        : 63 - __builtin_clzll(static_cast<std::uint64_t>(bits));
        };
        witnesses_[0] = witnesses_[1] = Witness{};
        for (int side = 0; side < kSides; ++side) {
            if (!seen[side]) continue;
            const int low = lowest(seen[side]), high = highest(seen[side]);
            if (witnesses_[0].entry < 0 || low < witnesses_[0].entry) witnesses_[0] = {low, side};
            if (witnesses_[1].entry < 0 || high > witnesses_[1].entry) witnesses_[1] = {high, side};
        }
    }
    return anyMove_;
}

// Counts directions, not entries: a ball that can go Up and Left gets sides 1 | 8 = 9 and adds 2.
int SearchTable::countMoves() const {
    if (!moveBitsKnown_) {
        SearchBits::Bits moves[kSides];
        bits_.moves(columns_ + 2, moves);
        // Has to run before moveEntries_ is replaced, or sides from the last count would linger.
        forEachEntry(moveEntries_, [&](int entry) { moveSides_[entry] = 0; });
        moveEntries_ = moves[0] | moves[1] | moves[2] | moves[3];
        moveCount_ = 0;
        for (int side = 0; side < kSides; ++side) {
            forEachEntry(moves[side], [&](int entry) {
                moveSides_[entry] |= static_cast<unsigned char>(1u << side);
                ++moveCount_;
            });
        }
        moveBitsKnown_ = true;
    }
    return moveCount_;
}

bool SearchTable::showsRun() const {
    const int stride = columns_ + 2;
    for (const SearchBits::Bits run : bits_.run) {
        // Bit e survives when e, e + 1 and e + 2 all join runs of this key; the empty border stops
        // a run wrapping into the next row.
        if (run & (run >> 1) & (run >> 2)) return true;
        if (run & (run >> stride) & (run >> (2 * stride))) return true;
    }
    return false;
}
