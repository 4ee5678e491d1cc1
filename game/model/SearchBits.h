#pragma once

// The move search's view of a whole board at once: one bit per entry of its table (the board
// with a border of empty entries all round, `stride` entries to a row), for boards whose table
// fits in 128 entries, as a 9 x 9 board's does. From these sets the search works out, for all
// entries together, which ones have a move in each direction, so it only walks the runs of the
// balls that really move.

struct SearchBits {
    __extension__ using Bits = unsigned __int128;
    static constexpr int kEntries = 128;
    static constexpr int kKeys = 7;  // the colour keys a strict comparison sees

    Bits key[kKeys] = {};  // the ball has this colour key
    Bits run[kKeys] = {};  // the ball can join a run of this colour key
    Bits drag = 0;         // a ball that may be swapped
    Bits target = 0;       // a ball that may be swapped with and is no drop
    Bits miracle = 0;
    Bits bomb = 0;
    Bits gimmick = 0;
    Bits jelly = 0;  // the cell stands on jelly

    // The entries from which a move in each direction (0 Up, 1 Right, 2 Down, 3 Left) has a
    // priority above 0: exactly the moves the search lists.
    void moves(int stride, Bits out[4]) const;
    // Whether there is any move, found without working them all out; with `seen`, the moves
    // found by then in each direction (at least one when there is a move).
    bool anyMove(int stride, Bits seen[4] = nullptr) const;
};
