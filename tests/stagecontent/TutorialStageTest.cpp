// The finger of a tutorial shows one swap on the stage the tutorial opens on. Each such swap must
// be a move the board accepts at the stage's start and must make what the tutorial's text
// teaches: the run of three, four or five, the crossing, the two bombs swapped, or the run that
// frees a net, breaks a block, defuses a countdown bomb or lets a drop fall.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "board/HeadlessPlay.h"
#include "board/StageTileFrontNode.h"
#include "engine/core/Clock.h"
#include "engine/core/Random.h"
#include "stage/PlayingDataManager.h"
#include "stage/TutorialManager.h"

namespace {

enum class Taught { Run, Crossing, BombSwap, DropFalls, BlockBreaks, NetBreaks, Countdown };

struct Tutorial {
    int tutorial;
    int stageNo;
    Taught taught;
    kAlign::Type align;  // of the run through the target cell
    std::size_t length;  // of that run
};

// The tutorials that show a swap, the stages they appear on and what their move teaches; the
// finger's cells are the tutorial manager's.
const Tutorial kTutorials[] = {
    {1, 1, Taught::Run, kAlign::Horizontal, 3},
    {2, 2, Taught::Run, kAlign::Horizontal, 4},
    {3, 3, Taught::Run, kAlign::Vertical, 5},
    {4, 4, Taught::Crossing, kAlign::Horizontal, 3},
    {5, 6, Taught::BombSwap, kAlign::Horizontal, 0},
    {9, 13, Taught::DropFalls, kAlign::Horizontal, 3},
    {15, 41, Taught::BlockBreaks, kAlign::Horizontal, 3},
    {17, 64, Taught::NetBreaks, kAlign::Horizontal, 3},
    {18, 92, Taught::Countdown, kAlign::Horizontal, 3},
    {20, 188, Taught::Run, kAlign::Vertical, 3},
};

TEST(TutorialStageTableTest, EveryTutorialWithAFingerMoveIsChecked) {
    for (int tutorial = kTutorial::First; tutorial <= kTutorial::Last; ++tutorial) {
        const bool listed =
            std::any_of(std::begin(kTutorials), std::end(kTutorials),
                        [&](const Tutorial& each) { return each.tutorial == tutorial; });
        EXPECT_EQ(
            listed,
            !TutorialManager::getMoveFingerCells(static_cast<kTutorial::Type>(tutorial)).empty())
            << "tutorial " << tutorial;
    }
}

kDirection::Type directionOf(Cell from, Cell to) {
    if (to.row == from.row + 1) return kDirection::Up;
    if (to.row == from.row - 1) return kDirection::Down;
    if (to.column == from.column + 1) return kDirection::Right;
    return kDirection::Left;
}

struct SeenRun {
    kAlign::Type align;
    std::vector<Cell> cells;
    bool withBakudan = false;
};

class TutorialStageTest : public ::testing::TestWithParam<Tutorial> {};

TEST_P(TutorialStageTest, FingerMoveIsLegalAndMakesTheTaughtRun) {
    const Tutorial& tutorial = GetParam();
    const std::vector<Cell> finger =
        TutorialManager::getMoveFingerCells(static_cast<kTutorial::Type>(tutorial.tutorial));
    ASSERT_EQ(finger.size(), 2u);
    const Cell from = finger[0];
    const Cell to = finger[1];
    const std::string path = std::string(BONBON_SOURCE_DIR) + "/content/stages/stage_" +
                             std::to_string(tutorial.stageNo) + ".json";
    engine::Random::seed(1);
    engine::Clock::fix(1'700'000'000.0);
    HeadlessPlay play;
    std::string error;
    ASSERT_TRUE(play.open(path, {}, false, &error)) << error;
    std::vector<std::pair<kBomb::Type, kBomb::Type>> mixes;
    play.setOnReport([&](const HeadlessPlay::Report& report) {
        if (report.call == "vanishMix")
            mixes.push_back({static_cast<kBomb::Type>(report.args[0]),
                             static_cast<kBomb::Type>(report.args[1])});
    });
    play.startPlay();
    ASSERT_TRUE(play.runUntilWaiting(60.0));
    PlayStageNode& board = *play.board();

    // The start is fixed where the tutorial looks: both cells hold a ball the player may drag.
    BallNode* dragged = board.getBallFromColumn(from.row, from.column);
    BallNode* other = board.getBallFromColumn(to.row, to.column);
    ASSERT_TRUE(dragged && other) << "tutorial " << tutorial.tutorial;
    ASSERT_TRUE(board.canSwapBall(dragged) && board.canSwapBall(other));
    int dropRow = -1;
    for (BallNode* ball : board.getBalls())
        if (ball->isDrop()) dropRow = board.cellOf(ball).row;

    // The first runs the move makes, as the board finds them.
    std::vector<SeenRun> runs;
    board.setOnStatusChanged([&](PlayStageNode::kStatus status) {
        if (status != PlayStageNode::Vanishing || !runs.empty()) return;
        for (const PlayStageNode::MatchRun& run : board.lastMatchRuns()) {
            SeenRun seen{run.align, {}, false};
            for (BallNode* ball : run.balls) {
                seen.cells.push_back(board.cellOf(ball));
                seen.withBakudan |= ball->isBakudan();
            }
            runs.push_back(seen);
        }
    });
    ASSERT_TRUE(play.swap(from.row, from.column, directionOf(from, to)));
    ASSERT_TRUE(play.runUntilWaiting(120.0));
    board.setOnStatusChanged({});
    // Accepted, not swapped back: it cost a step.
    EXPECT_EQ(PlayingDataManager::getInstance()->getStepCurrent(), 1)
        << "tutorial " << tutorial.tutorial << " move was refused";

    if (tutorial.taught == Taught::BombSwap) {
        ASSERT_FALSE(mixes.empty());
        EXPECT_TRUE(ConditionCounter::conditionOfMix(mixes.front().first, mixes.front().second));
        return;
    }
    auto through = [&](kAlign::Type align) -> const SeenRun* {
        for (const SeenRun& run : runs)
            if (run.align == align &&
                std::find(run.cells.begin(), run.cells.end(), to) != run.cells.end())
                return &run;
        return nullptr;
    };
    const SeenRun* run = through(tutorial.align);
    ASSERT_NE(run, nullptr) << "tutorial " << tutorial.tutorial << " makes no run through the cell";
    EXPECT_EQ(run->cells.size(), tutorial.length) << "tutorial " << tutorial.tutorial;
    switch (tutorial.taught) {
        case Taught::Crossing:
            ASSERT_NE(through(kAlign::Vertical), nullptr) << "the runs do not cross";
            EXPECT_GE(through(kAlign::Vertical)->cells.size(), 3u);
            break;
        case Taught::DropFalls: {
            int now = -1;
            for (BallNode* ball : board.getBalls())
                if (ball->isDrop()) now = board.cellOf(ball).row;
            ASSERT_GE(dropRow, 0);
            EXPECT_LT(now, dropRow) << "the drop did not come down";
            break;
        }
        case Taught::BlockBreaks:
            EXPECT_NE(board.frontTile(to.row + 1, to.column)->getGimmickType(),
                      kGimmickFront::BlockTile1);
            break;
        case Taught::NetBreaks:
            EXPECT_TRUE(std::any_of(run->cells.begin(), run->cells.end(), [&](Cell cell) {
                return board.frontTile(cell.row, cell.column)->getGimmickType() ==
                       kGimmickFront::None;
            }));
            break;
        case Taught::Countdown:
            EXPECT_TRUE(run->withBakudan) << "no countdown bomb in the run";
            break;
        default:
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(Tutorials, TutorialStageTest, ::testing::ValuesIn(kTutorials),
                         [](const auto& info) {
                             return "tutorial_" + std::to_string(info.param.tutorial);
                         });

}  // namespace
