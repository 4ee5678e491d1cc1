/*
 * Formats the numbered texts of the Facebook analytics vocabulary.
 */
#include "online/FAConst.h"

#include <cstdio>

// The number comes first, so 12 gives "12ステージ"; GACDValue::Stage puts it last.
std::string FAPropertyValue::Stage(int stageNo) {
    return std::to_string(stageNo) + "ステージ";
}

std::string FAPropertyValue::Count(int count) {
    return std::to_string(count) + "回";
}

std::string FAPropertyValue::Coin(int coins) {
    return std::to_string(coins) + "コイン";
}

// Rounds to two decimals, so 2.456 gives "2.46". Even the largest float needs only 44 bytes here,
// sign and terminator included.
std::string FAPropertyValue::StarAvarage(float average) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(average));
    return text;
}

std::string FAEventName::ReachStage(int stageNo) {
    return "reach_stage_" + std::to_string(stageNo);
}

std::string FAEventParamName::Stage(int stageNo) {
    return "stage_" + std::to_string(stageNo);
}
