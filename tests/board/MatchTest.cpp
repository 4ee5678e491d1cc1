// Runs and the bomb each plans, which ball becomes the bomb, combo scoring, jelly and nets.
#include <map>

#include "BoardTestSupport.h"

namespace boardtest {
namespace {

class MatchTest : public BoardTest {
protected:
    // Frames until the board's status is the given one (at most ten seconds).
    bool runUntilStatus(int status) {
        for (int frame = 0; frame < 600; ++frame) {
            if (board().getStatus() == status) return true;
            play.step();
        }
        return false;
    }
    void swapAndFinishFirstPass(int row, int column, kDirection::Type direction) {
        snapshotAtFirstPassEnd();
        ASSERT_TRUE(play.swap(row, column, direction));
        ASSERT_TRUE(play.runUntilWaiting(30.0));
        ASSERT_TRUE(first.taken);
    }
};

TEST_F(MatchTest, TheBaseBoardHasNoRunAndNoMove) {
    open(Grid().fixture());
    EXPECT_FALSE(board().checkCanSwap());
    EXPECT_EQ(board().getStatus(), PlayStageNode::Shuffling);
}

struct Shape {
    const char* name;
    std::vector<std::tuple<int, int, const char*>> cells;
    int row, column;
    kDirection::Type direction;
    int bombRow, bombColumn;
    kBomb::Type bomb;
    int vanished;  // balls removed by the first pass
};

class RunShapeTest : public MatchTest, public ::testing::WithParamInterface<Shape> {};

TEST_P(RunShapeTest, PlansItsBombOnTheRightBall) {
    const Shape& shape = GetParam();
    Grid grid;
    grid.withSpareMove();
    for (const auto& [row, column, token] : shape.cells) grid.set(row, column, token);
    open(grid.fixture());
    const std::size_t before = board().getBalls().size();
    swapAndFinishFirstPass(shape.row, shape.column, shape.direction);
    const int planted = shape.bomb == kBomb::Miracle ? kBall::None : kBall::Red;
    EXPECT_EQ(first.at(shape.bombRow, shape.bombColumn), std::pair(planted, int(shape.bomb)));
    EXPECT_EQ(before - first.balls, static_cast<std::size_t>(shape.vanished));
    // No other ball carries a bomb.
    int bombs = 0;
    for (const auto& [cell, kind] : first.cells) bombs += kind.second != kBomb::None ? 1 : 0;
    EXPECT_EQ(bombs, 1);
    // Each removed ball scores 20 with the combo of the first pass, 1; nothing else scores.
    EXPECT_EQ(totalScore(), 20 * shape.vanished);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, RunShapeTest,
    ::testing::Values(
        Shape{"HorizontalFourGivesAVerticalLineOnTheSwappedBall",
              {{0, 1, "R"}, {0, 3, "R"}, {1, 2, "R"}},
              1,
              2,
              kDirection::Down,
              0,
              2,
              kBomb::LineVertical,
              3},
        Shape{"VerticalFourGivesAHorizontalLine",
              {{1, 0, "R"}, {3, 0, "R"}, {2, 1, "R"}},
              2,
              1,
              kDirection::Left,
              2,
              0,
              kBomb::LineHorizontal,
              3},
        Shape{"FiveInALineGiveAMiracle",
              {{0, 1, "R"}, {0, 3, "R"}, {0, 4, "R"}, {1, 2, "R"}},
              1,
              2,
              kDirection::Down,
              0,
              2,
              kBomb::Miracle,
              4},
        Shape{"AnLGivesACircleAtTheCrossing",
              {{0, 1, "R"}, {1, 2, "R"}, {0, 3, "R"}},
              0,
              3,
              kDirection::Left,
              0,
              2,
              kBomb::Circle,
              4},
        Shape{"FourCrossedByThreeGivesOnlyTheCircle",
              {{0, 4, "R"}, {3, 4, "R"}, {4, 4, "G"}, {2, 5, "R"}, {2, 6, "R"}, {2, 3, "R"}},
              2,
              3,
              kDirection::Right,
              2,
              4,
              kBomb::Circle,
              5}),
    [](const ::testing::TestParamInfo<Shape>& info) { return std::string(info.param.name); });

TEST_F(MatchTest, AChainedRunOfFourWithoutASwappedBallPlansItsBombInTheMiddle) {
    Grid grid;
    grid.withSpareMove();
    grid.set(2, 3, "R").set(2, 5, "R").set(3, 4, "R");
    open(grid.fixture());
    // The fork takes (1,4); column 4 drops by one and (2,2)..(2,5) become four reds.
    ASSERT_TRUE(play.useItemAt(kItem::Fork, 1, 4));
    ASSERT_TRUE(play.runUntilWaiting(30.0));
    // The fork's pass reports the forked ball; the chain's pass plants the bomb.
    std::vector<HeadlessPlay::Report> passes = callsNamed("vanishBall");
    ASSERT_GE(passes.size(), 2u);
    EXPECT_EQ(bombAt(2, 3), kBomb::LineVertical);
    EXPECT_EQ(record().getStepCurrent(), 0);
}

TEST_F(MatchTest, AChainScoresTimesItsComboCount) {
    Grid grid;
    grid.withSpareMove();
    // Column 0 rows 0..2 become red by the swap; the green that drops to row 0 then completes
    // greens at (0,1) and (0,2).
    grid.set(1, 0, "R").set(2, 1, "R").set(3, 0, "G").set(0, 1, "G").set(0, 2, "G").set(0, 3, "B");
    open(grid.fixture());
    ASSERT_TRUE(play.swap(2, 1, kDirection::Left));
    ASSERT_TRUE(play.runUntilWaiting(30.0));
    std::vector<int> scores;
    for (const auto& report : callsNamed("addScore"))
        scores.push_back(static_cast<int>(report.args[0]));
    ASSERT_GE(scores.size(), 6u);
    EXPECT_EQ(std::vector<int>(scores.begin(), scores.begin() + 6),
              (std::vector<int>{20, 20, 20, 40, 40, 40}));
    ASSERT_FALSE(callsNamed("endTurn").empty());
    EXPECT_EQ(callsNamed("endTurn").front().args[0], 2);
}

TEST_F(MatchTest, DoubleJellyTakesTwoHitsAndOnlyTheLastIsReported) {
    Grid grid;
    grid.withSpareMove();
    grid.set(0, 1, "R").set(0, 3, "R").set(1, 2, "R");
    BoardFixture fixture = grid.fixture();
    fixture.back = emptyLayer();
    setLayer(fixture.back, 0, 0, "J");
    setLayer(fixture.back, 0, 1, "j");
    open(fixture);
    EXPECT_EQ(board().getJellyCount(), 2);
    swapAndFinishFirstPass(1, 2, kDirection::Down);
    EXPECT_EQ(board().backTile(0, 0)->getGimmickBack(), kGimmickBack::Jelly);
    EXPECT_EQ(board().backTile(0, 1)->getGimmickBack(), kGimmickBack::None);
    EXPECT_EQ(callsNamed("vanishJelly").size(), 1u);
    EXPECT_EQ(board().getJellyCount(), 1);
    // Two jelly hits of 50 besides the three balls; the planned bomb's cell is hit as well.
    EXPECT_EQ(totalScore(), 3 * 20 + 2 * 50);
}

TEST_F(MatchTest, ANetTakesTheHitAndItsBallStaysFreed) {
    Grid grid;
    grid.withSpareMove();
    grid.set(0, 1, "R").set(0, 3, "R").set(1, 2, "R");
    BoardFixture fixture = grid.fixture();
    fixture.front = emptyLayer();
    setLayer(fixture.front, 0, 0, "n");
    open(fixture);
    swapAndFinishFirstPass(1, 2, kDirection::Down);
    EXPECT_EQ(first.at(0, 0).first, kBall::Red);
    EXPECT_EQ(typeAt(0, 0), kBall::Red);
    EXPECT_EQ(board().frontTile(0, 0)->getGimmickType(), kGimmickFront::None);
    EXPECT_TRUE(board().canSwapBall(board().getBallFromColumn(0, 0)));
    EXPECT_EQ(totalScore(), 2 * 20 + 50);
}

TEST_F(MatchTest, ALockNextToAVanishingBallBreaksAndItsBallStays) {
    Grid grid;
    grid.withSpareMove();
    grid.set(0, 1, "R").set(0, 3, "R").set(1, 2, "R");
    BoardFixture fixture = grid.fixture();
    fixture.front = emptyLayer();
    setLayer(fixture.front, 1, 0, "l");
    open(fixture);
    EXPECT_FALSE(board().canSwapBall(board().getBallFromColumn(1, 0)));
    swapAndFinishFirstPass(1, 2, kDirection::Down);
    EXPECT_EQ(board().frontTile(1, 0)->getGimmickType(), kGimmickFront::None);
    EXPECT_EQ(first.at(1, 0).first, kBall::Yellow);
    // Free again, it has fallen into the emptied cell below.
    EXPECT_EQ(typeAt(0, 0), kBall::Yellow);
}

TEST_F(MatchTest, ALockedBallIsNeitherMatchedNorSwapped) {
    Grid grid;
    grid.withSpareMove();
    grid.set(0, 1, "R").set(0, 3, "R").set(1, 2, "R");
    BoardFixture fixture = grid.fixture();
    fixture.front = emptyLayer();
    setLayer(fixture.front, 0, 1, "l");
    open(fixture);
    // (0,0) R, locked (0,1) R, the swap brings R to (0,2) next to (0,3) R: no run through a lock.
    ASSERT_TRUE(play.swap(1, 2, kDirection::Down));
    play.runUntilWaiting(30.0);
    EXPECT_EQ(record().getStepCurrent(), 0);
    EXPECT_TRUE(callsNamed("didSwapBall").empty());
}

}  // namespace
}  // namespace boardtest
