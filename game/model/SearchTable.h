#pragma once

// The board's rules for moves, apart from any picture of the board: a flat table of what the
// move search and the run finder need from each cell, and the searches over it. The board fills
// it (one entry per cell whose ball or tiles changed) and maps entries back to its balls; the
// table knows no ball, no node and no clock, so anything that has a board's cells can ask it.
//
// The table has a border of empty entries all round, so walks and neighbours need no edge tests:
// cell (row, column) is entry (row + 1) * (columns + 2) + column + 1.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "model/SearchBits.h"

class SearchTable {
public:
    struct Entry {
        enum Flag : unsigned char { Jelly = 1, Bomb = 2, Bakudan = 4 };
        enum Kind : unsigned char {
            HasBall = 1,
            Swappable = 2,
            IsBomb = 4,
            Drop = 8,
            Gimmick = 16,
            Miracle = 32,
        };
        signed char key = -1;     // the colour a strict comparison sees, -1 for none
        signed char runKey = -2;  // the key when the ball can join a run, else -2
        unsigned char flags = 0;
        unsigned char kind = 0;
    };

    // Sides in the search's order: 0 Up, 1 Right, 2 Down, 3 Left.
    static constexpr int kSides = 4;

    // Every entry empty, for a board of the size.
    void reset(int rows, int columns);
    int rows() const { return rows_; }
    int columns() const { return columns_; }
    int size() const { return static_cast<int>(entries_.size()); }
    int index(int row, int column) const { return (row + 1) * (columns_ + 2) + column + 1; }
    int stride() const { return columns_ + 2; }
    // The entry one step to the side.
    int step(int side) const {
        const int stride = columns_ + 2;
        return side == 0 ? stride : side == 1 ? 1 : side == 2 ? -stride : -1;
    }
    const Entry& at(int entry) const { return entries_[static_cast<std::size_t>(entry)]; }
    // `order` ranks the entry's ball among the board's balls: moves found entry by entry are
    // given in that order.
    void set(int entry, Entry value, std::uint32_t order);
    std::uint32_t order(int entry) const { return orders_[static_cast<std::size_t>(entry)]; }

    // Whether the bit sets cover the table (a 9 x 9 board's fits).
    bool bitsFit() const { return (rows_ + 2) * (columns_ + 2) <= SearchBits::kEntries; }
    // Whether there is a move, by the bit sets.
    bool anyMove() const;
    // The number of moves by the bit sets.
    int countMoves() const;
    // Calls `visit(entry, side, priority)` for every move by the bit sets, in the order of their
    // balls and then Up, Right, Down, Left (after countMoves).
    template <typename Visit>
    void forEachMove(Visit visit) const;
    // Whether three neighbours in a row or a column could make a run, by the bit sets.
    bool showsRun() const;

    // The priority of moving the ball of `fromIndex` onto the neighbouring entry `toIndex`, 0
    // when that is no move; `jelly` carries the jelly flag from one direction to the next.
    [[gnu::always_inline]] int movePriority(int fromIndex, int toIndex, int key, bool aMiracle,
                                            bool aBomb, unsigned& jelly) const;

    // Calls `visit` with every entry of the set, lowest first.
    template <typename Visit>
    static void forEachEntry(SearchBits::Bits bits, Visit visit) {
        for (int half = 0; half < 2; ++half) {
            for (std::uint64_t word = static_cast<std::uint64_t>(bits >> (64 * half)); word;
                 word &= word - 1) {
                visit(64 * half + __builtin_ctzll(word));
            }
        }
    }

private:
    void setBits(int entry, bool on);

    int rows_ = 0;
    int columns_ = 0;
    std::vector<Entry> entries_;
    std::vector<std::uint32_t> orders_;
    SearchBits bits_;
    // The moves the table holds, worked out again after it changes: the entries with a move,
    // the sides of each entry's moves (bit 0 Up, 1 Right, 2 Down, 3 Left), and their number.
    mutable SearchBits::Bits moveEntries_ = 0;
    mutable unsigned char moveSides_[SearchBits::kEntries] = {};
    mutable int moveCount_ = 0;
    mutable bool moveBitsKnown_ = false;
    // Whether there is a move, when only that was asked since the table changed.
    mutable bool anyMove_ = false;
    mutable bool anyMoveKnown_ = false;
    // Moves known to exist (entry -1 for none), the lowest and the highest found, which lie
    // apart. Whether a move is one reads only its own entry, its landing entry and those up to
    // two further along the landing entry's row and column: a change anywhere else leaves it a
    // move, so "is there a move" after such a change needs no search while one of them stands.
    struct Witness {
        int entry = -1;
        int side = 0;
    };
    mutable Witness witnesses_[2];
    bool hasWitness() const { return witnesses_[0].entry >= 0 || witnesses_[1].entry >= 0; }
    void forgetWitnessesReading(int entry);
};

inline int SearchTable::movePriority(int fromIndex, int toIndex, int key, bool aMiracle, bool aBomb,
                                     unsigned& jelly) const {
    const Entry* cells = entries_.data();
    const Entry to = cells[toIndex];
    if ((to.kind & (Entry::HasBall | Entry::Swappable | Entry::Drop)) !=
        (Entry::HasBall | Entry::Swappable))
        return 0;
    int priority = (aMiracle && !(to.kind & Entry::Gimmick)) ? 5 : 0;
    if (aBomb && (to.kind & Entry::IsBomb)) priority = 8;
    // Without a colour (a miracle, a gimmick) the ball makes no run.
    if (key < 0 || to.key == key) return priority;
    const int stride = columns_ + 2;
    unsigned found = 0;  // what the counted balls stand on or carry, in this direction
    // The balls of a's colour met walking from b's cell; the border and a's own cell end a walk.
    auto walk = [cells, toIndex, fromIndex, key, &found](int step) {
        int counted = 0;
        for (int index = toIndex + step; index != fromIndex && cells[index].runKey == key;
             index += step) {
            found |= cells[index].flags;
            ++counted;
        }
        return counted;
    };
    for (int vertical = 0; vertical < 2; ++vertical) {
        const int count = 1 + (vertical ? walk(stride) + walk(-stride) : walk(1) + walk(-1));
        jelly |= found & Entry::Jelly;
        if (count < 3) continue;
        if (jelly || (found & Entry::Bomb)) priority = std::max(priority, 4);
        if (found & Entry::Bakudan) priority = 10;
        if (count == 3) priority = std::max(priority, 1);
        if (count == 4) priority = std::max(priority, 2);
        if (count >= 5) priority = std::max(priority, 4);
        break;
    }
    return priority;
}

template <typename Visit>
void SearchTable::forEachMove(Visit visit) const {
    // The entries with a move, put in the order of their balls: the order in the high bits, the
    // entry in the low byte.
    std::uint64_t order[SearchBits::kEntries];
    int count = 0;
    forEachEntry(moveEntries_, [&](int entry) {
        const std::uint64_t item = (std::uint64_t(orders_[static_cast<std::size_t>(entry)]) << 8) |
                                   static_cast<std::uint64_t>(entry);
        int place = count++;
        for (; place > 0 && order[place - 1] > item; --place) order[place] = order[place - 1];
        order[place] = item;
    });
    const int stride = columns_ + 2;
    const int steps[4] = {stride, 1, -stride, -1};
    // Only jelly carries from one direction to the next, so a direction without a move needs
    // its runs walked only while that could still raise a later move.
    const bool carries = bits_.jelly != 0;
    for (int i = 0; i < count; ++i) {
        const int entry = static_cast<int>(order[i] & 0xFF);
        const Entry cell = entries_[static_cast<std::size_t>(entry)];
        const bool aMiracle = (cell.kind & Entry::Miracle) != 0;
        const bool aBomb = (cell.kind & Entry::IsBomb) != 0;
        unsigned jelly = cell.flags & Entry::Jelly;
        for (unsigned sides = moveSides_[entry], side = 0; sides >> side; ++side) {
            const bool moves = (sides >> side) & 1;
            if (!moves && (!carries || jelly)) continue;
            const int priority =
                movePriority(entry, entry + steps[side], cell.key, aMiracle, aBomb, jelly);
            if (moves) visit(entry, static_cast<int>(side), priority);
        }
    }
}
