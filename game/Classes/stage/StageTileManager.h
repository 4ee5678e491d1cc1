#pragma once

// Decodes a stage file's tile layers into the per-cell records the board builds itself from.
// It keeps nothing: every call reads and parses the stage file again, so a package installed
// while the game runs is seen by the next call.
//
// A refused stage file (missing, not JSON, lacking "width", "height" or one of the seven layers,
// a layer whose data is not height x width integers, a rule fault; see StageReader) gives empty
// grids, a zero StageTileData and a jelly count of 0; `fault`, when given, says why. The board
// must not build itself from an empty grid: the play scene checks
// StageDataManager::readStageData(stageNo).isValid() before it opens a stage.

#include <rapidjson/document.h>

#include <string>

#include "stage/StageFault.h"
#include "stage/StageTileData.h"

class StageTileManager {
public:
    // "stage_%d.json".
    static std::string getFileName(int stageNo);
    // The writable directory + "stages/" + the file name; the directory is created when missing.
    static std::string getFileFullPath(int stageNo);

    // The stage file parsed; a null document when it cannot be read or is not JSON.
    static rapidjson::Document getJson(int stageNo, StageFault* fault = nullptr);

    static StageTileData getTileData(int stageNo, StageFault* fault = nullptr);
    // Warp entrances and exits are paired; an entrance without an exit is a Normal cell.
    static StageTileBackGrid loadStageTileBackData(int stageNo, StageFault* fault = nullptr);
    static StageTileFrontGrid loadStageTileFrontData(int stageNo, StageFault* fault = nullptr);
    // The initial-ball code of every cell (kGimmickBall::Type), 0 = none.
    static StageBallGrid loadStageBallType(int stageNo, StageFault* fault = nullptr);
    // Frame lines and the outline's outer and inner corners.
    static StageFrameGrid loadStageFrameData(int stageNo, StageFault* fault = nullptr);
    // Cells of either jelly kind.
    static int loadStageJellyCount(int stageNo, StageFault* fault = nullptr);
};
