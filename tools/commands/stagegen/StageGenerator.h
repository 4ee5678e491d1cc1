#pragma once

// Turns one stage of an area plan into a stage layout. A stage spelt out in the plan is built as
// written; a mixed stage draws what it leaves open from the area's pools with a generator
// seeded from the area's seed and the stage number, so it comes out the same every time.
//
// A hand-made layout is nine rows of nine cells separated by blanks, the top row first. A cell
// is one ball letter followed by any marks:
//   balls  r b y g p u  red, blue, yellow, green, pink, purple (fixed colours)
//          *            a fixed colour the generator picks so that no run stands at the start
//          .            a random ball, as the board picks it
//          #            a hole;  d D  drop of the first or second kind;  w  chocolate wall
//          M  a miracle bomb;  W  a wheel;  k  a countdown bomb of a random colour
//   marks  v h c s  line (vertical, horizontal), circle and stick bomb on the fixed colour
//          K  the fixed colour as a countdown bomb
//          j J  jelly, double jelly;  n l  net, lock;  1 2 3 4  block of that many layers
//          e  drop exit;  S  spawner;  x  no spawner (the topmost cell otherwise has one)
//          <N >N  the entrance and the exit of warp N (1 to 12; one of each per warp)
//
// Gimmicks, goals and limits of generated stages are listed in StagePlan.h.

#include <string>

#include "commands/stagegen/StagePlan.h"
#include "stage/StageFileWriter.h"

struct GeneratedStage {
    int stageNo = 0;
    StageLayout layout;
    bool scoreStage = false;  // the first threshold decides the clear
    bool timeStage = false;
    double target = 0.8;
    std::string shape;
    std::string gimmicks;
    std::string summary;  // shape, goal and gimmicks, for the table
};

class StageGenerator {
public:
    // False with the fault when the plan asks for something that cannot be built. The counts
    // of the goal are multiplied by `goalScale` (at least 1 is left of each): the balancing
    // asks for more when even the shortest limit is too generous, and for less when even the
    // longest is not enough. `colourShift` adds to the colours in play (3 to 6): where the goal
    // cannot be scaled further (one combination is the least there is), fewer colours make the
    // stage easier and more make it harder.
    static bool generate(const StagePlan& plan, const StagePlanEntry& entry, GeneratedStage* out,
                         std::string* fault, double goalScale = 1.0, int colourShift = 0);
};
