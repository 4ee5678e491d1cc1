// Drawing again only what changed must give the very pixels a whole redraw gives, frame after
// frame, whichever way the window keeps its last frame: every frame of a small animated scene is
// drawn the partial way, read back, then drawn whole and read back again, and the two compared.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Director.h"
#include "engine/core/Scene.h"
#include "engine/render/BuildAssets.h"
#include "engine/render/Window.h"
#include "engine/ui/ClippingNode.h"
#include "engine/ui/Label.h"
#include "engine/ui/LayerColor.h"
#include "engine/ui/RenderTexture.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/Widget.h"

namespace {

using engine::Rgba8;

class PartialRedraw : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        engine::addBuildAssetsSearchPath();
        if (!engine::Window::displayAvailable()) GTEST_SKIP() << "no display (run under xvfb-run)";
        engine::WindowOptions options;
        options.width = 400;
        options.height = 568;
        options.resizable = false;
        options.hidden = true;
        std::string error;
        window_ = engine::Window::open(options, &error);
        if (!window_) GTEST_SKIP() << error;
        // true: the frame is kept in an off-screen picture; false: on the screen itself, where
        // the window found that a present keeps it.
        if (GetParam()) window_->context().setScreenKeepsFrame(false);
        engine::Director::shared().reset();
        scene_ = engine::Scene::create();
        engine::Director::shared().runWithScene(scene_);
    }
    void TearDown() override {
        engine::Director::shared().reset();
        window_.reset();
    }

    std::vector<std::uint8_t> pixels() {
        std::vector<std::uint8_t> rgba;
        int width = 0, height = 0;
        EXPECT_TRUE(window_->readPixels(&rgba, &width, &height));
        return rgba;
    }
    // Draws the scene as it now is the partial way, then whole; the number of pixels that differ.
    int differingPixels(engine::DrawContext::PixelRect* redrawn) {
        window_->draw(scene_);
        *redrawn = window_->context().lastRedrawn();
        const std::vector<std::uint8_t> partial = pixels();
        window_->context().forgetKeptFrame();
        window_->draw(scene_);
        const std::vector<std::uint8_t> whole = pixels();
        EXPECT_EQ(partial.size(), whole.size());
        int differing = 0;
        for (std::size_t i = 0; i + 3 < std::min(partial.size(), whole.size()); i += 4) {
            if (partial[i] != whole[i] || partial[i + 1] != whole[i + 1] ||
                partial[i + 2] != whole[i + 2])
                ++differing;
        }
        return differing;
    }

    std::unique_ptr<engine::Window> window_;
    engine::Scene* scene_ = nullptr;
};

TEST_P(PartialRedraw, EveryFrameMatchesAWholeRedraw) {
    scene_->addChild(engine::LayerColor::create(Rgba8(30, 30, 60, 255)));
    // A sprite that moves, one that fades, one that comes and goes.
    auto* mover = engine::Sprite::createWithTexture(engine::Texture::solid(40, 40, 0xff2020ff));
    scene_->addChild(mover);
    auto* fader = engine::Sprite::createWithTexture(engine::Texture::solid(60, 30, 0x20ff20ff));
    fader->setPosition(500, 900);
    scene_->addChild(fader);
    engine::Sprite* blinker = nullptr;
    // A stencil clip whose content moves, over a still sprite it must not disturb.
    auto* stencil = engine::Sprite::createWithTexture(engine::Texture::solid(120, 120, 0xffffffff));
    stencil->setPosition(320, 300);
    auto* clip = engine::ClippingNode::create(stencil);
    auto* clipped = engine::LayerColor::create(Rgba8(250, 200, 0, 255), 80, 80);
    clip->addChild(clipped);
    scene_->addChild(clip);
    // A scissored panel whose child slides past its edge.
    auto* panel = engine::Panel::create();
    panel->setContentSize({200, 100});
    panel->setPosition(40, 1000);
    panel->setClippingEnabled(true);
    auto* slider = engine::LayerColor::create(Rgba8(0, 200, 250, 255), 60, 60);
    panel->addChild(slider);
    scene_->addChild(panel);
    // A label whose text changes (a new picture each time) and a picture redrawn off screen.
    auto* label = engine::Label::createWithSystemFont("0", 40);
    label->setPosition(320, 700);
    scene_->addChild(label);
    auto* target = engine::RenderTexture::create(64, 64);
    target->setPosition(100, 500);
    scene_->addChild(target);

    bool sawPartial = false, sawNothing = false;
    for (int frame = 0; frame < 48; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        if (frame < 40) {
            mover->setPosition(100 + frame * 7.3f, 200 + std::sin(frame * 0.4f) * 50);
            fader->setOpacity(static_cast<std::uint8_t>(255 - frame * 5));
            clipped->setPosition(260 + frame * 3, 240 + frame * 2);
            slider->setPosition(frame * 6 - 40, 20);
        }
        if (frame % 9 == 3) {
            if (blinker) {
                blinker->removeFromParent();
                blinker = nullptr;
            } else {
                blinker = engine::Sprite::createWithTexture(
                    engine::Texture::solid(30, 30, 0xff00ffff));
                blinker->setPosition(150 + frame * 10, 800);
                scene_->addChild(blinker);
            }
        }
        if (frame % 7 == 0) label->setString(std::to_string(frame));
        if (frame % 11 == 5) {
            auto* square = engine::LayerColor::create(Rgba8(255, frame * 5, 0, 255), 32, 64);
            target->render(square, true);
        }
        engine::DrawContext::PixelRect redrawn;
        EXPECT_EQ(differingPixels(&redrawn), 0);
        if (frame > 0 && !redrawn.isEmpty() && redrawn.w * redrawn.h < 400 * 568 / 2)
            sawPartial = true;
        if (frame >= 41) sawNothing = sawNothing || redrawn.isEmpty();
    }
    // The scene moved little each frame and stood still at the end: both were seen, so the
    // comparison really covered frames drawn in part and frames not drawn at all.
    EXPECT_TRUE(sawPartial);
    EXPECT_TRUE(sawNothing);
}

INSTANTIATE_TEST_SUITE_P(KeptOnScreenOrInAPicture, PartialRedraw, ::testing::Bool());

}  // namespace
