// Headless play over every content stage: how many times faster than real time a core plays,
// and how many player moves (a swap and its whole cascade until the board settles) it resolves
// per second. The yardstick for the moves is a plain array of colours with a swap and cascade of
// its own (runs of three or more cleared, gravity, random refill, until nothing matches): the
// floor of the work a move is, without bombs, gimmicks, animation or reports.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "board/HeadlessPlay.h"
#include "engine/core/Clock.h"
#include "engine/core/Random.h"
#include "stage/PlayingDataManager.h"

namespace {

// The thread's own CPU time, which leaves out the time the machine gave to other work.
double cpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

std::vector<std::string> contentStages() {
    std::vector<std::string> stages;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(BONBON_SOURCE_DIR) + "/content/stages")) {
        if (entry.path().extension() == ".json") stages.push_back(entry.path().string());
    }
    std::sort(stages.begin(), stages.end());
    return stages;
}

// Plays every stage once per iteration, jumping over quiet frames unless `exact`.
void autoPlayAllStages(benchmark::State& state, bool exact) {
    const std::vector<std::string> stages = contentStages();
    double simSeconds = 0.0, moves = 0.0, cpu = 0.0;
    std::uint64_t seed = 0;
    for (auto _ : state) {
        for (const std::string& stage : stages) {
            engine::Random::seed(++seed);
            engine::Clock::fix(1'700'000'000.0);
            const double start = cpuSeconds();
            HeadlessPlay play;
            play.setExactFrames(exact);
            std::string error;
            if (!play.open(stage, {}, true, &error)) {
                state.SkipWithError(error.c_str());
                return;
            }
            play.startPlay();
            play.runUntilEnded(3600.0);
            cpu += cpuSeconds() - start;
            simSeconds += play.time();
            moves += PlayingDataManager::getInstance()->getStepCurrent();
        }
    }
    state.counters["realtime_x"] = simSeconds / cpu;
    state.counters["moves_per_s"] = moves / cpu;
    state.counters["stages"] = static_cast<double>(stages.size());
}
void BM_AutoPlayAllStages(benchmark::State& state) {
    autoPlayAllStages(state, false);
}
BENCHMARK(BM_AutoPlayAllStages)->Unit(benchmark::kMillisecond);

// The same, stepping every frame: the yardstick of the jumps.
void BM_AutoPlayAllStagesFrameByFrame(benchmark::State& state) {
    autoPlayAllStages(state, true);
}
BENCHMARK(BM_AutoPlayAllStagesFrameByFrame)->Unit(benchmark::kMillisecond);

// The plain-array evaluator.
class PlainBoard {
public:
    static constexpr int kSize = 9;

    explicit PlainBoard(std::uint32_t seed, int colours) : random_(seed), colours_(colours) {
        for (auto& cell : cells_) cell = next();
        settle();
    }

    // Makes the first swap that gives a run and resolves its cascade; false when none exists.
    bool move() {
        for (int row = 0; row < kSize; ++row) {
            for (int column = 0; column < kSize; ++column) {
                for (const auto& [dr, dc] : {std::pair{0, 1}, std::pair{1, 0}}) {
                    const int r = row + dr, c = column + dc;
                    if (r >= kSize || c >= kSize || at(row, column) == at(r, c)) continue;
                    std::swap(at(row, column), at(r, c));
                    // Only a swap that makes a run through one of its two cells is a move.
                    if (runThrough(row, column) || runThrough(r, c)) {
                        settle();
                        return true;
                    }
                    std::swap(at(row, column), at(r, c));
                }
            }
        }
        return false;
    }

    void reshuffle() { std::shuffle(std::begin(cells_), std::end(cells_), random_); }

private:
    int& at(int row, int column) { return cells_[row * kSize + column]; }
    bool runThrough(int row, int column) {
        const int colour = at(row, column);
        int horizontal = 1;
        for (int c = column + 1; c < kSize && at(row, c) == colour; ++c) ++horizontal;
        for (int c = column - 1; c >= 0 && at(row, c) == colour; --c) ++horizontal;
        if (horizontal >= 3) return true;
        int vertical = 1;
        for (int r = row + 1; r < kSize && at(r, column) == colour; ++r) ++vertical;
        for (int r = row - 1; r >= 0 && at(r, column) == colour; --r) ++vertical;
        return vertical >= 3;
    }
    int next() { return static_cast<int>(random_() % static_cast<unsigned>(colours_)); }

    // Clears runs, lets the columns fall and refills until nothing matches; the number of passes.
    int settle() {
        int passes = 0;
        for (;;) {
            bool cleared[kSize * kSize] = {};
            bool any = false;
            for (int row = 0; row < kSize; ++row) {
                for (int column = 0; column < kSize; ++column) {
                    const int colour = at(row, column);
                    if (column + 2 < kSize && at(row, column + 1) == colour &&
                        at(row, column + 2) == colour) {
                        for (int k = 0; k < 3; ++k) cleared[row * kSize + column + k] = true;
                        any = true;
                    }
                    if (row + 2 < kSize && at(row + 1, column) == colour &&
                        at(row + 2, column) == colour) {
                        for (int k = 0; k < 3; ++k) cleared[(row + k) * kSize + column] = true;
                        any = true;
                    }
                }
            }
            if (!any) return passes;
            ++passes;
            for (int column = 0; column < kSize; ++column) {
                int write = 0;
                for (int row = 0; row < kSize; ++row) {
                    if (!cleared[row * kSize + column]) at(write++, column) = at(row, column);
                }
                for (; write < kSize; ++write) at(write, column) = next();
            }
        }
    }

    std::mt19937 random_;
    int colours_;
    int cells_[kSize * kSize];
};

void BM_PlainArrayMoves(benchmark::State& state) {
    PlainBoard board(1, 5);
    double moves = 0;
    for (auto _ : state) {
        if (!board.move()) board.reshuffle();
        ++moves;
    }
    // Google Benchmark's rates are per CPU second of the timed loop.
    state.counters["moves_per_s"] = benchmark::Counter(moves, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlainArrayMoves);

}  // namespace
