#pragma once

#include <vector>

#include "model/BoardKinds.h"
#include "model/BoardRandom.h"

// What a spawner drops next: a countdown bomb or a chocolate wall when the steps left come to
// their span (one a turn), a drop the stage still owes when none is on the board or its share of
// the steps has come, and otherwise a colour.
namespace SpawnRules {

// The play's counts the choice reads.
struct Play {
    int stepLimit = 0;
    int stepCurrent = 0;
    int colours = 0;      // the stage's colours: the first `colours` of kBall
    int bakudanSpan = 0;  // 0: no countdown bombs come
    bool bakudanAdded = false;
    int bakudanCount = 0;  // the count a new countdown bomb starts with
    int wallSpan = 0;      // 0: no chocolate walls come
    bool wallAdded = false;
    // The drops of the stage, in their order: how many the play brings in and how many came.
    struct Drop {
        kBall::Type type;
        int needed;
        int added;
    };
    std::vector<Drop> drops;
    bool dropOnBoard = false;
};

struct Spawn {
    kBall::Type type = kBall::Red;
    int bakudan = -1;  // the count, when it comes as a countdown bomb
    bool wall = false;
    bool drop = false;
};

Spawn next(const Play& play, bool withDrops, bool withWallChoco, bool withBakudan,
           BoardRandom& random);

}  // namespace SpawnRules
