// The tables behind the play scene: which tutorial belongs where and what it points at, which
// items each unlocks, the boss of a stage and how many game overs offer the skip.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "Scenes/PlayScene.h"
#include "engine/io/FileUtils.h"
#include "modals/StageModalLayer.h"
#include "stage/TutorialManager.h"

namespace {

namespace fs = std::filesystem;

// Checks the play scene's lookup tables through static calls, without running a scene. What ties
// the tests together is the set of cleared tutorials: setClear() changes what getType(), isClear()
// and both offeredItems() functions answer afterwards. The tests expect to begin with nothing
// cleared, so each one gets a fresh writable directory, and within a test the order of clears and
// checks matters.
class PlayRulesTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so it needs a string it may modify.
        std::string pattern = std::string(::testing::TempDir()) + "bonbon-rules-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern + "/";
        engine::FileUtils::shared().setWritablePath(root_);
    }
    void TearDown() override {
        engine::FileUtils::shared().setWritablePath("");
        // The overload with an error code does not throw, so a failed clean-up cannot fail a test.
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    // The cast also lets numbers outside the table, such as 0 and 21, reach the manager.
    static kTutorial::Type tutorial(int number) { return static_cast<kTutorial::Type>(number); }
    std::string root_;
};

TEST_F(PlayRulesTableTest, EachTutorialBelongsToItsStageAndPlaceUntilItIsCleared) {
    // Stage and place both count: stage 15 has tutorial 8 in the stage modal but none, 0, in play.
    const struct {
        int stage;
        kTutorialPlace::Type place;
        int tutorial;
    } cases[] = {
        {1, kTutorialPlace::Play, 1},         {1, kTutorialPlace::StageModal, 0},
        {5, kTutorialPlace::Play, 0},         {10, kTutorialPlace::Play, 6},
        {15, kTutorialPlace::Play, 0},        {15, kTutorialPlace::StageModal, 8},
        {21, kTutorialPlace::StageModal, 10}, {25, kTutorialPlace::Play, 11},
        {30, kTutorialPlace::StageModal, 13}, {188, kTutorialPlace::Play, 20},
        {189, kTutorialPlace::Play, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TutorialManager::getType(c.stage, c.place), c.tutorial)
            << c.stage << "/" << c.place;
    TutorialManager::setClear(tutorial(1));
    EXPECT_TRUE(TutorialManager::isClear(tutorial(1)));
    EXPECT_EQ(TutorialManager::getType(1, kTutorialPlace::Play), kTutorial::None);
    EXPECT_FALSE(TutorialManager::isClear(tutorial(2)));
    // Outside the table nothing is stored or cleared.
    TutorialManager::setClear(tutorial(0));
    // The valid numbers run from 1 to 20, so this is the first one past the end.
    TutorialManager::setClear(tutorial(21));
    EXPECT_FALSE(TutorialManager::isClear(tutorial(0)));
    EXPECT_FALSE(TutorialManager::isClear(tutorial(21)));
}

TEST_F(PlayRulesTableTest, OnlyTheSwapTutorialsHaveFingerCellsAndOnlyThreePointAtTheFooter) {
    EXPECT_EQ(TutorialManager::getMoveFingerCells(tutorial(1)),
              (std::vector<Cell>{{5, 4}, {4, 4}}));
    EXPECT_EQ(TutorialManager::getMoveFingerCells(tutorial(20)),
              (std::vector<Cell>{{7, 6}, {7, 5}}));
    EXPECT_TRUE(TutorialManager::getMoveFingerCells(tutorial(7)).empty());
    EXPECT_TRUE(TutorialManager::getMoveFingerCells(tutorial(6)).empty());
    int withCells = 0;
    // Each comparison adds 1 or 0, so the sum counts the tutorials with exactly two cells.
    for (int t = 1; t <= 20; ++t)
        withCells += TutorialManager::getMoveFingerCells(tutorial(t)).size() == 2;
    EXPECT_EQ(withCells, 10);
    EXPECT_EQ(TutorialManager::getItemFingerSlot(tutorial(6)), 0);
    EXPECT_EQ(TutorialManager::getItemFingerSlot(tutorial(14)), 1);
    EXPECT_EQ(TutorialManager::getItemFingerSlot(tutorial(16)), 2);
    EXPECT_EQ(TutorialManager::getItemFingerSlot(tutorial(8)), -1);
}

TEST_F(PlayRulesTableTest, ItemsAreOfferedOnceTheirTutorialIsClearedOrOnTheTutorialsOwnStage) {
    EXPECT_TRUE(PlayScene::offeredItems(12).empty());
    EXPECT_EQ(PlayScene::offeredItems(10), std::vector<kItem::Type>{kItem::Fork});
    EXPECT_EQ(PlayScene::offeredItems(45), std::vector<kItem::Type>{kItem::Fairy});
    // A cleared tutorial unlocks its item on other stages too: stage 12 goes from nothing to
    // Decoration, and stage 45 now lists it ahead of Fairy.
    TutorialManager::setClear(tutorial(14));
    EXPECT_EQ(PlayScene::offeredItems(12), std::vector<kItem::Type>{kItem::Decoration});
    EXPECT_EQ(PlayScene::offeredItems(45),
              (std::vector<kItem::Type>{kItem::Decoration, kItem::Fairy}));

    EXPECT_TRUE(StageModalLayer::offeredItems(kTutorial::None).empty());
    EXPECT_EQ(StageModalLayer::offeredItems(tutorial(8)),
              std::vector<kItem::Type>{kItem::StartBomb});
    // The modal is asked by tutorial, not by stage. Cleared 13 and current 10 together give two
    // items; StartBomb is missing because 8 was only passed in before, never cleared.
    TutorialManager::setClear(tutorial(13));
    EXPECT_EQ(StageModalLayer::offeredItems(tutorial(10)),
              (std::vector<kItem::Type>{kItem::StartMiracle, kItem::StartWheel}));
}

TEST_F(PlayRulesTableTest, TheSkipNeedsMoreGameOversOnLaterStagesAndAlwaysAtLeastOne) {
    // The rows fit a factor on the remote value that grows with the stage: 1 up to 50, 1.5 up to
    // 100, 2 up to 150 and 3 beyond. Fractions are dropped, so 3 at stage 51 gives 4.5 and thus 4.
    // Zero and negative values end at 1.
    const struct {
        int stage, remote, count;
    } cases[] = {{10, 3, 3},  {50, 3, 3},  {51, 3, 4},  {100, 5, 7}, {101, 3, 6},
                 {150, 3, 6}, {151, 3, 9}, {400, 2, 6}, {10, 0, 1},  {200, -2, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(PlayScene::getSkipCount(c.stage, c.remote), c.count)
            << c.stage << " " << c.remote;
}

}  // namespace
