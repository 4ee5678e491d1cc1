// The move search and its priorities.
#include <algorithm>

#include "BoardTestSupport.h"

namespace boardtest {
namespace {

// The cells are laid over the grid's base board. The case with no cells expects 0, so the base
// board has no move of its own, and a priority comes from what the case adds. RunOfThree sets two
// reds and takes its third from the base board.
struct SearchCase {
    const char* name;
    std::vector<std::tuple<int, int, const char*>> cells;
    const char* jellyAt;  // "row,column" or nullptr
    int best;             // highest priority found, 0 for none
};

class SearchTest : public BoardTest, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(SearchTest, FindsTheBestMove) {
    const SearchCase& c = GetParam();
    Grid grid;
    for (const auto& [row, column, token] : c.cells) grid.set(row, column, token);
    BoardFixture fixture = grid.fixture();
    if (c.jellyAt) {
        fixture.back = emptyLayer();
        // Subtracting '0' turns the characters into numbers: "0,1" gives row 0 and column 1. The
        // fixed indexes 0 and 2 hold for single digits alone.
        setLayer(fixture.back, c.jellyAt[0] - '0', c.jellyAt[2] - '0', "j");
    }
    open(fixture);
    std::vector<PlayStageNode::CanSwapBall> moves;
    board().gatherCanSwapBalls(moves);
    // Starting at 0 makes an empty list of moves come out as the value that stands for no move.
    int best = 0;
    for (const auto& move : moves) best = std::max(best, move.priority);
    EXPECT_EQ(best, c.best);
    EXPECT_EQ(board().checkCanSwap(), c.best > 0);
    if (c.best > 0) {
        std::vector<PlayStageNode::CanSwapBall> top;
        board().gatherCanSwapBallsWithHighPriority(top);
        // Without this check an empty list would pass, as the loop below would compare nothing.
        ASSERT_FALSE(top.empty());
        for (const auto& move : top) EXPECT_EQ(move.priority, c.best);
    }
}

// The last argument turns the case name into the test name, so names must be unique and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Priorities, SearchTest,
    ::testing::Values(
        SearchCase{"NothingOnTheBaseBoard", {}, nullptr, 0},
        SearchCase{"RunOfThree", {{0, 1, "R"}, {1, 2, "R"}}, nullptr, 1},
        SearchCase{"RunOfFour", {{0, 1, "R"}, {0, 3, "R"}, {1, 2, "R"}}, nullptr, 2},
        SearchCase{"RunOfFive", {{0, 1, "R"}, {0, 3, "R"}, {0, 4, "R"}, {1, 2, "R"}}, nullptr, 4},
        SearchCase{"RunOverJelly", {{0, 1, "R"}, {1, 2, "R"}}, "0,1", 4},
        SearchCase{"RunWithABomb", {{0, 1, "Rv"}, {1, 2, "R"}}, nullptr, 4},
        SearchCase{"RunWithACountdownBomb", {{0, 1, "Rk"}, {1, 2, "R"}}, nullptr, 10},
        SearchCase{"TwoBombsSideBySide", {{4, 4, "Rv"}, {4, 5, "Bc"}}, nullptr, 8},
        SearchCase{"MiracleBesideABall", {{4, 4, "M"}}, nullptr, 5},
        SearchCase{"AWheelBesideAPlainBallIsNoMove", {{4, 4, "W"}}, nullptr, 0}),
    [](const ::testing::TestParamInfo<SearchCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace boardtest
