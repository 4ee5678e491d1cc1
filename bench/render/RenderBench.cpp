// Frame time of a busy screen: 300 sprites and 20 labels, drawn in a real window (run under
// xvfb-run). Reports the median and 95th percentile of the frame times as counters.
#include <benchmark/benchmark.h>

#include <SDL2/SDL.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/FrameStats.h"
#include "engine/core/Director.h"
#include "engine/core/Scene.h"
#include "engine/render/BuildAssets.h"
#include "engine/render/FrameLoop.h"
#include "engine/render/Window.h"
#include "engine/ui/Label.h"
#include "engine/ui/LayerColor.h"
#include "engine/ui/Sprite.h"

namespace {

// The scene together with plain pointers to its children, through which the benchmarks change the
// nodes between frames. The pointers own nothing: they are good only as long as the scene keeps
// its children, so they must not be used after the scene is released.
struct BusyScene {
    engine::Scene* scene = nullptr;
    std::vector<engine::Sprite*> sprites;
    std::vector<engine::Label*> labels;
};

BusyScene buildScene() {
    BusyScene busy;
    busy.scene = engine::Scene::create();
    // This hold keeps the scene alive while the benchmark uses it. Each caller of buildScene gives
    // it back with one release() at its end.
    busy.scene->retain();
    busy.scene->addChild(engine::LayerColor::create(engine::Rgba8(40, 20, 60, 255)));
    // A few pictures shared by many sprites, as balls of six colours share theirs.
    std::vector<engine::TexturePtr> pictures;
    const std::uint32_t colours[] = {0xff4040ff, 0x40ff40ff, 0x4040ffff,
                                     0xffff40ff, 0xff40ffff, 0x40ffffff};
    for (std::uint32_t colour : colours) pictures.push_back(engine::Texture::solid(64, 64, colour));
    for (int i = 0; i < 300; ++i) {
        // Sprite i takes picture i % 6, so two sprites added one after the other never share a
        // texture.
        auto* sprite = engine::Sprite::createWithTexture(pictures[i % pictures.size()]);
        // A grid of 15 columns and 20 rows; the integer division picks the row. Sprite 47 is in
        // column 2 and row 3, which puts it at x = 120, y = 235.
        sprite->setPosition(40.0f + (i % 15) * 40.0f, 100.0f + (i / 15) * 45.0f);
        sprite->setScale(0.8f);
        // Runs from 180 to 254, so it fits the byte and never reaches 255: every sprite is
        // slightly transparent.
        sprite->setOpacity(static_cast<std::uint8_t>(180 + i % 75));
        // 30 of the 300 sprites, spread evenly, so the blend mode changes again and again along
        // the list instead of once.
        if (i % 10 == 0) sprite->setBlendMode(engine::BlendMode::Additive);
        busy.scene->addChild(sprite);
        busy.sprites.push_back(sprite);
    }
    for (int i = 0; i < 20; ++i) {
        auto* label = engine::Label::createWithTTF("Score " + std::to_string(i * 1234),
                                                   "fonts/LuckiestGuy.ttf", 32);
        label->enableOutline(engine::Rgba8(0, 0, 0, 255), 2);
        // Two columns of ten different heights each: even labels at x = 160, odd ones at x = 480,
        // with y growing by 50 from label to label.
        label->setPosition(160.0f + (i % 2) * 320.0f, 80.0f + i * 50.0f);
        busy.scene->addChild(label, 1);
        busy.labels.push_back(label);
    }
    return busy;
}

using benchsupport::percentile;

void BM_DrawSpritesAndLabels(benchmark::State& state) {
    engine::addBuildAssetsSearchPath();
    engine::WindowOptions options;
    options.width = 450;
    options.height = 800;
    std::string error;
    // Opened before the scene is built and closed when the function returns, so the window
    // outlives both the scene's release and the director's reset.
    auto window = engine::Window::open(options, &error);
    if (!window) {
        state.SkipWithError(("no window: " + error).c_str());
        return;
    }
    BusyScene busy = buildScene();
    const bool changeText = state.range(0) != 0;
    std::vector<double> frames;
    int frame = 0;
    for (auto _ : state) {
        // Each frame is timed by hand because percentiles need the single times, while the
        // benchmark library reports an average over the iterations.
        const Uint64 begin = SDL_GetPerformanceCounter();
        // Everything moves every frame; with changeText, every label gets a new text as well.
        for (std::size_t i = 0; i < busy.sprites.size(); ++i) {
            // Three degrees more per frame, with each sprite one degree ahead of the one before:
            // sprite 10 at frame 120 gets 370 % 360 = 10 degrees.
            busy.sprites[i]->setRotation(static_cast<float>((frame * 3 + i) % 360));
        }
        if (changeText) {
            for (std::size_t i = 0; i < busy.labels.size(); ++i) {
                // A label's number rises by 10 per frame, so its text differs from its previous
                // one every time: label 3 shows 23 at frame 2 and 33 at frame 3.
                busy.labels[i]->setString("Score " + std::to_string(frame * 10 + i));
            }
        }
        window->pollEvents();
        window->draw(busy.scene);
        // Polling and presenting lie inside the measured span, so any wait in present() counts as
        // frame time.
        window->present();
        frames.push_back(static_cast<double>(SDL_GetPerformanceCounter() - begin) * 1000.0 /
                         static_cast<double>(SDL_GetPerformanceFrequency()));
        ++frame;
    }
    state.counters["median_ms"] = percentile(frames, 0.5);
    state.counters["p95_ms"] = percentile(frames, 0.95);
    // Read once after the loop, so it is not an average over the frames.
    state.counters["draw_calls"] = window->context().drawCalls();
    busy.scene->release();
    engine::Director::shared().reset();
}
// The fixed count gives both variants 600 samples each, which keeps their percentiles comparable;
// about 30 frames lie above the 95th.
BENCHMARK(BM_DrawSpritesAndLabels)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("changing_text")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(600);

// The paced frame loop on the busy scene: how steady the 60 frames per second are. Reports the
// median and 95th percentile of the intervals between frame starts, and the share of frames that
// came more than 4 ms late.
void BM_PacedFrameLoop(benchmark::State& state) {
    engine::addBuildAssetsSearchPath();
    engine::WindowOptions options;
    options.width = 450;
    options.height = 800;
    std::string error;
    auto window = engine::Window::open(options, &error);
    if (!window) {
        state.SkipWithError(("no window: " + error).c_str());
        return;
    }
    auto& director = engine::Director::shared();
    // Drops what an earlier benchmark may have left in the shared director before this scene is
    // made its running one.
    director.reset();
    BusyScene busy = buildScene();
    director.runWithScene(busy.scene);
    std::vector<double> intervals;
    for (auto _ : state) {
        engine::FrameLoop loop(*window);
        Uint64 previous = 0;
        int frames = 0;
        loop.run([&] {
            const Uint64 now = SDL_GetPerformanceCounter();
            // Zero marks the first frame, which has no predecessor to measure from; 300 frames
            // therefore give 299 intervals.
            if (previous != 0) {
                intervals.push_back(static_cast<double>(now - previous) * 1000.0 /
                                    static_cast<double>(SDL_GetPerformanceFrequency()));
            }
            previous = now;
            for (std::size_t i = 0; i < busy.sprites.size(); ++i) {
                busy.sprites[i]->setRotation(static_cast<float>((frames * 3 + i) % 360));
            }
            // The callback ends the run itself: on its 300th call it asks the director to end, and
            // loop.run is expected to return.
            if (++frames >= 300) director.requestEnd();
        });
    }
    state.counters["interval_median_ms"] = percentile(intervals, 0.5);
    state.counters["interval_p95_ms"] = percentile(intervals, 0.95);
    // The limit is 16.67 + 4, about 20.67 ms: an interval of 20 ms still passes, one of 21 ms
    // counts as late.
    const auto late = std::count_if(intervals.begin(), intervals.end(),
                                    [](double ms) { return ms > 1000.0 / 60 + 4; });
    // Without any interval the division would be 0 / 0, so the share is given as 0.
    state.counters["late_share"] =
        intervals.empty() ? 0.0 : static_cast<double>(late) / intervals.size();
    busy.scene->release();
    director.reset();
}
// One iteration is enough, since it already holds 300 frames; the time the library prints is that
// of the whole run.
BENCHMARK(BM_PacedFrameLoop)->Unit(benchmark::kMillisecond)->Iterations(1);

// The same scene traversed without a window: the cost of the tree walk and draw-call building
// that headless runs pay.
void BM_HeadlessTraversal(benchmark::State& state) {
    // Needed without a window as well, because the labels still load their font file.
    engine::addBuildAssetsSearchPath();
    BusyScene busy = buildScene();
    engine::DrawContext context;
    for (auto _ : state) {
        // Each visit stands between beginFrame and endFrame, as one frame's drawing would, and the
        // one context serves all iterations.
        context.beginFrame();
        busy.scene->visit(context, engine::Transform2D::identity());
        context.endFrame();
        benchmark::DoNotOptimize(context.drawCalls());
    }
    busy.scene->release();
    engine::Director::shared().reset();
}
BENCHMARK(BM_HeadlessTraversal)->Unit(benchmark::kMicrosecond);

}  // namespace
