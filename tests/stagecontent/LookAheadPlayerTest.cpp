// The look-ahead player plays only swaps the board takes: every move it ranks on a stage's first
// board is accepted and costs a step, on plain boards and on boards of gimmicks, bombs and warps.
#include <gtest/gtest.h>

#include <string>

#include "board/HeadlessPlay.h"
#include "board/LookAheadPlayer.h"
#include "engine/core/Clock.h"
#include "engine/core/Random.h"
#include "stage/PlayingDataManager.h"

namespace {

std::string stagePath(int stageNo) {
    return std::string(BONBON_SOURCE_DIR) + "/content/stages/stage_" + std::to_string(stageNo) +
           ".json";
}

bool openAtStart(HeadlessPlay& play, int stageNo, std::uint64_t seed) {
    engine::Random::seed(seed);
    engine::Clock::fix(1'700'000'000.0);
    std::string error;
    if (!play.open(stagePath(stageNo), {}, false, &error)) return false;
    play.startPlay();
    return play.runUntilWaiting(60.0);
}

// Plain colours; two line bombs; blocks; a miracle and a line bomb; warps; nets and jelly.
class LookAheadPlayerTest : public ::testing::TestWithParam<int> {};

TEST_P(LookAheadPlayerTest, EveryRankedMoveIsOneTheBoardTakes) {
    const int stageNo = GetParam();
    std::vector<LookAheadPlayer::Move> moves;
    {
        HeadlessPlay play;
        ASSERT_TRUE(openAtStart(play, stageNo, 3));
        moves = LookAheadPlayer::rankMoves(play);
    }
    ASSERT_FALSE(moves.empty());
    for (std::size_t index = 1; index < moves.size(); ++index)
        EXPECT_GE(moves[index - 1].value, moves[index].value) << "not best first";
    for (const LookAheadPlayer::Move& move : moves) {
        HeadlessPlay play;
        ASSERT_TRUE(openAtStart(play, stageNo, 3));
        ASSERT_TRUE(play.swap(move.row, move.column, move.direction))
            << "stage " << stageNo << " move " << move.row << "," << move.column;
        ASSERT_TRUE(play.runUntilWaiting(120.0));
        EXPECT_EQ(PlayingDataManager::getInstance()->getStepCurrent(), 1)
            << "stage " << stageNo << ": the board undid " << move.row << "," << move.column
            << " direction " << move.direction;
    }
}

INSTANTIATE_TEST_SUITE_P(Stages, LookAheadPlayerTest, ::testing::Values(5, 6, 41, 115, 188, 64));

// The player plays to what the stage asks: stage 6 opens with a vertical line bomb beside a
// horizontal one and asks for that combination, so its best move is the swap of the two.
TEST(LookAheadPlayerGoalTest, PlaysToTheStagesConditions) {
    HeadlessPlay play;
    ASSERT_TRUE(openAtStart(play, 6, 1));
    const std::vector<LookAheadPlayer::Move> moves = LookAheadPlayer::rankMoves(play);
    ASSERT_FALSE(moves.empty());
    const LookAheadPlayer::Move& best = moves.front();
    const bool swapsTheBombs =
        (best.row == 4 && best.column == 3 && best.direction == kDirection::Right) ||
        (best.row == 4 && best.column == 4 && best.direction == kDirection::Left);
    EXPECT_TRUE(swapsTheBombs) << "best " << best.row << "," << best.column << " "
                               << best.direction;
}

}  // namespace
