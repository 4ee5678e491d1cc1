// The play scene's frame time in a real window while the board cascades with its effects and
// banners, next to the same scene at rest as the yardstick; and the share of a core the window
// process takes while a result card shows, drawing only what changed or every frame whole.
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/play/bench_play
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "LocalBackend.h"
#include "PlayPaths.h"
#include "PlaySession.h"
#include "Scenes/PlayScene.h"
#include "bench/support/FrameStats.h"
#include "board/PlayStageNode.h"
#include "engine/core/Director.h"
#include "engine/core/Random.h"
#include "engine/core/Scene.h"
#include "engine/io/FileUtils.h"
#include "engine/render/Window.h"
#include "modals/ConditionModalLayer.h"
#include "modals/ContinueModalLayer.h"
#include "nodes/MessageNode.h"
#include "stage/PlayingDataManager.h"

namespace {

// Effects stand on the board above its balls and frame (z-order 7 and up).
int liveEffects(const PlayStageNode& board) {
    int count = 0;
    for (const engine::Node* child : board.children()) count += child->zOrder() >= 7 ? 1 : 0;
    return count;
}

int liveBanners(const PlayScene& play) {
    int count = 0;
    for (const engine::Node* child : play.children())
        count += dynamic_cast<const MessageNode*>(child) ? 1 : 0;
    return count;
}

// The mission dialog opens every play; a click takes it away once it is in.
void closeMission(stageplay::PlaySession& session) {
    auto ready = [] {
        PlayScene* play = nullptr;
        if (engine::Scene* scene = engine::Director::shared().runningScene())
            for (engine::Node* child : scene->children())
                if ((play = dynamic_cast<PlayScene*>(child))) break;
        if (!play) return false;
        for (engine::Node* child : play->children())
            if (auto* mission = dynamic_cast<ConditionModalLayer*>(child))
                return mission->isReady();
        return false;
    };
    for (int frame = 0; frame < 600 && !ready(); ++frame) session.frame();
    session.click({320, 200});
    for (int frame = 0; frame < 60; ++frame) session.frame();
}

// A window on the bench's stage with the mission dialog clicked away; null when no display.
std::unique_ptr<stageplay::PlaySession> openBench(benchmark::State& state, bool autoPlay,
                                                  stageplay::LocalBackend& backend,
                                                  const char* stage = "stage_2.json") {
    if (!engine::Window::displayAvailable()) {
        state.SkipWithError("no display (run under xvfb-run)");
        return nullptr;
    }
    stageplay::usePaths({BONBON_BINARY_DIR "/assets/", BONBON_SOURCE_DIR "/content/"});
    const std::filesystem::path data = std::filesystem::temp_directory_path() / "bonbon-bench-play";
    std::filesystem::remove_all(data);
    std::filesystem::create_directories(data);
    engine::FileUtils::shared().setWritablePath(data.string() + "/");
    engine::Random::seed(20240601);
    auto session = std::make_unique<stageplay::PlaySession>();
    stageplay::PlaySession::Settings settings;
    // Bombs placed ready and 99 steps: auto play keeps a cascade of effects going. It plays as
    // stage 5, which has no lesson.
    settings.stagePath = std::string(BONBON_SOURCE_DIR "/tests/fixtures/play/") + stage;
    settings.stageNo = 5;
    settings.autoPlay = autoPlay;
    settings.skipIntro = true;
    settings.width = static_cast<int>(state.range(0));
    settings.height = static_cast<int>(state.range(0) * 1136 / 640);
    std::string error;
    if (!session->open(settings, &error) || !backend.start(data.string(), &error)) {
        state.SkipWithError(error.c_str());
        return nullptr;
    }
    closeMission(*session);
    return session;
}

double timedFrame(stageplay::PlaySession& session) {
    const auto begin = std::chrono::steady_clock::now();
    session.frame();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

void PlaySceneCascadeFrame(benchmark::State& state) {
    stageplay::LocalBackend backend;
    auto session = openBench(state, true, backend);
    if (!session) return;
    std::vector<double> cascade;
    int effectFrames = 0, bannerFrames = 0, maxEffects = 0;
    for (auto _ : state) {
        const double seconds = timedFrame(*session);
        state.SetIterationTime(seconds);
        PlayScene* play = session->playScene();
        if (!play || !play->getStageNode()) continue;
        const PlayStageNode& board = *play->getStageNode();
        const int effects = liveEffects(board);
        maxEffects = std::max(maxEffects, effects);
        // A cascade: the board is resolving a move rather than waiting for one.
        if (board.getStatus() != PlayStageNode::Idle) {
            cascade.push_back(seconds);
            if (effects > 0) ++effectFrames;
            if (liveBanners(*play) > 0) ++bannerFrames;
        }
        // A play that ended starts again (its dialogs are not what is measured).
        if (play->getStatus() != PlayScene::Playing &&
            play->getStatus() != PlayScene::ShowCondition) {
            session->pressKey('R');
            closeMission(*session);
        }
    }
    state.counters["cascadeFrames"] = static_cast<double>(cascade.size());
    state.counters["effectFrames"] = effectFrames;
    state.counters["bannerFrames"] = bannerFrames;
    state.counters["maxEffects"] = maxEffects;
    state.counters["p50_ms"] = benchsupport::percentile(cascade, 0.50) * 1000.0;
    state.counters["p95_ms"] = benchsupport::percentile(cascade, 0.95) * 1000.0;
    state.counters["max_ms"] = benchsupport::percentile(cascade, 1.0) * 1000.0;
}

// The yardstick: the same scene and window with the board waiting for a move.
void PlaySceneRestingFrame(benchmark::State& state) {
    stageplay::LocalBackend backend;
    auto session = openBench(state, false, backend);
    if (!session) return;
    std::vector<double> frames;
    for (auto _ : state) {
        const double seconds = timedFrame(*session);
        state.SetIterationTime(seconds);
        frames.push_back(seconds);
    }
    state.counters["p50_ms"] = benchsupport::percentile(frames, 0.50) * 1000.0;
    state.counters["p95_ms"] = benchsupport::percentile(frames, 0.95) * 1000.0;
}

// CPU time of the whole process (every thread, the software rasteriser's too), in seconds.
double processSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

ContinueModalLayer* continueCard(PlayScene& play) {
    for (engine::Node* child : play.children())
        if (auto* card = dynamic_cast<ContinueModalLayer*>(child)) return card;
    return nullptr;
}

// The continue card after the one step of a stage is spent, shown for ten seconds at the frame
// loop's own pace (a frame, then sleep until the next 1/60 s). The arguments: the window's width,
// and whether frames draw only what changed (1) or whole (0); cpu_share is the process's CPU
// over the wall time, in cores.
void PlaySceneResultCardIdle(benchmark::State& state) {
    stageplay::LocalBackend backend;
    auto session = openBench(state, true, backend, "one_step.json");
    if (!session) return;
    session->window().context().setPartialRedraw(state.range(1) != 0);
    bool shown = false;
    for (int frame = 0; frame < 3600 && !shown; ++frame) {
        session->frame();
        PlayScene* play = session->playScene();
        ContinueModalLayer* card = play ? continueCard(*play) : nullptr;
        shown = card && card->contents()->findDescendant("btn_close")->isVisible();
    }
    if (!shown) {
        state.SkipWithError("the continue card did not show");
        return;
    }
    for (int frame = 0; frame < 120; ++frame) session->frame();  // its opening is over
    using Clock = std::chrono::steady_clock;
    const auto period = std::chrono::microseconds(16667);
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        const double cpuBefore = processSeconds();
        const auto begin = Clock::now();
        session->frame();
        std::this_thread::sleep_until(begin + period);
        cpu += processSeconds() - cpuBefore;
        wall += std::chrono::duration<double>(Clock::now() - begin).count();
    }
    state.counters["cpu_share"] = wall > 0 ? cpu / wall : 0;
}

// The argument is the window's width in pixels (the height keeps the 640 x 1136 shape).
BENCHMARK(PlaySceneRestingFrame)
    ->Arg(450)
    ->Arg(640)
    ->Iterations(600)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(PlaySceneCascadeFrame)
    ->Arg(450)
    ->Arg(640)
    ->Iterations(1800)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(PlaySceneResultCardIdle)
    ->Args({450, 1})
    ->Args({450, 0})
    ->Iterations(600)
    ->Unit(benchmark::kMillisecond);

}  // namespace
