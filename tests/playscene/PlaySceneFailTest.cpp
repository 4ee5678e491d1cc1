// A stage failed in the play scene: the continue offers and what each gives back, a continue the
// player cannot pay for, the game over with its life, the skip of a stage failed again and
// again, and the retire from the pause menu.
#include "Libs/Const.h"
#include "Libs/ExtensionButton.h"
#include "PlaySceneTestSupport.h"
#include "data/ExtensionUserDefault.h"
#include "data/RemoteConfigManager.h"
#include "modals/ContinueModalLayer.h"
#include "modals/GameOverModalLayer.h"
#include "modals/MenuModalLayer.h"
#include "modals/ScratchModalLayer.h"
#include "modals/ScratchResultLayer.h"
#include "modals/SimpleConfirmModalLayer.h"
#include "modals/SimpleModalLayer.h"

namespace {

using playtest::PlaySceneTest;

// Drives real boards into failure and checks what each way out costs and gives back. Most tests
// install a fixture stage, open it, swap with playUntil until the play stops in a failed status,
// then take the dialog from offer and answer it. The time stage simply waits for its clock, and
// the retire test leaves through the pause menu instead. Coins, lives and counts are read from
// singletons that outlive a scene, so a test that plays more than once calls the Director's reset
// between plays and sets again whatever balance the next play relies on.
class PlaySceneFailTest : public PlaySceneTest {
protected:
    // Reads the counter as the player sees it, which on a time stage holds seconds. A missing or
    // differently typed node gives an empty string, so a comparison fails instead of crashing.
    static std::string restShown(PlayScene* play) {
        auto* text = dynamic_cast<engine::Text*>(play->findDescendant("text_steps"));
        return text ? text->string() : "";
    }
    // Computes the remaining steps from the play record, independent of the label, so that a test
    // can check both against each other.
    static int restSteps() {
        const auto* record = PlayingDataManager::getInstance();
        return record->getStepLimit() - record->getStepCurrent();
    }
    // Swaps until the play ends in that status (or the board has no more moves to try).
    static bool playUntil(PlayScene* play, PlayScene::kStatus status) {
        // The cap of 40 turns keeps a board that never reaches the wanted status from looping
        // forever. Any status other than Playing ends the loop too, so an unexpected clear is
        // reported below rather than swapped on.
        for (int turn = 0; turn < 40 && play->getStatus() != status; ++turn) {
            if (play->getStatus() != PlayScene::Playing) break;
            // A swap needs a resting board, and the last cascade may itself end the play, hence
            // the second look at the status after the wait.
            if (!waitForIdle(play) || play->getStatus() != PlayScene::Playing) break;
            if (!swapOnce(play)) {
                ADD_FAILURE() << "no move on the board";
                return false;
            }
            // Waits for the swap to take effect in either way: the play leaves Playing, or the
            // board comes to rest and the next turn can begin. A timeout is not reported here; the
            // next turn or the final check deals with it.
            stepUntil(
                [&] {
                    return play->getStatus() != PlayScene::Playing ||
                           play->getStageNode()->getStatus() == PlayStageNode::Idle;
                },
                60 * 20);
        }
        // ADD_FAILURE is used because an ASSERT macro cannot return from a function with a bool
        // result. The caller decides through the returned value whether to stop.
        if (play->getStatus() != status)
            ADD_FAILURE() << "the play is in status " << play->getStatus() << ", the board in "
                          << play->getStageNode()->getStatus() << " after "
                          << PlayingDataManager::getInstance()->getStepCurrent() << " steps";
        return play->getStatus() == status;
    }
    // The continue dialog on screen, waited for until its close button shows.
    ContinueModalLayer* offer() {
        ContinueModalLayer* layer = nullptr;
        stepUntil(
            [&] {
                // Looked up afresh on each poll because the dialog appears some time after the
                // play has failed. If none was there at the last poll the result is null, so
                // callers assert on it before use.
                layer = dialog<ContinueModalLayer>();
                return layer && layer->contents()->findDescendant("btn_close")->isVisible();
            },
            240);
        return layer;
    }
    // Taps the plain continue (the offer's only button while no scratch card is offered) twice,
    // as an impatient finger would.
    static void payToContinue(ContinueModalLayer* layer) {
        // The path is fixed to the left offer. When a scratch card is offered, the left button is
        // the scratch and the plain continue moves to btn_right, so the scratch test taps that one
        // itself.
        engine::Node* button = layer->contents()->findDescendant("btn_left")->childByName("btn");
        tap(button->worldPosition());
        tap(button->worldPosition());
        frames(1);
    }
    // Tells whether the next launch would take a life for an abandoned play. The default is false,
    // so a true result proves that the flag was really written, while false also covers a key that
    // was never set.
    static bool launchFlag() {
        return ExtensionUserDefault::getInstance()->getBoolForKey(
            UserDataManagerKey::NeedUseHeartAtLaunch, false);
    }
};

TEST_F(PlaySceneFailTest, TwoContinuesAfterRunningOutOfStepsGiveFiveStepsEachAndEachCostsOnce) {
    installStage("five_steps", 7);
    setCoins(2000);
    PlayScene* play = openAndStart(7);
    ASSERT_NE(play, nullptr);
    EXPECT_TRUE(launchFlag()) << "quitting during play would cost a life";
    // The second round starts with the five steps bought in the first, so it shows that a
    // continued play can fail and be continued again. With a price of 500 the balance goes from
    // 2000 to 1500 and then to 1000.
    for (int round = 1; round <= 2; ++round) {
        ASSERT_TRUE(playUntil(play, PlayScene::NoMoreStep)) << "round " << round;
        ContinueModalLayer* layer = offer();
        ASSERT_NE(layer, nullptr);
        payToContinue(layer);
        EXPECT_EQ(coins(), 2000 - round * Const::ContinuePrice) << "one payment for two taps";
        ASSERT_TRUE(stepUntil([&] { return play->getStatus() == PlayScene::Playing; }));
        EXPECT_EQ(restSteps(), Const::ContinueAddStep);
        EXPECT_EQ(restShown(play), "5");
        EXPECT_EQ(dialog<ContinueModalLayer>(), nullptr);
    }
}

TEST_F(PlaySceneFailTest, ATimeStageContinuedShowsFifteenSecondsAndCountsDownAgain) {
    installStage("twenty_seconds", 8);
    setCoins(600);
    PlayScene* play = openAndStart(8);
    ASSERT_NE(play, nullptr);
    EXPECT_EQ(dynamic_cast<engine::Text*>(play->findDescendant("text_title"))->string(), "TIME");
    EXPECT_EQ(restShown(play), "20");
    EXPECT_TRUE(play->isTimerRunning());
    // No swap is made: the clock alone ends the play. The limit of 60 * 25 steps is 25 seconds at
    // 60 steps a second, which leaves room beyond the 20 on the clock.
    ASSERT_TRUE(stepUntil([&] { return play->getStatus() == PlayScene::NoMoreTime; }, 60 * 25));
    EXPECT_FALSE(play->isTimerRunning());
    EXPECT_EQ(restShown(play), "0");
    ContinueModalLayer* layer = offer();
    ASSERT_NE(layer, nullptr);
    payToContinue(layer);
    ASSERT_TRUE(stepUntil([&] { return play->getStatus() == PlayScene::Playing; }));
    EXPECT_EQ(restShown(play), "15");
    EXPECT_TRUE(play->isTimerRunning());
    // Slightly more than one second at 60 frames a second, so exactly one tick has passed and 15
    // has become 14.
    frames(62);
    EXPECT_EQ(restShown(play), "14");
    EXPECT_EQ(coins(), 600 - Const::ContinuePrice);
}

TEST_F(PlaySceneFailTest, ACountdownBombContinueAddsFiveTurnsAndTheItemPanelComesAndGoes) {
    installStage("countdown", 9);
    // Exactly the price of one continue, so the zero at the end also shows that the two taps were
    // charged once.
    setCoins(500);
    PlayScene* play = openAndStart(9);
    ASSERT_NE(play, nullptr);
    engine::Node* panel = play->getItemBakudanContainer();
    ASSERT_NE(panel, nullptr);
    // The two positions lie one panel width apart. With a screen 640 wide and a panel of 200,
    // hidden is (640 + 200) / 2 = 420 and shown is (640 - 200) / 2 = 220.
    const float hiddenX = (play->visibleSize().width + panel->contentSize().width) / 2;
    const float shownX = (play->visibleSize().width - panel->contentSize().width) / 2;
    EXPECT_FLOAT_EQ(panel->position().x, hiddenX);
    ASSERT_TRUE(playUntil(play, PlayScene::ExplodedBakudan));
    EXPECT_FLOAT_EQ(panel->position().x, shownX) << "it slid in when the count reached 2";
    ContinueModalLayer* layer = offer();
    ASSERT_NE(layer, nullptr);
    payToContinue(layer);
    ASSERT_TRUE(stepUntil([&] { return play->getStatus() == PlayScene::Playing; }));
    // Counting the bombs keeps the loop from passing on a board that has none left: the exploded
    // bomb must still be there, with its count set anew.
    int counts = 0;
    for (BallNode* ball : play->getStageNode()->getBalls()) {
        if (!ball->isBakudan()) continue;
        ++counts;
        EXPECT_EQ(ball->getCountBakudan(), Const::ContinueAddBakudan);
    }
    EXPECT_EQ(counts, 1);
    // Gives the panel time to slide out again before its position is compared.
    frames(20);
    EXPECT_FLOAT_EQ(panel->position().x, hiddenX);
    EXPECT_EQ(coins(), 0);
}

TEST_F(PlaySceneFailTest, AScratchContinueIsPaidOnceAndContinuesOnlyWhenTheCardWins) {
    const struct {
        int prize;  // the card's kPresentItem: 2 to 4 win the continue
        bool wins;
    } cases[] = {{kPresentItem::None2, true}, {kPresentItem::Coin, false}};
    // Both cases use the same stage and coins and differ only in the card's item_id. The reset
    // drops the scene and dialogs of the case before.
    for (const auto& c : cases) {
        engine::Director::shared().reset();
        // A single row with rate 1.0 leaves the draw no choice. The item_key is "continue" in both
        // cases, so it is the item_id that decides whether the play goes on.
        const std::string rows =
            R"({"data": [{"type_id": 2, "item_id": )" + std::to_string(c.prize) +
            R"(, "item_key": "continue", "rate": 1.0, "count": 1, "ga_name": "x"}]})";
        ASSERT_TRUE(engine::FileUtils::shared().writeText(
            engine::FileUtils::shared().writablePath() + "sc", rows));
        installStage("five_steps", 7);
        setCoins(1000);
        PlayScene* play = openAndStart(7);
        ASSERT_TRUE(playUntil(play, PlayScene::NoMoreStep));
        ContinueModalLayer* layer = offer();
        ASSERT_NE(layer, nullptr);
        engine::Node* left = layer->contents()->findDescendant("btn_left");
        EXPECT_EQ(dynamic_cast<engine::Text*>(left->childByName("text_price"))->string(), "450");
        payToContinue(layer);
        EXPECT_EQ(coins(), 1000 - Const::ContinueScratchPrice) << "one payment for two taps";
        ScratchModalLayer* card = nullptr;
        // The card must have finished coming in before it is scratched, so its presence alone is
        // not enough.
        ASSERT_TRUE(stepUntil(
            [&] { return (card = dialog<ScratchModalLayer>()) && !card->isBusy(); }, 240));
        ASSERT_NO_FATAL_FAILURE(scratchFirstSpotAndClose(card));
        ASSERT_TRUE(stepUntil([] { return dialog<ScratchModalLayer>() == nullptr; }, 240));
        if (c.wins) {
            ASSERT_TRUE(stepUntil([&] { return play->getStatus() == PlayScene::Playing; }));
            EXPECT_EQ(restSteps(), Const::ContinueAddStep);
        } else {
            // A losing card must not resume the play, and that can only be seen by letting some
            // time pass before looking at the status.
            frames(30);
            EXPECT_EQ(play->getStatus(), PlayScene::NoMoreStep);
            EXPECT_EQ(dialog<ContinueModalLayer>(), layer)
                << "the plain continue and the close are left";
            auto* scratch = dynamic_cast<engine::Widget*>(left->childByName("btn"));
            EXPECT_FALSE(scratch->isTouchEnabled());
            EXPECT_LT(scratch->color().r, 255) << "a dead button must look dead";
            EXPECT_LT(left->childByName("text_price")->opacity(), 255);
            // Taps the used scratch button twice more; the balance must stay at 1000 - 450 + 1 =
            // 551.
            payToContinue(layer);
            // The card's own prize (one coin) was granted; its button is dead now.
            const int afterCard = 1000 - Const::ContinueScratchPrice + 1;
            EXPECT_EQ(coins(), afterCard);
            engine::Node* right =
                layer->contents()->findDescendant("btn_right")->childByName("btn");
            // The plain continue is still payable after a lost card: 551 - 500 leaves 51 coins.
            tapNode(right);
            ASSERT_TRUE(stepUntil([&] { return play->getStatus() == PlayScene::Playing; }));
            EXPECT_EQ(coins(), afterCard - Const::ContinuePrice);
        }
    }
}

TEST_F(PlaySceneFailTest, TooFewCoinsForAContinueOpenTheShopAndTheOfferStays) {
    installStage("one_step", 7);
    // Below the continue price of 500, so the tap must neither charge anything nor resume the
    // play.
    setCoins(400);
    PlayScene* play = openAndStart(7);
    ASSERT_TRUE(playUntil(play, PlayScene::NoMoreStep));
    ContinueModalLayer* layer = offer();
    ASSERT_NE(layer, nullptr);
    payToContinue(layer);
    EXPECT_EQ(coins(), 400);
    SimpleModalLayer* notice = dialog<SimpleModalLayer>();
    ASSERT_NE(notice, nullptr) << "the notice before the shop";
    frames(60);
    EXPECT_EQ(dialog<ContinueModalLayer>(), layer);
    EXPECT_EQ(play->getStatus(), PlayScene::NoMoreStep);
}

TEST_F(PlaySceneFailTest, GivingUpTheOfferIsAGameOverThatSpendsOneLife) {
    installStage("one_step", 7);
    PlayScene* play = openAndStart(7);
    ASSERT_TRUE(playUntil(play, PlayScene::NoMoreStep));
    ContinueModalLayer* layer = offer();
    ASSERT_NE(layer, nullptr);
    tapNode(layer->contents()->findDescendant("btn_close"));
    // A second answer to the same offer must not count: one life and one game over are expected
    // below, not two.
    tapNode(layer->contents()->findDescendant("btn_close"));
    ASSERT_TRUE(stepUntil([&] { return play->getStatus() == PlayScene::GameOver; }));
    EXPECT_EQ(UserDataManager::getInstance()->getHasHeart(), 4);
    // The life has been paid by now, so the flag must be off or the next launch would charge for
    // the same play again.
    EXPECT_FALSE(launchFlag());
    EXPECT_EQ(UserDataManager::getInstance()->getCount(UserDataManagerCountKey::GameOver), 1);
    GameOverModalLayer* over = nullptr;
    ASSERT_TRUE(stepUntil([&] { return (over = dialog<GameOverModalLayer>()) != nullptr; }));
    EXPECT_FALSE(over->contents()->findDescendant("container_skip")->isVisible());
    frames(60);
    EXPECT_EQ(UserDataManager::getInstance()->getHasHeart(), 4)
        << "one life, however long it shows";
}

TEST_F(PlaySceneFailTest, TheSkipIsOfferedAfterTheRightCountOfGameOversInARowAboveStage100) {
    constexpr int kStage = 120;
    installStage("one_step", kStage);
    installStage("one_step", kStage + 1);
    UserDataManager* profile = UserDataManager::getInstance();
    // Makes stage 120 the next one to clear, so that the skip at the end has to move the progress
    // from 119 to 120.
    profile->updateProgress(UserDataManagerKey::ProgressStageName, kStage - 1);
    const int remote = RemoteConfigManager::countSkipStage();
    const int needed = PlayScene::getSkipCount(kStage, remote);
    EXPECT_EQ(needed, std::max(1, remote * 2));
    // All but the last two game overs happened before.
    for (int k = 0; k < needed - 2; ++k)
        profile->incrementCount(UserDataManagerCountKey::ContinuingGameOver);

    for (int attempt = 1; attempt <= 2; ++attempt) {
        // Each attempt ends in a game over that spends a life, so the lives are set back to full
        // first.
        profile->setHasHeart(5, true);
        PlayScene* play = openAndStart(kStage);
        ASSERT_TRUE(playUntil(play, PlayScene::NoMoreStep));
        ContinueModalLayer* layer = offer();
        tapNode(layer->contents()->findDescendant("btn_close"));
        GameOverModalLayer* over = nullptr;
        ASSERT_TRUE(stepUntil([&] { return (over = dialog<GameOverModalLayer>()) != nullptr; }));
        const bool offered = over->contents()->findDescendant("container_skip")->isVisible();
        EXPECT_EQ(offered, attempt == 2) << "attempt " << attempt;
        if (!offered) {
            engine::Director::shared().reset();
            continue;
        }
        frames(60);
        tapNode(over->contents()->findDescendant("btn_skip"));
        SimpleConfirmModalLayer* confirm = nullptr;
        ASSERT_TRUE(
            stepUntil([&] { return (confirm = dialog<SimpleConfirmModalLayer>()) != nullptr; }));
        frames(60);
        tapNode(confirm->contents()->findDescendant("btn_positive"));
        const int visits = worldMapVisits_;
        ASSERT_TRUE(stepUntil([&] { return worldMapVisits_ > visits; }));
    }
    EXPECT_EQ(profile->getProgress(UserDataManagerKey::ProgressStageName), kStage);
    // A skip moves the progress on without a result: no stars, no score, and the run of game overs
    // starts again from zero.
    EXPECT_EQ(profile->getStageStar(kStage), 0);
    EXPECT_EQ(profile->getBestScore(UserDataManagerKey::ProgressStageName, kStage), 0);
    EXPECT_EQ(profile->getCount(UserDataManagerCountKey::ContinuingGameOver), 0);
    EXPECT_TRUE(profile->getNeedShowNextStageModal()) << "the map opens the next stage";
    const std::string userId = Zeno::ZenoUserData::getInstance()->getUserId();
    // Looks through the rows held by the test backend, since the profile alone would not show that
    // the skip was reported.
    bool reported = false;
    for (const auto& row : store().allProgress(userId)) reported |= row.progress == kStage;
    EXPECT_TRUE(reported);
}

TEST_F(PlaySceneFailTest, RetireCostsALifeOnlyAfterTheFirstSwapAndOnlyAfterConfirming) {
    installStage("countdown", 9);
    UserDataManager* profile = UserDataManager::getInstance();
    // Pauses, then presses the menu's retire button. It expects a play that is Playing with its
    // board at rest, as a busy board ignores the pause button. The frames at the end let a
    // confirmation appear, so the caller can look for it at once.
    auto retire = [&](PlayScene* play) {
        tapNode(play->findDescendant("btn_pause"));
        EXPECT_EQ(play->getStatus(), PlayScene::Pause);
        MenuModalLayer* menu = dialog<MenuModalLayer>();
        EXPECT_NE(menu, nullptr);
        if (!menu) return;
        frames(40);
        tapNode(menu->buttons()[MenuModalLayer::FirstExtra]);
        frames(30);
    };
    {
        PlayScene* play = openAndStart(9);
        // Taken before retiring, because without a swap the scene leaves for the map with no
        // question asked, possibly while the helper is still running its frames.
        const int visits = worldMapVisits_;
        EXPECT_TRUE(launchFlag());
        retire(play);
        ASSERT_TRUE(stepUntil([&] { return worldMapVisits_ > visits; }));
        EXPECT_EQ(profile->getHasHeart(), 5);
        EXPECT_FALSE(launchFlag()) << "the next launch would charge for a stage never played";
    }
    engine::Director::shared().reset();
    {
        PlayScene* play = openAndStart(9);
        ASSERT_TRUE(swapOnce(play));
        // Two frames are few enough that the swap is still being played out.
        frames(2);
        // Pausing while the board is busy does nothing.
        tapNode(play->findDescendant("btn_pause"));
        EXPECT_EQ(play->getStatus(), PlayScene::Playing);
        EXPECT_EQ(dialog<MenuModalLayer>(), nullptr);
        ASSERT_TRUE(waitForIdle(play));
        const int visits = worldMapVisits_;
        retire(play);
        SimpleConfirmModalLayer* confirm = dialog<SimpleConfirmModalLayer>();
        ASSERT_NE(confirm, nullptr);
        EXPECT_EQ(profile->getHasHeart(), 5) << "nothing is spent before the answer";
        frames(60);
        tapNode(confirm->contents()->findDescendant("btn_positive"));
        ASSERT_TRUE(stepUntil([&] { return worldMapVisits_ > visits; }));
        EXPECT_EQ(profile->getHasHeart(), 4);
        // Retiring has already cost the life, so nothing may be left for the next launch to take.
        EXPECT_FALSE(launchFlag());
    }
}

}  // namespace
