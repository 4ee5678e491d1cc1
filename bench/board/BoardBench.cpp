// Board speed: one frame during a cascade, frame percentiles over whole auto-played stages and a
// whole auto-played stage of 30 moves (the move search has its own file).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "board/HeadlessPlay.h"
#include "board/PlayStageNode.h"
#include "board/StressStage.h"
#include "engine/core/Clock.h"
#include "engine/core/Random.h"
#include "stage/PlayingDataManager.h"

namespace {

std::string soakStage(int number) {
    return std::string(BONBON_SOURCE_DIR) + "/tests/fixtures/board/soak/stage_" +
           std::to_string(number) + ".json";
}

void openPlay(HeadlessPlay& play, int stage, std::uint64_t seed) {
    engine::Random::seed(seed);
    engine::Clock::fix(1'700'000'000.0);
    std::string error;
    if (!play.open(soakStage(stage), {}, true, &error)) std::abort();
    play.startPlay();
}

bool cascading(const PlayStageNode& board) {
    const int status = board.getStatus();
    return (status == PlayStageNode::SettleAfterMove || status == PlayStageNode::SettleNoStep) &&
           !board.isAllBallsStatic();
}

// One frame while balls fall and refill (stage 9: three colours, long chains).
void BM_UpdateFrameDuringCascade(benchmark::State& state) {
    HeadlessPlay play;
    std::uint64_t seed = 1;
    openPlay(play, 9, seed);
    for (auto _ : state) {
        while (!cascading(*play.board())) {
            if (play.hasEnded()) openPlay(play, 9, ++seed);
            play.step();
        }
        const auto start = std::chrono::steady_clock::now();
        play.step();
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
}
BENCHMARK(BM_UpdateFrameDuringCascade)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Every frame of whole auto-played stages (all soak stages): the median, 99th percentile and the
// worst frame.
double threadMicroseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e6 + now.tv_nsec / 1e3;
}

void BM_FramesOverWholeStages(benchmark::State& state) {
    // Wall time of each frame, and the thread's own CPU time (which leaves out the time the
    // machine gave to other work while the frame ran).
    std::vector<double> frames;
    std::vector<double> cpuFrames;
    for (auto _ : state) {
        frames.clear();
        cpuFrames.clear();
        for (int stage = 1; stage <= 9; ++stage) {
            for (std::uint64_t seed = 1; seed <= 10; ++seed) {
                HeadlessPlay play;
                openPlay(play, stage, seed * 7919 + stage);
                while (!play.hasEnded() && play.time() < 3600.0) {
                    const double cpuStart = threadMicroseconds();
                    const auto start = std::chrono::steady_clock::now();
                    play.step();
                    const auto end = std::chrono::steady_clock::now();
                    cpuFrames.push_back(threadMicroseconds() - cpuStart);
                    frames.push_back(
                        std::chrono::duration<double, std::micro>(end - start).count());
                }
            }
        }
    }
    std::sort(frames.begin(), frames.end());
    std::sort(cpuFrames.begin(), cpuFrames.end());
    auto at = [](const std::vector<double>& sorted, double fraction) {
        return sorted[std::min(sorted.size() - 1,
                               static_cast<std::size_t>(fraction * sorted.size()))];
    };
    state.counters["frames"] = static_cast<double>(frames.size());
    state.counters["p50_us"] = at(frames, 0.50);
    state.counters["p99_us"] = at(frames, 0.99);
    state.counters["p999_us"] = at(frames, 0.999);
    state.counters["worst_us"] = frames.back();
    state.counters["cpu_p99_us"] = at(cpuFrames, 0.99);
    state.counters["cpu_worst_us"] = cpuFrames.back();
}
BENCHMARK(BM_FramesOverWholeStages)->Iterations(1)->Unit(benchmark::kMillisecond);

// A whole auto-played stage of 30 moves, from building the board to the end of the bonus.
void BM_AutoPlayStage(benchmark::State& state) {
    double simSeconds = 0.0;
    std::uint64_t seed = 1;
    for (auto _ : state) {
        HeadlessPlay play;
        openPlay(play, 1, ++seed);
        play.runUntilEnded(3600.0);
        simSeconds += play.time();
        benchmark::DoNotOptimize(PlayingDataManager::getInstance()->getScoreCurrent());
    }
    state.counters["sim_s_per_play"] = simSeconds / state.iterations();
    state.counters["realtime_x"] = benchmark::Counter(simSeconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AutoPlayStage)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// The soak run: random stages with every gimmick (StressStage), each auto-played to its end with
// the board checked after every frame. Run by hand:
//   build/bench/board/bench_board --benchmark_filter=Soak
// Faults are counted, never hidden; a fault or an unfinished play is a bug to look at.
void BM_RandomStageSoak(benchmark::State& state) {
    const int stages = static_cast<int>(state.range(0));
    const int firstSeed = static_cast<int>(state.range(1));
    double plays = 0, faults = 0, unfinished = 0, frames = 0, simSeconds = 0, longestTurn = 0;
    for (auto _ : state) {
        for (int seed = firstSeed; seed < firstSeed + stages; ++seed) {
            engine::Random::seed(static_cast<std::uint64_t>(seed) * 104729u);
            engine::Clock::fix(1'700'000'000.0);
            const StressStage stage = StressStage::make(static_cast<std::uint32_t>(seed));
            HeadlessPlay play;
            std::string error;
            const std::vector<kItem::Type> items =
                seed % 3 == 0 ? std::vector<kItem::Type>{kItem::StartMiracle, kItem::StartWheel}
                              : std::vector<kItem::Type>{};
            if (!play.open(stage.rules, stage.records, items, true, &error)) {
                ++faults;
                continue;
            }
            bool broken = false;
            double lastWaiting = 0.0;
            play.setOnFrame([&] {
                if (play.isWaitingForPlayer() ||
                    play.sceneStatus() == HeadlessPlay::SceneStatus::Clear) {
                    lastWaiting = play.time();
                }
                longestTurn = std::max(longestTurn, play.time() - lastWaiting);
                if (!broken &&
                    (!play.checkInvariants().empty() || play.time() - lastWaiting > 600.0)) {
                    broken = true;
                    std::fprintf(stderr, "soak: stage seed %d: %s at %.2f s\n", seed,
                                 play.checkInvariants().c_str(), play.time());
                }
            });
            play.startPlay();
            if (!play.runUntilEnded(3600.0)) ++unfinished;
            faults += broken ? 1 : 0;
            ++plays;
            frames += static_cast<double>(play.frames());
            simSeconds += play.time();
        }
    }
    state.counters["plays"] = plays;
    state.counters["faults"] = faults;
    state.counters["unfinished"] = unfinished;
    state.counters["frames"] = frames;
    state.counters["sim_seconds"] = simSeconds;
    state.counters["longest_turn_s"] = longestTurn;
}
// 5000 stages from seed 1; the long run adds 20000 more.
BENCHMARK(BM_RandomStageSoak)->Args({5000, 1})->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_RandomStageSoak)->Args({20000, 5001})->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
