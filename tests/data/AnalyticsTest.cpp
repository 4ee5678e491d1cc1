// The analytics vocabulary, the façades and their delivery through the Java bridge to the
// desktop analytics file.
#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include "DataTestSupport.h"
#include "engine/core/Clock.h"
#include "engine/io/FileUtils.h"
#include "engine/io/Log.h"
#include "online/FAConst.h"
#include "online/FacebookAnalytics.h"
#include "online/FirebaseAnalyticsManager.h"
#include "online/FirebaseConst.h"
#include "online/GAConst.h"
#include "online/GoogleAnalytics.h"
#include "online/Tenjin.h"
#include "online/TenjinConst.h"
#include "platform/AnalyticsDelivery.h"
#include "platform/FirebaseApp.h"
#include "platform/JavaBridge.h"

namespace {

TEST(AnalyticsVocabulary, FormattedNames) {
    // Maps are numbered from 1: Map(3, 50) starts at (3 - 1) * 50 + 1 = 101 and ends at 3 * 50 =
    // 150. Averages get two decimals, so 2.456 becomes 2.46. Both sides are std::string, so
    // constants compare by content and not by pointer.
    const std::pair<std::string, std::string> cases[] = {
        {GAScreen::Map(3, 50), "マップLv101〜150"},
        {GAScreen::Map(1, 50), "マップLv1〜50"},
        {GAScreen::Stage(12), "ステージ12"},
        {GAEventLabel::Stage(0), "ステージ0"},
        {GAEventLabel::UserId_Birthday("42", "2000-01-01"), "42&2000-01-01"},
        {GACDValue::Stage(0), "ステージ0"},
        {FAPropertyValue::Stage(0), "0ステージ"},
        {GACDValue::Count(3), "3回"},
        {FAPropertyValue::Count(3), "3回"},
        {GACDValue::Coin(500), "500コイン"},
        {FAPropertyValue::Coin(500), "500コイン"},
        {GACDValue::StarAvarage(0.0f), "0.00"},
        {FAPropertyValue::StarAvarage(2.456f), "2.46"},
        {FAEventName::ReachStage(7), "reach_stage_7"},
        {FAEventParamName::Stage(7), "stage_7"},
        {TenjinEventName::ClearStage(10), "ステージ10クリア"},
        {FirebaseEventName::DesignPushAlert, "Push許諾クリエイティブ"},
        {GAScreen::FirstLaunch, "初回DL画面"},
        {FAPropertyName::TestTypeDesignPushAlert, "Pushの許諾テスト クリエイティブ"},
    };
    for (const auto& [made, expected] : cases) EXPECT_EQ(made, expected);
}

// Each test starts with a fixed clock and the Java methods registered, sends reports through the
// façades and reads back what reached the file. Registration, Firebase set-up and the clock are
// process-wide, so the destructor undoes them before the next test.
class AnalyticsDeliveryTest : public ::testing::Test {
protected:
    // A member, so it exists before the constructor body runs and goes only after the destructor
    // body.
    datatest::WritableDirectory directory;

    AnalyticsDeliveryTest() {
        // Makes the time field of a report a constant that the expected lines can spell out.
        engine::Clock::fix(1513752000.0);
        AnalyticsDelivery::registerJavaMethods();
    }
    ~AnalyticsDeliveryTest() override {
        AnalyticsDelivery::unregisterJavaMethods();
        // Without this the set-up made by one test would let events through in a later test that
        // expects them to be dropped.
        FirebaseAnalytics::terminate();
        engine::Clock::release();
    }
    std::vector<std::string> lines() {
        // Reads, then deletes the file, so each call returns only what was reported since the
        // previous one.
        auto result = AnalyticsDelivery::readLines();
        engine::FileUtils::shared().removeFile(AnalyticsDelivery::filePath());
        return result;
    }
};

TEST_F(AnalyticsDeliveryTest, EachReportIsOneJsonLine) {
    GoogleAnalytics::setup("UA-0000-1");
    GoogleAnalytics::trackEvent(GAEventCategory::UseCoin, GAEventAction::UseCoin,
                                GAEventLabel::Heart, 500);
    GoogleAnalytics::customDimension(GACDIndex::Movie, GACDValue::Yes);
    Tenjin::sendPurchase("コイン100", "JPY", 120.0f, 1);
    Tenjin::sendEvent(TenjinEventName::ClearStage(5), 1);
    // Arguments keep their order and type: strings are quoted and written as UTF-8, integers are
    // bare, the index Movie is its number 8, and the float price prints as 120.0.
    EXPECT_EQ(
        lines(),
        (std::vector<std::string>{
            R"({"time":1513752000,"service":"GoogleAnalytics","call":"setup","args":["UA-0000-1"]})",
            R"({"time":1513752000,"service":"GoogleAnalytics","call":"trackEvent","args":["コイン消費","コイン消費","ハート",500]})",
            R"({"time":1513752000,"service":"GoogleAnalytics","call":"customDimension","args":[8,"Yes"]})",
            R"({"time":1513752000,"service":"Tenjin","call":"sendPurchase","args":["コイン100","JPY",120.0,1]})",
            R"({"time":1513752000,"service":"Tenjin","call":"sendEvent","args":["ステージ5クリア",1]})",
        }));
}

TEST_F(AnalyticsDeliveryTest, DialogScreensArePushedAndTheSceneIsCountedAgainOnClose) {
    // Takes the first argument of each new report as a string, so only screen reports may be sent
    // before a call to it.
    auto screens = [&] {
        std::vector<std::string> names;
        for (const std::string& line : lines()) {
            rapidjson::Document document;
            document.Parse(line.c_str());
            names.push_back(document["args"][0].GetString());
        }
        return names;
    };
    GoogleAnalytics::popTrackView();  // before any screen: nothing
    EXPECT_EQ(screens(), std::vector<std::string>{});
    GoogleAnalytics::trackView(GAScreen::Map(2, 50));
    GoogleAnalytics::pushTrackView(GAScreen::Shop);
    GoogleAnalytics::popTrackView();
    // Map(2, 50) is levels 51 to 100. The push reports the dialog, and the pop reports the map a
    // second time and makes it current again.
    EXPECT_EQ(screens(), (std::vector<std::string>{"マップLv51〜100", "Shop", "マップLv51〜100"}));
    EXPECT_EQ(GoogleAnalytics::getCurrentScreenName(), "マップLv51〜100");
}

TEST_F(AnalyticsDeliveryTest, FirebaseEventsNeedTheSetUp) {
    FirebaseAnalyticsManager::sendEvent(FirebaseEventName::DesignPushAlert, "A", 1);
    EXPECT_EQ(lines(), std::vector<std::string>{});
    FirebaseAnalyticsManager::setup(FirebaseApp::create());
    FirebaseAnalyticsManager::sendEvent(FirebaseEventName::DesignPushAlert, "B", 1);
    // The A event is missing: one sent before the set-up is dropped, not held back until it.
    EXPECT_EQ(
        lines(),
        std::vector<std::string>{
            R"({"time":1513752000,"service":"FirebaseAnalytics","call":"logEvent","args":["Push許諾クリエイティブ","B",1]})"});
}

TEST_F(AnalyticsDeliveryTest, FacebookReportsAreAssembledAndDropped) {
    FacebookAnalytics::setUserId("42");
    FacebookAnalytics::updateUserProperties(FAPropertyName::LaunchCount, FAPropertyValue::Count(3));
    FacebookAnalytics::updateUserProperties(FAPropertyName::StarCount, 1.5f);
    FacebookAnalytics::sendEvent(FAEventName::UseCoin, FAEventParamName::Heart, 500);
    // Checks for the file itself rather than its lines, so a report that left an empty file behind
    // would fail too.
    EXPECT_FALSE(engine::FileUtils::shared().exists(AnalyticsDelivery::filePath()));
}

TEST_F(AnalyticsDeliveryTest, MissingJavaSideMakesEveryReportANoOp) {
    AnalyticsDelivery::unregisterJavaMethods();
    engine::LogCapture log;
    GoogleAnalytics::trackView(GAScreen::Top);
    Tenjin::sendEvent("x", 1);
    EXPECT_FALSE(engine::FileUtils::shared().exists(AnalyticsDelivery::filePath()));
    EXPECT_TRUE(log.lines().empty());
    // The façade keeps the current screen itself, so it changes even when the report goes nowhere.
    EXPECT_EQ(GoogleAnalytics::getCurrentScreenName(), GAScreen::Top);
}

TEST(JavaBridge, LooksMethodsUpByClassNameAndSignature) {
    // Puts the app's package in front, with slashes as JNI class names have them.
    const std::string activity = JavaBridge::appClass("AppActivity");
    EXPECT_EQ(activity, "com/bonbon/game/AppActivity");
    std::vector<std::string> calls;
    // The signature follows JNI: a String, a long (J), a boolean (Z) and a double (D), returning a
    // boolean. The method writes to calls by reference, so it has to be unregistered before the
    // test ends.
    ASSERT_TRUE(JavaBridge::registerStaticMethod(
        activity, "isOnline", "(Ljava/lang/String;JZD)Z",
        [&](const std::vector<JavaBridge::Argument>& arguments) {
            calls.push_back(std::get<std::string>(arguments[0]) + " " +
                            std::to_string(std::get<std::int64_t>(arguments[1])));
            return JavaBridge::Result{!std::get<bool>(arguments[2])};
        }));
    // 1 << 40 is 1099511627776, too large for 32 bits, so a narrowed long would show in calls. The
    // method negates the false it is given and returns true.
    const auto result =
        JavaBridge::callStaticMethod(activity, "isOnline", "(Ljava/lang/String;JZD)Z",
                                     {std::string("wifi"), std::int64_t{1} << 40, false, 0.5});
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(std::get<bool>(*result), true);
    EXPECT_EQ(calls, std::vector<std::string>{"wifi 1099511627776"});

    // Another signature, another name or another class is another method: absent, a no-op.
    EXPECT_FALSE(JavaBridge::callStaticMethod(activity, "isOnline", "(Ljava/lang/String;)Z",
                                              {std::string("x")}));
    EXPECT_FALSE(JavaBridge::callStaticVoidMethod(activity, "isOffline", "()V"));
    EXPECT_FALSE(JavaBridge::callStaticVoidMethod(JavaBridge::appClass("AdMob"), "isOnline",
                                                  "(Ljava/lang/String;JZD)Z"));

    // Arguments that do not fit the signature never reach the method.
    {
        engine::LogCapture log;
        // Here 1 is an int, not the std::int64_t that J asks for, and it is not widened.
        EXPECT_FALSE(JavaBridge::callStaticMethod(activity, "isOnline", "(Ljava/lang/String;JZD)Z",
                                                  {std::string("wifi"), 1, false, 0.5}));
        EXPECT_TRUE(log.contains("arguments do not match"));
    }
    EXPECT_EQ(calls.size(), 1u);

    // In order: empty, no return type, a class other than String, void as a parameter, text after
    // the return type, no opening bracket.
    for (const char* signature : {"", "()", "(Ljava/lang/Object;)V", "(V)V", "(I)VV", "I)V"}) {
        engine::LogCapture log;
        EXPECT_FALSE(JavaBridge::registerStaticMethod(activity, "bad", signature, [](const auto&) {
            return JavaBridge::Result{};
        })) << signature;
    }
    JavaBridge::unregisterClass(activity);
    EXPECT_FALSE(JavaBridge::hasStaticMethod(activity, "isOnline", "(Ljava/lang/String;JZD)Z"));
}

}  // namespace
