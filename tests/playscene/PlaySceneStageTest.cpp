// What a stage brings to the play scene beyond its board: the boss, the tutorials with their
// fingers, the items bought with coins and used, the banners and the header's stars.
#include "Libs/ExtensionButton.h"
#include "PlaySceneTestSupport.h"
#include "engine/io/FileUtils.h"
#include "engine/ui/SkeletonAnimation.h"
#include "engine/ui/Sprite.h"
#include "modals/BuyItemModalLayer.h"
#include "modals/MenuModalLayer.h"
#include "modals/StageModalLayer.h"
#include "modals/TutorialModalLayer.h"
#include "nodes/ItemSelectNode.h"
#include "nodes/MessageNode.h"
#include "nodes/ScoreStarNode.h"

namespace {

using playtest::PlaySceneTest;

// The silent back end logs every audio event, and the log keeps growing until clearEvents. A test
// therefore either clears it first or compares two counts. Matching the end of the path lets
// callers pass a path without its search folder.
int soundsPlayed(const std::string& file) {
    int count = 0;
    for (const auto& event : playtest::silentAudio()->events())
        if (event.action == "playEffect" && event.path.ends_with(file)) ++count;
    return count;
}

// Only direct children of the play scene are searched. A banner drops out of the result once it
// has left the scene, so an empty vector means none is up.
std::vector<MessageNode*> banners(PlayScene* play) {
    std::vector<MessageNode*> found;
    for (engine::Node* child : play->children())
        if (auto* banner = dynamic_cast<MessageNode*>(child)) found.push_back(banner);
    return found;
}

class PlaySceneStageTest : public PlaySceneTest {
protected:
    // The stage dialog's tutorial finger and every footer button need the item table.
    void writeItemTable() {
        // The adjacent raw strings join into one JSON text. The fork has three packs with a price,
        // while the start bomb has one and zeros for its second. The shop test counts on the
        // fork's three offers and on 3 for 240.
        const std::string rows =
            R"({"data": [{"id": 1, "key": "fork", "count_0": 1, "price_0": 90, "count_1": 3,)"
            R"( "price_1": 240, "count_2": 5, "price_2": 360, "ga_name": "fork", "fa_name": "item_fork"},)"
            R"({"id": 5, "key": "start_bomb", "count_0": 1, "price_0": 60, "count_1": 0, "price_1": 0,)"
            R"( "ga_name": "start_bomb", "fa_name": "item_start_bomb"}]})";
        // A failed ASSERT here ends only this helper and marks the test failed; the calling test
        // still runs on.
        ASSERT_TRUE(engine::FileUtils::shared().writeText(
            engine::FileUtils::shared().writablePath() + "it", rows));
    }
    // Closes the tutorial dialog on screen with its button, once it is in.
    void closeTutorial() {
        TutorialModalLayer* lesson = nullptr;
        // The predicate stores the dialog it finds, so the pointer used below comes from the last
        // check that succeeded.
        ASSERT_TRUE(
            stepUntil([&] { return (lesson = dialog<TutorialModalLayer>()) != nullptr; }, 240));
        // A tap aims at the button's position at that moment, so the dialog gets a second of
        // frames to settle first.
        frames(60);
        tapNode(lesson->contents()->findDescendant("btn"));
        ASSERT_TRUE(stepUntil([] { return dialog<TutorialModalLayer>() == nullptr; }, 240));
    }
    // Opens the stage and closes its mission dialog; a tutorial dialog may follow.
    PlayScene* openAndCloseMission(int stageNo) {
        // Unlike openAndStart, this does not wait for Playing or for an idle board, since a lesson
        // may come next. Tests that go on to touch the board or the footer call waitForIdle
        // themselves.
        PlayScene* play = open(stageNo);
        frames(60);
        tap({320, 200});
        frames(40);
        return play;
    }
};

TEST_F(PlaySceneStageTest, EveryTwentyFifthStageHasItsBossWithArmsAndOthersHaveNone) {
    TutorialManager::setClear(static_cast<kTutorial::Type>(11));  // stage 25's lesson
    // The expected numbers are written out because they do not simply rise with the stage: 25
    // gives 1 and 50 gives 2, but 75 gives 1 again. Stage 40 stands for the stages without a boss.
    const struct {
        int stage;
        int boss;
    } cases[] = {{25, 1}, {40, 0}, {50, 2}, {75, 1}, {200, 5}, {250, 2}, {400, 5}};
    for (const auto& c : cases) {
        EXPECT_EQ(PlayScene::getBossNo(c.stage), c.boss) << c.stage;
        // The same fixture is installed under each number, so a difference between the cases comes
        // from the stage number and not from the board.
        installStage("one_step", c.stage);
        PlayScene* play = open(c.stage);
        ASSERT_NE(play, nullptr);
        engine::Node* arms = play->findDescendant("container_boss_arm");
        // The arm container is looked up for stages without a boss too; there it is expected to
        // exist but be hidden.
        EXPECT_EQ(arms->isVisible(), c.boss != 0) << c.stage;
        if (c.boss == 0) {
            EXPECT_EQ(play->getBoss(), nullptr) << c.stage;
        } else {
            auto* boss = dynamic_cast<engine::SkeletonAnimation*>(play->getBoss());
            ASSERT_NE(boss, nullptr) << c.stage;
            EXPECT_EQ(boss->currentAnimation(0), "animation");
            auto* arm =
                dynamic_cast<engine::Sprite*>(arms->childByName("left")->childByName("arm"));
            ASSERT_NE(arm, nullptr);
            EXPECT_EQ(arm->textureName(),
                      "images/monster/boss/arm_" + std::to_string(c.boss) + ".png");
        }
        // Each case starts from a fresh director, so the scene of the stage before cannot be
        // mistaken for the new one.
        engine::Director::shared().reset();
    }
}

TEST_F(PlaySceneStageTest, TheBossBitesTheBallsThatFlyToIt) {
    TutorialManager::setClear(static_cast<kTutorial::Type>(11));
    installStage("one_move_clear", 25);
    PlayScene* play = openAndStart(25);
    ASSERT_NE(play, nullptr);
    // The log is not cleared after the stage opens, so the bites are measured as a difference from
    // this count.
    const int before = soundsPlayed(SoundPath::Bite);
    // Row 0 is the bottom row, so Down drags the ball from row 1 into row 0.
    swapBall(play->getStageNode(), Cell(1, 2), kDirection::Down);
    // One bite for each of the three greens of the move (and more for what the refill clears).
    EXPECT_TRUE(stepUntil([&] { return soundsPlayed(SoundPath::Bite) - before >= 3; }, 240));
    auto* boss = dynamic_cast<engine::SkeletonAnimation*>(play->getBoss());
    ASSERT_NE(boss, nullptr);
    // Track 0 carries the idle animation, as the test above checks, and the bite goes on track 1,
    // so neither replaces the other.
    EXPECT_FALSE(boss->currentAnimation(1).empty()) << "the bite plays over the boss's idling";
}

TEST_F(PlaySceneStageTest, TutorialOneCoversTheBoardButTheTwoCellsOfItsSwap) {
    installStage("stage_2", 1);
    PlayScene* play = openAndCloseMission(1);
    closeTutorial();
    ASSERT_EQ(play->getStatus(), PlayScene::Playing);
    engine::Node* cover = play->childByName(PlayScene::TutorialCoverName);
    ASSERT_NE(cover, nullptr);
    EXPECT_NE(cover->findDescendant(PlayScene::BlackClipperName), nullptr);
    EXPECT_FALSE(PlayingDataManager::getInstance()->getCanHint())
        << "no hint while the finger shows";
    EXPECT_FALSE(TutorialManager::isClear(static_cast<kTutorial::Type>(1)));

    // Elsewhere on the board nothing happens.
    PlayStageNode* board = play->getStageNode();
    // The board must be idle before the swap is tried. Otherwise a busy board could refuse it, and
    // the step count of 0 would prove nothing about the cover.
    ASSERT_TRUE(waitForIdle(play));
    swapBall(board, Cell(0, 0), kDirection::Right);
    frames(30);
    EXPECT_EQ(PlayingDataManager::getInstance()->getStepCurrent(), 0);
    EXPECT_NE(play->childByName(PlayScene::TutorialCoverName), nullptr);

    // In a hole the cover goes and the board gets the touch.
    const engine::Vec2 from = board->toWorldSpace(board->getBallPosition(5, 4));
    // The press alone must remove the cover and clear the lesson, and the same touch must still
    // reach the board. That is why the phases are sent one by one, with checks between them,
    // instead of through swapBall.
    touch(engine::TouchPhase::Began, from);
    EXPECT_EQ(play->childByName(PlayScene::TutorialCoverName), nullptr);
    EXPECT_TRUE(TutorialManager::isClear(static_cast<kTutorial::Type>(1)));
    EXPECT_TRUE(PlayingDataManager::getInstance()->getCanHint());
    // A move of 40 points down is the step swapBall uses for kDirection::Down.
    touch(engine::TouchPhase::Moved, from + engine::Vec2(0, -40));
    touch(engine::TouchPhase::Ended, from + engine::Vec2(0, -40));
    // No frame has run since the release, so the board is caught before the swap can finish and
    // return it to Idle.
    EXPECT_NE(board->getStatus(), PlayStageNode::Idle) << "the swap the finger showed is made";
    // With the lesson cleared, stage 1 has no tutorial left for the play scene.
    EXPECT_EQ(TutorialManager::getType(1, kTutorialPlace::Play), kTutorial::None);
}

TEST_F(PlaySceneStageTest, TutorialSixPointsAtTheForkWhichIsOfferedOnItsStage) {
    installStage("five_steps", 10);
    // With one fork in stock, the tap on its button aims the fork. With none it would open the
    // shop, as the coin test shows.
    UserDataManager::getInstance()->setHasItemCount(kItem::Fork, 1);
    // Stage 11 lies past the lesson's stage, yet the fork is not offered: the cleared lesson
    // counts, not the stage number alone. The same call at the end of the test returns the fork.
    ASSERT_EQ(PlayScene::offeredItems(11), std::vector<kItem::Type>{}) << "not before its lesson";
    PlayScene* play = openAndCloseMission(10);
    ASSERT_FALSE(play->getItemNodes().empty());
    EXPECT_EQ(play->getItemNodes().front()->getItemType(), kItem::Fork);
    closeTutorial();
    engine::Node* cover = play->childByName(PlayScene::TutorialCoverName);
    ASSERT_NE(cover, nullptr);
    ASSERT_TRUE(waitForIdle(play));
    tapNode(play->findDescendant("item_0"));
    EXPECT_EQ(play->childByName(PlayScene::TutorialCoverName), nullptr);
    EXPECT_TRUE(TutorialManager::isClear(static_cast<kTutorial::Type>(6)));
    EXPECT_EQ(play->getStageNode()->getStatus(), PlayStageNode::TargetFork)
        << "the tap reached the button";
    EXPECT_EQ(PlayScene::offeredItems(11), std::vector<kItem::Type>{kItem::Fork}) << "from now on";
}

TEST_F(PlaySceneStageTest, TheFairyLessonPointsAtTheFairyWhereverTheFooterShowsIt) {
    // A player who never saw the fork and decoration lessons has the fairy alone, in the first
    // slot: the spotlight and finger go there, the finger stays on the screen, and the tap works.
    installStage("five_steps", 45);
    UserDataManager::getInstance()->setHasItemCount(kItem::Fairy, 1);
    PlayScene* play = openAndCloseMission(45);
    // Lessons are not marked clear in this test, so the fairy is the only item offered and takes
    // item_0, a slot the fork fills in the test above.
    EXPECT_EQ(PlayScene::offeredItems(45), std::vector<kItem::Type>{kItem::Fairy});
    ASSERT_FALSE(play->getItemNodes().empty());
    EXPECT_EQ(play->getItemNodes().front()->getItemType(), kItem::Fairy);
    closeTutorial();
    engine::Node* cover = play->childByName(PlayScene::TutorialCoverName);
    ASSERT_NE(cover, nullptr);
    engine::Node* slot = play->findDescendant("item_0");
    auto* finger = cover->findDescendant("finger");
    ASSERT_NE(finger, nullptr);
    const engine::Rect fingerBox = finger->boundingBox();
    // The box's origin is its lower left corner, given in the cover's space, so it is converted to
    // world space. A y below 0 is off the screen's bottom, and one point of slack allows for
    // rounding.
    EXPECT_GE(cover->toWorldSpace(fingerBox.origin).y, -1.0f) << "the finger is cut off";
    EXPECT_NEAR(cover->toWorldSpace(finger->position()).x, slot->worldPosition().x, 40.0f);
    ASSERT_TRUE(waitForIdle(play));
    tapNode(slot);
    EXPECT_EQ(play->childByName(PlayScene::TutorialCoverName), nullptr)
        << "the tap reached the fairy";
    EXPECT_TRUE(TutorialManager::isClear(static_cast<kTutorial::Type>(16)));
}

TEST_F(PlaySceneStageTest, TutorialEightInTheStageDialogHoldsTheStartUntilTheStartBombIsChosen) {
    // The table has to be on disk before the stage dialog is built, as its finger and items depend
    // on it.
    writeItemTable();
    installStage("five_steps", 15);
    UserDataManager::getInstance()->setHasItemCount(kItem::StartBomb, 1);
    // Stage 15 has a lesson, but it belongs to the stage dialog, so asking for the play scene's
    // place finds none.
    ASSERT_EQ(TutorialManager::getType(15, kTutorialPlace::Play), kTutorial::None);
    // A plain BaseScene stands in for the world map. The dialogs hang on it and not on a
    // PlayScene, so the dialog helper cannot find them and the test walks the map's children
    // itself.
    BaseScene* map = engine::createRef<BaseScene>();
    engine::Scene* scene = engine::Scene::create();
    scene->addChild(map);
    engine::Director::shared().runWithScene(scene);
    // This counts calls of the dialog's callback. It must still be 0 at the end, because leaving
    // through the start button does not count as closing.
    int closed = 0;
    map->showStageModalLayer(15, [&] { ++closed; });
    StageModalLayer* stage = nullptr;
    for (engine::Node* child : map->children())
        if (auto* found = dynamic_cast<StageModalLayer*>(child)) stage = found;
    ASSERT_NE(stage, nullptr);
    EXPECT_EQ(stage->getTutorial(), 8);
    EXPECT_FALSE(stage->contents()->findDescendant("btn_close")->isVisible());
    auto* start = stage->contents()->findDescendant<engine::Widget>("btn_start");
    EXPECT_FALSE(start->isEnabled());
    ASSERT_FALSE(stage->itemNodes().empty());
    ItemSelectNode* bomb = stage->itemNodes().front();
    EXPECT_EQ(bomb->getItemType(), kItem::StartBomb);
    ASSERT_NE(stage->finger(), nullptr);
    EXPECT_TRUE(stage->finger()->isVisible());

    // The lesson opens once the dialog is in; its OK leaves the dialog as it was.
    TutorialModalLayer* lesson = nullptr;
    ASSERT_TRUE(stepUntil(
        [&] {
            for (engine::Node* child : map->children())
                if (auto* found = dynamic_cast<TutorialModalLayer*>(child)) lesson = found;
            return lesson != nullptr;
        },
        240));
    frames(60);
    tapNode(lesson->contents()->findDescendant("btn"));
    frames(60);
    tapNode(start);
    EXPECT_EQ(engine::Director::shared().runningScene(), scene) << "a disabled start does nothing";

    // Three taps switch the choice on, off and on again. The finger and the start button must
    // follow each time, and the bomb ends up chosen for the start below.
    tapNode(bomb->button());
    EXPECT_TRUE(bomb->isUse());
    EXPECT_FALSE(stage->finger()->isVisible());
    EXPECT_TRUE(start->isEnabled());
    tapNode(bomb->button());
    EXPECT_TRUE(stage->finger()->isVisible());
    EXPECT_FALSE(start->isEnabled());
    tapNode(bomb->button());

    // The second tap comes one frame after the first, before the scene has changed. The single
    // bomb must go from 1 to 0 and be listed once among the items in use.
    tapNode(start);
    tapNode(start);
    EXPECT_EQ(UserDataManager::getInstance()->getHasItemCount(kItem::StartBomb), 0) << "spent once";
    EXPECT_EQ(PlayingDataManager::getInstance()->getUsingItems(),
              std::vector<kItem::Type>{kItem::StartBomb});
    EXPECT_TRUE(TutorialManager::isClear(static_cast<kTutorial::Type>(8)));
    ASSERT_TRUE(stepUntil([] { return playScene() != nullptr; }, 240));
    EXPECT_EQ(playScene()->getStageNo(), 15);
    EXPECT_EQ(closed, 0);
}

TEST_F(PlaySceneStageTest, AnItemBoughtWithCoinsIsUsedFromTheFooter) {
    writeItemTable();
    installStage("five_steps", 12);
    // A cleared fork lesson does two things here: the footer offers the fork on stage 12, and no
    // tutorial cover stands in the way of the taps.
    TutorialManager::setClear(static_cast<kTutorial::Type>(6));
    setCoins(300);
    PlayScene* play = openAndStart(12);
    ASSERT_NE(play, nullptr);
    ItemSelectNode* fork = play->getItemNodes().front();
    ASSERT_EQ(fork->getItemType(), kItem::Fork);
    EXPECT_TRUE(fork->findDescendant("add")->isVisible()) << "no stock shows the plus sign";

    tapNode(fork->button());
    BuyItemModalLayer* shop = dialog<BuyItemModalLayer>();
    ASSERT_NE(shop, nullptr) << "without stock a tap offers the item for coins";
    EXPECT_STREQ(shop->layoutFile(), BuyItemModalLayer::MultiLayoutFile);
    // One offer is wired for each of the three priced packs in the fork's row of the item table.
    EXPECT_EQ(shop->wiredOffers(), 3);
    frames(60);
    // Packs are numbered from 0, so this is the middle one. Buying it once takes 300 coins to 60
    // and the stock from 0 to 3; the second tap must change neither.
    engine::Node* pack = shop->contents()->findDescendant("btn_buy_1");  // 3 for 240
    tapNode(pack);
    tapNode(pack);
    EXPECT_EQ(coins(), 60);
    EXPECT_EQ(UserDataManager::getInstance()->getHasItemCount(kItem::Fork), 3);
    // The footer button was made before the purchase, so its count must be refreshed in place
    // without reopening the scene.
    EXPECT_EQ(fork->getHasCount(), 3) << "every button of the item follows the stock";
    ASSERT_TRUE(stepUntil([] { return dialog<BuyItemModalLayer>() == nullptr; }, 240));

    tapNode(fork->button());
    ASSERT_NE(play->findDescendant(PlayScene::StageMaskName), nullptr);
    ASSERT_EQ(play->getStageNode()->getStatus(), PlayStageNode::TargetFork);
    // While the fork aims, the rest of the screen is dark and deaf.
    tapNode(play->findDescendant("btn_pause"));
    EXPECT_EQ(dialog<MenuModalLayer>(), nullptr);
    EXPECT_EQ(play->getStageNode()->getStatus(), PlayStageNode::TargetFork);
    PlayStageNode* board = play->getStageNode();
    // The tap on a cell fires the aimed fork. Once the mask is gone the stock has dropped from 3
    // to 2, both in the saved data and on the button.
    tap(board->toWorldSpace(board->getBallPosition(6, 6)));
    ASSERT_TRUE(
        stepUntil([&] { return play->findDescendant(PlayScene::StageMaskName) == nullptr; }, 240));
    EXPECT_EQ(UserDataManager::getInstance()->getHasItemCount(kItem::Fork), 2);
    EXPECT_EQ(fork->getHasCount(), 2);
    EXPECT_EQ(PlayingDataManager::getInstance()->getStepCurrent(), 0) << "an item is not a step";
}

TEST_F(PlaySceneStageTest, ChainsOfThreeFourAndMoreCheerWithTheirBannersAndVoices) {
    installStage("five_steps", 12);
    PlayScene* play = open(12);
    // A chain of 2 gets no banner, so the type in that row is never compared. The 7 shows that
    // longer chains share the top banner.
    const struct {
        int chain;
        int banners;
        MessageNode::kType type;
    } cases[] = {{2, 0, MessageNode::kType::Nice},
                 {3, 1, MessageNode::kType::Nice},
                 {4, 1, MessageNode::kType::Juicy},
                 {7, 1, MessageNode::kType::Amazing}};
    for (const auto& c : cases) {
        playtest::silentAudio()->clearEvents();
        // The delegate method is called directly, so the chain length is exact and no board move
        // is needed.
        play->endTurn_PlayStageNodeDelegate(c.chain);
        const std::vector<MessageNode*> shown = banners(play);
        // This has to be an ASSERT, because front() below needs a banner to be there.
        ASSERT_EQ(static_cast<int>(shown.size()), c.banners) << c.chain;
        if (c.banners == 0) continue;
        EXPECT_EQ(shown.front()->getType(), c.type);
        EXPECT_EQ(soundsPlayed(MessageNode::getSoundName(c.type)), 1);
        // Waiting until the banner has gone keeps it from being counted in the next case.
        ASSERT_TRUE(stepUntil([&] { return banners(play).empty(); }, 240)) << "it goes by itself";
    }
}

TEST_F(PlaySceneStageTest, EachHeaderStarLightsOnceWhenTheScoreFirstReachesItsThreshold) {
    installStage("one_move_clear", 12);  // thresholds 100, 200 and 100000
    PlayScene* play = open(12);
    playtest::silentAudio()->clearEvents();
    // The running totals are 60, 100, 150, 200 and 210. The first two stars are met exactly at 100
    // and 200, so reaching a threshold is enough, and the later additions must not light them or
    // play their sound again.
    for (int step : {60, 40, 50, 50, 10}) play->addScore_PlayStageNodeDelegate(step);
    const auto& stars = play->getScoreStars();
    ASSERT_EQ(stars.size(), 3u);
    EXPECT_TRUE(stars[0]->isShown());
    EXPECT_TRUE(stars[1]->isShown());
    EXPECT_FALSE(stars[2]->isShown());
    EXPECT_EQ(soundsPlayed(SoundPath::Star), 2);
    // No frame runs after the last addition, so the text must show the new total at once.
    EXPECT_EQ(dynamic_cast<engine::Text*>(play->findDescendant("text_score"))->string(), "210");
}

}  // namespace
