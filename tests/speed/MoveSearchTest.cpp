// The move search keeps its own table of the board up to date as balls and tiles change. These
// tests hold it to a plain search written straight from the rules, which asks the board about
// every cell afresh, after every frame of whole plays; and the board's twister to the standard
// library's.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "board/HeadlessPlay.h"
#include "board/StageTileBackNode.h"
#include "board/StageTileFrontNode.h"
#include "board/StressStage.h"
#include "engine/core/Clock.h"
#include "engine/core/Random.h"
#include "model/BoardTwister.h"

namespace {

using Move = PlayStageNode::CanSwapBall;

int colourOf(const BallNode* ball) {
    const kBall::Type type = ball->getBallType();
    return type <= kBall::BakudanPurple ? kBall::Util::convertNormalBallIfBakudan(type) : -1;
}

// The search as the rules give it, over the board's own answers.
std::vector<Move> plainSearch(const PlayStageNode& board) {
    std::vector<Move> moves;
    const kDirection::Type directions[4] = {kDirection::Up, kDirection::Right, kDirection::Down,
                                            kDirection::Left};
    for (BallNode* a : board.getBalls()) {
        const Cell from = board.cellOf(a);
        if (from.isNull() || !board.canSwapBall(a)) continue;
        const int key = colourOf(a);
        bool jelly = board.backTile(from.row, from.column)->isJelly();
        for (kDirection::Type direction : directions) {
            const int row = from.row + kDirection::rowStep(direction);
            const int column = from.column + kDirection::columnStep(direction);
            BallNode* b = board.getBallFromColumn(row, column);
            if (!b || !board.canSwapBall(b) || b->isDrop()) continue;
            int priority = (a->getBombType() == kBomb::Miracle && !b->isGimmick()) ? 5 : 0;
            if (a->isBomb() && b->isBomb()) priority = 8;
            bool bomb = false, bakudan = false;
            if (key >= 0 && colourOf(b) != key) {
                for (const bool vertical : {false, true}) {
                    int count = 1;
                    for (const int way : {1, -1}) {
                        for (int r = row + (vertical ? way : 0), c = column + (vertical ? 0 : way);
                             board.isInside(r, c);
                             r += vertical ? way : 0, c += vertical ? 0 : way) {
                            const BallNode* ball = board.getBallFromColumn(r, c);
                            if (!ball || ball == a || colourOf(ball) != key ||
                                !board.frontTile(r, c)->canVanishBall())
                                break;
                            ++count;
                            jelly = jelly || board.backTile(r, c)->isJelly();
                            bomb = bomb || ball->isBomb();
                            bakudan = bakudan || ball->isBakudan();
                        }
                    }
                    if (count < 3) continue;
                    if (jelly || bomb) priority = std::max(priority, 4);
                    if (bakudan) priority = 10;
                    priority = std::max(priority, count == 3 ? 1 : count == 4 ? 2 : 4);
                    break;
                }
            }
            if (priority > 0) moves.push_back({direction, a, priority});
        }
    }
    return moves;
}

std::string describe(const std::vector<Move>& moves) {
    std::string text;
    for (const Move& move : moves) {
        text += std::to_string(move.direction) + ":" + std::to_string(move.priority) + " ";
    }
    return text;
}

class MoveSearchTest : public ::testing::Test {
protected:
    void TearDown() override {
        engine::Random::unseed();
        engine::Clock::release();
    }

    // Auto-plays the opened stage to its end, comparing the search with the plain one after
    // every frame in which no two balls share a cell.
    void playAndCompare(HeadlessPlay& play, const std::string& name) {
        int compared = 0;
        int failures = 0;
        play.setOnFrame([&] {
            if (failures > 0 || !play.checkInvariants().empty()) return;
            const PlayStageNode& board = *play.board();
            std::vector<Move> found;
            board.gatherCanSwapBalls(found);
            const std::vector<Move> expected = plainSearch(board);
            ++compared;
            const bool same = found.size() == expected.size() &&
                              std::equal(found.begin(), found.end(), expected.begin(),
                                         [](const Move& x, const Move& y) {
                                             return x.direction == y.direction &&
                                                    x.ball == y.ball && x.priority == y.priority;
                                         });
            if (!same || board.checkCanSwap() != !expected.empty()) {
                ++failures;
                ADD_FAILURE() << name << " at " << play.time() << " s: found " << describe(found)
                              << "expected " << describe(expected);
            }
        });
        play.startPlay();
        play.runUntilEnded(1800.0);
        EXPECT_GT(compared, 0) << name;
        comparedFrames += compared;
    }
    int comparedFrames = 0;
};

TEST_F(MoveSearchTest, FollowsTheBoardThroughWholePlaysOfEveryStage) {
    std::vector<std::string> stages;
    for (const char* folder : {"/content/stages", "/tests/fixtures/board/soak"}) {
        for (const auto& entry :
             std::filesystem::directory_iterator(std::string(BONBON_SOURCE_DIR) + folder)) {
            if (entry.path().extension() == ".json") stages.push_back(entry.path().string());
        }
    }
    ASSERT_GE(stages.size(), 10u);
    for (const std::string& stage : stages) {
        // Every content stage once, the hand-made soak stages with a few seeds.
        const std::uint64_t seeds = stage.find("/soak/") != std::string::npos ? 3 : 1;
        for (std::uint64_t seed = 1; seed <= seeds; ++seed) {
            engine::Random::seed(seed);
            engine::Clock::fix(1'700'000'000.0);
            HeadlessPlay play;
            std::string error;
            ASSERT_TRUE(play.open(stage, {}, true, &error)) << error;
            playAndCompare(play, stage + " seed " + std::to_string(seed));
        }
    }
    EXPECT_GT(comparedFrames, 10000);
}

// Random stages put every gimmick, bombs, countdowns, drops, locks and jelly on the board, with
// pre-play miracles and wheels on some.
TEST_F(MoveSearchTest, FollowsTheBoardOnStagesWithEveryGimmick) {
    for (std::uint32_t seed = 1; seed <= 60; ++seed) {
        engine::Random::seed(seed * 104729u);
        engine::Clock::fix(1'700'000'000.0);
        const StressStage stage = StressStage::make(seed);
        HeadlessPlay play;
        std::string error;
        const std::vector<kItem::Type> items =
            seed % 3 == 0 ? std::vector<kItem::Type>{kItem::StartMiracle, kItem::StartWheel}
                          : std::vector<kItem::Type>{};
        if (!play.open(stage.rules, stage.records, items, true, &error)) continue;
        playAndCompare(play, "random stage " + std::to_string(seed));
    }
    EXPECT_GT(comparedFrames, 10000);
}

// A board whose table is too big for the bit sets (12 x 11 cells) is searched ball by ball; the
// random stages are widened for it, each row and column repeating its first cells.
TEST_F(MoveSearchTest, FollowsTheBoardOnBoardsTooBigForTheBitSets) {
    auto widen = [](auto& grid, std::size_t rows, std::size_t columns) {
        for (auto& row : grid) {
            for (std::size_t column = 0; row.size() < columns; ++column) row.push_back(row[column]);
        }
        for (std::size_t row = 0; grid.size() < rows; ++row) grid.push_back(grid[row]);
    };
    for (std::uint32_t seed = 1; seed <= 12; ++seed) {
        engine::Random::seed(seed * 7919u);
        engine::Clock::fix(1'700'000'000.0);
        StressStage stage = StressStage::make(seed);
        widen(stage.records.back, 12, 11);
        widen(stage.records.front, 12, 11);
        widen(stage.records.balls, 12, 11);
        widen(stage.records.frames, 12, 11);
        HeadlessPlay play;
        std::string error;
        if (!play.open(stage.rules, stage.records, {}, true, &error)) continue;
        ASSERT_EQ(play.board()->rows(), 12);
        playAndCompare(play, "wide random stage " + std::to_string(seed));
    }
    EXPECT_GT(comparedFrames, 1000);
}

// The best moves are those of the top priority in search order, shuffled by the engine's draws
// (one a move, from the last place down): the same seed gives the same list.
TEST_F(MoveSearchTest, BestMovesAreTheTopOnesShuffledByTheEnginesDraws) {
    int shuffled = 0;
    for (std::uint64_t seed = 1; seed <= 40; ++seed) {
        engine::Random::seed(seed);
        engine::Clock::fix(1'700'000'000.0);
        HeadlessPlay play;
        std::string error;
        ASSERT_TRUE(play.open(std::string(BONBON_SOURCE_DIR) + "/content/stages/stage_" +
                                  std::to_string(seed) + ".json",
                              {}, false, &error))
            << error;
        play.startPlay();
        play.runUntilWaiting(60.0);
        std::vector<Move> expected = plainSearch(*play.board());
        ASSERT_FALSE(expected.empty());
        int best = 0;
        for (const Move& move : expected) best = std::max(best, move.priority);
        std::erase_if(expected, [best](const Move& move) { return move.priority < best; });

        engine::Random::seed(seed * 31);
        for (std::size_t left = expected.size(); left > 1; --left)
            std::swap(expected[left - 1], expected[engine::Random::next32() % left]);
        engine::Random::seed(seed * 31);
        std::vector<Move> found;
        play.board()->gatherCanSwapBallsWithHighPriority(found);
        ASSERT_EQ(found.size(), expected.size());
        for (std::size_t i = 0; i < found.size(); ++i) {
            EXPECT_EQ(found[i].ball, expected[i].ball) << "seed " << seed << " move " << i;
            EXPECT_EQ(found[i].direction, expected[i].direction);
        }
        if (found.size() > 1) ++shuffled;
    }
    EXPECT_GT(shuffled, 5);
}

TEST(BoardTwisterTest, DrawsWhatAStandardTwisterDraws) {
    BoardTwister twister;
    // Seeds 2901 and 4307 each have a word (339, 518) whose top bits the carry of its index
    // changes, so the twister's shortcut for those bits must step aside there.
    for (std::uint32_t seed : {0u, 1u, 5489u, 0x80000000u, 0xffffffffu, 123456789u, 2901u, 4307u}) {
        std::mt19937 standard(seed);
        twister.seed(seed);
        // Past the draws worked out word by word and into those of a whole twister.
        for (int draw = 0; draw < 1500; ++draw) {
            ASSERT_EQ(twister(), standard()) << "seed " << seed << " draw " << draw;
        }
    }
    // Reseeding starts over, whatever was drawn before.
    twister.seed(42);
    std::mt19937 standard(42);
    EXPECT_EQ(twister(), standard());
}

}  // namespace
