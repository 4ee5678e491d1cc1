#pragma once

// What a play was, enough to play it again: the stage, where the board's chance started, the
// pre-play items, and every input the player gave with the frame it came in (frames counted from
// the start of play, 60 a second), with the end the play came to. The game writes one for every
// play; a replay of it must come to the same end, which is how a score is checked.

#include <cstdint>
#include <string>
#include <vector>

struct PlayRecord {
    static constexpr int kVersion = 1;

    struct Input {
        enum Kind {
            Swap,      // a drag of the ball at (row, column) towards `direction`
            Item,      // an in-play item taken into use (`item`)
            Tap,       // the ball at (row, column) picked for the item in use
            Cancel,    // the item in use put back
            Continue,  // play goes on after the steps, the time or a countdown ran out
        };
        std::uint64_t frame = 0;
        Kind kind = Swap;
        int row = 0;
        int column = 0;
        int direction = 0;  // the board's direction numbers
        int item = 0;       // the board's item numbers
        bool operator==(const Input&) const = default;
    };

    // How the play ended, as the board and the play's counts left it.
    struct End {
        bool known = false;
        std::string result;  // "cleared", "noMoreStep", "gameOver" ...
        int score = 0;
        int stars = 0;
        int steps = 0;
        std::uint64_t frames = 0;
        std::string board;  // a letter for every cell, row by row from the bottom
        bool operator==(const End&) const = default;
    };

    int stage = 0;
    std::uint64_t randomDraws = 0;
    std::uint64_t randomSeeds = 0;
    std::vector<int> items;
    // Played by the board's own auto play, whose swaps the board makes again on a replay.
    bool autoPlay = false;
    std::vector<Input> inputs;
    End end;

    std::string toJson() const;
    // False with the reason when the text is no play record this version reads.
    static bool fromJson(const std::string& text, PlayRecord* out, std::string* error);
};
