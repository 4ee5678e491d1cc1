// The player profile: first launch, progress and its reports, stars, items, presents, the
// launch-order group.
#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include "DataTestSupport.h"
#include "data/ExtensionUserDefault.h"
#include "data/ItemDataManager.h"
#include "engine/core/Clock.h"
#include "engine/io/FileUtils.h"
#include "platform/AnalyticsDelivery.h"
#include "platform/FirebaseRemoteConfig.h"

namespace {

// Checks the player profile against the store, the analytics reports and the two hooks for points
// and item uses. The clock, the remote settings, the hooks and the analytics registration belong
// to the process, so the constructor and destructor set them up and take them back around each
// test. A second profile from newProfile() stands for a restart of the game.
class UserDataManagerTest : public ::testing::Test {
protected:
    datatest::WritableDirectory directory;
    ExtensionUserDefault& store = *ExtensionUserDefault::getInstance();

    UserDataManagerTest() {
        engine::Clock::fix(1513752000.0);
        FirebaseRemoteConfig::shared().initialize(nullptr);
        AnalyticsDelivery::registerJavaMethods();
    }
    ~UserDataManagerTest() override {
        AnalyticsDelivery::unregisterJavaMethods();
        // The hooks are static and the tests hand in lambdas that refer to their own locals. Left
        // in place, they would write to variables of a test that has ended.
        UserDataManager::setAddPointFunction({});
        UserDataManager::setCountItemUseInPlayFunction({});
        engine::Clock::release();
    }

    // The analytics reports so far, as "service call arg|arg|...", and forgets them.
    std::vector<std::string> reports() {
        std::vector<std::string> result;
        for (const std::string& line : AnalyticsDelivery::readLines()) {
            rapidjson::Document document;
            document.Parse(line.c_str());
            std::string text =
                std::string(document["service"].GetString()) + " " + document["call"].GetString();
            // A blank before the first argument and a bar before the later ones, so a call without
            // arguments ends after its name.
            const char* separator = " ";
            for (const auto& argument : document["args"].GetArray()) {
                text += separator;
                separator = "|";
                text +=
                    argument.IsString() ? argument.GetString() : std::to_string(argument.GetInt());
            }
            result.push_back(text);
        }
        // Removing the file is what makes the next call return only newer reports. Reading again
        // while there is no file gives an empty list.
        engine::FileUtils::shared().removeFile(AnalyticsDelivery::filePath());
        return result;
    }
    void setRemote(const std::string& json) {
        // The file has to be written first: initialize() is what brings its values into use.
        ASSERT_TRUE(engine::FileUtils::shared().writeText(
            directory.file(FirebaseRemoteConfig::kActiveFileName), json));
        FirebaseRemoteConfig::shared().initialize(nullptr);
    }
};

TEST_F(UserDataManagerTest, FirstLaunchIsDecidedOnceAndStoredAtOnce) {
    auto first = datatest::newProfile();
    // The answer is kept for the life of the profile: the stored flag already says that a launch
    // took place, yet the same profile goes on answering true. Only a new profile reads the flag
    // as a past launch.
    EXPECT_TRUE(first->isFirstLaunch());
    EXPECT_TRUE(store.getBoolForKey(UserDataManagerAlreadyKey::FirstLaunch, false));
    EXPECT_TRUE(first->isFirstLaunch());  // for the whole run
    auto second = datatest::newProfile();
    EXPECT_FALSE(second->isFirstLaunch());
}

TEST_F(UserDataManagerTest, ProgressOnlyMovesForwardAndReportsEachNewStage) {
    auto profile = datatest::newProfile();  // a first launch
    // A first launch that reaches stage 10 sends three reports: the stage as a dimension, the
    // first-launch event, and the Tenjin event, which of the stages tried here comes for 10, 20
    // and 30 but not for 11.
    EXPECT_TRUE(profile->updateProgress("stage_normal", 10));
    EXPECT_EQ(store.getStringForKey("stage_normal_progress", ""), "10");
    EXPECT_EQ(reports(), (std::vector<std::string>{
                             "GoogleAnalytics customDimension 2|ステージ10",
                             "GoogleAnalytics trackEvent 初回起動|到達ステージ|ステージ10|0",
                             "Tenjin sendEvent ステージ10クリア|1",
                         }));

    // A lower stage and the same stage are both refused, so playing an old stage again neither
    // loses progress nor sends a report.
    EXPECT_FALSE(profile->updateProgress("stage_normal", 3));
    EXPECT_FALSE(profile->updateProgress("stage_normal", 10));
    EXPECT_EQ(profile->getProgress("stage_normal"), 10);
    EXPECT_EQ(reports(), std::vector<std::string>{});

    auto later = datatest::newProfile();  // not a first launch any more
    EXPECT_TRUE(later->updateProgress("stage_normal", 11));
    EXPECT_EQ(reports(), std::vector<std::string>{"GoogleAnalytics customDimension 2|ステージ11"});
    // The last stage, 5, lies behind the progress of 30 and adds nothing to the reports.
    for (int stage : {20, 30, 5}) later->updateProgress("stage_normal", stage);
    EXPECT_EQ(reports(), (std::vector<std::string>{
                             "GoogleAnalytics customDimension 2|ステージ20",
                             "Tenjin sendEvent ステージ20クリア|1",
                             "GoogleAnalytics customDimension 2|ステージ30",
                             "Tenjin sendEvent ステージ30クリア|1",
                         }));
}

TEST_F(UserDataManagerTest, ScoresAndStarsKeepTheBest) {
    auto profile = datatest::newProfile();
    EXPECT_TRUE(profile->updateBestScore("stage_normal", 4, 1200));
    // An equal score is no new best; it has to be higher.
    EXPECT_FALSE(profile->updateBestScore("stage_normal", 4, 1200));
    EXPECT_FALSE(profile->updateBestScore("stage_normal", 4, 900));
    EXPECT_EQ(profile->getBestScore("stage_normal", 4), 1200);
    EXPECT_EQ(store.getStringForKey("stage_normal_best_score_4", ""), "1200");

    // The result is 1 when the stars of the stage go up and 0 when they do not. The lower value of
    // the last call is refused, and the 3 stays stored.
    EXPECT_EQ(profile->setStageStar(4, 1), 1);
    EXPECT_EQ(profile->setStageStar(4, 2), 1);
    EXPECT_EQ(profile->getStageStar(4), 2);
    EXPECT_EQ(profile->setStageStar(4, 3), 1);
    EXPECT_EQ(profile->setStageStar(4, 2), 0);
    EXPECT_EQ(profile->getStageStar(4), 3);
    EXPECT_EQ(store.getStringForKey("stage_star_4", ""), "3");
}

TEST_F(UserDataManagerTest, StarTotalAndAverageCoverStagesUpToTheProgress) {
    auto profile = datatest::newProfile();
    EXPECT_EQ(profile->getStarTotal(), 0);
    // With no progress there are no stages to divide by; the average is then 0.
    EXPECT_EQ(profile->getStarAvarage(), 0.0f);  // no stage cleared yet
    profile->setStageStar(1, 3);
    profile->setStageStar(2, 1);
    profile->setStageStar(3, 2);
    profile->setStageStar(9, 3);  // beyond the progress: not counted
    // Stages 1 to 4 now count: 3 + 1 + 2 + 0 = 6 stars, and 6 / 4 = 1.5. Stage 4 has no stars yet
    // but still lowers the average.
    profile->updateProgress("stage_normal", 4);
    EXPECT_EQ(profile->getStarTotal(), 6);
    EXPECT_FLOAT_EQ(profile->getStarAvarage(), 1.5f);
}

TEST_F(UserDataManagerTest, UsingAnItemNeverGoesBelowZeroAndCountsEveryUse) {
    // The report names the item by the ga_name of this table, so the file has to be there before
    // the first use.
    ASSERT_TRUE(engine::FileUtils::shared().writeText(
        directory.file(ItemDataManager::CacheName),
        R"({"data":[{"id":1,"key":"fork","count_0":3,"price_0":100,"ga_name":"フォーク","fa_name":"fork"}]})"));
    int playUses = 0;
    UserDataManager::setCountItemUseInPlayFunction([&] { return ++playUses; });
    auto profile = datatest::newProfile();
    // Called only to throw away whatever has been reported up to here.
    reports();
    datatest::NotificationRecorder events({UserDataManagerNotificationKey::DidChengeItemCount(1)});

    profile->setHasItemCount(1, 1);
    profile->useItem(1, 7);
    // The item is already used up. The stock stays at 0, but the use is still counted, handed to
    // the hook, announced and reported, so callers have to check the stock before they call.
    profile->useItem(1, 7);
    EXPECT_EQ(profile->getHasItemCount(1), 0);
    EXPECT_EQ(store.getStringForKey("has_item_1", ""), "0");
    EXPECT_EQ(profile->getCount(UserDataManagerCountKey::UseItem), 2);
    EXPECT_EQ(store.getStringForKey("use_item_1_count", ""), "2");
    EXPECT_EQ(playUses, 2);
    // Three equal entries: one from setting the count and one from each use, the second included
    // although the count did not change.
    EXPECT_EQ(events.take(), std::vector<std::string>(3, "did_change_item_count_1"));
    EXPECT_EQ(reports(), (std::vector<std::string>{
                             "GoogleAnalytics customDimension 4|1回",
                             "GoogleAnalytics trackEvent アイテム消費|フォーク|ステージ7|0",
                             "GoogleAnalytics customDimension 4|2回",
                             "GoogleAnalytics trackEvent アイテム消費|フォーク|ステージ7|0",
                         }));
}

TEST_F(UserDataManagerTest, PresentsGrantTheirPrizes) {
    int points = 0;
    UserDataManager::setAddPointFunction([&](int added) { points += added; });
    auto profile = datatest::newProfile();
    // Done before the text of the store is taken below, so that nothing written by the set-up can
    // show as a difference.
    profile->setupHeart();
    std::vector<std::string> names = datatest::NotificationRecorder::defaultNames();
    // The recorder listens to named notifications only, and the item names carry a number, so each
    // of the eight has to be added.
    for (int type = 1; type <= 8; ++type)
        names.push_back(UserDataManagerNotificationKey::DidChengeItemCount(type));
    datatest::NotificationRecorder events(names);

    const std::string before = store.readPlainText().value_or("");
    // Types without a prize, within the range and outside it. Comparing the whole document shows
    // that they change nothing at all, not even a counter.
    for (int type : {2, 3, 4, 0, 13, -1}) profile->addPresent(type, 10);
    EXPECT_EQ(store.readPlainText().value_or(""), before);
    EXPECT_EQ(events.take(), std::vector<std::string>{});

    // Coins are not kept by the profile here: it hands the 30 to the hook and sends the
    // notification.
    profile->addPresent(1, 30);
    EXPECT_EQ(points, 30);
    EXPECT_EQ(events.take(), std::vector<std::string>{"did_change_coin"});

    profile->addPresent(6, 2);
    EXPECT_EQ(profile->getHasItemCount(1), 2);
    EXPECT_EQ(events.take(), std::vector<std::string>{"did_change_item_count_1"});
    // Present types and item ids do not run in step: 6 to 8 give items 1 to 3, but 9 to 12 give 5
    // to 8. Item 4 is skipped and must still be at 0 afterwards.
    const std::pair<int, int> items[] = {{7, 2}, {8, 3}, {9, 5}, {10, 6}, {11, 7}, {12, 8}};
    for (const auto& [present, item] : items) {
        profile->addPresent(present, 4);
        EXPECT_EQ(profile->getHasItemCount(item), 4) << present;
        EXPECT_EQ(events.take(),
                  std::vector<std::string>{"did_change_item_count_" + std::to_string(item)});
    }
    EXPECT_EQ(profile->getHasItemCount(4), 0);

    // Unlimited lives of the remote length; the count is not used.
    profile->addPresent(5, 99);
    EXPECT_TRUE(profile->isFreeHeartTime());
    EXPECT_EQ(profile->getFreeHeartSecond(), 3600);
    EXPECT_EQ(events.take(), std::vector<std::string>{"did_start_free_heart_time"});
}

TEST_F(UserDataManagerTest, LaunchOrderGroupIsFixedByTheFirstQuery) {
    setRemote(R"({"launch_order":"b"})");
    auto profile = datatest::newProfile();
    // The first query stores the group, here 1 for "b". After that the stored value wins over a
    // changed remote setting, for this profile and for later ones, so a player does not switch
    // groups.
    EXPECT_EQ(profile->getLaunchOrderType(), 1);
    setRemote(R"({"launch_order":"a"})");
    EXPECT_EQ(profile->getLaunchOrderType(), 1);
    EXPECT_EQ(datatest::newProfile()->getLaunchOrderType(), 1);
    EXPECT_EQ(store.getStringForKey("launch_order", ""), "1");
    engine::FileUtils::shared().removeFile(directory.file(FirebaseRemoteConfig::kActiveFileName));
    FirebaseRemoteConfig::shared().initialize(nullptr);
}

TEST_F(UserDataManagerTest, CountersFlagsAndTheLifeOwedAtLaunch) {
    auto profile = datatest::newProfile();
    profile->incrementCount(UserDataManagerCountKey::Play);
    profile->incrementCount(UserDataManagerCountKey::Play);
    EXPECT_EQ(profile->getCount("play_count"), 2);
    profile->resetCount(UserDataManagerCountKey::Play);
    EXPECT_EQ(store.getStringForKey("play_count", ""), "0");
    // The flag is asked before it is set, which shows that one never stored reads as false.
    EXPECT_FALSE(profile->already(UserDataManagerAlreadyKey::getBuyItem(3)));
    profile->setAlready(UserDataManagerAlreadyKey::getBuyItem(3));
    EXPECT_EQ(store.getStringForKey("already_buy_item_3", ""), "1");
    profile->addUseCoinForAnalytics(300);
    profile->addUseCoinForAnalytics(200);
    EXPECT_EQ(store.getStringForKey("use_coin_ana", ""), "500");

    profile->setupHeart();
    // The debt is kept in the store, so a new profile can settle it. That profile needs
    // setupHeart() first, because the lives are loaded there; then 5 become 4.
    profile->setNeedUseHeartAtLaunch(true);
    auto restarted = datatest::newProfile();
    restarted->setupHeart();
    restarted->useHeartAtLaunchIfNeed();
    EXPECT_EQ(restarted->getHasHeart(), 4);
    EXPECT_FALSE(store.getBoolForKey(UserDataManagerKey::NeedUseHeartAtLaunch, true));
    // The first call cleared the stored flag, so a second one takes no further life.
    restarted->useHeartAtLaunchIfNeed();
    EXPECT_EQ(restarted->getHasHeart(), 4);

    profile->setLastSaveNeighborhoodsTime();
    EXPECT_EQ(profile->getLastSaveNeighborhoodsTime(), 1513752000);
}

TEST_F(UserDataManagerTest, DamagedTimesReadAsBoundedNumbers) {
    // A number far beyond the range of an int is held at 2147483647 and not wrapped round. As a
    // start time that lies in the future, so it is treated like a clock set back.
    store.setStringForKey(UserDataManagerKey::LastUseHeartTime, "1e300");
    store.setStringForKey(UserDataManagerKey::LastMapScratchTime, "nan");
    store.setIntegerForKey(UserDataManagerKey::Heart, 2);
    auto profile = datatest::newProfile();
    profile->setupHeart();
    EXPECT_EQ(profile->getLastUseHeartTime(), 2147483647);
    EXPECT_EQ(profile->getRestRecoveryHeartTimeString(), "MAX");  // lies in the future
    // A time that is not a number does not block the player: scratching is allowed, as when no
    // start is stored.
    EXPECT_TRUE(profile->canMapScratch());
}

}  // namespace
