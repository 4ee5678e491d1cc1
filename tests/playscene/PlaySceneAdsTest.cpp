// The advertising around the end of a play, with the desktop's simulated ad provider: the free
// scratch continue for a rewarded video watched to the end, and the full-screen advertisement
// that comes before the game over when the remote pacing says it is due.
#include "Libs/Const.h"
#include "PlaySceneTestSupport.h"
#include "engine/ui/Label.h"
#include "modals/ContinueModalLayer.h"
#include "modals/GameOverModalLayer.h"
#include "modals/ScratchModalLayer.h"
#include "modals/ScratchResultLayer.h"
#include "modals/SimpleConfirmModalLayer.h"
#include "online/AdsManager.h"
#include "platform/DesktopAds.h"
#include "platform/DesktopSheets.h"

namespace {

using playtest::PlaySceneTest;

class PlaySceneAdsTest : public PlaySceneTest {
protected:
    void SetUp() override {
        PlaySceneTest::SetUp();
        DesktopAds::registerJavaMethods();
        DesktopAds::setTiming({0.05, 0.3, 0.2});
        SDK::AdsManager::getInstance()->init();
        ASSERT_TRUE(stepUntil([] {
            const DesktopAds::State state = DesktopAds::state();
            return state.movieLoaded && state.interstitialLoaded;
        }));
    }
    void TearDown() override {
        // Later tests play without an ad provider.
        DesktopAds::unregisterJavaMethods();
        PlaySceneTest::TearDown();
    }
    // Runs the one step of the fixture and waits for the continue offer.
    ContinueModalLayer* failOnce(int stageNo) {
        PlayScene* play = openAndStart(stageNo);
        if (!play || !swapOnce(play)) return nullptr;
        if (!stepUntil([&] { return play->getStatus() == PlayScene::NoMoreStep; }, 600))
            return nullptr;
        ContinueModalLayer* layer = nullptr;
        stepUntil(
            [&] {
                layer = dialog<ContinueModalLayer>();
                return layer && layer->contents()->findDescendant("btn_close")->isVisible();
            },
            240);
        return layer;
    }
    static std::string price(ContinueModalLayer* layer, const char* side) {
        auto* text = dynamic_cast<engine::Text*>(
            layer->contents()->findDescendant(side)->childByName("text_price"));
        return text ? text->string() : "";
    }
    // The player closes the ad card on screen as soon as its close button is there.
    bool closeCard(const char* name) {
        return stepUntil([&] { return DesktopSheets::pressSheetButton(name, "btn_close"); });
    }
    // Asks for the free scratch continue of the offer and says yes to the video.
    void startFreeScratchVideo(ContinueModalLayer* layer) {
        tapNode(layer->contents()->findDescendant("btn_left")->childByName("btn"));
        SimpleConfirmModalLayer* confirm = nullptr;
        ASSERT_TRUE(
            stepUntil([&] { return (confirm = dialog<SimpleConfirmModalLayer>()) != nullptr; }));
        frames(60);
        tapNode(confirm->contents()->findDescendant("btn_positive"));
        ASSERT_TRUE(
            stepUntil([] { return DesktopSheets::findSheet(DesktopSheets::kRewardedVideoName); }));
    }
    // The scratch table with a sure continue prize, which makes the left offer the free scratch.
    static void offerFreeScratch() {
        ASSERT_TRUE(engine::FileUtils::shared().writeText(
            engine::FileUtils::shared().writablePath() + "sc",
            R"({"data": [{"type_id": 2, "item_id": 2, "item_key": "continue", "rate": 1.0, "count": 1, "ga_name": "x"}]})"));
    }
    static std::string videoStatus() {
        engine::Node* card = DesktopSheets::findSheet(DesktopSheets::kRewardedVideoName);
        auto* label = card ? card->findDescendant<engine::Label>("text_status") : nullptr;
        return label ? label->string() : "";
    }
};

TEST_F(PlaySceneAdsTest, TheDailyFreeScratchContinueWantsAWatchedVideoAndIsFreeOnceADay) {
    ASSERT_FALSE(Zeno::ZenoManager::getInstance()->getLastApiAccessDate().empty())
        << "the sign-in told the backend's date";
    ASSERT_NO_FATAL_FAILURE(offerFreeScratch());
    installStage("one_step", 7);
    setCoins(0);
    ContinueModalLayer* layer = failOnce(7);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(price(layer, "btn_left"), "FREE");
    EXPECT_EQ(price(layer, "btn_right"), std::to_string(Const::ContinuePrice));

    ASSERT_NO_FATAL_FAILURE(startFreeScratchVideo(layer));
    EXPECT_EQ(videoStatus(), "Watch to the end to earn your reward");
    ASSERT_TRUE(stepUntil([] { return videoStatus() == "Reward earned: close to collect it"; }));
    EXPECT_EQ(dialog<ScratchModalLayer>(), nullptr) << "nothing before the player closes the video";
    ASSERT_TRUE(closeCard(DesktopSheets::kRewardedVideoName));
    ScratchModalLayer* card = nullptr;
    ASSERT_TRUE(stepUntil([&] { return (card = dialog<ScratchModalLayer>()) && !card->isBusy(); }))
        << "the card comes once the video was watched";
    EXPECT_EQ(DesktopAds::state().movieShows, 1);
    EXPECT_EQ(UserDataManager::getInstance()->getCount(UserDataManagerCountKey::ViewMovie), 1);
    EXPECT_EQ(coins(), 0) << "nothing was paid";
    ASSERT_NO_FATAL_FAILURE(scratchFirstSpotAndClose(card));
    PlayScene* play = playScene();
    ASSERT_TRUE(stepUntil([&] { return play->getStatus() == PlayScene::Playing; }));

    // Used for today: the next offer asks for coins again.
    engine::Director::shared().reset();
    ContinueModalLayer* again = failOnce(7);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(price(again, "btn_left"), std::to_string(Const::ContinueScratchPrice));
}

TEST_F(PlaySceneAdsTest, AVideoClosedBeforeItsEndGivesNoScratchAndKeepsTheOffer) {
    ASSERT_NO_FATAL_FAILURE(offerFreeScratch());
    installStage("one_step", 7);
    setCoins(0);
    ContinueModalLayer* layer = failOnce(7);
    ASSERT_NE(layer, nullptr);
    ASSERT_EQ(price(layer, "btn_left"), "FREE");
    ASSERT_NO_FATAL_FAILURE(startFreeScratchVideo(layer));
    frames(3);
    ASSERT_TRUE(DesktopSheets::pressSheetButton(DesktopSheets::kRewardedVideoName, "btn_close"));
    frames(60);
    EXPECT_EQ(dialog<ScratchModalLayer>(), nullptr);
    EXPECT_EQ(UserDataManager::getInstance()->getCount(UserDataManagerCountKey::ViewMovie), 0);
    EXPECT_EQ(dialog<ContinueModalLayer>(), layer) << "the offer is still there";
    EXPECT_EQ(price(layer, "btn_left"), "FREE") << "and still free: it was not used";
}

TEST_F(PlaySceneAdsTest,
       GivingUpOnEveryThirdPlayFromStageTenShowsTheAdvertisementBeforeTheGameOver) {
    // The remote defaults: from stage 10, when the plays are a multiple of 3.
    installStage("one_step", 12);
    UserDataManager* profile = UserDataManager::getInstance();
    profile->resetCount(UserDataManagerCountKey::Play);
    profile->incrementCount(UserDataManagerCountKey::Play);
    profile->incrementCount(UserDataManagerCountKey::Play);  // this play is the third
    ContinueModalLayer* layer = failOnce(12);
    ASSERT_NE(layer, nullptr);
    PlayScene* play = playScene();
    tapNode(layer->contents()->findDescendant("btn_close"));
    ASSERT_TRUE(
        stepUntil([] { return DesktopSheets::findSheet(DesktopSheets::kInterstitialName); }));
    EXPECT_TRUE(DesktopAds::state().interstitialShown);
    EXPECT_TRUE(play->isLoadingShown());
    frames(120);
    EXPECT_NE(play->getStatus(), PlayScene::GameOver)
        << "the game over waits for the advertisement";
    ASSERT_TRUE(closeCard(DesktopSheets::kInterstitialName));
    ASSERT_TRUE(stepUntil([&] { return play->getStatus() == PlayScene::GameOver; }));
    EXPECT_FALSE(play->isLoadingShown());
    EXPECT_EQ(DesktopAds::state().interstitialShows, 1);
}

}  // namespace
