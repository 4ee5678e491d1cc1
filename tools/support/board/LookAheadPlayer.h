#pragma once

// A stronger simulated player than the board's own auto play. Before every move it tries each
// swap the board would accept on a model of the board, follows the runs, bombs and falls it
// sets off (balls from the spawners are unknown, so they make no runs in the model) and scores
// the outcome against what the stage still asks for: jelly under the runs, balls of the colours
// counted, drops brought down, bombs and combinations the conditions name, blockers broken and
// countdown bombs defused. It plays the best-scoring move, as a careful player would.

#include <functional>
#include <vector>

#include "board/BoardTypes.h"
#include "board/HeadlessPlay.h"

class LookAheadPlayer {
public:
    struct Move {
        int row = 0;
        int column = 0;
        kDirection::Type direction = kDirection::None;
        double value = 0.0;
    };

    // Seconds a player takes to pick each move; the play's clock (and a time stage's timer)
    // runs while it thinks.
    static constexpr double ThinkSeconds = 1.0;

    // Every swap the model expects the board to accept, best first.
    static std::vector<Move> rankMoves(const HeadlessPlay& play);

    // Plays until the play has ended, or until `stop` holds when one is given (it is asked
    // after every frame); false when `maxSeconds` of play time were not enough.
    static bool playToEnd(HeadlessPlay& play, double maxSeconds,
                          const std::function<bool()>& stop = {});
    // One move at the waiting board (after thinking); false when none could be made.
    static bool makeMove(HeadlessPlay& play);
};
