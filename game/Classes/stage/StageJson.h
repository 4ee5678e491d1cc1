#pragma once

// Every record of one stage, loaded the way the game loads them, and written as the JSON of
// `bonbon-tool stage decode`: {"stage": {...}, "back": [[{...}]], "front": [[n]],
// "balls": [[n]], "frames": [[{"yoko", "tate", "corners"}]], "jellyCount": n}, grids as lists
// of rows, row 0 the bottom row, field names those of the records.

#include <string>

#include "stage/StageData.h"
#include "stage/StageFault.h"
#include "stage/StageTileData.h"

struct StageDecoding {
    StageData stage;
    StageTileBackGrid back;
    StageTileFrontGrid front;
    StageBallGrid balls;
    StageFrameGrid frames;
    int jellyCount = 0;
};

class StageJson {
public:
    // Runs the rules reader and every grid loader on the file, each reading it again, as the
    // play scene and the board do; false with the fault when the file is refused.
    static bool decode(const std::string& path, int stageNo, StageDecoding& out,
                       StageFault* fault = nullptr);
    // The same through the loaders of the writable directory's stage `stageNo`.
    static bool decodeInstalled(int stageNo, StageDecoding& out, StageFault* fault = nullptr);

    // One line of JSON.
    static std::string write(const StageDecoding& decoding);
    static std::string write(const StageData& stage);
};
