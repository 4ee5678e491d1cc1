// Gravity and refill: warps, diagonal slides, nets in a column, and the spawners' schedules.
#include "BoardTestSupport.h"

namespace boardtest {
namespace {

using FallTest = BoardTest;

TEST_F(FallTest, ABallFallsThroughAWarpInOneJumpFromAboveTheExit) {
    Grid grid;
    grid.withSpareMoveInTheMiddle();
    // Column 1 above the exit does not exist: the exit is fed by the warp only. (Columns are
    // settled from the left, so the exit is emptied before the entrance's column is looked at.)
    for (int row = 5; row < 9; ++row) grid.set(row, 1, "#");
    BoardFixture fixture = grid.fixture();
    fixture.fall = emptyLayer();
    setLayer(fixture.fall, 4, 7, "i0");
    setLayer(fixture.fall, 4, 1, "o0");
    open(fixture);
    BallNode* traveller = board().getBallFromColumn(4, 7);
    const int travellerType = traveller->getBallType();
    const int aboveType = typeAt(5, 7);

    ASSERT_TRUE(play.useItemAt(kItem::Fork, 0, 1));
    int jumpFrame = -1, landFrame = -1;
    for (int frame = 0; frame < 600 && !play.isWaitingForPlayer(); ++frame) {
        play.step();
        if (jumpFrame < 0 && board().cellOf(traveller) == Cell(4, 1)) {
            jumpFrame = frame;
            EXPECT_EQ(traveller->position(), board().getBallPosition(5, 1));
        }
        if (jumpFrame >= 0 && landFrame < 0 && traveller->getStatus() == BallNode::Static) {
            landFrame = frame;
        }
    }
    ASSERT_GE(jumpFrame, 0);
    EXPECT_EQ(landFrame - jumpFrame, 6);  // 0.1 s
    EXPECT_EQ(typeAt(4, 1), travellerType);
    // The column above the entrance moves down into it.
    EXPECT_EQ(typeAt(4, 7), aboveType);
    EXPECT_EQ(typeAt(8, 7), -1);
    EXPECT_EQ(play.checkInvariants(), "");
}

TEST_F(FallTest, AWarpThatWouldCarryBallsRoundForEverIsTakenOut) {
    Grid grid;
    grid.withSpareMove();
    BoardFixture fixture = grid.fixture();
    fixture.fall = emptyLayer();
    // Up the same column: whatever leaves the exit falls back into the entrance.
    setLayer(fixture.fall, 2, 4, "i0");
    setLayer(fixture.fall, 6, 4, "o0");
    // Down and across: kept.
    setLayer(fixture.fall, 6, 1, "i1");
    setLayer(fixture.fall, 3, 7, "o1");
    open(fixture);
    EXPECT_EQ(board().backTile(2, 4)->getGimmickFallType(), kGimmickFall::Normal);
    EXPECT_EQ(board().backTile(6, 4)->getWarpEnterRow(), -1);
    EXPECT_EQ(board().backTile(6, 1)->getGimmickFallType(), kGimmickFall::WarpEnter);
    EXPECT_EQ(board().backTile(3, 7)->getWarpEnterRow(), 6);
    ASSERT_TRUE(play.useItemAt(kItem::Fork, 0, 4));
    EXPECT_TRUE(play.runUntilWaiting(30.0));
}

TEST_F(FallTest, AStraightFallTakesATenthOfASecondPerRow) {
    Grid grid;
    grid.withSpareMove().set(0, 1, "R").set(0, 3, "R").set(1, 2, "R");
    // Column 0 loses its bottom ball, so (1,0) falls one row; the vertical run of column 2
    // case is covered by the shapes test.
    open(grid.fixture());
    BallNode* faller = board().getBallFromColumn(1, 0);
    ASSERT_TRUE(play.swap(1, 2, kDirection::Down));
    int started = -1, landed = -1;
    for (int frame = 0; frame < 600 && !play.isWaitingForPlayer(); ++frame) {
        play.step();
        if (started < 0 && faller->getStatus() == BallNode::Falling) started = frame;
        if (started >= 0 && landed < 0 && faller->getStatus() == BallNode::Static) landed = frame;
    }
    ASSERT_GE(started, 0);
    EXPECT_EQ(landed - started, 6);
    EXPECT_EQ(board().cellOf(faller), Cell(0, 0));
}

TEST_F(FallTest, BelowANetTheUpRightBallSlidesIn) {
    Grid grid;
    grid.withSpareMove();
    grid.set(8, 0, "R").set(8, 1, "R").set(8, 2, "B").set(7, 2, "R");
    BoardFixture fixture = grid.fixture();
    fixture.front = emptyLayer();
    setLayer(fixture.front, 4, 4, "n");
    open(fixture);
    BallNode* held = board().getBallFromColumn(4, 4);
    BallNode* upRight = board().getBallFromColumn(4, 5);
    BallNode* upLeft = board().getBallFromColumn(4, 3);
    ASSERT_TRUE(play.useItemAt(kItem::Fork, 0, 4));
    ASSERT_TRUE(play.runUntilWaiting(30.0));
    // Nothing falls past the net; the cell below it is fed from the upper right.
    EXPECT_EQ(board().cellOf(held), Cell(4, 4));
    EXPECT_EQ(board().cellOf(upRight), Cell(3, 4));
    EXPECT_EQ(board().cellOf(upLeft), Cell(4, 3));
    EXPECT_EQ(play.checkInvariants(), "");
}

// A stage whose only spawner is (8,4), with the given extra properties.
BoardFixture singleSpawner() {
    Grid grid;
    grid.withSpareMove();
    BoardFixture fixture = grid.fixture();
    fixture.fall = emptyLayer();
    setLayer(fixture.fall, 8, 4, "s");
    return fixture;
}

TEST_F(FallTest, ACountdownBombWinsOverAChocolateWallDueInTheSameRefill) {
    BoardFixture fixture = singleSpawner();
    fixture.set("bakudan_count", "7").set("span_add_bakudan", "5").set("span_add_wall_choco", "5");
    open(fixture);
    ASSERT_TRUE(play.useItemAt(kItem::Fork, 8, 4));
    ASSERT_TRUE(play.runUntilWaiting(30.0));
    BallNode* spawned = board().getBallFromColumn(8, 4);
    ASSERT_NE(spawned, nullptr);
    EXPECT_TRUE(spawned->isBakudan());
    EXPECT_EQ(spawned->getCountBakudan(), 7);
    for (const BallNode* ball : board().getBalls())
        EXPECT_NE(ball->getBallType(), kBall::WallChoco);
}

TEST_F(FallTest, AStageNeedingDropsSpawnsOneAtTheFirstRefillWhenNoneIsOnTheBoard) {
    BoardFixture fixture = singleSpawner();
    fixture.conditions({{"drop_1", 2}});
    open(fixture);
    ASSERT_TRUE(play.useItemAt(kItem::Fork, 8, 4));
    ASSERT_TRUE(play.runUntilWaiting(30.0));
    EXPECT_EQ(typeAt(8, 4), kBall::DropA);
    EXPECT_EQ(record().getAlreadyAddStageDrop(kBall::DropA), 1);
}

TEST_F(FallTest, OnlyOneCountdownBombIsMadeInATurn) {
    Grid grid;
    grid.withSpareMoveInTheMiddle();
    // A top-row run of three reds made by moving (7,2) up; three spawners refill it.
    grid.set(8, 0, "R").set(8, 1, "R").set(8, 2, "B").set(7, 2, "R");
    BoardFixture fixture = grid.fixture();
    fixture.fall = emptyLayer();
    for (int column = 0; column < 3; ++column) setLayer(fixture.fall, 8, column, "s");
    fixture.set("step_limit", "21").set("bakudan_count", "9").set("span_add_bakudan", "5");
    open(fixture);
    ASSERT_TRUE(play.swap(7, 2, kDirection::Up));
    ASSERT_TRUE(play.runUntilWaiting(30.0));
    int countdowns = 0;
    for (const BallNode* ball : board().getBalls()) countdowns += ball->isBakudan() ? 1 : 0;
    EXPECT_EQ(countdowns, 1);
    // Made during the move, it was counted down once when the move ended.
    for (const BallNode* ball : board().getBalls()) {
        if (ball->isBakudan()) {
            EXPECT_EQ(ball->getCountBakudan(), 8);
        }
    }
    EXPECT_EQ(callsNamed("didDecrementBakudanCount").size(), 1u);
}

TEST_F(FallTest, GeometryPlacesTheMiddleCellAtTheOrigin) {
    open(Grid().withSpareMove().fixture());
    EXPECT_EQ(board().getBallPosition(0, 0), engine::Vec2(-280, -280));
    EXPECT_EQ(board().getBallPosition(8, 8), engine::Vec2(280, 280));
    EXPECT_EQ(board().getBallPosition(4, 4), engine::Vec2(0, 0));
    EXPECT_EQ(board().getCellFromPosition({70, -140}), Cell(2, 5));
    EXPECT_TRUE(board().getCellFromPosition({71, -140}).isNull());
    EXPECT_TRUE(board().getCellFromPosition({350, 0}).isNull());
    // The index answers as a scan of the list would.
    for (int row = 0; row < 9; ++row) {
        for (int column = 0; column < 9; ++column) {
            BallNode* scanned = nullptr;
            for (BallNode* ball : board().getBalls()) {
                if (ball->getStaticPosition() == board().getBallPosition(row, column)) {
                    scanned = ball;
                    break;
                }
            }
            EXPECT_EQ(board().getBallFromColumn(row, column), scanned);
            EXPECT_EQ(board().getBallFromPosition(board().getBallPosition(row, column)), scanned);
        }
    }
}

}  // namespace
}  // namespace boardtest
