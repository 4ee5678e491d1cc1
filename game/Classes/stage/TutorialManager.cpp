/*
 * Answers tutorial questions from two constant tables and the player's saved flags. getType finds
 * the row for a stage and place, then gives None if the profile already marks that tutorial
 * cleared. setClear writes the mark under the same key isClear reads, so a tutorial keeps being
 * offered until setClear is called for it.
 */
#include "stage/TutorialManager.h"

#include <string>

#include "data/UserDataManager.h"

namespace {

struct Placement {
    int stageNo;
    kTutorialPlace::Type place;
    int tutorial;
};

// The last number is the tutorial and doesn't follow stage order: stage 13 gives 9, stage 15 gives
// 8. Keep one row per stage and place, since getType stops at the first match.
constexpr Placement kPlacements[] = {
    {1, kTutorialPlace::Play, 1},         {2, kTutorialPlace::Play, 2},
    {3, kTutorialPlace::Play, 3},         {4, kTutorialPlace::Play, 4},
    {6, kTutorialPlace::Play, 5},         {10, kTutorialPlace::Play, 6},
    {11, kTutorialPlace::Play, 7},        {13, kTutorialPlace::Play, 9},
    {15, kTutorialPlace::StageModal, 8},  {21, kTutorialPlace::StageModal, 10},
    {25, kTutorialPlace::Play, 11},       {26, kTutorialPlace::StageModal, 12},
    {30, kTutorialPlace::StageModal, 13}, {35, kTutorialPlace::Play, 14},
    {41, kTutorialPlace::Play, 15},       {45, kTutorialPlace::Play, 16},
    {64, kTutorialPlace::Play, 17},       {92, kTutorialPlace::Play, 18},
    {106, kTutorialPlace::Play, 19},      {188, kTutorialPlace::Play, 20},
};

struct FingerMove {
    int tutorial;
    Cell from;
    Cell to;
};

// Keyed by tutorial, not stage: the row starting with 5 belongs to stage 6. The two cells of each
// row are direct neighbours.
constexpr FingerMove kFingerMoves[] = {
    {1, {5, 4}, {4, 4}},  {2, {3, 4}, {4, 4}},  {3, {3, 2}, {3, 3}},  {4, {5, 4}, {4, 4}},
    {5, {4, 3}, {4, 4}},  {9, {8, 3}, {7, 3}},  {15, {5, 5}, {6, 5}}, {17, {2, 4}, {1, 4}},
    {18, {8, 5}, {7, 5}}, {20, {7, 6}, {7, 5}},
};

bool isTutorial(kTutorial::Type tutorial) {
    return tutorial >= kTutorial::First && tutorial <= kTutorial::Last;
}

}  // namespace

kTutorial::Type TutorialManager::getType(int stageNo, kTutorialPlace::Type place) {
    for (const Placement& placement : kPlacements) {
        if (placement.stageNo != stageNo || placement.place != place) continue;
        const auto tutorial = static_cast<kTutorial::Type>(placement.tutorial);
        return isClear(tutorial) ? kTutorial::None : tutorial;
    }
    return kTutorial::None;
}

std::string TutorialManager::getClearKey(kTutorial::Type tutorial) {
    // The number is part of the saved key, such as "tutorial_9", so renumbering a tutorial would
    // tie it to another one's flag.
    return "tutorial_" + std::to_string(static_cast<int>(tutorial));
}

bool TutorialManager::isClear(kTutorial::Type tutorial) {
    if (!isTutorial(tutorial)) return false;
    return UserDataManager::getInstance()->already(getClearKey(tutorial));
}

void TutorialManager::setClear(kTutorial::Type tutorial) {
    if (!isTutorial(tutorial)) return;
    UserDataManager::getInstance()->setAlready(getClearKey(tutorial));
}

std::vector<Cell> TutorialManager::getMoveFingerCells(kTutorial::Type tutorial) {
    for (const FingerMove& move : kFingerMoves) {
        if (move.tutorial == tutorial) return {move.from, move.to};
    }
    return {};
}

int TutorialManager::getItemFingerSlot(kTutorial::Type tutorial) {
    // These three have no row in kFingerMoves, so a tutorial points at a swap or a slot, never
    // both.
    switch (static_cast<int>(tutorial)) {
        case 6:
            return 0;
        case 14:
            return 1;
        case 16:
            return 2;
        default:
            return -1;
    }
}
