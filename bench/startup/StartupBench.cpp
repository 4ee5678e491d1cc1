// The game's start and its world map, in a real window against an in-process bonbon-server:
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/startup/bench_startup
// Each figure is given beside its target (LaunchToMap 3 s, map frame p95 8 ms) and beside a
// yardstick measured in the same run: a frame of an empty scene in the same window.
#include <benchmark/benchmark.h>

#include <SDL2/SDL.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BonbonServer.h"
#include "Scenes/LoadingScene.h"
#include "Scenes/StageSelectScene.h"
#include "Scenes/TitleScene.h"
#include "Utils/UtilLocalize.h"
#include "app/GameApp.h"
#include "data/UserDataManager.h"
#include "data/UserDataManagerKey.h"
#include "deployment/DeploymentSettings.h"
#include "engine/audio/AudioEngine.h"
#include "engine/core/Director.h"
#include "engine/core/RefPtr.h"
#include "engine/core/Scene.h"
#include "engine/io/FileUtils.h"
#include "engine/render/BuildAssets.h"
#include "engine/render/FrameLoop.h"
#include "engine/render/Window.h"
#include "engine/ui/ScrollView.h"
#include "online/ZenoManager.h"
#include "platform/DesktopAds.h"
#include "stage/StageDataManager.h"
#include "stage/StagePackage.h"
#include "stage/TutorialManager.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Sorts its own copy, since the values come in by value, so the caller's list keeps its order. The
// rank counts from one and is rounded up: of 10 values, 0.95 gives 9.5, so rank 10 and index 9,
// while 0.5 gives rank 5 and index 4. A fraction of 0 takes the smallest value, and no values at
// all give 0.
double percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t rank = static_cast<std::size_t>(std::ceil(fraction * values.size()));
    return values[std::min(values.size() - 1, rank == 0 ? 0 : rank - 1)];
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A player's folder, the served content with all eight areas packed, and the backend.
class World {
public:
    // The order matters: the server must be started before its port is known, the port makes
    // base_, and pack() writes base_ into the manifest's download addresses. If the server can't
    // be created, the constructor stops early and ready() reports false.
    World() {
        // The process id keeps two runs at the same time out of each other's folders. Whatever an
        // earlier process with the same id left behind is removed first.
        root_ = fs::temp_directory_path() / ("bonbon-bench-startup-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "content" / "pomvale" / "map");
        fs::create_directories(root_ / "server");
        fs::copy(fs::path(BONBON_SOURCE_DIR) / "content" / "served", root_ / "content",
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        server::ServerOptions options;
        // Port 0 asks the system for a free port; start() returns the one to put in the address.
        options.port = 0;
        options.dataDir = root_ / "server";
        options.contentDir = root_ / "content";
        options.log = false;
        options.standInServices = true;  // the desktop friends service and store
        std::string error;
        backend_ = server::BonbonServer::create(options, &error);
        if (!backend_) return;
        const int port = backend_->start();
        base_ = "http://127.0.0.1:" + std::to_string(port) + "/";
        pack();
        // These settings all point at the in-process server, so content, backend and web requests
        // stay on this machine.
        for (auto key : {DeploymentSettingsKey::ContentBaseUrl,
                         DeploymentSettingsKey::BackendBaseUrl, DeploymentSettingsKey::WebBaseUrl})
            DeploymentSettings::set(key, base_);
        DeploymentSettings::set(DeploymentSettingsKey::StoreUrl, base_ + "store");
        auto& files = engine::FileUtils::shared();
        files.setSearchPaths({BONBON_BINARY_DIR "/assets/", BONBON_SOURCE_DIR "/content/layouts/"});
        engine::addBuildAssetsSearchPath();
    }
    ~World() {
        // The server is stopped before the folders it serves are deleted. The removal takes an
        // error code so that a failure can't throw out of the destructor.
        if (backend_) backend_->stop();
        DeploymentSettings::reset();
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    bool ready() const { return backend_ != nullptr; }
    // A fresh player folder.
    void freshPlayer(int run) {
        // Each caller passes its own range of run numbers (from 1, from 101, and 900), so no
        // benchmark starts with the saved data or installed stages of another.
        const fs::path player = root_ / ("player-" + std::to_string(run));
        fs::remove_all(player);
        fs::create_directories(player);
        engine::FileUtils::shared().setWritablePath(player.string());
    }

private:
    void pack() {
        const fs::path stages = fs::path(BONBON_SOURCE_DIR) / "content" / "stages";
        std::vector<std::string> sources;
        // Reads the stage files from number 1 up to the first gap in the numbering; files after a
        // gap are not used.
        for (int n = 1; fs::exists(stages / ("stage_" + std::to_string(n) + ".json")); ++n)
            sources.push_back(readFile(stages / ("stage_" + std::to_string(n) + ".json")));
        std::string manifest = "[";
        for (int area = 1; area <= 8; ++area) {
            std::vector<StagePackage::File> files;
            for (int k = 1; k <= 50; ++k) {
                // Stage numbers run on across the areas: area 3 begins at 101 and area 8 ends at
                // 400. When there are fewer source files than that, they repeat: with 80 sources,
                // stage 105 takes index 104 % 80 = 24, the text of stage 25.
                const int stageNo = (area - 1) * 50 + k;
                files.push_back({"stage_" + std::to_string(stageNo) + ".json",
                                 sources[(stageNo - 1) % sources.size()]});
            }
            const std::string name = "stage_" + std::to_string(area) + ".zip";
            std::ofstream(root_ / "content" / "pomvale" / "map" / name, std::ios::binary)
                << StagePackage::makeZip(files);
            manifest += std::string(area > 1 ? "," : "") + "{\"map_no\":" + std::to_string(area) +
                        ",\"url\":\"" + base_ + "pomvale/map/" + name +
                        "\",\"date\":\"2026-12-01 10:00:00\"}";
        }
        std::ofstream(root_ / "content" / "pomvale" / "map" / "manifest.json") << manifest << "]";
    }

    fs::path root_;
    std::string base_;
    std::unique_ptr<server::BonbonServer> backend_;
};

// Built on first use and shared by the benchmarks here, so the server starts and the areas are
// packed once per run. It is torn down when the program exits.
World& world() {
    static World shared;
    return shared;
}

std::unique_ptr<engine::Window> openWindow() {
    engine::WindowOptions options;
    options.width = 450;
    options.height = 800;
    options.hidden = true;
    return engine::Window::open(options);
}

template <class T>
T* runningLayer() {
    // Looks only at the direct children of the running scene, not deeper. Returns null when no
    // scene runs or no child has the type, so it can be polled while scenes are still changing.
    engine::Scene* scene = engine::Director::shared().runningScene();
    if (!scene) return nullptr;
    for (engine::Node* child : scene->children())
        if (auto* found = dynamic_cast<T*>(child)) return found;
    return nullptr;
}

// Frames as fast as the machine allows (no pacing), each one 1/60 s of game time, until done.
bool runUntil(engine::FrameLoop& loop, const std::function<bool()>& done, double seconds = 30) {
    // The limit is in real seconds, not game time, because the frames aren't paced. The condition
    // is tested before each frame, so one that already holds runs no frame and returns true.
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (Clock::now() > end) return false;
        loop.runFrame(1 / 60.0f);
    }
    return true;
}

// Returns false after marking the benchmark as skipped; the caller must then return at once. The
// display is checked before world() is first touched, so a machine without one doesn't start the
// server.
bool prepare(benchmark::State& state) {
    if (!engine::Window::displayAvailable()) {
        state.SkipWithError("no display (run under xvfb-run)");
        return false;
    }
    ::setenv("BONBON_AUDIO", "silent", 1);
    engine::AudioEngine::shared().useSilentBackend();
    if (!world().ready()) {
        state.SkipWithError("bonbon-server did not start");
        return false;
    }
    return true;
}

// A returning player (language and terms done) from the program's start to a title whose intro
// has played and whose buttons answer.
void LaunchToInteractiveTitle(benchmark::State& state) {
    if (!prepare(state)) return;
    int run = 0;
    double frames = 0;
    for (auto _ : state) {
        // The player folder, the saved choices and the window are made with the timer stopped; the
        // measured part begins with the construction of GameApp.
        state.PauseTiming();
        world().freshPlayer(++run);
        UtilLocalize::setLangage(UtilLocalize::English);
        UserDataManager::getInstance()->setAlready(UserDataManagerAlreadyKey::AgreeRule);
        engine::Director::shared().reset();
        auto window = openWindow();
        engine::FrameLoop loop(*window);
        state.ResumeTiming();
        GameApp app;
        app.run();
        std::uint64_t count = 0;
        const bool ok = runUntil(loop, [&] {
            ++count;
            auto* title = runningLayer<TitleScene>();
            return title && title->isStarted();
        });
        state.PauseTiming();
        if (!ok) state.SkipWithError("the title never became interactive");
        frames += static_cast<double>(count);
        // The director is reset while the app, the frame loop and the window still exist, since
        // those are destroyed only at the end of the iteration. The next iteration resets it again
        // before opening its own window.
        engine::Director::shared().reset();
        DesktopAds::unregisterJavaMethods();
        state.ResumeTiming();
    }
    state.counters["frames"] = frames / state.iterations();
}
BENCHMARK(LaunchToInteractiveTitle)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// A first launch of a player past the first tutorial: Start, the whole loading (eight area
// packages, the tables, the backend) and the fade, until the map is on screen.
void FirstLaunchThroughLoadingToMap(benchmark::State& state) {
    if (!prepare(state)) return;
    int run = 100;
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        world().freshPlayer(++run);
        TutorialManager::setClear(kTutorial::First);
        engine::Director::shared().reset();
        auto window = openWindow();
        engine::FrameLoop loop(*window);
        // No GameApp runs in this benchmark, so ZenoManager is set up here, with the base address
        // that World pointed at the local server.
        Zeno::ZenoManager::getInstance()->setup(
            12, DeploymentSettings::get(DeploymentSettingsKey::BackendAppSecret),
            DeploymentSettings::get(DeploymentSettingsKey::BackendBaseUrl));
        const auto begin = Clock::now();
        state.ResumeTiming();
        engine::Director::shared().runWithScene(LoadingScene::createScene("", ""));
        // Both conditions are needed: the map's layer may be found while the transition is still
        // running, and the fade belongs to the measured time.
        const bool ok = runUntil(loop, [] {
            return runningLayer<StageSelectScene>() && !engine::Director::shared().isInTransition();
        });
        state.PauseTiming();
        // A separate clock sums the seconds, because the counters below need the mean as a plain
        // number to set against the target.
        total += std::chrono::duration<double>(Clock::now() - begin).count();
        if (!ok) state.SkipWithError("the loading never reached the map");
        // 400 is eight areas of 50 stages, as pack() made them. Reaching the map alone doesn't
        // prove that every package was installed.
        if (StageDataManager::getCountAllStage() != 400)
            state.SkipWithError("not every area arrived");
        engine::Director::shared().reset();
        state.ResumeTiming();
    }
    const double seconds = total / state.iterations();
    state.counters["seconds"] = seconds;
    // A share of the target: 1.5 seconds gives 0.5, and a value above 1 misses it.
    state.counters["of_3s_target"] = seconds / 3.0;
}
BENCHMARK(FirstLaunchThroughLoadingToMap)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

// The world map scrolled up and down by a finger, frame after frame; p95 of the frame time
// beside the p95 of an empty scene in the same window.
void MapScrollFrame(benchmark::State& state) {
    if (!prepare(state)) return;
    world().freshPlayer(900);
    auto window = openWindow();
    engine::FrameLoop loop(*window);
    // The areas are installed by a loading first.
    TutorialManager::setClear(kTutorial::First);
    Zeno::ZenoManager::getInstance()->setup(
        12, DeploymentSettings::get(DeploymentSettingsKey::BackendAppSecret),
        DeploymentSettings::get(DeploymentSettingsKey::BackendBaseUrl));
    engine::Director::shared().runWithScene(LoadingScene::createScene("", ""));
    if (!runUntil(loop, [] {
            return runningLayer<StageSelectScene>() && !engine::Director::shared().isInTransition();
        })) {
        state.SkipWithError("the loading never reached the map");
        return;
    }
    auto* map = runningLayer<StageSelectScene>();
    // Two seconds of game time pass before anything is measured, which keeps the map's first
    // frames out of the figures.
    for (int i = 0; i < 120; ++i) loop.runFrame(1 / 60.0f);

    // Yardstick: the same window drawing an empty scene.
    engine::Scene* blank = engine::Scene::create();
    // Held by hand so that the scene outlives its replacement by the map; the release below
    // balances it.
    blank->retain();
    std::vector<double> yardstick;
    {
        // Keeps the map's scene alive while the empty one runs. Without it, the map pointer taken
        // above could dangle after the switch.
        engine::RefPtr<engine::Scene> keep(engine::Director::shared().runningScene());
        engine::Director::shared().runWithScene(blank);
        // The frame that takes in the scene change is run and then cleared from the record, so the
        // yardstick holds just the 300 frames that follow.
        loop.runFrame(1 / 60.0f);
        loop.clearFrameTimes();
        for (int i = 0; i < 300; ++i) loop.runFrame(1 / 60.0f);
        yardstick = loop.frameTimes();
        engine::Director::shared().runWithScene(keep.get());
        for (int i = 0; i < 5; ++i) loop.runFrame(1 / 60.0f);
    }
    blank->release();

    engine::ScrollView* view = map->scrollView();
    // The lowest position of the container, negative when the content is taller than the view: a
    // view of 800 over content of 5000 gives -4200. The clamp below needs it to be no greater than
    // 0.
    const float low = view->contentSize().height - view->innerContainerSize().height;
    // Drops the yardstick and switching frames, so the percentile covers the scrolling alone.
    loop.clearFrameTimes();
    float y = 0, speed = -22;
    for (auto _ : state) {
        // A steady drag of 22 units a frame, turning at both ends of the area.
        y += speed;
        // With a low end of -4200, step 191 would reach -4202; it is held at -4200 and the next
        // step goes up by 22. The top works the same way at 0, so the container never leaves its
        // range.
        if (y < low || y > 0) {
            speed = -speed;
            y = std::clamp(y, low, 0.0f);
        }
        // The container is moved directly, without touch input, and parallax() follows it before
        // the frame is run, so the cost of both falls within the iteration.
        view->setInnerContainerPosition({0, y});
        map->parallax();
        loop.runFrame(1 / 60.0f);
    }
    // Frame times are turned from seconds into milliseconds here, to match the counters' names and
    // the 8 ms target.
    const double p95 = percentile(loop.frameTimes(), 0.95) * 1000;
    const double yardP95 = percentile(yardstick, 0.95) * 1000;
    state.counters["p95_ms"] = p95;
    state.counters["of_8ms_target"] = p95 / 8.0;
    state.counters["empty_scene_p95_ms"] = yardP95;
    state.counters["vs_empty_scene"] = yardP95 > 0 ? p95 / yardP95 : 0;
    engine::Director::shared().reset();
}
BENCHMARK(MapScrollFrame)->Iterations(600)->UseRealTime();

}  // namespace
