// Which local reminders reach the Java side, and the stored push values.
#include <gtest/gtest.h>

#include <vector>

#include "MenuTestSupport.h"
#include "data/ExtensionUserDefault.h"
#include "data/UserDataManager.h"
#include "engine/core/Clock.h"
#include "online/NativeLauncher.h"
#include "online/PushManager.h"
#include "platform/DesktopLauncher.h"
#include "platform/DesktopReminders.h"
#include "platform/JavaBridge.h"

namespace {

using menutest::kNow;
using menutest::MenuTest;

// Routes the reminders that PushManager sends to Java into DesktopReminders, where the tests can
// read them. The list is emptied before and after each test, and the desktop side is taken down
// before the base fixture releases the clock.
class PushManagerTest : public MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        DesktopLauncher::registerJavaMethods();
        DesktopReminders::cancelAll();
    }
    void TearDown() override {
        DesktopReminders::cancelAll();
        DesktopReminders::stop();
        DesktopLauncher::unregisterJavaMethods();
        MenuTest::TearDown();
    }
    static std::string text(const char* key) { return UtilLocalize::getString(key); }
};

TEST_F(PushManagerTest, RemindersHandedToTheJavaSideFollowLivesScratchAndSwitches) {
    auto* user = UserDataManager::getInstance();
    const int now = static_cast<int>(kNow);
    // One row of the table: the player's state going in and the reminders expected out. The
    // seconds are delays from now, not points in time.
    struct Case {
        const char* what;
        int hearts;
        int lastScratch;  // 0: never used
        bool heartOn, scratchOn;
        struct Reminder {
            int id, seconds;
            std::string text;
        };
        std::vector<Reminder> expected;
    };
    const std::string day = text("push_text_0"), threeDays = text("push_text_1");
    const std::string heart = text("push_text_heart_max"), scratch = text("push_text_map_scratch");
    // Each life short of five takes 900 seconds, so 3 lives give 1800 and 4 give 900. The scratch
    // is ready 300 seconds after its last use: used 100 seconds ago, it has 200 left. The day and
    // three-day reminders are always sent. Ids count up from 1 in sending order, so they close up
    // when a reminder is left out. A scratch time in the future counts as ready and sends none.
    const Case cases[] = {
        {"full lives, scratch ready", 5, 0, true, true, {{1, 86400, day}, {2, 259200, threeDays}}},
        {"both recovering",
         3,
         now - 100,
         true,
         true,
         {{1, 1800, heart}, {2, 200, scratch}, {3, 86400, day}, {4, 259200, threeDays}}},
        {"lives switched off",
         3,
         now - 100,
         false,
         true,
         {{1, 200, scratch}, {2, 86400, day}, {3, 259200, threeDays}}},
        {"scratch switched off",
         4,
         now - 100,
         true,
         false,
         {{1, 900, heart}, {2, 86400, day}, {3, 259200, threeDays}}},
        {"both switched off", 1, now - 10, false, false, {{1, 86400, day}, {2, 259200, threeDays}}},
        {"scratch just ready again",
         5,
         now - 300,
         true,
         true,
         {{1, 86400, day}, {2, 259200, threeDays}}},
        {"scratch time in the future",
         5,
         now + 50,
         true,
         true,
         {{1, 86400, day}, {2, 259200, threeDays}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        user->setHasHeart(c.hearts, true);
        user->setLastMapScratchTime(c.lastScratch);
        PushManager::setEnable(PushManager::HeartMax, c.heartOn);
        PushManager::setEnable(PushManager::MapScratch, c.scratchOn);
        // Without this the reminders of the previous row could still be pending and be counted
        // with this one's.
        DesktopReminders::cancelAll();
        PushManager::doSetPushData_android();
        const auto sent = DesktopReminders::pending();
        // A wrong count has to stop here, since the loop below uses the same index for both lists.
        ASSERT_EQ(sent.size(), c.expected.size());
        for (std::size_t i = 0; i < sent.size(); ++i) {
            EXPECT_EQ(sent[i].id, c.expected[i].id) << i;
            // dueAt is a point in time; taking off the clock, which stands still during the test,
            // gives back the exact delay.
            EXPECT_EQ(sent[i].dueAt - engine::Clock::seconds(), c.expected[i].seconds) << i;
            EXPECT_EQ(sent[i].text, c.expected[i].text) << i;
        }
    }
    // The texts came from the string table, not the keys.
    EXPECT_NE(day, "push_text_0");
    EXPECT_NE(heart, "push_text_heart_max");
}

TEST_F(PushManagerTest, SwitchesTitlesAndFlagsPersistInThePlayerDocument) {
    EXPECT_TRUE(PushManager::getEnable(PushManager::HeartMax));
    EXPECT_TRUE(PushManager::getEnable(PushManager::MapScratch));
    PushManager::setEnable(PushManager::MapScratch, false);
    // The fallback is true, so a false result proves that the value was really stored, under a key
    // ending in the push kind.
    EXPECT_FALSE(ExtensionUserDefault::getInstance()->getBoolForKey("push_enable_2", true));
    EXPECT_TRUE(PushManager::getEnable(PushManager::HeartMax));

    EXPECT_EQ(PushManager::getTitle(1), UtilLocalize::getString("push_title_heart_max"));
    EXPECT_EQ(PushManager::getTitle(2), UtilLocalize::getString("push_title_map_scratch"));
    // Kinds outside the known ones give an empty string rather than a neighbour's text.
    EXPECT_EQ(PushManager::getTitle(3), "");
    EXPECT_EQ(PushManager::getText(0), "");

    // The two flags are independent: setting the one for the system prompt must leave the one for
    // the game's own dialog unset.
    EXPECT_FALSE(PushManager::alreadyShowPromoteModal());
    EXPECT_FALSE(PushManager::alreadyOsPromoteModal());
    PushManager::setAlreadyOsPromoteModal();
    EXPECT_FALSE(PushManager::alreadyShowPromoteModal());
    EXPECT_TRUE(PushManager::alreadyOsPromoteModal());
    PushManager::setAlreadyShowPromoteModal();
    EXPECT_TRUE(PushManager::alreadyShowPromoteModal());
}

TEST_F(PushManagerTest, OnlyAnObjectWithStringKeyAndIntegerValueIsABonus) {
    // A half-right object gives nothing at all: {"key": "coin"} yields an empty key and 0, not
    // "coin". 99999999999 is beyond a 32-bit int and is refused rather than cut down. Negative
    // values, extra members and either order are accepted.
    const struct {
        const char* stored;
        const char* key;
        int value;
    } cases[] = {
        {"", "", 0},
        {"not json", "", 0},
        {"[1, 2]", "", 0},
        {R"({"key": "coin"})", "", 0},
        {R"({"value": 5})", "", 0},
        {R"({"key": 7, "value": 5})", "", 0},
        {R"({"key": "coin", "value": "5"})", "", 0},
        {R"({"key": "coin", "value": 2.5})", "", 0},
        {R"({"key": "coin", "value": 99999999999})", "", 0},
        {R"({"key": "coin", "value": 100})", "coin", 100},
        {R"({"value": -3, "key": "heart", "extra": true})", "heart", -3},
    };
    for (const auto& c : cases) {
        PushManager::savePushBonusString(c.stored);
        const PushBonusData bonus = PushManager::getPushBonus();
        EXPECT_EQ(bonus.key, c.key) << c.stored;
        EXPECT_EQ(bonus.value, c.value) << c.stored;
    }
    PushManager::deletePushBonusString();
    // The fallback "-" coming back shows that the key is gone, not merely set to an empty string.
    EXPECT_EQ(ExtensionUserDefault::getInstance()->getStringForKey("push_notification_bonus", "-"),
              "-");
    EXPECT_EQ(PushManager::getPushBonus().key, "");
}

TEST_F(PushManagerTest, JavaSideCallsTakeEffectOnTheMainThread) {
    PushManager::registerNatives();
    const std::string activity = JavaBridge::appClass(NativeLauncher::JavaClassName);
    // Full lives and an unused scratch leave just the day and three-day reminders, hence the 2
    // expected below.
    UserDataManager::getInstance()->setHasHeart(5, true);
    UserDataManager::getInstance()->setLastMapScratchTime(0);

    EXPECT_TRUE(JavaBridge::callStaticVoidMethod(activity, "doSetPushData", "()V"));
    EXPECT_TRUE(JavaBridge::callStaticVoidMethod(
        activity, "savePushBonusString", "(Ljava/lang/String;)V", R"({"key":"coin","value":30})"));
    // The calls have been accepted but their work waits in the main thread's queue; it takes
    // effect when the next frame runs.
    EXPECT_TRUE(DesktopReminders::pending().empty());
    frames(1);
    EXPECT_EQ(DesktopReminders::pending().size(), 2u);
    EXPECT_EQ(PushManager::getPushBonus().value, 30);

    PushManager::unregisterNatives();
    EXPECT_FALSE(JavaBridge::hasStaticMethod(activity, "doSetPushData", "()V"));
}

TEST_F(PushManagerTest, LeavingTheScreenHandsTheRemindersOverAtOnceReplacingTheLastOnes) {
    PushManager::registerNatives();
    // Two missing lives add the heart reminder to the two fixed ones, and the unused scratch adds
    // none: three in all, with the stale one gone.
    UserDataManager::getInstance()->setHasHeart(3, true);
    UserDataManager::getInstance()->setLastMapScratchTime(0);
    // A hand-over replaces what an earlier one left.
    DesktopReminders::schedule(7, 60, "stale");
    // No next frame comes for a game leaving the screen: the reminders are there at once.
    DesktopReminders::handOver();
    const auto handed = DesktopReminders::pending();
    ASSERT_EQ(handed.size(), 3u);
    EXPECT_EQ(handed[0].text, text("push_text_heart_max"));
    EXPECT_EQ(handed[1].text, text("push_text_0"));
    EXPECT_EQ(handed[2].text, text("push_text_1"));
    DesktopReminders::cancelAll();
    EXPECT_TRUE(DesktopReminders::pending().empty());
    PushManager::unregisterNatives();
}

}  // namespace
