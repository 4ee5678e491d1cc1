// The turn cycle: the status sequence of a move, undo, drags, the judgement order, shuffling and
// the closing bonus.
#include "BoardTestSupport.h"

namespace boardtest {
namespace {

using TurnTest = BoardTest;
using P = PlayStageNode;

// Swapping (1, 2) down puts its red at (0, 2), between the reds at (0, 1) and (0, 3). The fourth
// red of the run is part of the base board.
Grid horizontalFour() {
    Grid grid;
    grid.withSpareMove().set(0, 1, "R").set(0, 3, "R").set(1, 2, "R");
    return grid;
}

TEST_F(TurnTest, AMoveRunsThroughItsStatusesBackToThePlayer) {
    open(horizontalFour().fixture());
    ASSERT_EQ(board().getStatus(), P::Idle);
    ASSERT_TRUE(play.swap(1, 2, kDirection::Down));
    // The list ends with the status in which the board waits again. SettleAfterMove comes between
    // the vanishing and Idle, and the judgement checked below belongs to that stretch.
    EXPECT_EQ(statusesUntilWaiting(), (std::vector<int>{P::Swapping, P::CheckSwap, P::Vanishing,
                                                        P::SettleAfterMove, P::Idle}));
    EXPECT_EQ(record().getStepCurrent(), 1);
    const auto mixes = callsNamed("vanishMix");
    ASSERT_EQ(mixes.size(), 1u);
    EXPECT_EQ(mixes[0].args, (std::vector<double>{0, 0}));
    EXPECT_EQ(callsNamed("endTurn").size(), 1u);
    // The judgement is asked once the board has settled, before the turn ends.
    ASSERT_EQ(callsNamed("checkGameStatus").size(), 1u);
    EXPECT_EQ(callsNamed("checkGameStatus")[0].result, 0);
}

TEST_F(TurnTest, ASwapWithoutARunIsUndoneAndCostsNothing) {
    Grid grid;
    open(grid.withSpareMove().fixture());
    const std::vector<int> before = typeGrid();
    // The swap is accepted, because it does start. That it makes nothing shows in the statuses,
    // which go from Swapping straight back to Idle without CheckSwap.
    ASSERT_TRUE(play.swap(4, 4, kDirection::Right));
    EXPECT_EQ(statusesUntilWaiting(), (std::vector<int>{P::Swapping, P::Idle}));
    EXPECT_EQ(typeGrid(), before);
    EXPECT_EQ(record().getStepCurrent(), 0);
    EXPECT_TRUE(callsNamed("didSwapBall").empty());
    EXPECT_TRUE(callsNamed("vanishMix").empty());
}

TEST_F(TurnTest, ADragSwapsFromTenUnitsOn) {
    Grid grid;
    open(grid.withSpareMove().fixture());
    const engine::Vec2 centre = board().getBallPosition(4, 4);
    ASSERT_TRUE(board().onBeginDragBall(board().toWorldSpace(centre)));
    // The distance is measured from the ball's centre, where the drag began: 9 units leave the
    // board idle, 10 start the swap without the finger being lifted.
    board().onDraggingBall(board().toWorldSpace(centre + engine::Vec2(9.0f, 0.0f)));
    EXPECT_EQ(board().getStatus(), P::Idle);
    board().onDraggingBall(board().toWorldSpace(centre + engine::Vec2(10.0f, 0.0f)));
    EXPECT_EQ(board().getStatus(), P::Swapping);
    EXPECT_EQ(record().getLastSwapDirection(), kDirection::Right);
}

// A netted or locked ball is refused before anything moves: swap gives false and the status stays
// Idle, unlike a swap without a run, which starts and is undone. The move from (1, 2) would make
// four reds if the net were not there.
TEST_F(TurnTest, BallsInNetsAndLocksCannotBeSwapped) {
    BoardFixture fixture = horizontalFour().fixture();
    fixture.front = emptyLayer();
    setLayer(fixture.front, 1, 2, "n");
    setLayer(fixture.front, 4, 4, "l");
    open(fixture);
    EXPECT_FALSE(play.swap(1, 2, kDirection::Down));
    EXPECT_FALSE(play.swap(4, 4, kDirection::Left));
    EXPECT_EQ(board().getStatus(), P::Idle);
}

TEST_F(TurnTest, AMiracleIsNotSwappedWithADropButIsWithAMiracle) {
    Grid grid;
    // The miracle at (4, 4) has the drop on its right and the second miracle below it, since Down
    // leads to the lower row. The second swap relies on the first having been undone, which puts
    // the miracle back at (4, 4).
    grid.withSpareMove().set(4, 4, "M").set(4, 5, "DA").set(3, 4, "M");
    open(grid.fixture());
    ASSERT_TRUE(play.swap(4, 4, kDirection::Right));
    EXPECT_EQ(statusesUntilWaiting(), (std::vector<int>{P::Swapping, P::Idle}));
    EXPECT_EQ(record().getStepCurrent(), 0);
    ASSERT_TRUE(play.swap(4, 4, kDirection::Down));
    const std::vector<int> statuses = statusesUntilWaiting();
    // The size is asserted first because the next check reads the second entry.
    ASSERT_GE(statuses.size(), 3u);
    EXPECT_EQ(statuses[1], P::MiracleSwapped);
    EXPECT_EQ(record().getStepCurrent(), 1);
}

// A countdown bomb at 1 before a move that vanishes four reds.
BoardFixture countdownAtOne(int redsToClear) {
    // The bomb at (5, 7) stands apart from the run in row 0, so the move does not take it away.
    // The number of reds decides the outcome: four vanish, so a goal of 3 is met and a goal of 10
    // is not.
    BoardFixture fixture = horizontalFour().set(5, 7, "Yk").fixture();
    fixture.set("bakudan_count", "1").conditions({{"ball_1", redsToClear}});
    return fixture;
}

TEST_F(TurnTest, ACountdownAtOneEndsThePlayAfterTheMove) {
    open(countdownAtOne(10));
    ASSERT_EQ(board().getBallFromColumn(5, 7)->getCountBakudan(), 1);
    ASSERT_TRUE(play.swap(1, 2, kDirection::Down));
    // Waiting includes a play that has ended, so this returns true with the board in GameEnd.
    ASSERT_TRUE(play.runUntilWaiting(30.0));
    EXPECT_EQ(callsNamed("explodedBakudan").size(), 1u);
    EXPECT_TRUE(callsNamed("didDecrementBakudanCount").empty());
    EXPECT_EQ(board().getStatus(), P::GameEnd);
    EXPECT_EQ(board().getBallFromColumn(5, 7)->getCountBakudan(), 0);
    EXPECT_EQ(play.sceneStatus(), HeadlessPlay::SceneStatus::ExplodedBakudan);
}

TEST_F(TurnTest, AClearBeatsACountdownReachingZeroInTheSameMove) {
    open(countdownAtOne(3));
    ASSERT_TRUE(play.swap(1, 2, kDirection::Down));
    ASSERT_TRUE(play.runUntilEnded(60.0));
    EXPECT_TRUE(callsNamed("explodedBakudan").empty());
    ASSERT_FALSE(callsNamed("checkGameStatus").empty());
    // The first judgement already gives 2, the result of a cleared stage, where a move that lets
    // play go on gives 0. The explosion is therefore not reported, although the count was at 1.
    EXPECT_EQ(callsNamed("checkGameStatus")[0].result, 2);
    EXPECT_TRUE(play.isCleared());
}

TEST_F(TurnTest, NoMoveAtTheStartShufflesForAtLeastFiveSteps) {
    // A grid without the spare move has no move at all, so the board is already shuffling when
    // open returns, before a frame is stepped.
    open(Grid().fixture());
    EXPECT_EQ(board().getStatus(), P::Shuffling);
    EXPECT_EQ(callsNamed("shuffleBall").size(), 1u);
    ASSERT_TRUE(play.runUntilWaiting(30.0));
    EXPECT_GE(play.time(), 0.4);
    EXPECT_TRUE(board().checkCanSwap());
    // The shuffle moves no gimmick and no bomb and leaves one ball per cell.
    EXPECT_EQ(play.checkInvariants(), "");
}

// One row: "R R B R" and then the given balls; the move makes three reds.
BoardFixture oneRow(const std::string& rest) {
    BoardFixture fixture;
    // Swapping column 2 to the right turns "R R B R" into "R R R B". Once the three R have
    // vanished, the B and the given balls are what the next search has to work with.
    fixture.balls = {"R R B R " + rest};
    return fixture;
}

TEST_F(TurnTest, NoMoveButThreeOfAColourShuffles) {
    open(oneRow("G Y G Y G"));
    ASSERT_TRUE(play.swap(0, 2, kDirection::Right));
    // Stepping stops in the frame that reports the shuffle, or after 600 frames, so that a missing
    // shuffle fails the check below and does not hang the test.
    for (int frame = 0; frame < 600 && callsNamed("shuffleBall").empty(); ++frame) play.step();
    EXPECT_EQ(callsNamed("shuffleBall").size(), 1u);
    EXPECT_TRUE(callsNamed("cannotMove").empty());
}

TEST_F(TurnTest, NoMoveAndAtMostTwoOfEveryColourEndsThePlay) {
    // After the move B, G, Y, U, Y and P are left. Y is there twice and the others once, so no
    // order of them could make three in a row. The row of the test above keeps three G and can be
    // shuffled.
    open(oneRow("G Y U Y P"));
    ASSERT_TRUE(play.swap(0, 2, kDirection::Right));
    ASSERT_TRUE(play.runUntilEnded(30.0));
    EXPECT_EQ(callsNamed("cannotMove").size(), 1u);
    EXPECT_TRUE(callsNamed("shuffleBall").empty());
    EXPECT_EQ(board().getStatus(), P::GameEnd);
}

TEST_F(TurnTest, TheBonusTurnsTheStepsLeftIntoBombsOneByOne) {
    BoardFixture fixture = horizontalFour().fixture();
    // Four steps less the one for the move leave three. The bonus draws 3, 2, 1 and 0, which makes
    // four calls, 0.1 s apart. The goal of 3 is met by the four reds of the move.
    fixture.set("step_limit", "4").conditions({{"ball_1", 3}});
    open(fixture);
    ASSERT_TRUE(play.swap(1, 2, kDirection::Down));
    ASSERT_TRUE(play.runUntilEnded(120.0));
    EXPECT_TRUE(play.isCleared());
    const auto rests = callsNamed("drawRestStepFromBonus");
    ASSERT_EQ(rests.size(), 4u);
    for (int index = 0; index < 4; ++index) EXPECT_EQ(rests[index].args[0], 3 - index);
    EXPECT_NEAR(rests[1].time - rests[0].time, 0.1, 1e-9);
    EXPECT_NEAR(rests[2].time - rests[0].time, 0.2, 1e-9);
    EXPECT_NEAR(rests[3].time - rests[0].time, 0.3, 1e-9);
    EXPECT_EQ(callsNamed("didBonus").size(), 1u);
    EXPECT_FALSE(board().existBombBall());
    // The steps turned into bombs are not counted as made.
    EXPECT_EQ(record().getStepCurrent(), 1);
}

TEST_F(TurnTest, ATimeStageEndsWhenItsTimeIsUp) {
    BoardFixture fixture = horizontalFour().fixture();
    // A step limit of -1 leaves the time as the limit. The goal of 100 is out of reach, as no move
    // is made, so the clock ends the play; one frame of tolerance covers the step on which that is
    // noticed.
    fixture.set("step_limit", "-1").set("time_limit", "5").conditions({{"ball_1", 100}});
    open(fixture);
    ASSERT_TRUE(play.runUntilEnded(30.0));
    EXPECT_EQ(play.sceneStatus(), HeadlessPlay::SceneStatus::NoMoreTime);
    EXPECT_EQ(record().getTimeCurrent(), 5);
    EXPECT_NEAR(play.time(), 5.0, 1.0 / 60);
}

TEST_F(TurnTest, AContinueAfterTheLastStepGivesTheBoardBack) {
    BoardFixture fixture = horizontalFour().fixture();
    fixture.set("step_limit", "1").conditions({{"ball_1", 100}});
    open(fixture);
    ASSERT_TRUE(play.swap(1, 2, kDirection::Down));
    ASSERT_TRUE(play.runUntilEnded(30.0));
    EXPECT_EQ(play.sceneStatus(), HeadlessPlay::SceneStatus::NoMoreStep);
    EXPECT_EQ(board().getStatus(), P::GameEnd);
    // The scene's continue: five steps back, then the board resumes.
    record().minusStep(5);
    board().doContine();
    EXPECT_EQ(board().getStatus(), P::Idle);
    EXPECT_EQ(record().getStepCurrent(), 0);
}

TEST_F(TurnTest, AHintShowsAfterThreeSecondsAndStopsWithTheNextMove) {
    open(horizontalFour().fixture());
    auto hinted = [this] {
        int count = 0;
        for (BallNode* ball : board().getBalls()) {
            // The comparison adds 1 for a ball with a running hint and 0 for any other.
            count += ball->actionByTag(BallNode::TagHintAnimation) != nullptr;
        }
        return count;
    };
    // 170 frames are 2.83 s, just short of the three seconds, and the 20 after them bring the time
    // to 3.17 s. The gap leaves room for the exact frame on which the hint starts.
    for (int frame = 0; frame < 170; ++frame) play.step();
    EXPECT_EQ(hinted(), 0);
    for (int frame = 0; frame < 20; ++frame) play.step();
    // The best move is the run of four: the ball to drag and the one it is swapped with.
    EXPECT_EQ(hinted(), 2);
    EXPECT_NE(board().getBallFromColumn(1, 2)->actionByTag(BallNode::TagHintAnimation), nullptr);
    ASSERT_TRUE(play.swap(1, 2, kDirection::Down));
    // No frame is stepped after the swap, so the hint must be stopped by the swap itself.
    EXPECT_EQ(hinted(), 0);
}

TEST_F(TurnTest, APreparedMoveReplacesThePlayersNextTouch) {
    open(horizontalFour().fixture());
    const engine::Vec2 from = board().getBallPosition(1, 2);
    // The points are given before the status is set, so the move is ready when the touch comes.
    // The target lies 20 units below the ball, which makes it the swap down that completes the run
    // of four.
    board().setScriptedMove(board().toWorldSpace(from),
                            board().toWorldSpace(from + engine::Vec2(0, -20)));
    board().setStatus(P::ScriptedMove);
    // Wherever the player touches, the prepared swap is made.
    EXPECT_FALSE(board().onBeginDragBall(board().toWorldSpace(board().getBallPosition(6, 6))));
    EXPECT_EQ(board().getStatus(), P::Swapping);
    ASSERT_TRUE(play.runUntilWaiting(30.0));
    EXPECT_EQ(record().getStepCurrent(), 1);
}

TEST_F(TurnTest, TheCountdownExplosionCallsBackAfterOneAndAHalfSeconds) {
    open(countdownAtOne(10));
    ASSERT_TRUE(play.swap(1, 2, kDirection::Down));
    ASSERT_TRUE(play.runUntilWaiting(30.0));
    ASSERT_EQ(board().getStatus(), P::GameEnd);
    const double start = play.time();
    // A callback that does not come leaves -1 here, which is far from the expected time and fails
    // the check. The 120 frames are 2 s, enough for the 1.5 s.
    double calledAt = -1;
    board().doBakudanEffect([&] { calledAt = play.time(); });
    for (int frame = 0; frame < 120; ++frame) play.step();
    EXPECT_NEAR(calledAt - start, 1.5, 1.0 / 60 + 1e-9);
}

}  // namespace
}  // namespace boardtest
