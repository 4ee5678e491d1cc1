/*
 * Keeps the player's profile in a key-value store and runs the timers for lives, unlimited lives
 * and the map scratch. Progress, items, counters and daily markers go straight to the store on
 * each call. Lives and timers are also held in fields, which setupHeart has to load before the
 * heart and scratch methods are used; their setters write field and store in the same call. After
 * that, scheduleUpdateHeart runs once a second and works out what is due from stored start times
 * instead of counting ticks, so a late tick loses nothing.
 */
#include "data/UserDataManager.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

#include "Utils/UtilDate.h"
#include "data/ExtensionUserDefault.h"
#include "data/ItemDataManager.h"
#include "data/RemoteConfigManager.h"
#include "engine/core/Clock.h"
#include "engine/core/Director.h"
#include "engine/io/Value.h"
#include "online/FAConst.h"
#include "online/FacebookAnalytics.h"
#include "online/GAConst.h"
#include "online/GoogleAnalytics.h"
#include "online/Tenjin.h"
#include "online/TenjinConst.h"

namespace {

const std::string kUpdateHeartKey = "scheduleUpdateHeart";

// A function-local static is built on first use, so the link can be set without depending on the
// initialisation order of globals in other source files.
UserDataManager::AddPointFunction& addPointFunction() {
    static UserDataManager::AddPointFunction function;
    return function;
}

UserDataManager::CountItemUseInPlayFunction& countItemUseInPlayFunction() {
    static UserDataManager::CountItemUseInPlayFunction function;
    return function;
}

ExtensionUserDefault& store() {
    return *ExtensionUserDefault::getInstance();
}

// Stored times are doubles of seconds; a damaged or edited document must not make them undefined
// integers, so values out of the 32-bit range are clamped and NaN reads as 0.
int toTime(double seconds) {
    // This test has to come before the clamp: comparisons with NaN are false, so clamp would hand
    // it back and the cast to int would be undefined.
    if (std::isnan(seconds)) return 0;
    // Both bounds are exact as doubles, so the clamped value fits the cast. 3e9 becomes
    // 2147483647, and 12.9 is cut to 12.
    constexpr double low = std::numeric_limits<std::int32_t>::min();
    constexpr double high = std::numeric_limits<std::int32_t>::max();
    return static_cast<int>(std::clamp(seconds, low, high));
}

// A missing key reads as 0, the value the heart timers take as "not running".
int readTime(const std::string& key) {
    return toTime(store().getDoubleForKey(key, 0));
}

void writeTime(const std::string& key, int time) {
    store().setDoubleForKey(key, static_cast<double>(time));
}

// now - then in whole seconds, clamped to int (the stored times may be anything).
int elapsedSince(int now, int then) {
    // Widened before subtracting, since the difference of two ints may not fit one: 1700000000 -
    // (-2147483648) is 3847483648, which is then clamped to 2147483647. A negative result means
    // that the stored time lies ahead of the clock.
    const std::int64_t elapsed = static_cast<std::int64_t>(now) - then;
    return static_cast<int>(std::clamp<std::int64_t>(elapsed, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
}

// Expects a value of 0 or more, which its callers ensure. Minutes do not roll over into hours:
// 3700 gives "61:40".
std::string minutesAndSeconds(int seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d", seconds / 60, seconds % 60);
    return text;
}

}  // namespace

// Replaces the earlier link. An empty function disconnects it, because addPresent tests the
// function before calling it.
void UserDataManager::setAddPointFunction(AddPointFunction function) {
    addPointFunction() = std::move(function);
}

void UserDataManager::setCountItemUseInPlayFunction(CountItemUseInPlayFunction function) {
    countItemUseInPlayFunction() = std::move(function);
}

UserDataManager::UserDataManager() {
    // The answer is kept in a field because the stored flag is set right after the check and can
    // no longer tell the first run from later ones.
    firstLaunch_ = !already(UserDataManagerAlreadyKey::FirstLaunch);
    if (firstLaunch_) setAlready(UserDataManagerAlreadyKey::FirstLaunch);
}

UserDataManager::~UserDataManager() {
    // The scheduled update captures this, so it has to be removed before the object is gone.
    engine::Director::shared().scheduler().unscheduleAllFor(this);
}

void UserDataManager::notify(const std::string& name, std::any data) {
    engine::Director::shared().eventDispatcher().dispatchCustomEvent(name, std::move(data));
}

int UserDataManager::now() {
    return static_cast<int>(engine::Clock::time());
}

// --- progress, scores and stars ----------------------------------------------------------------

int UserDataManager::getProgress(std::string name) {
    return store().getIntegerForKey(UserDataManagerKey::getProgress(name), 0);
}

bool UserDataManager::updateProgress(std::string name, int stageNo) {
    // Stored progress only rises here, so a stage already reached returns before any report is
    // sent. The reports cover only the stage passed in: a jump from 3 to 6 reports 6.
    if (getProgress(name) >= stageNo) return false;

    GoogleAnalytics::customDimension(GACDIndex::ReachStage, GACDValue::Stage(stageNo));
    FacebookAnalytics::updateUserProperties(FAPropertyName::ReachStage,
                                            FAPropertyValue::Stage(stageNo));
    if (firstLaunch_) {
        GoogleAnalytics::trackEvent(GAEventCategory::FirstLaunch, GAEventAction::ReachStage,
                                    GAEventLabel::Stage(stageNo), 0);
        FacebookAnalytics::sendEvent(FAEventName::FirstLaunch, FAEventParamName::Stage(stageNo), 1);
    }
    FacebookAnalytics::sendEvent(FAEventName::ReachStage(stageNo), FAEventParamName::PlayStart, 1);
    if (stageNo == 5 || stageNo == 10 || stageNo == 20 || stageNo == 30)
        Tenjin::sendEvent(TenjinEventName::ClearStage(stageNo), 1);

    store().setIntegerForKey(UserDataManagerKey::getProgress(name), stageNo);
    return true;
}

int UserDataManager::getBestScore(std::string name, int stageNo) {
    return store().getIntegerForKey(UserDataManagerKey::getBestScore(name, stageNo), 0);
}

bool UserDataManager::updateBestScore(std::string name, int stageNo, int score) {
    // A missing best reads as 0, so a first score of 0 is not stored and returns false.
    if (score <= getBestScore(name, stageNo)) return false;
    store().setIntegerForKey(UserDataManagerKey::getBestScore(name, stageNo), score);
    return true;
}

int UserDataManager::getStageStar(int stageNo) {
    return store().getIntegerForKey(UserDataManagerKey::getStageStar(stageNo), 0);
}

int UserDataManager::setStageStar(int stageNo, int stars) {
    const int old = getStageStar(stageNo);
    // An equal or lower result keeps the stored stars. Going from 1 star to 3 stores 3 and returns
    // 2, so replays do not count the same stars twice.
    if (stars <= old) return 0;
    store().setIntegerForKey(UserDataManagerKey::getStageStar(stageNo), stars);
    return stars - old;
}

int UserDataManager::getStarTotal() {
    // One read of the document for all stages rather than one per stage; each value is read as
    // getStageStar would read it.
    const auto values = store().getAllStrings();
    auto read = [&](const std::string& key) {
        const auto found = values.find(key);
        // An absent key counts as 0, the same default the single getters pass to the store.
        return found == values.end() ? 0 : ExtensionUserDefault::parseInteger(found->second);
    };
    const int progress =
        read(UserDataManagerKey::getProgress(UserDataManagerKey::ProgressStageName));
    int total = 0;
    // Stars stored for stages beyond the progress are left out, and a progress of 0 gives a total
    // of 0.
    for (int stageNo = 1; stageNo <= progress; ++stageNo)
        total += read(UserDataManagerKey::getStageStar(stageNo));
    return total;
}

float UserDataManager::getStarAvarage() {
    const int progress = getProgress(UserDataManagerKey::ProgressStageName);
    // Guards the division below. The casts keep the fraction: 7 stars over 4 stages give 1.75.
    if (progress <= 0) return 0.0f;
    return static_cast<float>(getStarTotal()) / static_cast<float>(progress);
}

// --- items and presents ------------------------------------------------------------------------

int UserDataManager::getHasItemCount(int type) {
    return store().getIntegerForKey(UserDataManagerKey::getHasItem(type), 0);
}

// Applies no lower or upper limit and announces every call, even when the count stays the same. A
// caller that must not go below zero has to clamp first, as useItem does.
void UserDataManager::setHasItemCount(int type, int count) {
    store().setIntegerForKey(UserDataManagerKey::getHasItem(type), count);
    notify(UserDataManagerNotificationKey::DidChengeItemCount(type));
}

int UserDataManager::addHasItemCount(int type, int count) {
    const int total = getHasItemCount(type) + count;
    setHasItemCount(type, total);
    return total;
}

void UserDataManager::useItem(int type, int stageNo) {
    setHasItemCount(type, std::max(getHasItemCount(type) - 1, 0));
    // Both counters go up before the reports read them, so the totals sent include this use.
    incrementCount(UserDataManagerCountKey::UseItem);
    incrementCount(UserDataManagerCountKey::UseItemType(type));
    // Called just once, because the call itself records the use; calling again to reread the
    // number would add another.
    const int usedInPlay = countItemUseInPlayFunction() ? countItemUseInPlayFunction()() : 0;

    const int usedTotal = getCount(UserDataManagerCountKey::UseItem);
    const ItemData item = ItemDataManager::getInstance()->getData(type);
    GoogleAnalytics::customDimension(GACDIndex::UseItem, GACDValue::Count(usedTotal));
    FacebookAnalytics::updateUserProperties(FAPropertyName::UseItem,
                                            FAPropertyValue::Count(usedTotal));
    GoogleAnalytics::trackEvent(GAEventCategory::UseItem, item.ga_name,
                                GAEventLabel::Stage(stageNo), 0);
    if (firstLaunch_)
        FacebookAnalytics::sendEvent(FAEventName::FirstLaunch, FAEventParamName::UseItem,
                                     usedTotal);
    FacebookAnalytics::sendEvent(FAEventName::UseItemStage, FAEventParamName::Stage(stageNo),
                                 usedInPlay);
    FacebookAnalytics::sendEvent(FAEventName::UseItem, item.fa_name,
                                 getCount(UserDataManagerCountKey::UseItemType(type)));
}

void UserDataManager::addPresent(int presentType, int count) {
    switch (presentType) {
        case kPresentItem::Coin:
            if (addPointFunction()) addPointFunction()(count);
            notify(UserDataManagerNotificationKey::DidChangeCoin);
            break;
        case kPresentItem::FreeHeart:
            // count plays no part here: the length of the period comes from the remote setting.
            startFreeHeartTime(RemoteConfigManager::secondFreeHeart());
            break;
        case kPresentItem::Item1:
        case kPresentItem::Item2:
        case kPresentItem::Item3:
            // Maps the prize value to the item type: Item1 (6) gives 1 and Item3 (8) gives 3.
            addHasItemCount(presentType - kPresentItem::Item1 + 1, count);
            break;
        case kPresentItem::Item5:
        case kPresentItem::Item6:
        case kPresentItem::Item7:
        case kPresentItem::Item8:
            // These prizes need their own offset because item type 4 has no prize value. Item5 (9)
            // gives 5 and Item8 (12) gives 8.
            addHasItemCount(presentType - kPresentItem::Item5 + 5, count);
            break;
        default:
            break;
    }
}

// --- counters and flags ------------------------------------------------------------------------

int UserDataManager::getCount(std::string key) {
    return store().getIntegerForKey(std::move(key), 0);
}

void UserDataManager::incrementCount(std::string key) {
    // getCount receives a copy of the key, since the next line moves the key away and it cannot be
    // read afterwards.
    const int count = getCount(key);
    store().setIntegerForKey(std::move(key), count + 1);
}

void UserDataManager::resetCount(std::string key) {
    store().setIntegerForKey(std::move(key), 0);
}

bool UserDataManager::already(std::string key) {
    return store().getBoolForKey(std::move(key), false);
}

void UserDataManager::setAlready(std::string key) {
    store().setBoolForKey(std::move(key), true);
}

// --- daily markers -------------------------------------------------------------------------------

bool UserDataManager::canGivenLoginBonus(std::string dateText) {
    // Only compares the given time with the marker, which reads 0 until the first bonus is
    // recorded. The caller has to record it with setAlreadyGivenLoginBonus, or the same marker is
    // compared again next time.
    return UtilDate::isChangeDate(UtilDate::stringToTime(std::move(dateText)),
                                  readTime(UserDataManagerKey::LastGivenLoginBonusTime));
}

void UserDataManager::setAlreadyGivenLoginBonus(std::string dateText) {
    writeTime(UserDataManagerKey::LastGivenLoginBonusTime,
              UtilDate::stringToTime(std::move(dateText)));
}

// Works like canGivenLoginBonus but with a marker of its own, so using the free continue does not
// affect the login bonus.
bool UserDataManager::canUseFreeContinue(std::string dateText) {
    return UtilDate::isChangeDate(UtilDate::stringToTime(std::move(dateText)),
                                  readTime(UserDataManagerKey::LastUseFreeContinueTime));
}

void UserDataManager::setAlreadyUseFreeContinue(std::string dateText) {
    writeTime(UserDataManagerKey::LastUseFreeContinueTime,
              UtilDate::stringToTime(std::move(dateText)));
}

// --- other values ------------------------------------------------------------------------------

int UserDataManager::getUseCoinForAnalytics() {
    return store().getIntegerForKey(UserDataManagerKey::UseCoinForAnalytics, 0);
}

void UserDataManager::addUseCoinForAnalytics(int coins) {
    store().setIntegerForKey(UserDataManagerKey::UseCoinForAnalytics,
                             getUseCoinForAnalytics() + coins);
}

int UserDataManager::getLaunchOrderType() {
    // -1 stands for "no group yet", which leaves 0 usable as a real group.
    const int stored = store().getIntegerForKey(UserDataManagerKey::LaunchOrder, -1);
    if (stored >= 0) return stored;
    const int group = RemoteConfigManager::testTypeLaunchOrder();
    store().setIntegerForKey(UserDataManagerKey::LaunchOrder, group);
    return group;
}

int UserDataManager::getLastSaveNeighborhoodsTime() {
    return readTime(UserDataManagerKey::LastSaveNeighborhoodsTime);
}

void UserDataManager::setLastSaveNeighborhoodsTime() {
    writeTime(UserDataManagerKey::LastSaveNeighborhoodsTime, now());
}

void UserDataManager::setNeedUseHeartAtLaunch(bool flag) {
    store().setBoolForKey(UserDataManagerKey::NeedUseHeartAtLaunch, flag);
}

void UserDataManager::useHeartAtLaunchIfNeed() {
    if (!store().getBoolForKey(UserDataManagerKey::NeedUseHeartAtLaunch, false)) return;
    // Works on hasHeart_, so setupHeart has to run first: with the field still at 0, no life would
    // be taken and the flag would be cleared all the same. During unlimited lives the flag is
    // cleared at no cost.
    useHasHeart(false);
    setNeedUseHeartAtLaunch(false);
}

// --- lives ---------------------------------------------------------------------------------------

void UserDataManager::setupHeart() {
    // A second call would load the fields and schedule the update again, so it returns at once.
    if (heartSetupDone_) return;
    heartSetupDone_ = true;
    hasHeart_ = store().getIntegerForKey(UserDataManagerKey::Heart, kDefaultHeart);
    lastUseHeartTime_ = readTime(UserDataManagerKey::LastUseHeartTime);
    startFreeHeartTime_ = readTime(UserDataManagerKey::StartFreeHeartTime);
    freeHeartSecond_ = store().getIntegerForKey(UserDataManagerKey::FreeHeartSecond, 0);
    lastMapScratchTime_ = readTime(UserDataManagerKey::LastMapScratchTime);
    engine::Director::shared().scheduler().schedule(this, kUpdateHeartKey, 1.0f,
                                                    [this](float dt) { scheduleUpdateHeart(dt); });
    // Runs one update now, so that lives already due are credited without waiting for the first
    // tick. It has to follow the loads above, because it reads those fields.
    scheduleUpdateHeart(0.0f);
}

// Stores the count as given, with no limit, and leaves the recovery timer alone; callers start or
// stop that themselves.
void UserDataManager::setHasHeart(int count, bool silent) {
    hasHeart_ = count;
    store().setIntegerForKey(UserDataManagerKey::Heart, count);
    if (!silent) notify(UserDataManagerNotificationKey::DidChangeHasHeart);
}

void UserDataManager::addHasHeart(int delta, bool silent) {
    setHasHeart(hasHeart_ + delta, silent);
}

void UserDataManager::incrementHasHeart(bool silent) {
    addHasHeart(1, silent);
}

// Adds to the lives instead of setting them, so 2 become 7. From 0 or more the result is at least
// kMaxHeart, which leaves nothing to recover, so the timer can stop.
void UserDataManager::fullRecoverHasHeart(bool silent) {
    addHasHeart(kHeartPerPurchase, silent);
    resetLastUseHeartTime(silent);
}

bool UserDataManager::useHasHeart(bool silent) {
    // Unlimited lives allow the play without touching the count or the recovery timer.
    if (isFreeHeartTime()) return true;
    if (hasHeart_ <= 0) return false;
    // Lives above the maximum are spent the same way: 7 become 6 and the timer starts below, but
    // the next update finds the lives still full and stops it.
    setHasHeart(hasHeart_ - 1, silent);
    // A running recovery keeps its start, so the life already under way is not lost.
    if (lastUseHeartTime_ == 0) startLastUseHeartTime(silent);
    return true;
}

void UserDataManager::setLastUseHeartTime(int time, bool silent) {
    // The field is set before the event is sent, because the text in the event is computed from
    // it. A time of 0 means that no recovery runs.
    lastUseHeartTime_ = time;
    writeTime(UserDataManagerKey::LastUseHeartTime, time);
    if (!silent)
        notify(UserDataManagerNotificationKey::DidChangeHeartTime,
               engine::Value(getRestRecoveryHeartTimeString()));
}

void UserDataManager::startLastUseHeartTime(bool silent) {
    setLastUseHeartTime(now(), silent);
}

void UserDataManager::resetLastUseHeartTime(bool silent) {
    setLastUseHeartTime(0, silent);
}

// The result is above zero in every case, which the divisions and remainders by the period rely
// on.
int UserDataManager::getRecoveryHeartSecond() {
    const int period = RemoteConfigManager::secondRecoveryHeart();
    return period > 0 ? period : kDefaultRecoveryHeartSecond;
}

std::string UserDataManager::getRestRecoveryHeartTimeString() {
    if (lastUseHeartTime_ == 0) return "MAX";
    const int elapsed = elapsedSince(now(), lastUseHeartTime_);
    // A start ahead of the clock gives no usable remainder, so it is shown like a stopped timer.
    if (elapsed < 0) return "MAX";
    const int period = getRecoveryHeartSecond();
    // With a period of 900 and 1000 seconds elapsed, 100 belong to the running period, so 800
    // remain and the text is "13:20". The remainder is below the period, so the countdown runs
    // from the full period down to 1 second and does not show "00:00".
    return minutesAndSeconds(period - elapsed % period);
}

int UserDataManager::getRestRecoveryMaxHeartSecond() {
    if (isMaxHasHeart()) return 0;
    // With 2 lives and a period of 900 this is 3 * 900 = 2700; time already elapsed in the running
    // period is not taken off. The product is 64-bit because a large remote period could overflow
    // an int.
    const std::int64_t rest =
        static_cast<std::int64_t>(kMaxHeart - hasHeart_) * getRecoveryHeartSecond();
    return static_cast<int>(std::min<std::int64_t>(rest, std::numeric_limits<int>::max()));
}

// --- unlimited lives -----------------------------------------------------------------------------

std::string UserDataManager::getRestFreeHeartTimeString() {
    if (isFreeHeartTime()) {
        const int elapsed = elapsedSince(now(), startFreeHeartTime_);
        const std::int64_t rest = static_cast<std::int64_t>(freeHeartSecond_) - elapsed;
        // An unlimited period that is over, or that starts ahead of the clock, falls through to
        // the recovery text until the next update ends it.
        if (elapsed >= 0 && rest >= 0) return minutesAndSeconds(static_cast<int>(rest));
    }
    return getRestRecoveryHeartTimeString();
}

// Replaces a running period instead of extending it: with 600 seconds left, a new start of 1800
// leaves 1800. A length of 0 counts as no period, since isFreeHeartTime needs both fields to be
// nonzero.
void UserDataManager::startFreeHeartTime(int seconds) {
    startFreeHeartTime_ = now();
    freeHeartSecond_ = seconds;
    writeTime(UserDataManagerKey::StartFreeHeartTime, startFreeHeartTime_);
    store().setIntegerForKey(UserDataManagerKey::FreeHeartSecond, seconds);
    notify(UserDataManagerNotificationKey::DidStartFreeHeartTime);
}

// Clears only the unlimited period. The recovery start time stays, so a recovery begun earlier
// goes on from where it stands.
void UserDataManager::endFreeHeartTime() {
    startFreeHeartTime_ = 0;
    freeHeartSecond_ = 0;
    writeTime(UserDataManagerKey::StartFreeHeartTime, 0);
    store().setIntegerForKey(UserDataManagerKey::FreeHeartSecond, 0);
    notify(UserDataManagerNotificationKey::DidEndFreeHeartTime);
}

// Moves only the start. The length stays as it was and no event is sent, unlike
// startFreeHeartTime.
void UserDataManager::setStartFreeHeartTime(int time) {
    startFreeHeartTime_ = time;
    writeTime(UserDataManagerKey::StartFreeHeartTime, time);
}

// --- map scratch
// -----------------------------------------------------------------------------------

bool UserDataManager::canMapScratch() {
    // After a reset the stored time is 0, so the elapsed time is the whole clock value and the
    // wait counts as over once that reaches the setting.
    return elapsedSince(now(), lastMapScratchTime_) >= RemoteConfigManager::secondScratch();
}

int UserDataManager::getRestRecoveryMapScratchSecond() {
    if (lastMapScratchTime_ == 0) return 0;
    const int elapsed = elapsedSince(now(), lastMapScratchTime_);
    if (elapsed < 0) return 0;
    // elapsed is 0 or more here, so the result cannot exceed the setting and fits the int return
    // type. A wait that is over gives 0 instead of a negative number.
    return std::max<std::int64_t>(
        0, static_cast<std::int64_t>(RemoteConfigManager::secondScratch()) - elapsed);
}

std::string UserDataManager::getRestRecoveryMapScratchTimeString() {
    const int rest = getRestRecoveryMapScratchSecond();
    return rest < 1 ? std::string() : minutesAndSeconds(rest);
}

// Sends no event, so a display of the scratch timer has to ask for the remaining time itself.
void UserDataManager::setLastMapScratchTime(int time) {
    lastMapScratchTime_ = time;
    writeTime(UserDataManagerKey::LastMapScratchTime, time);
}

void UserDataManager::startLastMapScratchTime() {
    setLastMapScratchTime(now());
}

void UserDataManager::resetLastMapScratchTime() {
    setLastMapScratchTime(0);
}

// --- the per-second update
// -------------------------------------------------------------------------

void UserDataManager::scheduleUpdateHeart(float) {
    if (isFreeHeartTime()) {
        const int elapsed = elapsedSince(now(), startFreeHeartTime_);
        // The last second still counts: a period of 60 shows "00:00" at 60 seconds elapsed and
        // ends at 61. A start ahead of the clock ends the period too.
        if (elapsed >= 0 && static_cast<std::int64_t>(freeHeartSecond_) - elapsed >= 0) {
            notify(UserDataManagerNotificationKey::DidChangeHeartTime,
                   engine::Value(getRestFreeHeartTimeString()));
            return;
        }
        // No return follows, so recovery is handled in the same tick. The recovery start was not
        // moved during the unlimited period, so lives that fell due meanwhile are credited now.
        endFreeHeartTime();
    }
    if (lastUseHeartTime_ == 0) return;

    const int period = getRecoveryHeartSecond();
    // Integer division counts finished periods: 2000 seconds at 900 give 2. A start ahead of the
    // clock gives 0 or less, and the loop adds nothing.
    const int due = elapsedSince(now(), lastUseHeartTime_) / period;
    int added = 0;
    // Stops at the maximum even if more is due: 3 lives with 4 due gain only 2. Each step is
    // silent, so listeners get one event for the whole batch.
    while (added < due && !isMaxHasHeart()) {
        incrementHasHeart(true);
        ++added;
    }
    if (isMaxHasHeart()) {
        // Full lives stop the timer and drop the leftover time; the next life spent starts a fresh
        // period.
        resetLastUseHeartTime(true);
        if (added > 0) notify(UserDataManagerNotificationKey::DidChangeHasHeart);
    } else if (added > 0) {
        // Whole periods only, so the fraction of the running one carries over.
        const std::int64_t start =
            static_cast<std::int64_t>(lastUseHeartTime_) + static_cast<std::int64_t>(period) * due;
        // The lives are not full here, so the loop added all that was due and the start moves by
        // the same number of periods. With start 1000, period 900 and clock 3000, 2 are due and
        // the start becomes 2800, which keeps 200 seconds of the running period.
        setLastUseHeartTime(
            static_cast<int>(std::min<std::int64_t>(start, std::numeric_limits<int>::max())), true);
        notify(UserDataManagerNotificationKey::DidChangeHasHeart);
    }
    // Sent even when no life was added, so that the shown countdown moves every second. After a
    // stop above, the text is "MAX".
    notify(UserDataManagerNotificationKey::DidChangeHeartTime,
           engine::Value(getRestRecoveryHeartTimeString()));
}
