// Event names of the Tenjin install-attribution reports.
#pragma once

#include <string>

class TenjinEventName {
public:
    // "ステージ%dクリア"
    static std::string ClearStage(int stageNo) {
        return "ステージ" + std::to_string(stageNo) + "クリア";
    }
};
