// Gimmicks and items: waffles, blocks, walls, drops, countdown bombs, the four in-play items and
// the pre-play items.
#include <algorithm>

#include "BoardTestSupport.h"

namespace boardtest {
namespace {

using GimmickTest = BoardTest;
using P = PlayStageNode;

// Row 0 is the bottom row and (0,0) is already red, so moving the red at (1,2) down lines up (0,0)
// to (0,3). The swapped ball stays at (0,2) as a line bomb, so three reds vanish: (0,0), (0,1) and
// (0,3). The tests place their gimmicks beside those cells or well away from them.
Grid horizontalFour() {
    Grid grid;
    grid.withSpareMove().set(0, 1, "R").set(0, 3, "R").set(1, 2, "R");
    return grid;
}

// Waffles, blocks, walls and drops sit in the board's ball list like coloured balls, so one count
// by type serves them all.
int countOf(PlayStageNode& board, kBall::Type type) {
    return static_cast<int>(
        std::count_if(board.getBalls().begin(), board.getBalls().end(),
                      [type](const BallNode* ball) { return ball->getBallType() == type; }));
}

TEST_F(GimmickTest, OneWaffleGrowsAfterAMoveThatHitNone) {
    BoardFixture fixture = horizontalFour().fixture();
    fixture.front = emptyLayer();
    // Row 5 is far from the run in row 0, so neither waffle has a vanishing neighbour.
    setLayer(fixture.front, 5, 2, "w");
    setLayer(fixture.front, 5, 6, "w");
    open(fixture);
    ASSERT_EQ(countOf(board(), kBall::Waffle), 2);
    ASSERT_TRUE(play.swap(1, 2, kDirection::Down));
    ASSERT_TRUE(play.runUntilWaiting(30.0));
    EXPECT_EQ(countOf(board(), kBall::Waffle), 3);
    // A waffle is both a ball and a front tile. Counting the tiles separately catches growth that
    // added one without the other; each comparison adds 1 or 0.
    int tiles = 0;
    for (int row = 0; row < 9; ++row) {
        for (int column = 0; column < 9; ++column) {
            tiles += board().frontTile(row, column)->getGimmickType() == kGimmickFront::WaffleTile;
        }
    }
    EXPECT_EQ(tiles, 3);
    EXPECT_EQ(play.checkInvariants(), "");
}

TEST_F(GimmickTest, NoWaffleGrowsAfterAMoveThatHitOne) {
    BoardFixture fixture = horizontalFour().fixture();
    fixture.front = emptyLayer();
    setLayer(fixture.front, 1, 0, "w");  // above (0,0), which vanishes
    // This waffle is out of reach and is there to grow if the rule failed: one of two is hit,
    // leaving 1, while growth would bring the count back to 2.
    setLayer(fixture.front, 5, 6, "w");
    open(fixture);
    ASSERT_TRUE(play.swap(1, 2, kDirection::Down));
    ASSERT_TRUE(play.runUntilWaiting(30.0));
    EXPECT_EQ(countOf(board(), kBall::Waffle), 1);
    EXPECT_EQ(board().frontTile(1, 0)->getGimmickType(), kGimmickFront::None);
}

TEST_F(GimmickTest, AVanishingNeighbourTakesOneLayerFromABlockAndRemovesAWall) {
    Grid grid = horizontalFour();
    grid.set(1, 3, "C");
    BoardFixture fixture = grid.fixture();
    fixture.front = emptyLayer();
    // The block stands above (0,1) and the wall above (0,3). Both cells vanish in the same pass,
    // so each gimmick takes one hit.
    setLayer(fixture.front, 1, 1, "b2");
    open(fixture);
    ASSERT_EQ(typeAt(1, 1), kBall::Block2);
    ASSERT_TRUE(play.swap(1, 2, kDirection::Down));
    ASSERT_TRUE(play.runUntilWaiting(30.0));
    // Losing a layer changes the ball's type and its tile together, and the block stays at (1,1)
    // although the cell below it was emptied.
    EXPECT_EQ(typeAt(1, 1), kBall::Block1);
    EXPECT_EQ(board().frontTile(1, 1)->getGimmickType(), kGimmickFront::BlockTile1);
    EXPECT_EQ(countOf(board(), kBall::WallChoco), 0);
    // Three reds, the wall's 50; the block only lost a layer.
    EXPECT_EQ(totalScore(), 3 * 20 + 50);
}

TEST_F(GimmickTest, ADropReachingAnExitLeavesAndIsCounted) {
    Grid grid = horizontalFour();
    grid.set(1, 0, "DA");
    BoardFixture fixture = grid.fixture();
    fixture.fall = emptyLayer();
    setLayer(fixture.fall, 0, 0, "x");
    fixture.conditions({{"drop_1", 1}});
    open(fixture);
    // The exit lets no ball fall out of it: the red on it vanishes in the run and the drop above
    // comes down onto the exit, then leaves.
    ASSERT_TRUE(play.swap(1, 2, kDirection::Down));
    // One drop is the whole goal, so its leaving ends the play; the board would not come back to
    // waiting for a move.
    ASSERT_TRUE(play.runUntilEnded(60.0));
    bool counted = false;
    // The reds are reported through vanishBall as well, so the reports are searched for the one
    // with type DropA and count 1.
    for (const auto& report : callsNamed("vanishBall")) {
        counted = counted || report.args == std::vector<double>{kBall::DropA, 1};
    }
    EXPECT_TRUE(counted);
    EXPECT_TRUE(play.isCleared());
    EXPECT_EQ(countOf(board(), kBall::DropA), 0);
}

TEST_F(GimmickTest, ForkRemovesOneBallWithoutAStepAndRefusesDrops) {
    Grid grid;
    grid.withSpareMove().set(4, 4, "DA");
    open(grid.fixture());
    board().useItem(kItem::Fork);
    ASSERT_EQ(board().getStatus(), P::TargetFork);
    // The drag handlers are given world coordinates, so the ball's position on the board is
    // converted first.
    const engine::Vec2 drop = board().toWorldSpace(board().getBallPosition(4, 4));
    board().onBeginDragBall(drop);
    board().onDraggingBall(drop);
    // A refused target leaves the Fork armed and unspent, so the touch on (2,2) below needs no
    // second useItem.
    EXPECT_EQ(board().getStatus(), P::TargetFork);
    EXPECT_TRUE(callsNamed("didUsedItem").empty());
    const engine::Vec2 ball = board().toWorldSpace(board().getBallPosition(2, 2));
    // Taken before the pick, because another ball may fall into (2,2). Afterwards the address is
    // only looked up in the list and never followed, as the ball may be gone.
    const BallNode* picked = board().getBallFromColumn(2, 2);
    board().onBeginDragBall(ball);
    board().onDraggingBall(ball);
    EXPECT_EQ(board().getStatus(), P::Effect);
    ASSERT_TRUE(play.runUntilWaiting(30.0));
    const auto& balls = board().getBalls();
    EXPECT_EQ(std::find(balls.begin(), balls.end(), picked), balls.end());
    EXPECT_EQ(callsNamed("didUsedItem").size(), 1u);
    EXPECT_EQ(record().getStepCurrent(), 0);
}

TEST_F(GimmickTest, DecorationMakesAPlainBallAVerticalLineAndRefusesCountdownBombs) {
    Grid grid;
    grid.withSpareMove().set(4, 4, "Rk").set(2, 2, "R");
    open(grid.fixture());
    board().useItem(kItem::Decoration);
    const engine::Vec2 countdown = board().toWorldSpace(board().getBallPosition(4, 4));
    board().onBeginDragBall(countdown);
    board().onDraggingBall(countdown);
    EXPECT_EQ(board().getStatus(), P::TargetDecoration);
    // The refusal left the item armed, so it is cancelled back to Idle before useItemAt starts a
    // second use on the plain red.
    board().cancelUseItem();
    EXPECT_EQ(board().getStatus(), P::Idle);
    ASSERT_TRUE(play.useItemAt(kItem::Decoration, 2, 2));
    ASSERT_TRUE(play.runUntilWaiting(30.0));
    EXPECT_EQ(typeAt(2, 2), kBall::Red);
    EXPECT_EQ(bombAt(2, 2), kBomb::LineVertical);
    EXPECT_EQ(record().getStepCurrent(), 0);
}

TEST_F(GimmickTest, AFairyChainWithoutABombLeavesCountdownsAlone) {
    Grid grid;
    grid.withSpareMove().set(5, 7, "Yk");
    BoardFixture fixture = grid.fixture();
    fixture.set("bakudan_count", "3");
    open(fixture);
    // Keep the countdown bomb out of the ten: only a pass with a bomb would count it down.
    ASSERT_TRUE(play.useFairy());
    // Ten balls gone may leave the board waiting or finish the play; the checks below hold for
    // both.
    ASSERT_TRUE(play.runUntilWaiting(30.0) || play.hasEnded());
    EXPECT_EQ(callsNamed("didUsedItem").size(), 1u);
    EXPECT_EQ(record().getStepCurrent(), 0);
    EXPECT_TRUE(callsNamed("didDecrementBakudanCount").empty());
    BallNode* countdown = board().getBallFromColumn(5, 7);
    ASSERT_TRUE(countdown && countdown->isBakudan());
    EXPECT_EQ(countdown->getCountBakudan(), 3);
    // A full board has 9 x 9 = 81 balls. A difference of ten means that no chain removed more and
    // that no new balls filled the gaps.
    EXPECT_EQ(81u - board().getBalls().size(), 10u);
}

TEST_F(GimmickTest, AFairyChainThatSetsOffABombEndsAsAMove) {
    // Every ball carries a line bomb, so the ten the Fairy picks set bombs off.
    Grid grid;
    // The index (column + 2 * row) % 6 moves by 1 along a row and by 2 up a column, so no two
    // neighbours share a colour and the board opens without a run. Row 0 starts red, blue, yellow;
    // row 1 starts yellow, green.
    static const char* const colours[6] = {"Rv", "Bv", "Yv", "Gv", "Pv", "Uv"};
    for (int row = 0; row < 9; ++row) {
        for (int column = 0; column < 9; ++column)
            grid.set(row, column, colours[(column + 2 * row) % 6]);
    }
    open(grid.fixture());
    std::vector<int> statuses;
    // The callback writes to a local vector by reference, so it has to be removed again before the
    // test returns.
    board().setOnStatusChanged([&](P::kStatus status) { statuses.push_back(status); });
    ASSERT_TRUE(play.useFairy());
    play.runUntilWaiting(60.0);
    board().setOnStatusChanged(nullptr);
    // Guards the four indexed reads below.
    ASSERT_GE(statuses.size(), 4u);
    EXPECT_EQ(statuses[0], P::FairyRunning);
    EXPECT_EQ(statuses[1], P::RandomVanish);
    EXPECT_EQ(statuses[2], P::VanishingNoStep);
    // The chain starts as a pass without a step and changes over to the status of a move once a
    // bomb goes off. It then settles like a move, yet the step count stays 0.
    EXPECT_EQ(statuses[3], P::Vanishing);
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), P::SettleAfterMove), statuses.end());
    EXPECT_EQ(record().getStepCurrent(), 0);
}

TEST_F(GimmickTest, ExtendAddsFiveToEveryCountdown) {
    Grid grid;
    grid.withSpareMove().set(5, 7, "Yk").set(2, 1, "Bk");
    BoardFixture fixture = grid.fixture();
    fixture.set("bakudan_count", "2");
    open(fixture);
    ASSERT_TRUE(play.useExtend());
    // Both countdowns start at 2, so each must read 2 + 5 = 7 as soon as useExtend returns. The
    // row comes first in getBallFromColumn, as in Grid::set.
    EXPECT_EQ(board().getBallFromColumn(5, 7)->getCountBakudan(), 7);
    EXPECT_EQ(board().getBallFromColumn(2, 1)->getCountBakudan(), 7);
    EXPECT_EQ(record().getStepCurrent(), 0);
}

TEST_F(GimmickTest, PrePlayItemsArePlacedOnPlainBalls) {
    Grid grid;
    grid.withSpareMove().set(5, 7, "Yk");
    BoardFixture fixture = grid.fixture();
    fixture.set("bakudan_count", "9");
    open(fixture, {kItem::StartStick, kItem::StartMiracle, kItem::StartWheel, kItem::StartBomb});
    int sticks = 0, miracles = 0, wheels = 0, others = 0;
    for (const BallNode* ball : board().getBalls()) {
        switch (ball->getBombType()) {
            case kBomb::Stick:
                ++sticks;
                break;
            case kBomb::Miracle:
                ++miracles;
                break;
            case kBomb::Wheel:
                ++wheels;
                break;
            case kBomb::None:
                break;
            default:
                // Catches bomb kinds other than the three named ones, so the total is pinned too:
                // 3 + 1 + 1 + 1 = 6 bombs from four items.
                ++others;
                break;
        }
    }
    EXPECT_EQ(sticks, 3);
    EXPECT_EQ(miracles, 1);
    EXPECT_EQ(wheels, 1);
    EXPECT_EQ(others, 1);
    // The countdown bomb is not a plain ball, so no item may have replaced it.
    EXPECT_TRUE(board().getBallFromColumn(5, 7)->isBakudan());
}

TEST_F(GimmickTest, ACountdownBombAtTheEndOfAMoveCountsDownAndReportsTheSmallest) {
    Grid grid = horizontalFour();
    grid.set(5, 7, "Yk");
    BoardFixture fixture = grid.fixture();
    fixture.set("bakudan_count", "4");
    open(fixture);
    ASSERT_TRUE(play.swap(1, 2, kDirection::Down));
    ASSERT_TRUE(play.runUntilWaiting(30.0));
    // One move gives one report, and this also makes the [0] below valid. With a single countdown
    // bomb the smallest value is its own, 4 - 1 = 3.
    ASSERT_EQ(callsNamed("didDecrementBakudanCount").size(), 1u);
    EXPECT_EQ(callsNamed("didDecrementBakudanCount")[0].args[0], 3);
}

}  // namespace
}  // namespace boardtest
