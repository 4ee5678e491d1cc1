// Timed actions for a launcher run without a person at the mouse: screenshots, keys, drags.
#pragma once

#include <string>
#include <vector>

#include "board/BoardTypes.h"

namespace stageplay {

// One step: at `time` seconds of play (counted in frames, so a run is the same at any speed).
struct ScriptStep {
    enum class Kind {
        Key,      // one of the launcher's keys: F D Y E A R N P
        Shot,     // saves a screenshot, named by `name` (or numbered)
        Drag,     // the mouse drags the ball at (row, column) one cell towards `direction`
        Click,    // the mouse presses and releases on the cell
        Press,    // the mouse goes down on the cell and stays down
        Release,  // the mouse comes up
        Tap,      // the mouse presses and releases at (x, y) of the screen
        Quit,
    };
    double time = 0.0;
    Kind kind = Kind::Quit;
    char key = 0;
    std::string name;
    int row = 0;
    int column = 0;
    kDirection::Type direction = kDirection::None;
    float x = 0;
    float y = 0;
};

// "2.5 A; 4 shot first; 5 tap 320,150; 6 drag 4,4,U; 7 click 0,3; 8 press 4,4; 9 release;
// 30 quit", in time order afterwards. False with the fault on a malformed step.
bool parseScript(const std::string& text, std::vector<ScriptStep>* steps, std::string* error);

}  // namespace stageplay
