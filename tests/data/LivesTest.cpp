// Lives, their recovery timer, unlimited lives and the map-scratch timer, on a fixed clock.
#include <gtest/gtest.h>

#include "DataTestSupport.h"
#include "data/ExtensionUserDefault.h"
#include "engine/core/Clock.h"
#include "engine/io/FileUtils.h"
#include "platform/FirebaseRemoteConfig.h"

namespace {

// A whole number of seconds that fits in an int, so the cast in now() loses nothing and stored
// doubles compare exactly equal to it.
constexpr double kStart = 1513752000.0;  // 20 December 2017, 06:40 UTC

// Runs the player profile against a fixed clock, a writable directory of its own and the
// process-wide store. A test seeds the store if it needs to, makes a profile, calls setupHeart()
// and then moves time by hand. The members are built before the constructor body runs, so the
// directory is already there when the remote settings are read.
class LivesTest : public ::testing::Test {
protected:
    datatest::WritableDirectory directory;
    ExtensionUserDefault& store = *ExtensionUserDefault::getInstance();

    // The clock and the remote settings are process-wide, so both are put into a known state here.
    // initialize() reads the activated file again; without one the recovery period is 900 s, which
    // most of the figures below rest on.
    LivesTest() {
        engine::Clock::fix(kStart);
        FirebaseRemoteConfig::shared().initialize(nullptr);  // nothing activated: the defaults
    }
    // The clock is shared by the process; left fixed, it would stand still for whatever test runs
    // next.
    ~LivesTest() override { engine::Clock::release(); }

    int now() const { return static_cast<int>(engine::Clock::time()); }
    // A stored profile as an earlier run left it.
    void storeLives(int lives, int lastUseHeartTime) {
        // Has to run before setupHeart(), which loads these values once per profile. The time is
        // the start of the running recovery period, not the moment a life is due; a stored 0 means
        // that no timer runs.
        store.setIntegerForKey(UserDataManagerKey::Heart, lives);
        store.setDoubleForKey(UserDataManagerKey::LastUseHeartTime, lastUseHeartTime);
    }
    // One second of the frame loop: the clock moves and the scheduler runs the update.
    void tickOneSecond() {
        // The clock moves before the step because the update reads the time from the clock. In the
        // other order the first tick after a life is spent would still show 15:00 instead of
        // 14:59.
        engine::Clock::advance(1.0);
        engine::Director::shared().step(1.0f);
    }
};

TEST_F(LivesTest, NewPlayerHasFiveLivesAndSpendingOneStartsTheTimer) {
    auto profile = datatest::newProfile();
    EXPECT_EQ(profile->getHasHeart(), 0);  // nothing is loaded before the set-up
    // Made before the set-up because setupHeart() runs a first tick itself, and what that tick
    // sends has to be caught too.
    datatest::NotificationRecorder events;
    profile->setupHeart();
    EXPECT_EQ(profile->getHasHeart(), 5);
    EXPECT_TRUE(profile->isMaxHasHeart());
    EXPECT_EQ(profile->getRestRecoveryHeartTimeString(), "MAX");
    EXPECT_EQ(events.take(), std::vector<std::string>{});  // no timer running: the tick is quiet

    EXPECT_TRUE(profile->useHasHeart());
    EXPECT_EQ(profile->getHasHeart(), 4);
    EXPECT_EQ(events.take(),
              (std::vector<std::string>{"did_change_has_heart", "did_change_heart_time 15:00"}));
    EXPECT_EQ(store.getIntegerForKey(UserDataManagerKey::Heart, -1), 4);
    EXPECT_EQ(store.getDoubleForKey(UserDataManagerKey::LastUseHeartTime, -1), kStart);

    tickOneSecond();
    EXPECT_EQ(events.take(), std::vector<std::string>{"did_change_heart_time 14:59"});
    // The time to full lives is counted in whole periods, lives missing times 900 s, with the
    // elapsed part not taken off: one second into the period it is still 900, not 899. With two
    // lives missing it becomes 1800.
    EXPECT_EQ(profile->getRestRecoveryMaxHeartSecond(), 900);

    // A second life spent keeps the running period.
    EXPECT_TRUE(profile->useHasHeart(true));
    EXPECT_EQ(events.take(), std::vector<std::string>{});
    EXPECT_EQ(profile->getLastUseHeartTime(), static_cast<int>(kStart));
    EXPECT_EQ(profile->getRestRecoveryMaxHeartSecond(), 1800);
}

// Lives due are the elapsed time divided by the period, rounded down and cut to the room below
// five. The start then moves on by the periods credited, or becomes 0 when the lives are full.
TEST_F(LivesTest, FirstTickCreditsTheLivesMissedWhileClosed) {
    struct Case {
        int lives;
        int startedAgo;
        int livesAfter;
        std::vector<std::string> events;
        std::string text;
        int storedTimeAgo;  // -1: the timer is stopped (stored 0)
    };
    // With a period of 900 s: 2000 s hold 2 periods, so 3 lives become 5. 1000 s hold 1 and leave
    // 100 s, so 800 s or 13:20 remain. 899 s hold none and leave 1 s. 100000 s hold 111, of which
    // 5 count.
    const Case cases[] = {
        // Two lives due reach the maximum: the timer stops.
        {3, 2000, 5, {"did_change_has_heart", "did_change_heart_time MAX"}, "MAX", -1},
        // One life due: the start moves on by one whole period and keeps its fraction.
        {1, 1000, 2, {"did_change_has_heart", "did_change_heart_time 13:20"}, "13:20", 100},
        // Nothing due yet.
        {2, 899, 2, {"did_change_heart_time 00:01"}, "00:01", 899},
        // Many periods while closed never go beyond the maximum.
        {0, 100000, 5, {"did_change_has_heart", "did_change_heart_time MAX"}, "MAX", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.startedAgo);
        // Overwrites what the profile of the previous case stored; that profile is already gone,
        // since it lives for one pass of the loop.
        storeLives(c.lives, now() - c.startedAgo);
        auto profile = datatest::newProfile();
        datatest::NotificationRecorder events;
        profile->setupHeart();
        EXPECT_EQ(profile->getHasHeart(), c.livesAfter);
        // No tick is run by the test, so these events come from setupHeart() itself: the change of
        // lives first, then the new timer text.
        EXPECT_EQ(events.take(), c.events);
        EXPECT_EQ(profile->getRestRecoveryHeartTimeString(), c.text);
        const int expectedStored = c.storedTimeAgo < 0 ? 0 : now() - c.storedTimeAgo;
        EXPECT_EQ(store.getDoubleForKey(UserDataManagerKey::LastUseHeartTime, -1), expectedStored);
        EXPECT_EQ(store.getIntegerForKey(UserDataManagerKey::Heart, -1), c.livesAfter);
    }
}

TEST_F(LivesTest, TimerRecoversOneLifePerPeriodWhileRunning) {
    auto profile = datatest::newProfile();
    profile->setupHeart();
    profile->setHasHeart(3, true);
    profile->startLastUseHeartTime(true);
    // Limited to the change of lives. The timer text is also sent as the seconds pass and would
    // swamp the count of two checked below.
    datatest::NotificationRecorder events({UserDataManagerNotificationKey::DidChangeHasHeart});
    // 1805 ticks: a life comes at 900 s and another at 1800 s. The five spare ticks show that
    // nothing more is credited once the lives are full and the start time is 0.
    for (int second = 0; second < 900 * 2 + 5; ++second) tickOneSecond();
    EXPECT_EQ(profile->getHasHeart(), 5);
    EXPECT_EQ(events.take().size(), 2u);
    EXPECT_EQ(profile->getLastUseHeartTime(), 0);
}

TEST_F(LivesTest, PurchaseGoesBeyondTheMaximumAndTheNextTickStopsTheTimer) {
    auto profile = datatest::newProfile();
    profile->setupHeart();
    profile->setHasHeart(4, true);
    profile->startLastUseHeartTime(true);
    datatest::NotificationRecorder events;
    // The lives are added to those held, not filled up to five: 4 become 9. With nothing left to
    // recover, the text goes straight to MAX and the rest to 0.
    profile->fullRecoverHasHeart();
    EXPECT_EQ(profile->getHasHeart(), 9);
    EXPECT_EQ(events.take(),
              (std::vector<std::string>{"did_change_has_heart", "did_change_heart_time MAX"}));
    EXPECT_EQ(profile->getRestRecoveryMaxHeartSecond(), 0);

    // Spending from 9 leaves a start time even though 8 lives are still above the maximum. The
    // next tick finds nothing to recover and sets the start back to 0 without cutting the 8 lives
    // down to 5.
    EXPECT_TRUE(profile->useHasHeart());
    EXPECT_EQ(profile->getHasHeart(), 8);
    EXPECT_EQ(profile->getLastUseHeartTime(), now());
    events.take();
    tickOneSecond();
    EXPECT_EQ(profile->getLastUseHeartTime(), 0);
    EXPECT_EQ(profile->getHasHeart(), 8);
    EXPECT_EQ(events.take(), std::vector<std::string>{"did_change_heart_time MAX"});
}

TEST_F(LivesTest, NoLifeLeftCannotBeSpent) {
    auto profile = datatest::newProfile();
    profile->setupHeart();
    // Zero is the lower bound: the spend answers false, leaves the count at 0 and sends nothing,
    // so a caller has to look at the result before it starts a stage.
    profile->setHasHeart(0, true);
    datatest::NotificationRecorder events;
    EXPECT_FALSE(profile->useHasHeart());
    EXPECT_EQ(profile->getHasHeart(), 0);
    EXPECT_EQ(events.take(), std::vector<std::string>{});
}

TEST_F(LivesTest, UnlimitedLivesSpendNothingAndEndAtTheFirstTickPastTheirLength) {
    storeLives(2, now() - 100);
    auto profile = datatest::newProfile();
    profile->setupHeart();
    datatest::NotificationRecorder events;
    // The recovery timer begun 100 s earlier is not cleared by this. It rests while the unlimited
    // period runs, and its start time is used again at the end. Minutes are not folded into hours,
    // hence 60:00.
    profile->startFreeHeartTime(3600);
    EXPECT_TRUE(profile->isFreeHeartTime());
    EXPECT_EQ(events.take(), std::vector<std::string>{"did_start_free_heart_time"});
    EXPECT_EQ(profile->getRestFreeHeartTimeString(), "60:00");

    // Answers true as for a real spend, so callers need no special case, but the count stays at 2.
    EXPECT_TRUE(profile->useHasHeart());
    EXPECT_EQ(profile->getHasHeart(), 2);

    tickOneSecond();
    EXPECT_EQ(events.take(), std::vector<std::string>{"did_change_heart_time 59:59"});
    EXPECT_EQ(profile->getHasHeart(), 2);  // no recovery while the period lasts

    engine::Clock::advance(3599);  // exactly the end: the rest is 0, still unlimited
    // Called directly because the clock has already been moved; the 0 passed as elapsed time does
    // not matter, since the rest is worked out from the clock. So far 1 + 3599 = 3600 s have
    // passed.
    profile->scheduleUpdateHeart(0);
    EXPECT_EQ(events.take(), std::vector<std::string>{"did_change_heart_time 00:00"});

    // One second later the period is over; recovery resumes in the same tick and credits the
    // lives of the hour (started 3700 s ago: 4 periods, but only 3 fit).
    engine::Clock::advance(1);
    profile->scheduleUpdateHeart(0);
    EXPECT_FALSE(profile->isFreeHeartTime());
    EXPECT_EQ(profile->getHasHeart(), 5);
    // The order is part of the contract: the end of the unlimited period is announced before the
    // lives credited for it, and the timer text comes last.
    EXPECT_EQ(events.take(),
              (std::vector<std::string>{"did_end_free_heart_time", "did_change_has_heart",
                                        "did_change_heart_time MAX"}));
    EXPECT_EQ(store.getDoubleForKey(UserDataManagerKey::StartFreeHeartTime, -1), 0);
    EXPECT_EQ(store.getIntegerForKey(UserDataManagerKey::FreeHeartSecond, -1), 0);
}

TEST_F(LivesTest, UnlimitedLivesSurviveARestart) {
    {
        // The inner block destroys the first profile before the second is made, so the second can
        // know of the period only through the store. After 60 s, 5400 - 60 = 5340 s remain, which
        // is 89:00.
        auto profile = datatest::newProfile();
        profile->setupHeart();
        profile->startFreeHeartTime(5400);
    }
    engine::Clock::advance(60);
    auto profile = datatest::newProfile();
    profile->setupHeart();
    EXPECT_TRUE(profile->isFreeHeartTime());
    EXPECT_EQ(profile->getRestFreeHeartTimeString(), "89:00");
}

TEST_F(LivesTest, ClockSetBackShowsMaxAndCreditsNothing) {
    // Start times in the future, as when the device clock is set back after they were stored. The
    // elapsed time is then -5000 s, which must neither credit nor take away lives.
    storeLives(2, now() + 5000);
    store.setDoubleForKey(UserDataManagerKey::LastMapScratchTime, now() + 5000);
    auto profile = datatest::newProfile();
    profile->setupHeart();
    EXPECT_EQ(profile->getHasHeart(), 2);
    EXPECT_EQ(profile->getRestRecoveryHeartTimeString(), "MAX");
    // A rest of 0 does not mean that scratching is allowed: with a start in the future
    // canMapScratch() still answers false. Callers have to ask that method and not derive the
    // answer from the rest.
    EXPECT_EQ(profile->getRestRecoveryMapScratchSecond(), 0);
    EXPECT_FALSE(profile->canMapScratch());
}

TEST_F(LivesTest, MapScratchWaitsForItsInterval) {
    auto profile = datatest::newProfile();
    profile->setupHeart();
    // Without a stored start there is nothing to wait for: scratching is allowed and the text is
    // empty, not 00:00.
    EXPECT_TRUE(profile->canMapScratch());
    EXPECT_EQ(profile->getRestRecoveryMapScratchTimeString(), "");
    profile->startLastMapScratchTime();
    EXPECT_FALSE(profile->canMapScratch());
    EXPECT_EQ(profile->getRestRecoveryMapScratchTimeString(), "05:00");
    engine::Clock::advance(299);
    EXPECT_EQ(profile->getRestRecoveryMapScratchTimeString(), "00:01");
    EXPECT_FALSE(profile->canMapScratch());
    // The limit is inclusive: at 299 s one second is left, at exactly 300 s scratching is allowed.
    // The stored start is not cleared when the wait ends; it stays at kStart until it is reset or
    // started again.
    engine::Clock::advance(1);
    EXPECT_EQ(profile->getRestRecoveryMapScratchTimeString(), "");
    EXPECT_TRUE(profile->canMapScratch());
    EXPECT_EQ(store.getDoubleForKey(UserDataManagerKey::LastMapScratchTime, -1), kStart);
    profile->resetLastMapScratchTime();
    EXPECT_TRUE(profile->canMapScratch());
}

TEST_F(LivesTest, RecoveryPeriodThatIsNotPositiveFallsBackToTheBuiltInOne) {
    // The 600 is the counter-check: it shows that the file is really read, so that the 900 of the
    // other two comes from the fallback and not from an ignored file.
    for (const char* period : {"0", "-60", "600"}) {
        SCOPED_TRACE(period);
        ASSERT_TRUE(engine::FileUtils::shared().writeText(
            directory.file(FirebaseRemoteConfig::kActiveFileName),
            std::string(R"({"second_recovery_heart":")") + period + "\"}"));
        FirebaseRemoteConfig::shared().initialize(nullptr);
        // 700 s into the period. With 900 s no life is due and 200 s or 03:20 remain, with two
        // lives missing, 1800 s. With 600 s one life is due and 100 s carry over, so 500 s or
        // 08:20 remain, with one life missing, 600 s.
        storeLives(3, now() - 700);
        auto profile = datatest::newProfile();
        profile->setupHeart();
        const bool fallback = std::string(period) != "600";
        EXPECT_EQ(profile->getRecoveryHeartSecond(), fallback ? 900 : 600);
        EXPECT_EQ(profile->getHasHeart(), fallback ? 3 : 4);
        EXPECT_EQ(profile->getRestRecoveryHeartTimeString(), fallback ? "03:20" : "08:20");
        EXPECT_EQ(profile->getRestRecoveryMaxHeartSecond(), fallback ? 1800 : 600);
    }
    // The file goes first and the settings are read again after it; in the other order the 600 of
    // the last pass would be loaded once more.
    engine::FileUtils::shared().removeFile(directory.file(FirebaseRemoteConfig::kActiveFileName));
    FirebaseRemoteConfig::shared().initialize(nullptr);
}

TEST_F(LivesTest, SetUpRunsOncePerProcessAndAStrayProfileStopsItsTimer) {
    auto profile = datatest::newProfile();
    profile->setupHeart();
    profile->setHasHeart(1, true);
    profile->setupHeart();  // does not reload
    EXPECT_EQ(profile->getHasHeart(), 1);
    EXPECT_TRUE(
        engine::Director::shared().scheduler().isScheduled(profile.get(), "scheduleUpdateHeart"));
    // Keeps the bare address to ask the scheduler about it after the profile is gone; the test
    // does not read through it. An entry left behind would make the scheduler call an update on a
    // destroyed object.
    const void* target = profile.get();
    profile.reset();
    EXPECT_FALSE(engine::Director::shared().scheduler().isScheduled(target, "scheduleUpdateHeart"));
}

}  // namespace
