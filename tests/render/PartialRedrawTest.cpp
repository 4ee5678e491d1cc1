// Drawing again only what changed must give the very pixels a whole redraw gives, frame after
// frame, whichever way the window keeps its last frame: every frame of a small animated scene is
// drawn the partial way, read back, then drawn whole and read back again, and the two compared.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <algorithm>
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

// A panel with round corners cut out, its colours shading across so that a misplaced pixel shows.
engine::TexturePtr roundPanel(int width, int height, int radius) {
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
    auto* pixels = static_cast<std::uint8_t*>(surface->pixels);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int dx = std::max({radius - x, x - (width - 1 - radius), 0});
            const int dy = std::max({radius - y, y - (height - 1 - radius), 0});
            std::uint8_t* pixel = pixels + y * surface->pitch + x * 4;
            pixel[0] = static_cast<std::uint8_t>(x * 255 / width);
            pixel[1] = static_cast<std::uint8_t>(y * 255 / height);
            pixel[2] = 140;
            pixel[3] = dx * dx + dy * dy <= radius * radius ? 255 : 0;
        }
    }
    return engine::Texture::fromSurface(surface, "round panel");
}

// Every pixel of the box is opaque, and the box is most of what is.
TEST(OpaqueBox, IsAllOpaqueAndMostOfThePicture) {
    struct Case {
        const char* name;
        engine::TexturePtr texture;
        int leastArea;  // of the box
    };
    const Case cases[] = {
        {"solid", engine::Texture::solid(30, 20, 0x336699ff), 30 * 20},
        {"round corners", roundPanel(100, 60, 12), 100 * 60 * 8 / 10},
        {"see-through", engine::Texture::solid(30, 20, 0x336699fe), 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const engine::Texture::PixelBox box = test.texture->opaqueBox();
        EXPECT_GE(box.w * box.h, test.leastArea);
        if (test.leastArea == 0) {
            EXPECT_TRUE(box.isEmpty());
        }
        const SDL_Surface* surface = test.texture->surface();
        const auto* pixels = static_cast<const std::uint8_t*>(surface->pixels);
        for (int y = box.y; y < box.y + box.h; ++y) {
            for (int x = box.x; x < box.x + box.w; ++x)
                ASSERT_EQ(pixels[y * surface->pitch + x * 4 + 3], 255) << x << "," << y;
        }
    }
}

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
    int differingPixels(std::vector<engine::DrawContext::PixelRect>* redrawn) {
        window_->draw(scene_);
        *redrawn = window_->context().lastRedrawn();
        const std::vector<std::uint8_t> partial = pixels();
        window_->context().forgetKeptFrame();
        window_->draw(scene_);
        const std::vector<std::uint8_t> whole = pixels();
        EXPECT_EQ(partial.size(), whole.size());
        int differing = 0;
        for (std::size_t i = 0; i + 3 < std::min(partial.size(), whole.size()); i += 4) {
            if (partial[i] == whole[i] && partial[i + 1] == whole[i + 1] &&
                partial[i + 2] == whole[i + 2])
                continue;
            if (differing++ == 0) {
                ADD_FAILURE() << "first different pixel at x " << (i / 4) % 400 << ", y "
                              << (i / 4) / 400 << ": " << int(partial[i]) << ","
                              << int(partial[i + 1]) << "," << int(partial[i + 2]) << " instead of "
                              << int(whole[i]) << "," << int(whole[i + 1]) << ","
                              << int(whole[i + 2]);
            }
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

    // On top of everything, something that keeps moving once the rest stands still: its first
    // move damages a rectangle that overlaps the stencil clip, whose layer is drawn again under
    // a clip rectangle with the very numbers of the screen's.
    auto* topper = engine::Sprite::createWithTexture(engine::Texture::solid(24, 24, 0xffffffff));
    topper->setOpacity(180);
    scene_->addChild(topper, 10);

    // An opaque panel, scaled, with something sliding below it and something moving on it: what
    // it hides need not be drawn again, and nothing it does not hide may be left out.
    auto* card = engine::Sprite::createWithTexture(roundPanel(100, 60, 24));
    card->setPosition(420, 620);
    card->setScale(1.7f);
    auto* under = engine::Sprite::createWithTexture(engine::Texture::solid(50, 50, 0xff00ffff));
    under->setPosition(420, 640);
    scene_->addChild(under, 4);
    scene_->addChild(card, 5);
    auto* badge = engine::Sprite::createWithTexture(engine::Texture::solid(16, 16, 0x202020ff));
    scene_->addChild(badge, 6);

    bool sawPartial = false, sawApart = false, sawNothing = false;
    for (int frame = 0; frame < 80; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        if (frame < 40) {
            mover->setPosition(100 + frame * 7.3f, 200 + std::sin(frame * 0.4f) * 50);
            fader->setOpacity(static_cast<std::uint8_t>(255 - frame * 5));
            clipped->setPosition(260 + frame * 3, 240 + frame * 2);
            slider->setPosition(frame * 6 - 40, 20);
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
        }
        if (frame >= 48) topper->setPosition(300 + (frame % 20) * 9, 400 + (frame % 13) * 11);
        if (frame >= 48 && frame < 60) under->setPosition(300 + (frame - 48) * 11, 640);
        // Inside the panel, or over its round corner where what is below shows.
        if (frame >= 60 && frame % 2 == 0)
            badge->setPosition(380 + (frame % 9) * 8, 600 + (frame % 5) * 7);
        if (frame >= 60 && frame % 2 == 1) badge->setPosition(351 + frame % 3, 655 - frame % 4);
        std::vector<engine::DrawContext::PixelRect> redrawn;
        EXPECT_EQ(differingPixels(&redrawn), 0);
        int area = 0;
        for (const auto& rect : redrawn) area += rect.w * rect.h;
        if (frame > 0 && !redrawn.empty() && area < 400 * 568 / 2) sawPartial = true;
        if (redrawn.size() > 1) sawApart = true;
        if (frame >= 41 && frame < 48) sawNothing = sawNothing || redrawn.empty();
    }
    // The comparison really covered frames drawn in part, in rectangles apart from each other,
    // and frames not drawn at all.
    EXPECT_TRUE(sawPartial);
    EXPECT_TRUE(sawApart);
    EXPECT_TRUE(sawNothing);
}

// A still scene with something moving over it is kept as a base; whatever then changes in the
// base (a draw in it moves, a picture drawn off screen in it changes) shows at once, and what moves
// on top over it finds the scene as it now is.
TEST_P(PartialRedraw, ABaseUnderSomethingMovingStaysTrueToTheScene) {
    scene_->addChild(engine::LayerColor::create(Rgba8(40, 20, 50, 255)));
    std::vector<engine::Sprite*> still;
    for (int i = 0; i < 6; ++i) {
        auto* sprite = engine::Sprite::createWithTexture(
            engine::Texture::solid(70, 50, 0x30a050ffu + static_cast<std::uint32_t>(i) * 0x1f0000));
        sprite->setPosition(140 + i * 70, 420 + (i % 2) * 40);
        scene_->addChild(sprite);
        still.push_back(sprite);
    }
    auto* stencil = engine::Sprite::createWithTexture(engine::Texture::solid(90, 90, 0xffffffff));
    stencil->setPosition(460, 560);
    auto* clip = engine::ClippingNode::create(stencil);
    clip->addChild(engine::LayerColor::create(Rgba8(250, 120, 0, 255), 700, 700));
    scene_->addChild(clip);
    auto* picture = engine::RenderTexture::create(64, 64);
    picture->setPosition(300, 600);
    picture->render(engine::LayerColor::create(Rgba8(0, 200, 90, 255), 64, 64), true);
    scene_->addChild(picture);
    auto* top = engine::Sprite::createWithTexture(engine::Texture::solid(30, 30, 0xffffffff));
    top->setOpacity(200);
    scene_->addChild(top, 10);

    bool keptBeforeTheMove = false, keptBeforeThePicture = false;
    for (int frame = 0; frame < 110; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        // Over the still sprites, the clip and the picture by turns.
        top->setPosition(140 + (frame * 23) % 360, 430 + (frame * 17) % 200);
        if (frame == 40) still[2]->setPosition(290, 470);
        if (frame == 80)
            picture->render(engine::LayerColor::create(Rgba8(200, 0, 200, 255), 40, 30), true);
        if (frame >= 80) top->setPosition(290 + (frame % 3) * 12, 590 + (frame % 4) * 8);
        std::vector<engine::DrawContext::PixelRect> redrawn;
        EXPECT_EQ(differingPixels(&redrawn), 0);
        if (frame == 39) keptBeforeTheMove = window_->context().baseDraws() > 0;
        if (frame == 79) keptBeforeThePicture = window_->context().baseDraws() > 0;
    }
    // The changes came while a base was kept.
    EXPECT_TRUE(keptBeforeTheMove);
    EXPECT_TRUE(keptBeforeThePicture);
}

INSTANTIATE_TEST_SUITE_P(KeptOnScreenOrInAPicture, PartialRedraw, ::testing::Bool());

}  // namespace
