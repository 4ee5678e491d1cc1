// Remote settings: defaults without a server, a fetch that activates, a fetch given up.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "DataTestSupport.h"
#include "HttpTestServer.h"
#include "data/RemoteConfigManager.h"
#include "engine/io/FileUtils.h"
#include "platform/FirebaseApp.h"
#include "platform/FirebaseRemoteConfig.h"

namespace {

using namespace std::chrono_literals;

// Drives a fetch of the remote settings from start to end: setup() begins it, waitForFetch() waits
// until it has succeeded or been given up, and the getters then answer from the activated values
// or their defaults. Activated values are also kept in a file in the directory, which initialize()
// reads again.
class RemoteConfigTest : public ::testing::Test {
protected:
    datatest::WritableDirectory directory;

    ~RemoteConfigTest() override {
        // Leave no activated values behind for the next test in this process.
        engine::FileUtils::shared().removeFile(
            directory.file(FirebaseRemoteConfig::kActiveFileName));
        FirebaseRemoteConfig::shared().initialize(nullptr);
        DeploymentSettings::reset();
    }

    // The figures the getters must give when nothing is activated. The hours text is not a setting
    // of its own but follows from the free-heart seconds: 3600 / 3600 = 1.
    static void expectDefaults() {
        EXPECT_EQ(RemoteConfigManager::secondFreeHeart(), 3600);
        EXPECT_EQ(RemoteConfigManager::secondRecoveryHeart(), 900);
        EXPECT_EQ(RemoteConfigManager::secondScratch(), 300);
        EXPECT_EQ(RemoteConfigManager::countSkipStage(), 10);
        EXPECT_EQ(RemoteConfigManager::intervalShowInterstitial(), 3);
        EXPECT_EQ(RemoteConfigManager::getCanShowInterstitialStageNo(), 10);
        EXPECT_EQ(RemoteConfigManager::coinLoginFacebookBonus(), 500);
        EXPECT_EQ(RemoteConfigManager::intervalReviewAlert(), 5);
        EXPECT_EQ(RemoteConfigManager::getCanShowReviewAlertStageNo(), 5);
        EXPECT_EQ(RemoteConfigManager::testTypeLaunchOrder(), 0);
        EXPECT_EQ(RemoteConfigManager::testTypeRateScratch(), 0);
        EXPECT_EQ(RemoteConfigManager::testTypeDesignPushAlert(), 0);
        EXPECT_EQ(RemoteConfigManager::testTypeDesignReviewAlert(), 0);
        EXPECT_TRUE(RemoteConfigManager::isSoonLastBonus());
        EXPECT_EQ(RemoteConfigManager::stringHourFreeHeart(), "1");
    }
};

TEST_F(RemoteConfigTest, WithoutAServerEveryGetterAnswersItsDefault) {
    datatest::pointContentAtNothing();
    RemoteConfigManager::setup(FirebaseApp::create());
    ASSERT_TRUE(RemoteConfigManager::waitForFetch(5s));
    expectDefaults();
    // A failed fetch must not leave an activated file, or the next run would take it for fetched
    // values.
    EXPECT_FALSE(
        engine::FileUtils::shared().exists(directory.file(FirebaseRemoteConfig::kActiveFileName)));
}

TEST_F(RemoteConfigTest, FetchedValuesAreActivatedAndKeptForTheNextRun) {
    {
        // The server lives only inside this block, so the second set-up below cannot reach it and
        // has to manage with what is already activated.
        datatest::HttpTestServer http;
        http.server().Get(
            "/remote_config.json", [](const httplib::Request&, httplib::Response& response) {
                // Numbers and numeric texts are both accepted: 600 and "5400" read alike. The
                // unknown entry with an array as its value does not spoil the others. 5400 s give
                // 5400 / 3600 = 1.5 hours.
                response.set_content(
                    R"({"launch_order":"b","second_recovery_heart":600,"soon_last_bonus":"off",
                                     "second_free_heart":"5400","design_review_alert":"c","unknown":[1]})",
                    "application/json");
            });
        RemoteConfigManager::setup(FirebaseApp::create());
        ASSERT_TRUE(RemoteConfigManager::waitForFetch(5s));
        EXPECT_EQ(RemoteConfigManager::testTypeLaunchOrder(), 1);
        EXPECT_EQ(RemoteConfigManager::secondRecoveryHeart(), 600);
        EXPECT_FALSE(RemoteConfigManager::isSoonLastBonus());
        EXPECT_EQ(RemoteConfigManager::stringHourFreeHeart(), "1.5");
        EXPECT_EQ(RemoteConfigManager::testTypeDesignReviewAlert(), 1);
        EXPECT_EQ(RemoteConfigManager::secondScratch(), 300);  // not sent: the default
    }
    // A later run without network starts from what was activated.
    datatest::pointContentAtNothing();
    // This fetch fails, and a failed fetch does not take back what an earlier one activated.
    RemoteConfigManager::setup(FirebaseApp::create());
    ASSERT_TRUE(RemoteConfigManager::waitForFetch(5s));
    EXPECT_EQ(RemoteConfigManager::secondRecoveryHeart(), 600);
    EXPECT_EQ(RemoteConfigManager::testTypeLaunchOrder(), 1);
}

TEST_F(RemoteConfigTest, ReplyThatIsNoObjectOrAnErrorActivatesNothing) {
    datatest::HttpTestServer http;
    // The handler reads both variables by reference. They are changed only between fetches, after
    // waitForFetch() has returned, so one route can serve all three replies.
    std::string body;
    int status = 200;
    http.server().Get("/remote_config.json",
                      [&](const httplib::Request&, httplib::Response& response) {
                          response.status = status;
                          response.set_content(body, "application/json");
                      });
    // An array is valid JSON but not the object that is needed; the last reply is a good object
    // that must be ignored because of its status.
    for (const auto& [text, code] : {std::pair<std::string, int>{"not json", 200},
                                     {R"(["launch_order","b"])", 200},
                                     {R"({"launch_order":"b"})", 404}}) {
        body = text;
        status = code;
        RemoteConfigManager::setup(FirebaseApp::create());
        ASSERT_TRUE(RemoteConfigManager::waitForFetch(5s));
        expectDefaults();
    }
}

TEST_F(RemoteConfigTest, SlowServerIsGivenUpAndTheDefaultsStay) {
    datatest::HttpTestServer http;
    http.server().Get(
        "/remote_config.json", [](const httplib::Request&, httplib::Response& response) {
            std::this_thread::sleep_for(1500ms);
            response.set_content(R"({"second_recovery_heart":60})", "application/json");
        });
    const auto start = std::chrono::steady_clock::now();
    // The limit of 300 ms is well below the 1500 ms the server takes. The bound of 1400 ms below
    // then proves that the wait ended by giving up and not with the reply.
    RemoteConfigManager::_setup(FirebaseApp::create(), 300ms);
    ASSERT_TRUE(RemoteConfigManager::waitForFetch(5s));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1400ms);
    EXPECT_EQ(RemoteConfigManager::secondRecoveryHeart(), 900);
    // The late reply is fetched but never activated in this run.
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(RemoteConfigManager::secondRecoveryHeart(), 900);
}

TEST_F(RemoteConfigTest, HoursOfUnlimitedLivesAsText) {
    // Hours are shown with at most one decimal and no trailing zero: 7200 / 3600 gives 2, and 5000
    // / 3600 = 1.39 is rounded to 1.4. A value of 0 is kept as 0 and not replaced by the default.
    const std::pair<const char*, const char*> cases[] = {
        {"7200", "2"}, {"1800", "0.5"}, {"5400", "1.5"}, {"5000", "1.4"}, {"0", "0"},
    };
    for (const auto& [seconds, text] : cases) {
        ASSERT_TRUE(engine::FileUtils::shared().writeText(
            directory.file(FirebaseRemoteConfig::kActiveFileName),
            std::string(R"({"second_free_heart":")") + seconds + "\"}"));
        FirebaseRemoteConfig::shared().initialize(nullptr);
        EXPECT_EQ(RemoteConfigManager::stringHourFreeHeart(), text) << seconds;
    }
}

}  // namespace
