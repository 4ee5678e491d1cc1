// Which one-time tutorial belongs to which stage and place, and whether the player has seen it.
#pragma once

#include <string>
#include <vector>

#include "model/Cell.h"

namespace kTutorial {
// 0 is no tutorial; 1 to 20 are the tutorials.
enum Type : int {
    None = 0,
    First = 1,
    Last = 20,
};
}  // namespace kTutorial

namespace kTutorialPlace {
enum Type : int {
    Play = 0,        // when play starts in the play scene
    StageModal = 1,  // in the stage dialog
};
}  // namespace kTutorialPlace

class TutorialManager {
public:
    // The tutorial of the stage and place, or None when it has none or it has been cleared.
    static kTutorial::Type getType(int stageNo, kTutorialPlace::Type place);
    static bool isClear(kTutorial::Type tutorial);
    static void setClear(kTutorial::Type tutorial);
    // The swap the tutorial shows, from the first cell to the second; empty when it shows none.
    static std::vector<Cell> getMoveFingerCells(kTutorial::Type tutorial);

    // The in-play item slot (0 to 2) the tutorial points at, or -1.
    static int getItemFingerSlot(kTutorial::Type tutorial);
    // The profile key of the tutorial's cleared flag.
    static std::string getClearKey(kTutorial::Type tutorial);
};
