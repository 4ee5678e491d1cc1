#pragma once

// Random stages for stress runs: holes, warps, exits, spawners, every tile gimmick, placed
// bombs, countdown bombs, drops and walls, step or time limits and any clear condition. The
// soak run and the board tests play them to find boards that break; a designer would not.

#include <cstdint>

#include "board/PlayStageNode.h"
#include "stage/StageData.h"

struct StressStage {
    PlayStageRecords records;
    StageData rules;

    // The same seed gives the same stage (it draws from its own generator, not engine::Random).
    static StressStage make(std::uint32_t seed);
};
