/*
 * Resets and updates the record that the rules are judged from. Both ways to start a stage end in
 * startStage, which clears the turn flags, reports the stage number through the installed hook,
 * zeroes the counters and copies the stage's limits. Steps and time count upward to their limits,
 * so the minus methods give some back.
 */
#include "stage/PlayingDataManager.h"

#include <algorithm>

#include "stage/StageDataManager.h"

namespace {
// A static inside the function is built on first use, so the hook can be installed at any point of
// start-up.
std::function<void(int)>& stageSelectedHook() {
    static std::function<void(int)> hook;
    return hook;
}
}  // namespace

void PlayingDataManager::setOnStageSelected(std::function<void(int stageNo)> hook) {
    stageSelectedHook() = std::move(hook);
}

void PlayingDataManager::setStageNo(int number) {
    startStage(StageDataManager::readStageData(number));
}

void PlayingDataManager::startStage(const StageData& stage) {
    endTurn();
    // The hook runs before the fields below are reset, so a hook that reads the record still sees
    // the previous stage.
    if (stageSelectedHook()) stageSelectedHook()(stage.stageNo);

    stageNo = stage.stageNo;
    usingItems.clear();
    needAddStageDrops.clear();
    alreadyAddStageDrops.clear();
    isAutoPlay = false;
    isBestScore = false;
    updateProgressStatus = kUpdateProgressStatus::NotMoved;
    stepCurrent = 0;
    timeCurrent = 0;
    scoreCurrent = 0;
    countUseItem = 0;
    canHint = true;

    stepLimit = stage.stepLimit;
    ballTypeCount = stage.ballTypeCount;
    bakudanCount = stage.bakudanCount;
    spanAddBakudan = stage.spanAddBakudan;
    spanAddWallChoco = stage.spanAddWallChoco;

    if (stage.dropConditionCount > 0) {
        for (const ClearCondition& condition : stage.conditions) {
            kBall::Type drop;
            if (condition.type == kClear::Drop1) {
                drop = kBall::DropA;
            } else if (condition.type == kClear::Drop2) {
                drop = kBall::DropB;
            } else {
                continue;
            }
            // Conditions for the same drop add up: two Drop1 conditions of 2 and 3 need 5 DropA
            // balls.
            needAddStageDrops[drop] += condition.value;
            alreadyAddStageDrops.try_emplace(drop, 0);
        }
    }
}

void PlayingDataManager::endTurn() {
    lastSwapDirection = kDirection::None;
    isRemoveWaffle = false;
    isAddBakudanBall = false;
    isAddWallChoco = false;
    countCombo = 0;
}

void PlayingDataManager::minusStep(int n) {
    // Giving back 5 steps after 3 were used leaves 0 used, so the player cannot gain more than the
    // limit.
    stepCurrent = std::max(0, stepCurrent - n);
}

void PlayingDataManager::minusTime(int n) {
    timeCurrent = std::max(0, timeCurrent - n);
}

void PlayingDataManager::addUsingItems(kItem::Type item) {
    // An item is listed once at most, so a single cancel removes it.
    if (std::find(usingItems.begin(), usingItems.end(), item) == usingItems.end()) {
        usingItems.push_back(item);
    }
}

void PlayingDataManager::cancelUsingItems(kItem::Type item) {
    auto found = std::find(usingItems.begin(), usingItems.end(), item);
    if (found != usingItems.end()) usingItems.erase(found);
}

int PlayingDataManager::getAlreadyAddStageDrop(kBall::Type type) const {
    // Uses find because operator[] would insert an entry and cannot be called in a const method.
    auto found = alreadyAddStageDrops.find(type);
    return found == alreadyAddStageDrops.end() ? 0 : found->second;
}
