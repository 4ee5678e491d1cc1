// A stage cleared in the play scene: the closing bonus, the congratulation, the clear recorded
// in the profile and reported to the backend once, and the clear dialog.
#include "Libs/Const.h"
#include "PlaySceneTestSupport.h"
#include "data/ExtensionUserDefault.h"
#include "modals/ClearModalLayer.h"
#include "modals/CongratsModalLayer.h"
#include "modals/ReviewModalLayer.h"
#include "modals/SimpleModalLayer.h"
#include "nodes/MessageNode.h"
#include "nodes/ScoreStarNode.h"
#include "stage/PlayRules.h"

namespace {

using playtest::PlaySceneTest;

// Counts the notifications of a name while it lives.
class Counter {
public:
    explicit Counter(const std::string& name) {
        id_ = engine::Director::shared().eventDispatcher().addCustomListener(
            name, [this](const engine::CustomEvent&) { ++count_; });
    }
    ~Counter() { engine::Director::shared().eventDispatcher().removeListener(id_); }
    int count() const { return count_; }

private:
    engine::ListenerId id_ = 0;
    int count_ = 0;
};

class PlaySceneClearTest : public PlaySceneTest {
protected:
    void SetUp() override {
        PlaySceneTest::SetUp();
        // No review prompt in the way of the clear dialog.
        UserDataManager::getInstance()->setAlready(UserDataManagerAlreadyKey::Review);
        installStage("one_move_clear", kStage);
    }
    // The one move of the fixture: the green at (1, 2) down into the green pair of row 0.
    void makeTheMove(PlayScene* play) {
        swapBall(play->getStageNode(), Cell(1, 2), kDirection::Down);
    }
    // Steps until the congratulation dialog is in, then taps it away.
    void passCongratulation() {
        ASSERT_TRUE(stepUntil([] {
            return dialog<CongratsModalLayer>() && dialog<CongratsModalLayer>()->isReady();
        }));
        tap({320, 300});
    }
    static constexpr int kStage = 5;
};

TEST_F(PlaySceneClearTest, AClearRunsTheBonusRecordsStarsAndCoinsAndReportsProgressAndScoreOnce) {
    Counter progressReports(Zeno::ZenoNotificationKey::REQUEST_SUCCESS_UPDATE_PROGRESS);
    Counter scoreReports(Zeno::ZenoNotificationKey::REQUEST_SUCCESS_UPDATE_RANKING_SCORE);
    PlayScene* play = openAndStart(kStage);
    ASSERT_NE(play, nullptr);
    EXPECT_EQ(play->getBoss(), nullptr);
    makeTheMove(play);
    ASSERT_TRUE(stepUntil([&] { return play->getStatus() == PlayScene::Clear; }, 600));
    EXPECT_EQ(PlayingDataManager::getInstance()->getStepCurrent(), 1);
    EXPECT_FALSE(ExtensionUserDefault::getInstance()->getBoolForKey(
        UserDataManagerKey::NeedUseHeartAtLaunch, true))
        << "quitting during the bonus of a won stage must not cost a life at the next launch";

    // Steps are left, so the last-bonus banner comes first; a held finger plays the bonus
    // three times faster, and letting go brings the normal speed back.
    ASSERT_TRUE(stepUntil([&] { return play->getStageNode()->isBonus(); }, 600));
    auto& scheduler = engine::Director::shared().scheduler();
    touch(engine::TouchPhase::Began, {320, 500});
    EXPECT_FLOAT_EQ(scheduler.timeScale(), 3.0f);
    frames(10);
    touch(engine::TouchPhase::Ended, {320, 500});
    EXPECT_FLOAT_EQ(scheduler.timeScale(), 1.0f);

    ASSERT_TRUE(stepUntil([&] { return play->getStatus() == PlayScene::Congrats; }, 60 * 60));
    const int score = PlayingDataManager::getInstance()->getScoreCurrent();
    const int stars = PlayJudge::starCount(play->getStageData().scores, score);
    ASSERT_EQ(stars, 2) << "the fixture's thresholds are 100, 200 and 100000";
    auto* steps = dynamic_cast<engine::Text*>(play->findDescendant("text_steps"));
    ASSERT_NE(steps, nullptr);
    EXPECT_EQ(steps->string(), "0") << "the bonus spends every step left";
    for (int k = 0; k < 3; ++k) EXPECT_EQ(play->getScoreStars()[k]->isShown(), k < stars) << k;

    passCongratulation();
    ASSERT_TRUE(stepUntil([&] { return play->getStatus() == PlayScene::ClearResult; }));
    ClearModalLayer* result = dialog<ClearModalLayer>();
    ASSERT_NE(result, nullptr);

    UserDataManager* profile = UserDataManager::getInstance();
    EXPECT_EQ(profile->getStageStar(kStage), 2);
    EXPECT_EQ(profile->getBestScore(UserDataManagerKey::ProgressStageName, kStage), score);
    EXPECT_EQ(profile->getProgress(UserDataManagerKey::ProgressStageName), kStage);
    EXPECT_EQ(play->getEarnedCoins(), 2 * Const::EarnCoinFromStar);
    EXPECT_EQ(coins(), 2 * Const::EarnCoinFromStar);

    // The backend heard each report once and holds what the game recorded.
    EXPECT_EQ(progressReports.count(), 1);
    EXPECT_EQ(scoreReports.count(), 1);
    const std::string userId = Zeno::ZenoUserData::getInstance()->getUserId();
    const auto best = store().scoreOf(server::BackendStore::rankingIdOfStage(kStage), userId);
    ASSERT_TRUE(best.has_value());
    EXPECT_EQ(best->score, score);
    bool progressStored = false;
    for (const auto& row : store().allProgress(userId)) progressStored |= row.progress == kStage;
    EXPECT_TRUE(progressStored);
    EXPECT_TRUE(Zeno::ZenoUserData::getInstance()->getPointHistory().empty())
        << "the coins for the stars were uploaded";
    EXPECT_EQ(profile->getCount(UserDataManagerCountKey::Clear), 1);

    // Close goes back to the map.
    const int visits = worldMapVisits_;
    ASSERT_TRUE(
        stepUntil([&] { return result->contents()->findDescendant("btn_close")->isVisible(); }));
    EXPECT_TRUE(TutorialManager::isClear(static_cast<kTutorial::Type>(1)))
        << "the first clear is remembered once the clear dialog is in";
    // ... and, for a player of the first launch order, the Facebook invitation follows.
    engine::Node* invite = play->childByName(BaseScene::InviteFacebookModalLayerName);
    if (UserDataManager::getInstance()->getLaunchOrderType() == 0) {
        ASSERT_NE(invite, nullptr);
        frames(60);
        tapNode(invite->findDescendant("btn_close"));
        ASSERT_TRUE(
            stepUntil([&] { return !play->childByName(BaseScene::InviteFacebookModalLayerName); }));
    }
    tapNode(result->contents()->findDescendant("btn_close"));
    tapNode(result->contents()->findDescendant("btn_next"));  // a second answer is ignored
    ASSERT_TRUE(stepUntil([&] { return worldMapVisits_ > visits; }));
    EXPECT_EQ(worldMapVisits_, visits + 1);
}

TEST_F(PlaySceneClearTest,
       AFailedProgressReportIsRetriedThroughTheNetworkDialogAndTheClearIsRecordedOnce) {
    Counter progressFailures(Zeno::ZenoNotificationKey::REQUEST_FAILED_UPDATE_PROGRESS);
    Counter progressReports(Zeno::ZenoNotificationKey::REQUEST_SUCCESS_UPDATE_PROGRESS);
    PlayScene* play = openAndStart(kStage);
    ASSERT_NE(play, nullptr);
    makeTheMove(play);
    ASSERT_TRUE(stepUntil([&] { return play->getStatus() == PlayScene::Congrats; }, 60 * 90));

    // The backend goes away just as the clear is to be reported.
    const std::string address = baseUrl();
    Zeno::ZenoManager::getInstance()->setup(kAppId, kSecret, "http://127.0.0.1:1/");
    passCongratulation();
    ASSERT_TRUE(stepUntil([] { return dialog<SimpleModalLayer>() != nullptr; }));
    EXPECT_EQ(progressFailures.count(), 1);
    EXPECT_FALSE(play->isLoadingShown()) << "the overlay goes before the error is shown";
    const int coinsAfterClear = coins();
    EXPECT_EQ(coinsAfterClear, 2 * Const::EarnCoinFromStar);

    // It fails once more, then the backend is back: each close of the dialog retries.
    SimpleModalLayer* error = dialog<SimpleModalLayer>();
    frames(40);
    tapNode(error->contents()->findDescendant("btn"));
    ASSERT_TRUE(
        stepUntil([&] { return progressFailures.count() == 2 && dialog<SimpleModalLayer>(); }));
    Zeno::ZenoManager::getInstance()->setup(kAppId, kSecret, address);
    frames(40);
    tapNode(dialog<SimpleModalLayer>()->contents()->findDescendant("btn"));
    ASSERT_TRUE(stepUntil([&] { return play->getStatus() == PlayScene::ClearResult; }));

    EXPECT_EQ(progressReports.count(), 1);
    EXPECT_EQ(coins(), coinsAfterClear) << "the clear's coins are not earned again";
    EXPECT_EQ(UserDataManager::getInstance()->getCount(UserDataManagerCountKey::Clear), 1);
    EXPECT_EQ(UserDataManager::getInstance()->getStageStar(kStage), 2);
}

TEST_F(PlaySceneClearTest, TheReviewRequestComesBeforeTheClearDialogOnEveryFifthPlay) {
    // The remote defaults: from stage 5, every 5th play, until the player has reviewed.
    UserDataManager* profile = UserDataManager::getInstance();
    ExtensionUserDefault::getInstance()->setBoolForKey(UserDataManagerAlreadyKey::Review, false);
    for (const int playsBefore : {3, 4}) {
        engine::Director::shared().reset();
        profile->resetCount(UserDataManagerCountKey::Play);
        for (int k = 0; k < playsBefore; ++k)
            profile->incrementCount(UserDataManagerCountKey::Play);
        PlayScene* play = openAndStart(kStage);  // counts one more play
        makeTheMove(play);
        ASSERT_TRUE(stepUntil([&] { return play->getStatus() == PlayScene::Congrats; }, 60 * 90));
        passCongratulation();
        if (playsBefore + 1 != 5) {
            ASSERT_TRUE(stepUntil([&] { return play->getStatus() == PlayScene::ClearResult; }));
            EXPECT_EQ(dialog<ReviewModalLayer>(), nullptr);
            continue;
        }
        ReviewModalLayer* review = nullptr;
        ASSERT_TRUE(stepUntil([&] { return (review = dialog<ReviewModalLayer>()) != nullptr; }));
        EXPECT_NE(play->getStatus(), PlayScene::ClearResult) << "the clear dialog waits";
        frames(60);
        tapNode(review->contents()->findDescendant("btn_cancel"));
        ASSERT_TRUE(stepUntil([&] { return play->getStatus() == PlayScene::ClearResult; }));
    }
}

}  // namespace
