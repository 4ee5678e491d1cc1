// The player's profile: progress, scores and stars, items, lives and their timers, daily markers,
// counters and one-time flags, each a key of the encrypted document.
#pragma once

#include <any>
#include <functional>
#include <string>

#include "data/UserDataManagerKey.h"
#include "engine/core/Ref.h"
#include "engine/core/Singleton.h"

// Every getter reads the document (ExtensionUserDefault) again, except the lives and timers,
// which are mirrored in fields because the per-second update reads them. Changes are announced
// as custom events of the engine's event dispatcher (UserDataManagerNotificationKey); an
// operation with `silent` set announces nothing. Coins are not kept here: they are the point
// balance of the backend account record, which the profile only adds to.
//
// Main thread only.
class UserDataManager : public Singleton<UserDataManager>, public engine::Ref {
public:
    static constexpr int kMaxHeart = 5;
    static constexpr int kDefaultHeart = 5;
    static constexpr int kHeartPerPurchase = 5;
    // Used when the remote recovery period is not a positive number of seconds.
    static constexpr int kDefaultRecoveryHeartSecond = 900;

    // --- links to other parts of the game ------------------------------------------------------
    // The coin balance lives in the backend account record and the per-play item count in the
    // play record; the application connects them at launch. Unset, coin prizes add nothing and the
    // play's item count reads 0.
    using AddPointFunction = std::function<void(int points)>;
    // Records one item use in the play record and returns the uses so far in this play.
    using CountItemUseInPlayFunction = std::function<int()>;
    static void setAddPointFunction(AddPointFunction function);
    static void setCountItemUseInPlayFunction(CountItemUseInPlayFunction function);

    // --- progress, scores and stars --------------------------------------------------------
    int getProgress(std::string name);
    // Stores the stage when it is beyond the stored progress (and reports it); false otherwise.
    bool updateProgress(std::string name, int stageNo);
    int getBestScore(std::string name, int stageNo);
    // Stores the score when it beats the stored best.
    bool updateBestScore(std::string name, int stageNo, int score);
    int getStageStar(int stageNo);
    // Stores the stars when they are more than before; returns how many are new.
    int setStageStar(int stageNo, int stars);
    // Stars of stages 1 to the progress of "stage_normal".
    int getStarTotal();
    // getStarTotal() / progress; 0 while no stage is cleared.
    float getStarAvarage();

    // --- items and presents ------------------------------------------------------------------
    int getHasItemCount(int type);
    void setHasItemCount(int type, int count);
    int addHasItemCount(int type, int count);
    // Spends one (never below 0), counts the use, tells the play record and reports it.
    void useItem(int type, int stageNo);
    // Grants a lottery prize (kPresentItem::Type); unknown types grant nothing.
    void addPresent(int presentType, int count);

    // --- counters and flags --------------------------------------------------------------------
    int getCount(std::string key);
    void incrementCount(std::string key);
    void resetCount(std::string key);
    bool already(std::string key);
    void setAlready(std::string key);
    // True during the whole first run of the app.
    bool isFirstLaunch() const { return firstLaunch_; }

    // --- daily markers (dateText: the backend's server time, see UtilDate::stringToTime) -------
    bool canGivenLoginBonus(std::string dateText);
    void setAlreadyGivenLoginBonus(std::string dateText);
    bool canUseFreeContinue(std::string dateText);
    void setAlreadyUseFreeContinue(std::string dateText);

    // --- other values ------------------------------------------------------------------------
    int getUseCoinForAnalytics();
    void addUseCoinForAnalytics(int coins);
    // The launch-order test group, fixed by the first query for good.
    int getLaunchOrderType();
    int getLastSaveNeighborhoodsTime();
    void setLastSaveNeighborhoodsTime();
    void setNeedUseHeartAtLaunch(bool flag);
    // Spends the life of a play the app was quit during.
    void useHeartAtLaunchIfNeed();

    int getLastSelectedMapNo() const { return lastSelectedMapNo_; }
    void setLastSelectedMapNo(int mapNo) { lastSelectedMapNo_ = mapNo; }
    int getLastSelectedStageNo() const { return lastSelectedStageNo_; }
    void setLastSelectedStageNo(int stageNo) { lastSelectedStageNo_ = stageNo; }
    bool getNeedShowNextStageModal() const { return needShowNextStageModal_; }
    void setNeedShowNextStageModal(bool need) { needShowNextStageModal_ = need; }

    // --- lives ---------------------------------------------------------------------------------
    // Once per process: loads the lives and timers and starts the per-second update.
    void setupHeart();
    int getHasHeart() const { return hasHeart_; }
    bool isMaxHasHeart() const { return hasHeart_ > kMaxHeart - 1; }
    void setHasHeart(int count, bool silent = false);
    // No upper limit: a purchase may take the lives beyond the maximum.
    void addHasHeart(int delta, bool silent = false);
    void incrementHasHeart(bool silent = false);
    // Five more lives and the recovery timer stopped.
    void fullRecoverHasHeart(bool silent = false);
    // Spends a life (none during unlimited lives); false when there is none to spend.
    bool useHasHeart(bool silent = false);
    void setLastUseHeartTime(int time, bool silent = false);
    void startLastUseHeartTime(bool silent = false);
    void resetLastUseHeartTime(bool silent = false);
    int getLastUseHeartTime() const { return lastUseHeartTime_; }
    // "MAX" when no recovery runs, else the time to the next life as "%02d:%02d".
    std::string getRestRecoveryHeartTimeString();
    // Seconds until the lives are full, counting whole periods (0 when full).
    int getRestRecoveryMaxHeartSecond();
    // The recovery period in seconds (the remote setting, or 900 when it is not positive).
    int getRecoveryHeartSecond();

    // --- unlimited lives -----------------------------------------------------------------------
    bool isFreeHeartTime() const { return startFreeHeartTime_ != 0 && freeHeartSecond_ != 0; }
    std::string getRestFreeHeartTimeString();
    void startFreeHeartTime(int seconds);
    void endFreeHeartTime();
    void setStartFreeHeartTime(int time);
    int getStartFreeHeartTime() const { return startFreeHeartTime_; }
    int getFreeHeartSecond() const { return freeHeartSecond_; }

    // --- map scratch ---------------------------------------------------------------------------
    bool canMapScratch();
    int getRestRecoveryMapScratchSecond();
    // "" below one second, else "%02d:%02d".
    std::string getRestRecoveryMapScratchTimeString();
    void setLastMapScratchTime(int time);
    void startLastMapScratchTime();
    void resetLastMapScratchTime();

    // The per-second update: ends an unlimited-lives period that is over, credits the lives due
    // and announces the time text. `dt` is not used: the stored times carry the state.
    void scheduleUpdateHeart(float dt);

    ~UserDataManager() override;

protected:
    friend class Singleton<UserDataManager>;
    // Decides whether this is the first launch (and marks it at once if so).
    UserDataManager();

private:
    void notify(const std::string& name, std::any data = {});
    static int now();

    bool heartSetupDone_ = false;
    bool firstLaunch_ = false;
    int lastUseHeartTime_ = 0;
    int startFreeHeartTime_ = 0;
    int lastMapScratchTime_ = 0;
    int hasHeart_ = 0;
    int freeHeartSecond_ = 0;
    int lastSelectedMapNo_ = 1;
    int lastSelectedStageNo_ = 0;
    bool needShowNextStageModal_ = false;
};
