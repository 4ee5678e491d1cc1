#pragma once

// The designers' check of stage files (`bonbon-tool stage lint`, and `stage pack` before it
// packs): every fault that makes the game refuse a file, then what makes a stage unplayable as
// designed though the game would open it (no limit, a condition that cannot be met, a warp that
// leads nowhere, a condition the reader never reaches, a gap in the numbering ...).

#include <rapidjson/document.h>

#include <string>
#include <string_view>
#include <vector>

#include "stage/StageFault.h"

class StageLint {
public:
    struct Report {
        int files = 0;                   // stage files looked at
        std::vector<int> stageNos;       // their numbers, ascending
        std::vector<StageFault> faults;  // every fault found, file by file
    };

    // Every fault of one stage file.
    static std::vector<StageFault> lintFile(const std::string& path, int stageNo);
    // The same for a file already parsed.
    static std::vector<StageFault> lintDocument(const rapidjson::Value& document,
                                                const std::string& file, int stageNo);
    // Every ".json" file of the directory (which must be named "stage_N.json"), and the
    // numbering: the game counts stages from 1 up to the first missing number.
    static Report lintDirectory(const std::string& dirPath);
    // One stage file (read as stage `stageNo`, or as the number its name carries when 0), or
    // else a directory as lintDirectory does: a designer checks the stage being made on its own.
    static Report lintPath(const std::string& path, int stageNo = 0);

    // N of a file name "stage_N.json" as the game writes it (no leading zeros); 0 otherwise.
    static int stageNoFromFileName(std::string_view name);
};
