// Twenty skeletons of the game's bosses (25 to 31 bones each) animated per frame, and animated
// and drawn in a real window (run under xvfb-run). The yardstick beside them is the same number
// of pieces built the other way, as sprites in the node tree moved by actions: what a skeleton
// replaces. Target: the animation of the twenty within 1 ms of CPU per frame.
#include <benchmark/benchmark.h>

#include <SDL2/SDL.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/GameApp.h"
#include "bench/support/FrameStats.h"
#include "engine/core/Actions.h"
#include "engine/core/Director.h"
#include "engine/core/RefPtr.h"
#include "engine/core/Scene.h"
#include "engine/io/FileUtils.h"
#include "engine/render/BuildAssets.h"
#include "engine/render/TextureCache.h"
#include "engine/render/Window.h"
#include "engine/ui/LayerColor.h"
#include "engine/ui/SkeletonAnimation.h"
#include "engine/ui/Sprite.h"

namespace {

using benchsupport::millisecondsSince;
using benchsupport::percentile;

constexpr int kSkeletons = 20;
constexpr float kFrame = 1.0f / 60.0f;

void useGameFolders() {
    auto& files = engine::FileUtils::shared();
    const std::string root = engine::buildAssetsPath();
    std::vector<std::string> paths = {root};
    for (const std::string& folder : GameApp::launchSearchPaths()) paths.push_back(root + folder);
    files.setSearchPaths(paths);
    engine::TextureCache::shared().clear();
}

// Bosses 1 to 5 in turn, on a 4 x 5 grid; every other one also bites on a second track, mixed
// back into its idle loop, as the play scene does.
std::vector<engine::RefPtr<engine::SkeletonAnimation>> makeBosses(engine::Node* parent,
                                                                  int* bones) {
    std::vector<engine::RefPtr<engine::SkeletonAnimation>> bosses;
    std::vector<std::shared_ptr<const engine::SkeletonData>> data;
    for (int i = 1; i <= 5; ++i) {
        std::string error;
        const std::string name = "boss_" + std::to_string(i);
        data.push_back(engine::SkeletonData::load(name + ".json", name + ".atlas", 1, &error));
        if (!data.back()) return {};
    }
    *bones = 0;
    for (int i = 0; i < kSkeletons; ++i) {
        engine::RefPtr<engine::SkeletonAnimation> boss =
            engine::SkeletonAnimation::createWithData(data[i % 5]);
        boss->setScale(0.5f);
        boss->setPosition(80.0f + (i % 4) * 160.0f, 40.0f + (i / 4) * 210.0f);
        boss->setMix("bite", "animation", 0.2f);
        boss->setAnimation(0, "animation", true);
        if (i % 2) {
            boss->setAnimation(1, "bite", false);
            boss->addAnimation(1, "animation", true);
        }
        *bones += static_cast<int>(boss->data().bones.size());
        if (parent) parent->addChild(boss.get());
        bosses.push_back(boss);
    }
    return bosses;
}

void BM_AnimateTwentySkeletons(benchmark::State& state) {
    useGameFolders();
    int bones = 0;
    auto bosses = makeBosses(nullptr, &bones);
    if (bosses.empty()) {
        state.SkipWithError("the boss skeletons are not built (scripts/build)");
        return;
    }
    for (auto _ : state) {
        for (auto& boss : bosses) boss->advance(kFrame);
        benchmark::ClobberMemory();
    }
    state.counters["bones"] = bones;
    state.counters["frames"] = static_cast<double>(state.iterations());
    engine::Director::shared().reset();
}
BENCHMARK(BM_AnimateTwentySkeletons)->Unit(benchmark::kMicrosecond);

// The yardstick: as many sprites as the twenty skeletons have bones, parented in chains of the
// same depth and turned and squashed by repeating actions, stepped through the Director.
void BM_AnimateTheSamePiecesAsSpritesWithActions(benchmark::State& state) {
    auto& director = engine::Director::shared();
    director.reset();
    engine::Scene* scene = engine::Scene::create();
    director.runWithScene(scene);
    auto picture = engine::Texture::solid(16, 16, 0xff8080ff);
    int pieces = 0;
    auto piece = [&](engine::Node* parent) {
        auto* sprite = engine::Sprite::createWithTexture(picture);
        sprite->setPosition(10.0f, 5.0f);
        sprite->runAction(engine::RepeatForever::create(engine::Sequence::create(
            {engine::EaseSineInOut::create(engine::RotateBy::create(1.0f, 10.0f)),
             engine::EaseSineInOut::create(engine::RotateBy::create(1.0f, -10.0f))})));
        sprite->runAction(engine::RepeatForever::create(engine::Sequence::create(
            {engine::ScaleTo::create(1.0f, 1.05f, 0.95f), engine::ScaleTo::create(1.0f, 1.0f)})));
        parent->addChild(sprite);
        ++pieces;
        return sprite;
    };
    // Each puppet: a body with nine limbs of three pieces (an arm, a forearm, a hand).
    for (int i = 0; i < kSkeletons; ++i) {
        engine::Node* body = piece(scene);
        for (int limb = 0; limb < 9; ++limb) piece(piece(piece(body)));
    }
    engine::Node* first = scene->children().front();
    for (auto _ : state) director.step(kFrame);
    state.counters["pieces"] = pieces;
    // Shows the actions really ran: the first body has turned.
    state.counters["turned_degrees"] = first->rotation();
    director.reset();
}
BENCHMARK(BM_AnimateTheSamePiecesAsSpritesWithActions)->Unit(benchmark::kMicrosecond);

// One frame of the twenty in a window: animate, then draw. Reports the animation's share and the
// whole frame's, median and 95th percentile.
void BM_AnimateAndDrawTwentySkeletons(benchmark::State& state) {
    useGameFolders();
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
    director.reset();
    engine::Scene* scene = engine::Scene::create();
    director.runWithScene(scene);
    scene->addChild(engine::LayerColor::create(engine::Rgba8(255, 226, 238, 255)));
    int bones = 0;
    auto bosses = makeBosses(scene, &bones);
    if (bosses.empty()) {
        state.SkipWithError("the boss skeletons are not built (scripts/build)");
        return;
    }
    std::vector<double> animation, frames;
    for (auto _ : state) {
        const Uint64 begin = SDL_GetPerformanceCounter();
        for (auto& boss : bosses) boss->advance(kFrame);
        animation.push_back(millisecondsSince(begin));
        window->pollEvents();
        window->draw(scene);
        window->present();
        frames.push_back(millisecondsSince(begin));
    }
    state.counters["animate_median_ms"] = percentile(animation, 0.5);
    state.counters["animate_p95_ms"] = percentile(animation, 0.95);
    state.counters["frame_median_ms"] = percentile(frames, 0.5);
    state.counters["frame_p95_ms"] = percentile(frames, 0.95);
    state.counters["draw_calls"] = window->context().drawCalls();
    state.counters["bones"] = bones;
    bosses.clear();
    director.reset();
}
BENCHMARK(BM_AnimateAndDrawTwentySkeletons)->Unit(benchmark::kMillisecond)->Iterations(600);

}  // namespace
