// The move search on full boards of content stages, against a naive probe of the same
// board as the yardstick: a plain array of colours in which every cell is swapped right and up
// in turn, a run through the two cells is looked for, and the swap is undone. The probe finds
// less than the search (no priorities, no bombs, jelly or countdowns), so matching its time is
// the bar. Ratios: BM_CheckCanSwap / BM_NaiveAnyMove, BM_MoveSearch / BM_NaiveAllMoves and
// BM_BestMove / BM_NaiveAllMoves, for the same board (the argument picks the stage and the seed);
// right after a ball changes, (BM_CheckCanSwapAfterChange - BM_ColourFlip) /
// BM_NaiveAnyMoveAfterChange, and the same for BM_MoveSearchAfterChange and
// BM_BestMoveAfterChange against BM_NaiveAllMovesAfterChange (bench/board/ratios.py prints them).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "board/HeadlessPlay.h"
#include "board/PlayStageNode.h"
#include "board/StageTileBackNode.h"
#include "board/StageTileFrontNode.h"
#include "engine/core/Clock.h"
#include "engine/core/Random.h"
#include "model/BoardTwister.h"

namespace {

// One full board per argument (stages 25, 50, 75 and 100, whose boards are drawn at random), in
// the state the player first sees it.
HeadlessPlay& boardFor(int seed) {
    static HeadlessPlay play;
    static int openSeed = -1;
    if (openSeed != seed) {
        engine::Random::seed(static_cast<std::uint64_t>(seed));
        engine::Clock::fix(1'700'000'000.0);
        std::string error;
        const std::string stage = std::string(BONBON_SOURCE_DIR) + "/content/stages/stage_" +
                                  std::to_string(25 * seed) + ".json";
        if (!play.open(stage, {}, false, &error)) std::abort();
        play.startPlay();
        play.runUntilWaiting(60.0);
        openSeed = seed;
    }
    return play;
}

// The plain colour array of the board: a colour for a ball that can be swapped and can join a
// run, -1 for anything else.
struct ColourGrid {
    int rows = 0;
    int columns = 0;
    std::vector<signed char> colours;

    explicit ColourGrid(const PlayStageNode& board) : rows(board.rows()), columns(board.columns()) {
        colours.assign(static_cast<std::size_t>(rows * columns), -1);
        for (int row = 0; row < rows; ++row) {
            for (int column = 0; column < columns; ++column) {
                const BallNode* ball = board.getBallFromColumn(row, column);
                const StageTileFrontNode* front = board.frontTile(row, column);
                if (!ball || !kBall::Util::isColor(ball->getBallType()) || ball->isBomb() ||
                    !front->canSwapBall() || !front->canVanishBall())
                    continue;
                colours[static_cast<std::size_t>(row * columns + column)] =
                    static_cast<signed char>(ball->getBallType());
            }
        }
    }

    bool runThrough(int row, int column) const {
        const signed char colour = colours[static_cast<std::size_t>(row * columns + column)];
        if (colour < 0) return false;
        auto at = [&](int r, int c) { return colours[static_cast<std::size_t>(r * columns + c)]; };
        int horizontal = 1;
        for (int c = column + 1; c < columns && at(row, c) == colour; ++c) ++horizontal;
        for (int c = column - 1; c >= 0 && at(row, c) == colour; --c) ++horizontal;
        if (horizontal >= 3) return true;
        int vertical = 1;
        for (int r = row + 1; r < rows && at(r, column) == colour; ++r) ++vertical;
        for (int r = row - 1; r >= 0 && at(r, column) == colour; --r) ++vertical;
        return vertical >= 3;
    }

    // Swaps the cell with its neighbour, tests both cells and undoes the swap.
    bool probe(int row, int column, int otherRow, int otherColumn) {
        signed char& a = colours[static_cast<std::size_t>(row * columns + column)];
        signed char& b = colours[static_cast<std::size_t>(otherRow * columns + otherColumn)];
        if (a < 0 || b < 0 || a == b) return false;
        std::swap(a, b);
        const bool run = runThrough(row, column) || runThrough(otherRow, otherColumn);
        std::swap(a, b);
        return run;
    }

    template <typename Found>
    void probeAll(Found found) {
        for (int row = 0; row < rows; ++row) {
            for (int column = 0; column < columns; ++column) {
                if (column + 1 < columns && probe(row, column, row, column + 1) &&
                    found(row, column, 0))
                    return;
                if (row + 1 < rows && probe(row, column, row + 1, column) && found(row, column, 1))
                    return;
            }
        }
    }
};

struct NaiveMove {
    int row;
    int column;
    int direction;
};

void BM_CheckCanSwap(benchmark::State& state) {
    const PlayStageNode& board = *boardFor(static_cast<int>(state.range(0))).board();
    for (auto _ : state) benchmark::DoNotOptimize(board.checkCanSwap());
}
BENCHMARK(BM_CheckCanSwap)->DenseRange(1, 4);

void BM_NaiveAnyMove(benchmark::State& state) {
    ColourGrid grid(*boardFor(static_cast<int>(state.range(0))).board());
    for (auto _ : state) {
        bool any = false;
        grid.probeAll([&](int, int, int) { return any = true; });
        benchmark::DoNotOptimize(any);
    }
}
BENCHMARK(BM_NaiveAnyMove)->DenseRange(1, 4);

void BM_MoveSearch(benchmark::State& state) {
    const PlayStageNode& board = *boardFor(static_cast<int>(state.range(0))).board();
    std::vector<PlayStageNode::CanSwapBall> moves;
    moves.reserve(256);
    for (auto _ : state) {
        board.gatherCanSwapBalls(moves);
        benchmark::DoNotOptimize(moves.data());
    }
    state.counters["moves"] = static_cast<double>(moves.size());
    int jelly = 0;
    for (int row = 0; row < board.rows(); ++row) {
        for (int column = 0; column < board.columns(); ++column) {
            if (board.backTile(row, column)->isJelly()) ++jelly;
        }
    }
    state.counters["jelly"] = jelly;
}
BENCHMARK(BM_MoveSearch)->DenseRange(1, 4);

void BM_NaiveAllMoves(benchmark::State& state) {
    ColourGrid grid(*boardFor(static_cast<int>(state.range(0))).board());
    std::vector<NaiveMove> moves;
    moves.reserve(256);
    for (auto _ : state) {
        moves.clear();
        grid.probeAll([&](int row, int column, int direction) {
            moves.push_back({row, column, direction});
            return false;
        });
        benchmark::DoNotOptimize(moves.data());
    }
    state.counters["pairs"] = static_cast<double>(moves.size());
}
BENCHMARK(BM_NaiveAllMoves)->DenseRange(1, 4);

// The hint's choice: the best moves, shuffled by a few of the engine's draws.
void BM_BestMove(benchmark::State& state) {
    const PlayStageNode& board = *boardFor(static_cast<int>(state.range(0))).board();
    std::vector<PlayStageNode::CanSwapBall> moves;
    moves.reserve(256);
    for (auto _ : state) {
        board.gatherCanSwapBallsWithHighPriority(moves);
        benchmark::DoNotOptimize(moves.data());
    }
    state.counters["best"] = static_cast<double>(moves.size());
}
BENCHMARK(BM_BestMove)->DenseRange(1, 4);

// What the board's own auto play takes besides the search, which the naive yardstick does not
// do: a shuffle of the best moves by a twister seeded afresh from the board's chance (the seed
// and its draws are the play's, so they stay as they were). The twister must work out 397 words
// of its seeded state, one after another, before its first draw.
void BM_BestMoveShuffleOnly(benchmark::State& state) {
    const PlayStageNode& board = *boardFor(static_cast<int>(state.range(0))).board();
    std::vector<PlayStageNode::CanSwapBall> best;
    board.gatherCanSwapBallsWithHighPriority(best);
    BoardTwister twister;
    for (auto _ : state) {
        twister.seed(engine::Random::deviceSeed());
        std::shuffle(best.begin(), best.end(), twister);
        benchmark::DoNotOptimize(best.data());
    }
    state.counters["best"] = static_cast<double>(best.size());
}
BENCHMARK(BM_BestMoveShuffleOnly)->DenseRange(1, 4);

// The same searches right after one ball changed colour, so the table and what it keeps must be
// brought up to date first: the centre ball flips between its colour and the next one on every
// iteration (and is put back at the end). BM_ColourFlip is the flip alone, to take away.
BallNode& centreBall(PlayStageNode& board) {
    for (int offset = 0; offset < board.columns(); ++offset) {
        BallNode* ball = board.getBallFromColumn(board.rows() / 2, offset);
        if (ball && kBall::Util::isColor(ball->getBallType()) && !ball->isBomb()) return *ball;
    }
    std::abort();
}

template <typename Search>
void flipAndSearch(benchmark::State& state, Search search) {
    PlayStageNode& board = *boardFor(static_cast<int>(state.range(0))).board();
    BallNode& ball = centreBall(board);
    const kBall::Type own = ball.getBallType();
    const kBall::Type other = static_cast<kBall::Type>((own + 1) % kBall::ColorCount);
    bool flipped = false;
    for (auto _ : state) {
        flipped = !flipped;
        ball.setBallType(flipped ? other : own);
        search(board);
    }
    ball.setBallType(own);
}

void BM_ColourFlip(benchmark::State& state) {
    flipAndSearch(state, [](const PlayStageNode&) {});
}
BENCHMARK(BM_ColourFlip)->DenseRange(1, 4);

void BM_CheckCanSwapAfterChange(benchmark::State& state) {
    flipAndSearch(
        state, [](const PlayStageNode& board) { benchmark::DoNotOptimize(board.checkCanSwap()); });
}
BENCHMARK(BM_CheckCanSwapAfterChange)->DenseRange(1, 4);

void BM_MoveSearchAfterChange(benchmark::State& state) {
    std::vector<PlayStageNode::CanSwapBall> moves;
    moves.reserve(256);
    flipAndSearch(state, [&](const PlayStageNode& board) {
        board.gatherCanSwapBalls(moves);
        benchmark::DoNotOptimize(moves.data());
    });
}
BENCHMARK(BM_MoveSearchAfterChange)->DenseRange(1, 4);

void BM_BestMoveAfterChange(benchmark::State& state) {
    std::vector<PlayStageNode::CanSwapBall> moves;
    moves.reserve(256);
    flipAndSearch(state, [&](const PlayStageNode& board) {
        board.gatherCanSwapBallsWithHighPriority(moves);
        benchmark::DoNotOptimize(moves.data());
    });
}
BENCHMARK(BM_BestMoveAfterChange)->DenseRange(1, 4);

// The naive probe after the same change: its centre cell flips colour in the plain array (the
// write is all the change costs it, so nothing is taken away), then it probes as above.
template <typename Probe>
void flipAndProbe(benchmark::State& state, Probe probe) {
    PlayStageNode& board = *boardFor(static_cast<int>(state.range(0))).board();
    BallNode& ball = centreBall(board);
    ColourGrid grid(board);
    const Cell cell = board.cellOf(&ball);
    signed char& colour =
        grid.colours[static_cast<std::size_t>(cell.row * grid.columns + cell.column)];
    const signed char own = colour;
    const signed char other = static_cast<signed char>((own + 1) % kBall::ColorCount);
    bool flipped = false;
    for (auto _ : state) {
        flipped = !flipped;
        colour = flipped ? other : own;
        benchmark::ClobberMemory();
        probe(grid);
    }
}

void BM_NaiveAnyMoveAfterChange(benchmark::State& state) {
    flipAndProbe(state, [](ColourGrid& grid) {
        bool any = false;
        grid.probeAll([&](int, int, int) { return any = true; });
        benchmark::DoNotOptimize(any);
    });
}
BENCHMARK(BM_NaiveAnyMoveAfterChange)->DenseRange(1, 4);

void BM_NaiveAllMovesAfterChange(benchmark::State& state) {
    std::vector<NaiveMove> moves;
    moves.reserve(256);
    flipAndProbe(state, [&](ColourGrid& grid) {
        moves.clear();
        grid.probeAll([&](int row, int column, int direction) {
            moves.push_back({row, column, direction});
            return false;
        });
        benchmark::DoNotOptimize(moves.data());
    });
}
BENCHMARK(BM_NaiveAllMovesAfterChange)->DenseRange(1, 4);

// Seeding and a shuffle of eight moves: a whole std::mt19937 against the board's twister, which
// gives the same draws.
void BM_ShuffleWithWholeTwister(benchmark::State& state) {
    std::vector<int> list(8);
    std::uint32_t seed = 1;
    for (auto _ : state) {
        std::mt19937 twister(++seed);
        std::shuffle(list.begin(), list.end(), twister);
        benchmark::DoNotOptimize(list.data());
    }
}
BENCHMARK(BM_ShuffleWithWholeTwister);

void BM_ShuffleWithBoardTwister(benchmark::State& state) {
    std::vector<int> list(8);
    std::uint32_t seed = 1;
    BoardTwister twister;
    for (auto _ : state) {
        twister.seed(++seed);
        std::shuffle(list.begin(), list.end(), twister);
        benchmark::DoNotOptimize(list.data());
    }
}
BENCHMARK(BM_ShuffleWithBoardTwister);

}  // namespace
