/*
 * Builds the numbered screen names, labels and dimension values for Google Analytics.
 */
#include "online/GAConst.h"

#include <cstdio>

std::string GAScreen::Stage(int stageNo) {
    return "ステージ" + std::to_string(stageNo);
}

// Maps count from 1. Map 3 with 20 stages each starts at 20 * 2 + 1 = 41 and ends at 3 * 20 = 60,
// giving "マップLv41〜60".
std::string GAScreen::Map(int mapNo, int stagesPerMap) {
    return "マップLv" + std::to_string(stagesPerMap * (mapNo - 1) + 1) + "〜" +
           std::to_string(mapNo * stagesPerMap);
}

std::string GAEventLabel::Stage(int stageNo) {
    return "ステージ" + std::to_string(stageNo);
}

// Joined as they are, without escaping an "&" inside either part.
std::string GAEventLabel::UserId_Birthday(const std::string& userId, const std::string& birthday) {
    return userId + "&" + birthday;
}

std::string GACDValue::Stage(int stageNo) {
    return "ステージ" + std::to_string(stageNo);
}

std::string GACDValue::Count(int count) {
    return std::to_string(count) + "回";
}

std::string GACDValue::Coin(int coins) {
    return std::to_string(coins) + "コイン";
}

std::string GACDValue::StarAvarage(float average) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(average));
    return text;
}
