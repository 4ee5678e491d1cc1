// The Java side reports on its own threads; the game hears of it only on the main thread.
#include <any>
#include <thread>

#include "AdsTestSupport.h"
#include "engine/core/Director.h"
#include "online/AdMobNativeCallbacks.h"
#include "online/Admob.h"
#include "online/AdsManager.h"
#include "platform/DesktopAds.h"

namespace {

const std::string kAdMob = JavaBridge::appClass("AdMob");

void stepFrame() {
    engine::Director::shared().step(1.0f / 60.0f);
}

// Counts the two notifications as the scenes would hear them.
class NotificationCounter {
public:
    NotificationCounter() {
        auto& events = engine::Director::shared().eventDispatcher();
        for (const std::string* name : {&SDK::AdsManagerNotificationKey::DidHideInterstitial,
                                        &SDK::AdsManagerNotificationKey::DidLoadMovieReward}) {
            ids_.push_back(events.addCustomListener(*name, [this, name](const std::any&) {
                (name == &SDK::AdsManagerNotificationKey::DidHideInterstitial ? hidden : loaded)++;
                EXPECT_EQ(std::this_thread::get_id(), mainThread);
            }));
        }
    }
    ~NotificationCounter() {
        for (auto id : ids_) engine::Director::shared().eventDispatcher().removeListener(id);
    }
    int hidden = 0;
    int loaded = 0;
    const std::thread::id mainThread = std::this_thread::get_id();

private:
    std::vector<engine::ListenerId> ids_;
};

class AdsFlowTest : public ::testing::Test {
protected:
    AdsFlowTest() {
        engine::MainThreadQueue::shared().discardAll();
        DesktopAds::setTiming({0.0, 0.0});
        DesktopAds::setWatchesMovieToEnd(true);
        DesktopAds::registerJavaMethods();
        SDK::AdsManager::getInstance()->init();
        admob = SDK::AdsManager::getInstance()->getAds(SDK::kAdType::AdMob);
    }
    ~AdsFlowTest() override {
        DesktopAds::unregisterJavaMethods();
        SDK::AdMobNativeCallbacks::unregisterNatives();
        admob->setMovieClosedCallback(nullptr);
        admob->setMovieShowdedCallback(nullptr);
        engine::MainThreadQueue::shared().discardAll();
    }
    // Lets the simulated SDK finish what it started and the main thread take in its reports.
    void settle() {
        DesktopAds::waitUntilIdle();
        stepFrame();
    }

    SDK::Ads* admob = nullptr;
};

}  // namespace

TEST_F(AdsFlowTest, RewardedMovieCallsClosedOnceWithTheReward) {
    const struct {
        bool watchesToEnd;
        bool earned;
    } cases[] = {{true, true}, {false, false}, {true, true}};
    NotificationCounter notifications;
    settle();
    EXPECT_EQ(notifications.loaded, 1);

    for (const auto& c : cases) {
        DesktopAds::setWatchesMovieToEnd(c.watchesToEnd);
        ASSERT_TRUE(admob->isMovieAvailable());
        std::vector<bool> closed;
        int showed = 0;
        admob->setMovieClosedCallback([&](bool rewarded) { closed.push_back(rewarded); });
        admob->setMovieShowdedCallback([&] { ++showed; });
        admob->showMovieReward();
        DesktopAds::waitUntilIdle();
        // Reported, but not yet taken in by the main thread.
        EXPECT_TRUE(closed.empty());
        EXPECT_EQ(showed, 0);
        stepFrame();
        EXPECT_EQ(closed, std::vector<bool>{c.earned}) << "watches to end " << c.watchesToEnd;
        EXPECT_EQ(showed, 1);
        EXPECT_EQ(admob->getIsReward(), c.earned);
        stepFrame();
        EXPECT_EQ(closed.size(), 1u);
    }
    EXPECT_EQ(DesktopAds::state().movieShows, 3);
    // Each close starts the next movie loading.
    EXPECT_EQ(notifications.loaded, 4);
}

TEST_F(AdsFlowTest, InterstitialHidesWithItsNotification) {
    // A view long enough for the query right after the show to see the ad on screen; with no view
    // time the simulated SDK may close it and load the next before the query runs.
    DesktopAds::setTiming({0.0, 0.2});
    NotificationCounter notifications;
    settle();
    ASSERT_TRUE(admob->isInterstitialAvailable());
    admob->showInterstitial();
    EXPECT_FALSE(admob->isInterstitialAvailable());
    DesktopAds::waitUntilIdle();
    EXPECT_EQ(notifications.hidden, 0);
    stepFrame();
    EXPECT_EQ(notifications.hidden, 1);
    EXPECT_EQ(DesktopAds::state().interstitialShows, 1);
    EXPECT_TRUE(admob->isInterstitialAvailable());
    // The banner was set up at the bottom and hidden.
    const auto state = DesktopAds::state();
    EXPECT_FALSE(state.bannerShown);
    EXPECT_FALSE(state.bannerTop);
    admob->showBanner();
    EXPECT_TRUE(DesktopAds::state().bannerShown);
}

TEST_F(AdsFlowTest, ReportsFromAWorkerThreadReachTheGameOnlyOnTheMainThread) {
    NotificationCounter notifications;
    settle();
    std::vector<bool> closed;
    std::vector<std::thread::id> threads;
    admob->setMovieClosedCallback([&](bool rewarded) {
        closed.push_back(rewarded);
        threads.push_back(std::this_thread::get_id());
    });
    admob->setMovieShowdedCallback([&] { threads.push_back(std::this_thread::get_id()); });

    std::thread java([] {
        JavaBridge::callStaticVoidMethod(kAdMob, "OnMovieRewardShowed", "()V");
        JavaBridge::callStaticVoidMethod(kAdMob, "setRewarded", "(Z)V", true);
        JavaBridge::callStaticVoidMethod(kAdMob, "OnMovieRewardClosed", "()V");
        // A flag changed after the close does not change what the close carries.
        JavaBridge::callStaticVoidMethod(kAdMob, "setRewarded", "(Z)V", false);
        JavaBridge::callStaticVoidMethod(kAdMob, "DidHideInterstitial", "()V");
        JavaBridge::callStaticVoidMethod(kAdMob, "DidLoadMovieReward", "()V");
    });
    java.join();
    EXPECT_TRUE(threads.empty());
    EXPECT_EQ(notifications.hidden, 0);
    EXPECT_EQ(notifications.loaded, 1);

    stepFrame();
    EXPECT_EQ(closed, std::vector<bool>{true});
    EXPECT_EQ(threads, (std::vector<std::thread::id>(2, notifications.mainThread)));
    EXPECT_EQ(notifications.hidden, 1);
    EXPECT_EQ(notifications.loaded, 2);
    EXPECT_FALSE(admob->getIsReward());
}

TEST_F(AdsFlowTest, ClosedCallbackIsLookedUpOnTheMainThread) {
    settle();
    admob->showMovieReward();
    DesktopAds::waitUntilIdle();
    // Set after the close was reported but before the main thread took it in: the scene that
    // set it now is the one waiting for a close.
    std::vector<bool> closed;
    admob->setMovieClosedCallback([&](bool rewarded) { closed.push_back(rewarded); });
    stepFrame();
    EXPECT_EQ(closed, std::vector<bool>{true});

    admob->setMovieClosedCallback(nullptr);
    admob->showMovieReward();
    settle();
    EXPECT_EQ(DesktopAds::state().movieShows, 2);
}
