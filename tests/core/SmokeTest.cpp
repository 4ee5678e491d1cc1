/*
 * Runs a single 0.3 s move on the shared director without a fixture, resetting it before and after
 * so no state crosses between tests.
 */
#include <gtest/gtest.h>

#include "engine/core/Core.h"

namespace {

TEST(CoreSmokeTest, MoveEndsOnEighteenthFrame) {
    auto& director = engine::Director::shared();
    director.reset();
    auto* scene = engine::Scene::create();
    director.runWithScene(scene);
    auto* node = engine::Node::create();
    scene->addChild(node);
    node->runAction(engine::MoveTo::create(0.3f, {100, 0}));
    // 0.3 s is 18 steps, so 17 leave the move unfinished.
    for (int frame = 1; frame <= 17; ++frame) director.step(1 / 60.f);
    EXPECT_EQ(node->runningActionCount(), 1u);
    director.step(1 / 60.f);
    EXPECT_EQ(node->runningActionCount(), 0u);
    EXPECT_EQ(node->position(), engine::Vec2(100, 0));
    director.reset();
}

}  // namespace
