// A screen that does not change is not drawn and shown sixty times a second: the frame loop
// notices the unchanged picture and shows a frame again only when something on it changes.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/core/Director.h"
#include "engine/core/Scene.h"
#include "engine/render/FrameLoop.h"
#include "engine/render/Window.h"
#include "engine/ui/LayerColor.h"

#include <functional>

namespace {

class IdleScreen : public ::testing::Test {
protected:
    void SetUp() override {
        // A window of its own that no other program's windows or pointer reach: on a display
        // shared with other tests, their windows and pointer would send this one events, and
        // events rightly bring the full frame rate back.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        if (!engine::Window::displayAvailable()) GTEST_SKIP() << "no display (run under xvfb-run)";
        engine::WindowOptions options;
        options.width = 320;
        options.height = 568;
        std::string error;
        window_ = engine::Window::open(options, &error);
        if (!window_) GTEST_SKIP() << error;
        freshScene();
    }
    // A new running scene holding only the box.
    void freshScene() {
        engine::Director::shared().reset();
        scene_ = engine::Scene::create();
        engine::Director::shared().runWithScene(scene_);
        box_ = engine::LayerColor::create(engine::Rgba8(200, 40, 90, 255), 100, 100);
        scene_->addChild(box_);
    }
    void TearDown() override {
        engine::Director::shared().reset();
        window_.reset();
    }

    // Runs `frames` frames, calling `change` before frame n; how many frames were shown.
    std::size_t framesShown(int frames, const std::function<void(int)>& change) {
        engine::FrameLoop loop(*window_);
        int frame = 0;
        loop.run([&] {
            if (frame == frames) engine::Director::shared().requestEnd();
            change(frame++);
        });
        return loop.frameTimes().size();
    }

    std::unique_ptr<engine::Window> window_;
    engine::Scene* scene_ = nullptr;
    engine::LayerColor* box_ = nullptr;
};

TEST_F(IdleScreen, AStillScreenIsShownOnlyUntilItIsKnownToBeStill) {
    // Ninety frames: half a second to notice, then nothing new to show.
    const std::size_t shown = framesShown(90, [](int) {});
    EXPECT_LE(shown, 35u);
    EXPECT_GE(shown, 25u);
}

TEST_F(IdleScreen, AMovingScreenIsShownEveryFrame) {
    const std::size_t shown =
        framesShown(90, [&](int frame) { box_->setPosition(static_cast<float>(frame), 100); });
    EXPECT_GE(shown, 88u);
}

TEST_F(IdleScreen, ARestingSceneIsShownAtItsOwnPaceOnceLeftAlone) {
    // Two seconds of a box that moves every frame: the first second at the full rate, then a
    // resting pace.
    const struct {
        int restingFramesPerSecond;
        std::size_t least, most;
    } cases[] = {{20, 75, 86}, {30, 85, 96}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.restingFramesPerSecond);
        freshScene();
        scene_->setRestingFramesPerSecond(c.restingFramesPerSecond);
        const std::size_t shown =
            framesShown(120, [&](int frame) { box_->setPosition(static_cast<float>(frame), 100); });
        EXPECT_GE(shown, c.least);
        EXPECT_LE(shown, c.most);
    }
}

TEST_F(IdleScreen, AChangeAfterAStillSpellIsShownWithinAQuarterSecond) {
    std::size_t before = 0, after = 0;
    engine::FrameLoop loop(*window_);
    int frame = 0;
    loop.run([&] {
        if (frame == 60) {
            before = loop.frameTimes().size();
            box_->setPosition(200, 300);
        }
        if (frame == 76) {
            after = loop.frameTimes().size();
            engine::Director::shared().requestEnd();
        }
        ++frame;
    });
    EXPECT_GT(after, before) << "the moved box was never shown";
}

}  // namespace
