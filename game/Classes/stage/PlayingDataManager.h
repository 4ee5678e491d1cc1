#pragma once

#include <functional>
#include <map>
#include <vector>

#include "board/BoardTypes.h"
#include "engine/core/Singleton.h"

struct StageData;

namespace kUpdateProgressStatus {
enum Type : int {
    NotMoved = 0,
    Moved = 1,
    MovedBySkip = 2,
};
}  // namespace kUpdateProgressStatus

// The record of the stage being played: its rules, the step and time counters, the score, the
// pre-play items and the per-turn flags the board raises. The board and the play scene read and
// write it every turn; it lives for the whole process.
class PlayingDataManager : public Singleton<PlayingDataManager> {
public:
    virtual ~PlayingDataManager() = default;

    virtual int getStageNo() const { return stageNo; }
    // Starts the record of a stage (also for a retry): reads its rules from the stage file.
    virtual void setStageNo(int stageNo);
    virtual int getStepLimit() const { return stepLimit; }
    virtual int getStepCurrent() const { return stepCurrent; }
    virtual int getTimeCurrent() const { return timeCurrent; }
    virtual int getScoreCurrent() const { return scoreCurrent; }
    virtual int getBallTypeCount() const { return ballTypeCount; }
    virtual int getBakudanCount() const { return bakudanCount; }
    virtual int getSpanAddBakudan() const { return spanAddBakudan; }
    virtual int getSpanAddWallChoco() const { return spanAddWallChoco; }
    virtual bool getIsRemoveWaffle() const { return isRemoveWaffle; }
    virtual void setIsRemoveWaffle(bool value) { isRemoveWaffle = value; }
    virtual bool getIsAddBakudanBall() const { return isAddBakudanBall; }
    virtual void setIsAddBakudanBall(bool value) { isAddBakudanBall = value; }
    virtual bool getIsAddWallChoco() const { return isAddWallChoco; }
    virtual void setIsAddWallChoco(bool value) { isAddWallChoco = value; }
    virtual int getCountCombo() const { return countCombo; }
    virtual kDirection::Type getLastSwapDirection() const { return lastSwapDirection; }
    virtual void setLastSwapDirection(kDirection::Type value) { lastSwapDirection = value; }
    virtual bool getIsAutoPlay() const { return isAutoPlay; }
    virtual void setIsAutoPlay(bool value) { isAutoPlay = value; }
    virtual bool getIsBestScore() const { return isBestScore; }
    virtual void setIsBestScore(bool value) { isBestScore = value; }
    virtual kUpdateProgressStatus::Type getUpdateProgressStatus() const {
        return updateProgressStatus;
    }
    virtual void setUpdateProgressStatus(kUpdateProgressStatus::Type value) {
        updateProgressStatus = value;
    }
    virtual int getCountUseItem() const { return countUseItem; }
    virtual bool getCanHint() const { return canHint; }
    virtual void setCanHint(bool value) { canHint = value; }

    // Starts the record from rules already read (setStageNo reads them from the stage file).
    void startStage(const StageData& stage);

    void endTurn();
    void incrementStep() { ++stepCurrent; }
    void minusStep(int n);
    void incrementTime() { ++timeCurrent; }
    void minusTime(int n);
    void addScore(int n) { scoreCurrent += n; }
    void incrementCombo() { ++countCombo; }
    bool existLastSwapDirection() const { return lastSwapDirection != kDirection::None; }
    void incrementCountUseItem() { ++countUseItem; }

    void addUsingItems(kItem::Type item);
    void cancelUsingItems(kItem::Type item);
    std::vector<kItem::Type> getUsingItems() const { return usingItems; }

    std::map<kBall::Type, int> getNeedAddStageDrops() const { return needAddStageDrops; }
    // The drop table without a copy, for the refill that reads it on every new ball.
    const std::map<kBall::Type, int>& needAddStageDropsView() const { return needAddStageDrops; }
    void incrementAlreadyAddStageDrop(kBall::Type type) { ++alreadyAddStageDrops[type]; }
    int getAlreadyAddStageDrop(kBall::Type type) const;

    // The profile keeps the last stage the player chose; the profile is not this record's to
    // own, so its owner installs how to store it.
    static void setOnStageSelected(std::function<void(int stageNo)> hook);

private:
    friend class Singleton<PlayingDataManager>;
    PlayingDataManager() = default;

    int stageNo = 0;
    int stepLimit = -1;
    int stepCurrent = 0;
    int timeCurrent = 0;
    int scoreCurrent = 0;
    int ballTypeCount = 6;
    int bakudanCount = 0;
    int spanAddBakudan = 0;
    int spanAddWallChoco = 0;
    bool isRemoveWaffle = false;
    bool isAddBakudanBall = false;
    bool isAddWallChoco = false;
    int countCombo = 0;
    kDirection::Type lastSwapDirection = kDirection::None;
    bool isAutoPlay = false;
    bool isBestScore = false;
    kUpdateProgressStatus::Type updateProgressStatus = kUpdateProgressStatus::NotMoved;
    int countUseItem = 0;
    bool canHint = true;
    std::vector<kItem::Type> usingItems;
    std::map<kBall::Type, int> needAddStageDrops;
    std::map<kBall::Type, int> alreadyAddStageDrops;
};
