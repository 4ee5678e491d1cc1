// Skeletons drawn in a real window (run under xvfb-run): where the posed pictures land, how
// additive slots and the node's opacity and colour come out.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "engine/core/Director.h"
#include "engine/core/Scene.h"
#include "engine/io/FileUtils.h"
#include "engine/render/BuildAssets.h"
#include "engine/render/TextureCache.h"
#include "engine/render/Window.h"
#include "engine/ui/LayerColor.h"
#include "engine/ui/SkeletonAnimation.h"
#include "skeleton/SkeletonFixture.h"

namespace {

using engine::Rgba8;
using engine::Vec2;

// 400 x 568 pixels: the 640 x 1136 design area at scale 0.5.
class SkeletonWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!engine::Window::displayAvailable()) GTEST_SKIP() << "no display (run under xvfb-run)";
        engine::WindowOptions options;
        options.width = 400;
        options.height = 568;
        options.resizable = false;
        options.hidden = true;
        std::string error;
        window_ = engine::Window::open(options, &error);
        if (!window_) GTEST_SKIP() << error;
        engine::Director::shared().reset();
        scene_ = engine::Scene::create();
        engine::Director::shared().runWithScene(scene_);
        scene_->addChild(engine::LayerColor::create(kGrey));
        auto data = skeletontest::read(skeletontest::kData, &error);
        ASSERT_TRUE(data) << error;
        skeleton_ = engine::SkeletonAnimation::createWithData(data);
        skeleton_->setPosition(300, 500);
        scene_->addChild(skeleton_);
    }
    void TearDown() override {
        engine::Director::shared().reset();
        window_.reset();
    }

    Rgba8 at(Vec2 design) {
        window_->draw(scene_);
        const Vec2 pixel = window_->designToWindow(design);
        return window_->pixelAt(static_cast<int>(pixel.x), static_cast<int>(pixel.y));
    }
    static void expectColour(Rgba8 pixel, Rgba8 expected, const char* where) {
        const int tolerance = 12;
        EXPECT_NEAR(pixel.r, expected.r, tolerance) << where;
        EXPECT_NEAR(pixel.g, expected.g, tolerance) << where;
        EXPECT_NEAR(pixel.b, expected.b, tolerance) << where;
    }

    static constexpr Rgba8 kGrey{100, 100, 100, 255};
    std::unique_ptr<engine::Window> window_;
    engine::Scene* scene_ = nullptr;
    engine::SkeletonAnimation* skeleton_ = nullptr;
};

TEST_F(SkeletonWindowTest, PosedPicturesLandWhereTheBonesPutThem) {
    // The red body: 32 x 32 about the root at (10, 20) from the node. The green glow: 64 x 32
    // (stretched with the arm) about the hand at (110, -70), added onto the grey.
    const struct {
        Vec2 point;
        Rgba8 colour;
        const char* where;
    } setup[] = {
        {{310, 520}, {255, 0, 0, 255}, "body centre"},
        {{322, 532}, {255, 0, 0, 255}, "body corner"},
        {{330, 520}, kGrey, "right of the body"},
        {{410, 430}, {100, 255, 100, 255}, "hand"},
        {{438, 440}, {100, 255, 100, 255}, "far end of the stretched glow"},
        {{448, 430}, kGrey, "beyond the glow"},
        {{410, 450}, kGrey, "above the glow"},
    };
    for (const auto& c : setup) expectColour(at(c.point), c.colour, c.where);

    // Half way through "slide" the hand has moved 30 along the arm (60 units on screen).
    skeleton_->setAnimation(0, "slide", false);
    skeleton_->advance(0.5f);
    expectColour(at({465, 430}), {100, 255, 100, 255}, "hand after the slide");
    expectColour(at({380, 430}), kGrey, "where the hand was");
}

TEST_F(SkeletonWindowTest, AdditiveSlotsAddAndTheNodeTintsEverySlot) {
    // Additive green over grey keeps the grey's red and blue; the normal red slot covers it.
    expectColour(at({410, 430}), {100, 255, 100, 255}, "additive");
    expectColour(at({310, 520}), {255, 0, 0, 255}, "normal");

    skeleton_->setOpacity(128);
    expectColour(at({310, 520}), {177, 50, 50, 255}, "normal at half opacity");
    expectColour(at({410, 430}), {100, 228, 100, 255}, "additive at half opacity");

    skeleton_->setOpacity(255);
    skeleton_->setColor(engine::Rgb8(128, 128, 128));
    expectColour(at({310, 520}), {128, 0, 0, 255}, "tinted");

    // A fade on a parent reaches the skeleton when the parent cascades.
    skeleton_->setColor(engine::Rgb8::white());
    skeleton_->retain();
    skeleton_->removeFromParent();
    auto* holder = engine::Node::create();
    holder->setCascadeOpacity(true);
    holder->setOpacity(0);
    holder->addChild(skeleton_);
    skeleton_->release();
    scene_->addChild(holder);
    expectColour(at({310, 520}), kGrey, "faded out with its parent");
}

TEST_F(SkeletonWindowTest, TheGeneratedBossDrawsFromItsOwnFolder) {
    auto& files = engine::FileUtils::shared();
    const auto saved = files.searchPaths();
    files.setSearchPaths({engine::buildAssetsPath() + "editor_res/spine/boss_blue/"});
    engine::TextureCache::shared().clear();
    auto* boss = engine::SkeletonAnimation::createWithFile("boss_2.json", "boss_2.atlas");
    files.setSearchPaths(saved);
    ASSERT_TRUE(boss);
    skeleton_->setVisible(false);
    boss->setPosition(320, 300);
    scene_->addChild(boss);
    boss->setAnimation(0, "animation", true);
    // Low on the jelly's left, clear of the face, it is blue; beside its bounds the grey shows.
    const engine::Rect bounds = boss->boundingBox();
    const Vec2 body = boss->position() + *boss->bonePosition("body");
    const Rgba8 jelly = at(body + Vec2(-60, 40));
    EXPECT_GT(jelly.b, jelly.r + 60) << "the jelly is blue";
    expectColour(at({bounds.maxX() + 10, bounds.midY()}), kGrey, "beside the boss");
    if (const char* folder = std::getenv("BONBON_SCREENSHOTS"))
        window_->savePng(std::string(folder) + "/skeleton-boss.png");
}

}  // namespace
