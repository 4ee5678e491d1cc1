// The board's chance is its own: whatever the pictures draw from the engine's sources while a
// play goes on (particles, banners) changes nothing in the play, and the state the board started
// from builds the same board again. A play in a window therefore replays headless.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "board/HeadlessPlay.h"
#include "engine/core/Clock.h"
#include "engine/core/Random.h"
#include "stage/PlayingDataManager.h"

namespace {

std::string contentStage(int number) {
    return std::string(BONBON_SOURCE_DIR) + "/content/stages/stage_" + std::to_string(number) +
           ".json";
}

// Score, steps, frames and the colours of the board the play left.
using Outcome = std::tuple<int, int, std::uint64_t, std::string>;

std::string colours(const PlayStageNode& board) {
    std::string text;
    for (int row = 0; row < board.rows(); ++row) {
        for (int column = 0; column < board.columns(); ++column) {
            const BallNode* ball = board.getBallFromColumn(row, column);
            text += ball ? static_cast<char>('A' + ball->getBallType()) : '.';
        }
    }
    return text;
}

Outcome autoPlay(const std::string& stage, bool drawBeside) {
    engine::Random::seed(11);
    engine::Clock::fix(1'700'000'000.0);
    HeadlessPlay play;
    std::string error;
    EXPECT_TRUE(play.open(stage, {}, true, &error)) << error;
    if (drawBeside) {
        play.setOnFrame([] {
            engine::Random::next32();
            engine::Random::deviceSeed();
        });
    }
    play.startPlay();
    EXPECT_TRUE(play.runUntilEnded(3600.0));
    const PlayingDataManager& record = *PlayingDataManager::getInstance();
    return {record.getScoreCurrent(), record.getStepCurrent(), play.frames(),
            colours(*play.board())};
}

TEST(PlayChanceTest, DrawsBesideTheBoardChangeNothingInThePlay) {
    for (int stage : {3, 57, 140, 333}) {
        EXPECT_EQ(autoPlay(contentStage(stage), false), autoPlay(contentStage(stage), true))
            << "stage " << stage;
    }
}

TEST(PlayChanceTest, TheStartStateBuildsTheSameBoard) {
    engine::Random::unseed();
    HeadlessPlay first;
    std::string error;
    ASSERT_TRUE(first.open(contentStage(25), {}, false, &error)) << error;
    const BoardRandom::State start = first.board()->startRandomState();
    const std::string board = colours(*first.board());

    engine::Random::setState({start.draws, start.seeds});
    HeadlessPlay again;
    ASSERT_TRUE(again.open(contentStage(25), {}, false, &error)) << error;
    EXPECT_EQ(again.board()->startRandomState(), start);
    EXPECT_EQ(colours(*again.board()), board);
    engine::Random::unseed();
}

}  // namespace
