#pragma once

// The rules of one stage, as StageDataManager::readStageData reads them from its file.

#include <vector>

#include "stage/StageFault.h"
#include "stage/StageTypes.h"

struct ClearCondition {
    kClear::Type type = kClear::Score;
    int value = 0;  // the target: a score, a jelly count, a number of balls or bombs

    friend bool operator==(const ClearCondition&, const ClearCondition&) = default;
};

struct StageData {
    int stageNo = 0;
    int width = 0;
    int height = 0;
    int ballTypeCount = 6;     // colours in play, at least 3
    int bakudanCount = 0;      // countdown bombs of the stage
    int spanAddBakudan = 0;    // spacing of countdown-bomb additions, 0 = none are added
    int spanAddWallChoco = 0;  // spacing of chocolate-wall growth, 0 = the wall never grows
    std::vector<int> scores;   // star thresholds present in the file, first star first
    std::vector<ClearCondition> conditions;  // in file order; never empty for a valid stage
    int stepLimit = -1;          // -1 = no step limit (below 1 the stage is played on time)
    int timeLimit = -1;          // -1 = no time limit
    int dropConditionCount = 0;  // "drop_1" and "drop_2" conditions read

    // Set when the stage file was refused (missing, not JSON, a layer missing or of the wrong
    // size, no clear condition, a "score" condition without a threshold ...). A refused stage
    // cannot be opened: the stage dialog and the play scene tell the player the stage is not
    // available and stay where they are; the grid loaders give empty grids for it, and the board
    // refuses to build itself from an empty grid. Every other field then holds its default.
    StageFault fault;

    bool isValid() const { return fault.empty(); }

    friend bool operator==(const StageData&, const StageData&) = default;
};
