// Frame time of the preview while the board cascades with its effects, in a real window.
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/preview/bench_preview
#include <benchmark/benchmark.h>

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <vector>

#include "PreviewPaths.h"
#include "PreviewSession.h"
#include "engine/core/Random.h"
#include "engine/io/FileUtils.h"
#include "engine/render/Window.h"

namespace {

double percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t rank = static_cast<std::size_t>(std::ceil(fraction * values.size()));
    return values[std::min(values.size() - 1, rank == 0 ? 0 : rank - 1)];
}

// Effects stand on the board above its balls and frame (z-order 7 and up).
int liveEffects(const PlayStageNode& board) {
    int count = 0;
    for (const engine::Node* child : board.children()) count += child->zOrder() >= 7 ? 1 : 0;
    return count;
}

void PreviewCascadeFrame(benchmark::State& state) {
    if (!engine::Window::displayAvailable()) {
        state.SkipWithError("no display (run under xvfb-run)");
        return;
    }
    preview::usePaths({BONBON_BINARY_DIR "/assets/", BONBON_SOURCE_DIR "/content/"});
    const std::filesystem::path data =
        std::filesystem::temp_directory_path() / "bonbon-bench-preview";
    std::filesystem::create_directories(data);
    engine::FileUtils::shared().setWritablePath(data.string());
    engine::Random::seed(20240601);

    preview::PreviewSession session;
    preview::PreviewSession::Settings settings;
    settings.stagePath = BONBON_SOURCE_DIR "/tests/fixtures/preview/stage_2.json";
    settings.options.autoPlay = true;
    settings.options.skipIntro = true;
    settings.width = static_cast<int>(state.range(0));
    settings.height = static_cast<int>(state.range(0) * 1136 / 640);
    std::string error;
    if (!session.open(settings, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (int frame = 0; frame < 60; ++frame) session.frame();

    std::vector<double> cascade;
    int effectFrames = 0;
    int maxEffects = 0;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        session.frame();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        state.SetIterationTime(seconds);
        const PlayStageNode& board = *session.scene()->board();
        const int effects = liveEffects(board);
        maxEffects = std::max(maxEffects, effects);
        // A cascade: the board is resolving a move rather than waiting for one.
        if (board.getStatus() != PlayStageNode::Idle) {
            cascade.push_back(seconds);
            if (effects > 0) ++effectFrames;
        }
        if (session.scene()->hasEnded()) session.pressKey('R');
    }
    state.counters["cascadeFrames"] = static_cast<double>(cascade.size());
    state.counters["effectFrames"] = effectFrames;
    state.counters["maxEffects"] = maxEffects;
    state.counters["p50_ms"] = percentile(cascade, 0.50) * 1000.0;
    state.counters["p95_ms"] = percentile(cascade, 0.95) * 1000.0;
    state.counters["max_ms"] = percentile(cascade, 1.0) * 1000.0;
}

// The argument is the window's width in pixels (the height keeps the 640 x 1136 shape).
BENCHMARK(PreviewCascadeFrame)
    ->Arg(450)
    ->Arg(640)
    ->Iterations(1800)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
