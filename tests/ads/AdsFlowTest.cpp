// The Java side reports on its own threads; the game hears of it only on the main thread.
#include <any>
#include <thread>

#include "AdsTestSupport.h"
#include "engine/core/Director.h"
#include "engine/core/Scene.h"
#include "online/AdMobNativeCallbacks.h"
#include "online/Admob.h"
#include "online/AdsManager.h"
#include "platform/DesktopAds.h"
#include "platform/DesktopSheets.h"

namespace {

const std::string kAdMob = JavaBridge::appClass("AdMob");

void stepFrame() {
    engine::Director::shared().step(1.0f / 60.0f);
}

// Counts the two notifications as the scenes would hear them.
class NotificationCounter {
public:
    // Build this on the main thread: mainThread is taken from the constructing thread, and each
    // handler checks itself against it. The handlers also capture this, so the counter must stay
    // where it was built until its destructor has removed them.
    NotificationCounter() {
        auto& events = engine::Director::shared().eventDispatcher();
        // The list holds the addresses of the two key strings, and the handler tells them apart by
        // comparing addresses, not text. Each lambda copies the pointer, so it stays good after
        // the loop ends.
        for (const std::string* name : {&SDK::AdsManagerNotificationKey::DidHideInterstitial,
                                        &SDK::AdsManagerNotificationKey::DidLoadMovieReward}) {
            ids_.push_back(events.addCustomListener(*name, [this, name](const std::any&) {
                (name == &SDK::AdsManagerNotificationKey::DidHideInterstitial ? hidden : loaded)++;
                EXPECT_EQ(std::this_thread::get_id(), mainThread);
            }));
        }
    }
    ~NotificationCounter() {
        // A counter is a local of the test body, so it is gone before the fixture's destructor
        // resets the director.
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
        // The main thread queue is shared by all tests in the process, so reports left by an
        // earlier one are dropped before this test steps its first frame.
        engine::MainThreadQueue::shared().discardAll();
        // The cards are shown in the running scene, as in the window.
        engine::Director::shared().runWithScene(engine::Scene::create());
        stepFrame();
        // The timing and the Java methods have to be in place before init(), which starts the
        // first loads. Their reports wait for a stepped frame, so a NotificationCounter built
        // later in the test body still hears the first movie load.
        DesktopAds::setTiming({0.0, 0.5, 0.5});
        DesktopAds::registerJavaMethods();
        SDK::AdsManager::getInstance()->init();
        admob = SDK::AdsManager::getInstance()->getAds(SDK::kAdType::AdMob);
    }
    ~AdsFlowTest() override {
        DesktopAds::unregisterJavaMethods();
        SDK::AdMobNativeCallbacks::unregisterNatives();
        // The admob object outlives the test, while the callbacks hold references to locals of a
        // test body that has already returned. They are cleared here before anything can run them
        // again. The queue is emptied last, to drop whatever the steps before it have queued.
        admob->setMovieClosedCallback(nullptr);
        admob->setMovieShowdedCallback(nullptr);
        engine::Director::shared().reset();
        engine::MainThreadQueue::shared().discardAll();
    }
    // Lets the simulated SDK finish what it started and the main thread take in its reports.
    void settle() {
        // Waiting comes first: a frame stepped earlier could miss reports that the simulated SDK
        // has yet to queue.
        DesktopAds::waitUntilIdle();
        stepFrame();
    }

    // Unlike settle(), this only advances game time, by 1/60 s a frame, and does not wait for the
    // simulated SDK.
    static void frames(int count) {
        for (int i = 0; i < count; ++i) stepFrame();
    }
    // Gives null when no such card is up. Look the card up again after each step instead of
    // keeping the pointer, since the node goes away with its card.
    static engine::Node* card(const char* name) { return DesktopSheets::findSheet(name); }

    SDK::Ads* admob = nullptr;
};

}  // namespace

TEST_F(AdsFlowTest, RewardedVideoRewardsOnlyAPlayerWhoWatchedItToTheEnd) {
    // Frames of 1/60 s into a video of 0.5 s, when the player closes it.
    const struct {
        // These come on top of the two frames stepped after the show. The video needs 30 frames:
        // 31 is enough even if neither of those two counts, while 10 gives at most 12/60 = 0.2 s.
        int closeAfterFrames;
        bool earned;
    } cases[] = {{45, true}, {10, false}, {0, false}, {31, true}};
    NotificationCounter notifications;
    settle();
    EXPECT_EQ(notifications.loaded, 1);

    for (const auto& c : cases) {
        SCOPED_TRACE(c.closeAfterFrames);
        ASSERT_TRUE(admob->isMovieAvailable());
        // Recording each call, not just the last value, lets one comparison check both the reward
        // and that the close came exactly once.
        std::vector<bool> closed;
        int showed = 0;
        admob->setMovieClosedCallback([&](bool rewarded) { closed.push_back(rewarded); });
        admob->setMovieShowdedCallback([&] { ++showed; });
        admob->showMovieReward();
        // The movie is used up by the call itself, before any frame is stepped.
        EXPECT_FALSE(admob->isMovieAvailable());
        frames(2);
        EXPECT_EQ(showed, 1);
        ASSERT_NE(card(DesktopSheets::kRewardedVideoName), nullptr);
        frames(c.closeAfterFrames);
        EXPECT_TRUE(closed.empty()) << "the video waits for the player";
        // The bar's parent is its full-width track. The widths are compared exactly, so a finished
        // bar must have the very width of the track, not one merely close to it.
        auto* progress = card(DesktopSheets::kRewardedVideoName)->findDescendant("progress");
        ASSERT_NE(progress, nullptr);
        // The bar is full exactly when the video has played to its end.
        EXPECT_EQ(progress->contentSize().width == progress->parent()->contentSize().width,
                  c.earned);
        ASSERT_TRUE(
            DesktopSheets::pressSheetButton(DesktopSheets::kRewardedVideoName, "btn_close"));
        // The card is gone as soon as the button is pressed, but the closed callback needs a
        // stepped frame.
        EXPECT_EQ(card(DesktopSheets::kRewardedVideoName), nullptr);
        frames(2);
        EXPECT_EQ(closed, std::vector<bool>{c.earned});
        EXPECT_EQ(admob->getIsReward(), c.earned);
        EXPECT_EQ(DesktopAds::state().movieWatched, c.earned);
        // Brings in the next movie, which the following round asserts is available, and would also
        // expose a second, late close report.
        settle();
        EXPECT_EQ(closed.size(), 1u);
    }
    // One load from init() and one after each of the four closes make the five loads below.
    EXPECT_EQ(DesktopAds::state().movieShows, 4);
    // Each close starts the next movie loading.
    EXPECT_EQ(notifications.loaded, 5);
}

TEST_F(AdsFlowTest, InterstitialClosesOnlyWhenThePlayerClosesItAfterItsWait) {
    NotificationCounter notifications;
    settle();
    ASSERT_TRUE(admob->isInterstitialAvailable());
    admob->showInterstitial();
    EXPECT_FALSE(admob->isInterstitialAvailable());
    frames(2);
    ASSERT_NE(card(DesktopSheets::kInterstitialName), nullptr);
    // Only 2/60 s, about 0.03 s, have passed here. The 60 frames that follow take the card well
    // beyond its wait, so the second press succeeds.
    EXPECT_FALSE(DesktopSheets::pressSheetButton(DesktopSheets::kInterstitialName, "btn_close"))
        << "no close button in the first half second";
    frames(60);
    EXPECT_EQ(notifications.hidden, 0) << "it stays until closed";
    ASSERT_TRUE(DesktopSheets::pressSheetButton(DesktopSheets::kInterstitialName, "btn_close"));
    frames(1);
    EXPECT_EQ(notifications.hidden, 1);
    EXPECT_EQ(DesktopAds::state().interstitialShows, 1);
    settle();
    EXPECT_TRUE(admob->isInterstitialAvailable());
    // The banner was set up at the bottom and hidden.
    const auto state = DesktopAds::state();
    EXPECT_FALSE(state.bannerShown);
    EXPECT_FALSE(state.bannerTop);
    admob->showBanner();
    // The state is read anew because the local above is a copy taken before showBanner().
    EXPECT_TRUE(DesktopAds::state().bannerShown);
}

TEST_F(AdsFlowTest, WithoutAWindowAnAdvertisementEndsAtOnceWithoutAReward) {
    settle();
    // The reset comes after settle(), so both advertisements are loaded and only the running scene
    // is lacking. The counter is built after it, to listen on the director as the reset leaves it.
    engine::Director::shared().reset();
    NotificationCounter notifications;
    std::vector<bool> closed;
    admob->setMovieClosedCallback([&](bool rewarded) { closed.push_back(rewarded); });
    admob->showMovieReward();
    admob->showInterstitial();
    frames(3);
    EXPECT_EQ(closed, std::vector<bool>{false});
    EXPECT_EQ(notifications.hidden, 1);
}

TEST_F(AdsFlowTest, ACardThatGoesAwayWithItsSceneCountsAsClosedEarly) {
    settle();
    std::vector<bool> closed;
    admob->setMovieClosedCallback([&](bool rewarded) { closed.push_back(rewarded); });
    admob->showMovieReward();
    frames(2);
    ASSERT_NE(card(DesktopSheets::kRewardedVideoName), nullptr);
    // No button is pressed: the card goes with the old scene, and that alone must produce one
    // close without a reward, so the game is not left waiting for it.
    engine::Director::shared().replaceScene(engine::Scene::create());
    frames(4);
    EXPECT_EQ(closed, std::vector<bool>{false});
    EXPECT_FALSE(DesktopAds::state().movieShown);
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

    // No advertisement is shown here. The thread calls the Java-side entry points directly, in the
    // order the main thread should later see them.
    std::thread java([] {
        JavaBridge::callStaticVoidMethod(kAdMob, "OnMovieRewardShowed", "()V");
        JavaBridge::callStaticVoidMethod(kAdMob, "setRewarded", "(Z)V", true);
        JavaBridge::callStaticVoidMethod(kAdMob, "OnMovieRewardClosed", "()V");
        // A flag changed after the close does not change what the close carries.
        JavaBridge::callStaticVoidMethod(kAdMob, "setRewarded", "(Z)V", false);
        JavaBridge::callStaticVoidMethod(kAdMob, "DidHideInterstitial", "()V");
        JavaBridge::callStaticVoidMethod(kAdMob, "DidLoadMovieReward", "()V");
    });
    // With the worker finished, the vectors can be read without a race, and the empty results
    // below show that the reports were queued, not run on the worker.
    java.join();
    EXPECT_TRUE(threads.empty());
    EXPECT_EQ(notifications.hidden, 0);
    // The one load counted is the first movie, taken in by settle().
    EXPECT_EQ(notifications.loaded, 1);

    stepFrame();
    EXPECT_EQ(closed, std::vector<bool>{true});
    // Two entries, one from the showed callback and one from the closed callback, both run within
    // the single frame stepped above.
    EXPECT_EQ(threads, (std::vector<std::thread::id>(2, notifications.mainThread)));
    EXPECT_EQ(notifications.hidden, 1);
    EXPECT_EQ(notifications.loaded, 2);
    // The close delivered true, yet the flag now reads false, because the later setRewarded call
    // changed it.
    EXPECT_FALSE(admob->getIsReward());
}

TEST_F(AdsFlowTest, ClosedCallbackIsLookedUpOnTheMainThread) {
    settle();
    admob->showMovieReward();
    // 40 frames are about 0.67 s, past the end of the 0.5 s video, so this close carries a reward.
    frames(40);
    ASSERT_TRUE(DesktopSheets::pressSheetButton(DesktopSheets::kRewardedVideoName, "btn_close"));
    // Set after the close was reported but before the main thread took it in: the scene that
    // set it now is the one waiting for a close.
    std::vector<bool> closed;
    admob->setMovieClosedCallback([&](bool rewarded) { closed.push_back(rewarded); });
    stepFrame();
    EXPECT_EQ(closed, std::vector<bool>{true});

    // The second half closes a movie with no callback set. The settle() that follows loads that
    // movie, and the final count of two shows proves that it really ran.
    admob->setMovieClosedCallback(nullptr);
    settle();
    admob->showMovieReward();
    frames(2);
    ASSERT_TRUE(DesktopSheets::pressSheetButton(DesktopSheets::kRewardedVideoName, "btn_close"));
    settle();
    EXPECT_EQ(DesktopAds::state().movieShows, 2);
}
