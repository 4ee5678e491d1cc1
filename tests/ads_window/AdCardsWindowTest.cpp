// The ad provider's cards as the player sees them in the window: the interstitial with its close
// button after the wait, and the rewarded video's progress bar filling up to the reward.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/Director.h"
#include "engine/core/Scene.h"
#include "engine/io/FileUtils.h"
#include "engine/render/BuildAssets.h"
#include "engine/render/Window.h"
#include "engine/ui/Label.h"
#include "engine/ui/Sprite.h"
#include "online/AdsManager.h"
#include "platform/DesktopAds.h"
#include "platform/DesktopSheets.h"

namespace {

// Runs the real desktop provider in a hidden window and saves a picture of each stage. Time
// advances through frames(), so the waits are counted in steps of 1/60 s.
class AdCardsWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping ends SetUp early and leaves out the test body, but TearDown still runs. That is
        // why TearDown first looks at window_.
        if (!engine::Window::displayAvailable()) GTEST_SKIP() << "no display (run under xvfb-run)";
        auto& files = engine::FileUtils::shared();
        files.setSearchPaths({BONBON_BINARY_DIR "/assets/"});
        engine::addBuildAssetsSearchPath();
        engine::WindowOptions options;
        // Nearly the same proportions as the 640 by 1136 design size, 0.5625 against 0.5634, so
        // the picture is hardly distorted or cropped.
        options.width = 450;
        options.height = 800;
        options.hidden = true;
        std::string error;
        window_ = engine::Window::open(options, &error);
        if (!window_) GTEST_SKIP() << error;
        shots_ = BONBON_BINARY_DIR "/screenshots/ads/";
        std::filesystem::create_directories(shots_);
        auto& director = engine::Director::shared();
        director.reset();
        director.setDesignResolution({640, 1136});
        engine::Scene* scene = engine::Scene::create();
        auto* backdrop = engine::Sprite::create("images/title/bg.png");
        ASSERT_NE(backdrop, nullptr);
        // Half of 640 by 1136, the middle of the design area.
        backdrop->setPosition(320, 568);
        scene->addChild(backdrop);
        director.runWithScene(scene);
        // Short times keep the test to a few seconds of frames. The expectations below depend on
        // them: one second before the close button, and one second of video.
        DesktopAds::setTiming({0.0, 1.0, 1.0});
        // Must come before init, whose calls would otherwise find no Java method and do nothing.
        DesktopAds::registerJavaMethods();
        SDK::AdsManager::getInstance()->init();
        admob_ = SDK::AdsManager::getInstance()->getAds(SDK::kAdType::AdMob);
        DesktopAds::waitUntilIdle();
        frames(5);
    }
    void TearDown() override {
        // Null means SetUp skipped before anything was registered.
        if (!window_) return;
        DesktopAds::unregisterJavaMethods();
        engine::Director::shared().reset();
        window_.reset();
    }
    void frames(int count) {
        for (int i = 0; i < count; ++i) engine::Director::shared().step(1.0f / 60.0f);
    }
    // Draws the scene as it stands and advances no time, so taking a picture does not disturb the
    // frame counts.
    void shoot(const std::string& name) {
        window_->draw(engine::Director::shared().runningScene());
        EXPECT_TRUE(window_->savePng(shots_ + name + ".png")) << name;
    }
    static engine::Node* card(const char* name) { return DesktopSheets::findSheet(name); }

    std::unique_ptr<engine::Window> window_;
    std::string shots_;
    SDK::Ads* admob_ = nullptr;
};

// Goes through both cards in turn. The interstitial has to be closed before the video is asked
// for.
TEST_F(AdCardsWindowTest, TheCardsShowWhatClosingThemGives) {
    ASSERT_TRUE(admob_->isInterstitialAvailable());
    admob_->showInterstitial();
    frames(2);
    engine::Node* interstitial = card(DesktopSheets::kInterstitialName);
    ASSERT_NE(interstitial, nullptr);
    auto* wait = interstitial->findDescendant<engine::Label>("text_wait");
    ASSERT_NE(wait, nullptr);
    // Two frames have used about 0.03 s of the wait, so the remaining time is shown rounded up.
    EXPECT_EQ(wait->string(), "You can close this in 1 s");
    EXPECT_FALSE(interstitial->findDescendant("btn_close")->isVisible());
    shoot("01_interstitial_waiting");
    // Brings the total to 62 frames, just past the one-second wait.
    frames(60);
    EXPECT_TRUE(interstitial->findDescendant("btn_close")->isVisible());
    shoot("02_interstitial_closable");
    ASSERT_TRUE(DesktopSheets::pressSheetButton(DesktopSheets::kInterstitialName, "btn_close"));
    DesktopAds::waitUntilIdle();
    frames(5);

    ASSERT_TRUE(admob_->isMovieAvailable());
    admob_->showMovieReward();
    frames(30);
    engine::Node* video = card(DesktopSheets::kRewardedVideoName);
    ASSERT_NE(video, nullptr);
    shoot("03_rewarded_video_playing");
    auto* progress = video->findDescendant("progress");
    const float track = progress->parent()->contentSize().width;
    // After 30 frames, half of the one-second video, the bar should cover about half its track.
    // The band of 0.4 to 0.6 leaves six frames of slack either way.
    EXPECT_GT(progress->contentSize().width, track * 0.4f);
    EXPECT_LT(progress->contentSize().width, track * 0.6f);
    // 70 frames in all, beyond the end of the video. The bar must stop exactly at the track's
    // width and not grow past it.
    frames(40);
    EXPECT_EQ(progress->contentSize().width, track);
    EXPECT_EQ(video->findDescendant<engine::Label>("text_status")->string(),
              "Reward earned: close to collect it");
    shoot("04_rewarded_video_earned");
}

}  // namespace
