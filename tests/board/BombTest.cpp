// Bombs: sweep delays and the wall stop, the two-step Circle, the Miracle, every swapped
// combination, sticks and wheels.
#include <algorithm>

#include "BoardTestSupport.h"
#include "board/BoardPicture.h"

namespace boardtest {
namespace {

using BombTest = BoardTest;
using P = PlayStageNode;

int countReports(const std::vector<HeadlessPlay::Report>& reports, const std::string& call,
                 std::vector<double> args) {
    return static_cast<int>(std::count_if(reports.begin(), reports.end(), [&](const auto& report) {
        return report.call == call && report.args == args;
    }));
}

TEST_F(BombTest, AVerticalLineSweepsUpLaterThanDown) {
    open(Grid().withSpareMove().fixture());
    board().setCanVanishFlgFromBomb(kBomb::LineVertical, board().getBallPosition(4, 4), 0.0f);
    const float up[4] = {0.1f, 0.15f, 0.2f, 0.25f};
    const float down[4] = {0.05f, 0.1f, 0.15f, 0.2f};
    for (int step = 0; step < 4; ++step) {
        EXPECT_NEAR(board().getBallFromColumn(5 + step, 4)->getVanishDelayTime(), up[step], 1e-6);
        EXPECT_NEAR(board().getBallFromColumn(3 - step, 4)->getVanishDelayTime(), down[step], 1e-6);
    }
    EXPECT_FALSE(board().getBallFromColumn(4, 4)->needVanish());
    EXPECT_FALSE(board().getBallFromColumn(4, 3)->needVanish());
    EXPECT_EQ(countReports(reports, "vanishBomb", {kBomb::LineVertical}), 1);
}

TEST_F(BombTest, AHorizontalSweepStopsAfterAChocolateWall) {
    Grid grid;
    grid.withSpareMove().set(4, 6, "C");
    open(grid.fixture());
    board().setCanVanishFlgFromBomb(kBomb::LineHorizontal, board().getBallPosition(4, 4), 0.0f);
    EXPECT_TRUE(board().getBallFromColumn(4, 5)->needVanish());
    EXPECT_TRUE(board().getBallFromColumn(4, 6)->needVanish());
    EXPECT_FALSE(board().getBallFromColumn(4, 7)->needVanish());
    EXPECT_FALSE(board().getBallFromColumn(4, 8)->needVanish());
    for (int column = 0; column < 4; ++column) {
        EXPECT_TRUE(board().getBallFromColumn(4, column)->needVanish()) << column;
    }
}

TEST_F(BombTest, ACircleInARunGoesOffTwice) {
    Grid grid;
    grid.withSpareMove().set(0, 1, "Rc").set(1, 2, "R");
    open(grid.fixture());
    BallNode* circle = board().getBallFromColumn(0, 1);
    snapshotAtFirstPassEnd();
    ASSERT_TRUE(play.swap(1, 2, kDirection::Down));
    ASSERT_TRUE(play.runUntilWaiting(30.0));
    // First blast: the run and the 8 neighbours; the circle itself waits.
    EXPECT_EQ(first.at(0, 1), std::pair(int(kBall::CircleWait), int(kBomb::None)));
    for (auto [row, column] : {std::pair{1, 0}, {1, 1}, {1, 2}, {0, 0}, {0, 2}}) {
        EXPECT_EQ(first.at(row, column).first, -1) << row << "," << column;
    }
    // Second blast once the board settled: the waiting circle is gone.
    const auto& balls = board().getBalls();
    EXPECT_EQ(std::find(balls.begin(), balls.end(), circle), balls.end());
    EXPECT_EQ(countReports(reports, "vanishBomb", {kBomb::Circle}), 1);
    EXPECT_GE(callsNamed("vanishBall").size(), 2u);
}

TEST_F(BombTest, AMiracleWithALineBombTurnsItsColourIntoLinesAndSetsThemOff) {
    Grid grid;
    grid.withSpareMove().set(4, 4, "M").set(4, 5, "Bv");
    open(grid.fixture());
    int blues = 0;
    for (const BallNode* ball : board().getBalls()) blues += ball->getBallType() == kBall::Blue;
    ASSERT_TRUE(play.swap(4, 4, kDirection::Right));
    ASSERT_TRUE(play.runUntilWaiting(60.0) || play.hasEnded());
    EXPECT_EQ(countReports(reports, "vanishMix", {kBomb::Miracle, kBomb::LineVertical}), 1);
    EXPECT_EQ(countReports(reports, "vanishBomb", {kBomb::Miracle}), 1);
    const int lines = countReports(reports, "vanishBomb", {kBomb::LineVertical}) +
                      countReports(reports, "vanishBomb", {kBomb::LineHorizontal});
    EXPECT_EQ(lines, blues);
    for (const BallNode* ball : board().getBalls()) EXPECT_NE(ball->getBallType(), kBall::Blue);
}

TEST_F(BombTest, TwoMiraclesClearTheBoardInRingsAndReportEachBombOnce) {
    Grid grid;
    grid.set(4, 4, "M").set(4, 5, "M").set(1, 1, "Rv");
    BoardFixture fixture = grid.fixture();
    fixture.front = emptyLayer();
    setLayer(fixture.front, 7, 7, "b2");
    open(fixture);
    std::vector<std::pair<int, double>> statuses;
    board().setOnStatusChanged(
        [&](P::kStatus status) { statuses.emplace_back(status, play.time()); });
    snapshotAtFirstPassEnd();
    ASSERT_TRUE(play.swap(4, 4, kDirection::Right));
    // The delays grow by a tenth of a second per ring from the centre.
    for (int frame = 0; frame < 600 && board().getStatus() != P::Effect; ++frame) play.step();
    ASSERT_EQ(board().getStatus(), P::Effect);
    EXPECT_NEAR(board().getBallFromColumn(0, 0)->getVanishDelayTime(), 0.4f, 1e-6);
    EXPECT_NEAR(board().getBallFromColumn(3, 5)->getVanishDelayTime(), 0.1f, 1e-6);
    play.runUntilEnded(60.0);
    board().setOnStatusChanged(nullptr);
    // The wait before the pass is the effect's 0.1 s.
    double swapped = -1, vanishing = -1;
    for (auto [status, time] : statuses) {
        if (status == P::Effect && swapped < 0) swapped = time;
        if (status == P::Vanishing && vanishing < 0) vanishing = time;
    }
    EXPECT_NEAR(vanishing - swapped, 0.1, 1e-9);
    EXPECT_EQ(countReports(reports, "vanishMix", {kBomb::Miracle, kBomb::Miracle}), 1);
    EXPECT_EQ(countReports(reports, "vanishBomb", {kBomb::Miracle}), 2);
    EXPECT_EQ(countReports(reports, "vanishBomb", {kBomb::LineVertical}), 1);
    // Everything went but the block, which lost one layer with its tile.
    ASSERT_EQ(first.balls, 1u);
    EXPECT_EQ(first.at(7, 7).first, kBall::Block1);
    EXPECT_EQ(board().frontTile(7, 7)->getGimmickType(), kGimmickFront::BlockTile1);
}

TEST_F(BombTest, TwoLinesMakeACrossAtTheDraggedBall) {
    Grid grid;
    grid.withSpareMove().set(4, 4, "Bv").set(4, 5, "Bh");
    open(grid.fixture());
    snapshotAtFirstPassEnd();
    ASSERT_TRUE(play.swap(4, 4, kDirection::Right));
    ASSERT_TRUE(play.runUntilWaiting(30.0));
    for (int index = 0; index < 9; ++index) {
        EXPECT_EQ(first.at(4, index).first, -1) << "row 4 column " << index;
        EXPECT_EQ(first.at(index, 5).first, -1) << "column 5 row " << index;
    }
    EXPECT_NE(first.at(3, 4).first, -1);
    EXPECT_NE(first.at(5, 6).first, -1);
    EXPECT_EQ(first.balls, 81u - 17u);
    EXPECT_EQ(countReports(reports, "vanishMix", {kBomb::LineVertical, kBomb::LineHorizontal}), 1);
}

TEST_F(BombTest, TwoCirclesClearTwoSquaresAndBothWaitToGoOffAgain) {
    Grid grid;
    grid.withSpareMove().set(4, 4, "Rc").set(4, 5, "Bc");
    open(grid.fixture());
    std::vector<std::pair<int, double>> statuses;
    board().setOnStatusChanged(
        [&](P::kStatus status) { statuses.emplace_back(status, play.time()); });
    snapshotAtFirstPassEnd();
    ASSERT_TRUE(play.swap(4, 4, kDirection::Right));
    ASSERT_TRUE(play.runUntilWaiting(30.0));
    board().setOnStatusChanged(nullptr);
    for (int row = 2; row <= 6; ++row) {
        for (int column = 2; column <= 7; ++column) {
            if (row == 4 && (column == 4 || column == 5)) {
                EXPECT_EQ(first.at(row, column).first, kBall::CircleWait);
            } else {
                EXPECT_EQ(first.at(row, column).first, -1) << row << "," << column;
            }
        }
    }
    EXPECT_NE(first.at(4, 1).first, -1);
    EXPECT_NE(first.at(4, 8).first, -1);
    EXPECT_EQ(countReports(reports, "vanishBomb", {kBomb::Circle}), 2);
    double effect = -1, vanishing = -1;
    for (auto [status, time] : statuses) {
        if (status == P::Effect && effect < 0) effect = time;
        if (status == P::Vanishing && vanishing < 0) vanishing = time;
    }
    EXPECT_NEAR(vanishing - effect, 0.6, 1e-9);
    for (const BallNode* ball : board().getBalls()) EXPECT_FALSE(ball->isCircleWait());
}

TEST_F(BombTest, ALineAndACircleSweepThreeRowsAndThreeColumns) {
    Grid grid;
    grid.withSpareMove().set(4, 4, "Rv").set(4, 5, "Bc");
    open(grid.fixture());
    snapshotAtFirstPassEnd();
    ASSERT_TRUE(play.swap(4, 4, kDirection::Right));
    ASSERT_TRUE(play.runUntilWaiting(30.0));
    // The dragged line ball now stands at (4,5): rows 3..5 and columns 4..6 go.
    for (int index = 0; index < 9; ++index) {
        for (int line : {3, 4, 5})
            EXPECT_EQ(first.at(line, index).first, -1) << line << "," << index;
        for (int line : {4, 5, 6})
            EXPECT_EQ(first.at(index, line).first, -1) << index << "," << line;
    }
    EXPECT_NE(first.at(2, 3).first, -1);
    EXPECT_NE(first.at(6, 7).first, -1);
    EXPECT_EQ(countReports(reports, "vanishMix", {kBomb::LineVertical, kBomb::Circle}), 1);
}

TEST_F(BombTest, AStickWithOnlyTwoTargetsFliesTwoSticks) {
    BoardFixture fixture;
    fixture.balls = {"R Rs B R G"};
    open(fixture);
    ASSERT_TRUE(play.swap(0, 2, kDirection::Right));
    int mostPending = 0;
    for (int frame = 0; frame < 1200 && !play.hasEnded(); ++frame) {
        play.step();
        mostPending = std::max<int>(mostPending, static_cast<int>(board().pendingStickCount()));
    }
    EXPECT_EQ(mostPending, 1);
    EXPECT_EQ(countReports(reports, "vanishBomb", {kBomb::Stick}), 1);
    // Both remaining balls were hit; no stick is left behind on the board.
    EXPECT_TRUE(board().getBalls().empty());
    int sticks = 0;
    for (const engine::Node* child : board().children()) {
        const auto* picture = dynamic_cast<const BoardPicture*>(child);
        if (picture && picture->picture() == "images/effect/stick/stick.png") ++sticks;
    }
    EXPECT_EQ(sticks, 0);
}

TEST_F(BombTest, AHorizontalWheelOnTheBottomRowSweepsTwoRows) {
    Grid grid;
    grid.withSpareMove().set(0, 4, "W");
    open(grid.fixture());
    snapshotAtFirstPassEnd();
    ASSERT_TRUE(play.swap(0, 4, kDirection::Right));
    ASSERT_TRUE(play.runUntilWaiting(30.0));
    for (int column = 0; column < 9; ++column) {
        EXPECT_EQ(first.at(0, column).first, -1) << column;
        EXPECT_EQ(first.at(1, column).first, -1) << column;
        EXPECT_NE(first.at(2, column).first, -1) << column;
    }
    EXPECT_EQ(record().getStepCurrent(), 1);
}

TEST_F(BombTest, TheBonusSetsTheBombsOffOneByOne) {
    Grid grid;
    grid.withSpareMove()
        .set(0, 1, "R")
        .set(0, 3, "R")
        .set(1, 2, "R")
        .set(6, 0, "Bv")
        .set(6, 1, "Gh");
    BoardFixture fixture = grid.fixture();
    fixture.set("step_limit", "3").conditions({{"ball_1", 3}});
    open(fixture);
    int passes = 0;
    board().setOnStatusChanged([&](P::kStatus status) { passes += status == P::VanishingNoStep; });
    ASSERT_TRUE(play.swap(1, 2, kDirection::Down));
    ASSERT_TRUE(play.runUntilEnded(120.0));
    board().setOnStatusChanged(nullptr);
    EXPECT_TRUE(play.isCleared());
    // Two steps became bombs; with the two placed ones and the line planned by the move there
    // were five bombs, each fired from a settled board of its own (or chained by another).
    EXPECT_EQ(callsNamed("drawRestStepFromBonus").size(), 3u);
    EXPECT_GE(passes, 1);
    EXPECT_FALSE(board().existBombBall());
}

TEST_F(BombTest, ACircleMadeFromABombThatWentOffStillWaitsWhenItIsHit) {
    // The dragged vertical line is the crossing of an L: it goes off and becomes a Circle. The
    // vertical line at (4,2) it sweeps goes off in turn and hits that new Circle in the next pass
    // of the same chain; the Circle must turn into a waiting one, not stay marked for ever.
    Grid grid;
    grid.withSpareMove()
        .set(0, 0, "B")
        .set(0, 3, "Bv")
        .set(1, 2, "B")
        .set(2, 2, "B")
        .set(4, 2, "Gv");
    open(grid.fixture());
    ASSERT_TRUE(play.swap(0, 3, kDirection::Left));
    ASSERT_TRUE(play.runUntilWaiting(30.0));
    EXPECT_EQ(countReports(reports, "vanishBomb", {kBomb::LineVertical}), 2);
    EXPECT_EQ(countReports(reports, "vanishBomb", {kBomb::Circle}), 0);
    for (const BallNode* ball : board().getBalls()) EXPECT_FALSE(ball->needVanish());
    EXPECT_EQ(play.checkInvariants(), "");
}

TEST_F(BombTest, AMiracleWithAPlainBallClearsThatColourOnly) {
    Grid grid;
    grid.withSpareMove().set(4, 4, "M");
    open(grid.fixture());
    // (4,5) is blue in the pattern.
    ASSERT_EQ(typeAt(4, 5), kBall::Blue);
    int blues = 0;
    for (const BallNode* ball : board().getBalls()) blues += ball->getBallType() == kBall::Blue;
    snapshotAtFirstPassEnd();
    ASSERT_TRUE(play.swap(4, 4, kDirection::Right));
    ASSERT_TRUE(play.runUntilWaiting(30.0) || play.hasEnded());
    EXPECT_EQ(countReports(reports, "vanishMix", {kBomb::Miracle, kBomb::None}), 1);
    EXPECT_EQ(countReports(reports, "vanishBomb", {kBomb::Miracle}), 1);
    // The blues and the miracle itself, nothing else.
    EXPECT_EQ(81u - first.balls, static_cast<std::size_t>(blues + 1));
    for (const auto& [cell, kind] : first.cells) EXPECT_NE(kind.first, kBall::Blue);
}

TEST_F(BombTest, AStickAndALineSwappedGoOffEachOnItsOwn) {
    Grid grid;
    grid.withSpareMove().set(4, 4, "Rs").set(4, 5, "Bv");
    open(grid.fixture());
    snapshotAtFirstPassEnd();
    ASSERT_TRUE(play.swap(4, 4, kDirection::Right));
    ASSERT_TRUE(play.runUntilWaiting(30.0));
    EXPECT_EQ(countReports(reports, "vanishMix", {kBomb::Stick, kBomb::LineVertical}), 1);
    EXPECT_EQ(countReports(reports, "vanishBomb", {kBomb::Stick}), 1);
    EXPECT_EQ(countReports(reports, "vanishBomb", {kBomb::LineVertical}), 1);
    // The line, now at (4,4), clears its column; the stick's three flights come after.
    for (int row = 0; row < 9; ++row) EXPECT_EQ(first.at(row, 4).first, -1) << row;
    EXPECT_EQ(board().pendingStickCount(), 0u);
}

TEST_F(BombTest, ALineHitByAnotherLineSetsItselfOffAcross) {
    Grid grid;
    // The move makes a run of three with a vertical line at (0,1); its sweep up column 1 hits
    // the horizontal line at (5,1), which then sweeps row 5 in a second pass.
    grid.withSpareMove().set(0, 1, "Rv").set(1, 2, "R").set(5, 1, "Gh");
    open(grid.fixture());
    snapshotAtFirstPassEnd();
    ASSERT_TRUE(play.swap(1, 2, kDirection::Down));
    ASSERT_TRUE(play.runUntilWaiting(30.0));
    EXPECT_EQ(countReports(reports, "vanishBomb", {kBomb::LineVertical}), 1);
    EXPECT_EQ(countReports(reports, "vanishBomb", {kBomb::LineHorizontal}), 1);
    // Two passes before anything falls: their reports come at two different times.
    std::vector<double> passEnds;
    for (const auto& report : callsNamed("vanishBall")) {
        if (passEnds.empty() || passEnds.back() != report.time) passEnds.push_back(report.time);
    }
    ASSERT_GE(passEnds.size(), 2u);
    // After the first pass row 5 still stands (but for the column-1 ball); the second pass
    // takes it.
    EXPECT_NE(first.at(5, 0).first, -1);
    EXPECT_EQ(first.at(5, 1).first, -1);
}

}  // namespace
}  // namespace boardtest
