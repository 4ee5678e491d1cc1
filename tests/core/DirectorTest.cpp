/*
 * Exercises the director: how it fits the design area into a window, swaps scenes with and without
 * a fade, frees autoreleased objects and resets. A scene change is a request that the next step()
 * carries out, so the scene tests ask, step by kFrame and then compare the hook log with an exact
 * order. They clear the log between phases to keep only the calls under test. The step that starts
 * a fade is also its first frame, which the frame counts rely on.
 */
#include <gtest/gtest.h>

#include "core/CoreTestSupport.h"
#include "engine/core/AutoreleasePool.h"

namespace {

using coretest::DirectorFixture;
using coretest::kFrame;
using coretest::RecordingNode;
using coretest::RecordingScene;
using engine::Vec2;

class DirectorTest : public DirectorFixture {};

TEST_F(DirectorTest, ShowAllMapping) {
    struct Case {
        const char* name;
        engine::Size frame;
        float scale;
        Vec2 offset;
    };
    // The scale is the smaller of width / 640 and height / 1136, and the space left over is split
    // evenly. For 750 x 1624 that is min(1.171875, 1.43) = 1.171875, so the design area is 1331.25
    // high and each bar takes 146.375.
    const Case cases[] = {
        {"design size", {640, 1136}, 1.0f, {0, 0}},
        {"twice the design size", {1280, 2272}, 2.0f, {0, 0}},
        {"wider window: bars left and right", {1000, 1136}, 1.0f, {180, 0}},
        {"taller phone: bars top and bottom",
         {750, 1624},
         750 / 640.f,
         {0, (1624 - 1136 * 750 / 640.f) / 2}},
        {"landscape desktop window",
         {1920, 1080},
         1080 / 1136.f,
         {(1920 - 640 * 1080 / 1136.f) / 2, 0}},
        {"small window", {320, 700}, 0.5f, {0, (700 - 568) / 2.f}},
    };
    // The same director takes the sizes in turn, so each one must fully replace the one before.
    // The trace names the case in a failure message.
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        director().setFrameSize(testCase.frame);
        EXPECT_FLOAT_EQ(director().viewScale(), testCase.scale);
        EXPECT_TRUE(director().viewOffset().nearlyEquals(testCase.offset, 1e-3f));
        EXPECT_EQ(director().visibleSize(), engine::Size(640, 1136));
        EXPECT_EQ(director().visibleOrigin(), Vec2(0, 0));
        // Window corners of the design area map to its corners (y flips).
        const engine::Rect view = director().viewportInWindow();
        EXPECT_TRUE(director().windowToDesign(view.origin).nearlyEquals({0, 1136}, 1e-2f));
        EXPECT_TRUE(
            director().windowToDesign({view.maxX(), view.maxY()}).nearlyEquals({640, 0}, 1e-2f));
        const Vec2 point{123, 456};
        EXPECT_TRUE(
            director().windowToDesign(director().designToWindow(point)).nearlyEquals(point, 1e-3f));
    }
    // A click in the left bar of a wide window lies left of the design area.
    director().setFrameSize({1000, 1136});
    // Each bar is 180 wide at scale 1, so x = 100 maps to 100 - 180 = -80, while x = 500 maps to
    // 320, the middle of the design area.
    EXPECT_LT(director().windowToDesign({100, 568}).x, 0.0f);
    EXPECT_TRUE(director().windowToDesign({500, 568}).nearlyEquals({320, 568}));
}

TEST_F(DirectorTest, FadeTransitionRunsItsDurationWithTheHooksInOrder) {
    auto* oldScene = RecordingScene::create("old", &log);
    director().replaceScene(oldScene);
    // Makes oldScene the running scene, so that the fade has a recording scene to leave.
    director().step(kFrame);
    oldScene->addChild(RecordingNode::create("oldChild", &log));
    log.clear();

    auto* newScene = RecordingScene::create("new", &log);
    newScene->addChild(RecordingNode::create("newChild", &log));
    director().replaceScene(engine::FadeTransition::create(0.8f, newScene));
    EXPECT_EQ(director().runningScene(), oldScene);  // nothing happens until the next frame
    EXPECT_TRUE(log.empty());

    director().step(kFrame);
    // The recording overrides call their base first and log afterwards, so a child's line comes
    // before its parent's. The old scene has no exit line yet because it stays on screen for the
    // first half of the fade.
    EXPECT_EQ(log, (std::vector<std::string>{"oldChild:leaving", "old:leaving", "newChild:enter",
                                             "new:enter"}));
    EXPECT_TRUE(director().isInTransition());
    EXPECT_EQ(director().runningScene(), newScene);
    EXPECT_EQ(director().sceneOnScreen(), oldScene);
    // One of the 24 darkening frames has passed; an even ramp would put alpha near 255 / 24, about
    // 11.
    EXPECT_GT(director().curtain().a, 0);
    EXPECT_LT(director().curtain().a, 30);

    log.clear();
    // Starts at 1 because the step above was the fade's first frame. The limit of 1000 ends the
    // loop if the fade never finishes.
    int frames = 1;
    bool sawMidpointBlack = false;
    while (director().isInTransition() && frames < 1000) {
        director().step(kFrame);
        ++frames;
        // Half of 0.8 s is 24 frames. The curtain is opaque at that point, which hides the change
        // of scene checked on frame 25.
        if (frames == 24) {
            EXPECT_EQ(director().curtain().a, 255);
            EXPECT_EQ(director().curtain().rgb(), engine::Rgb8::black());
            sawMidpointBlack = true;
        }
        if (frames == 25) {
            EXPECT_EQ(director().sceneOnScreen(), newScene);
        }
    }
    EXPECT_TRUE(sawMidpointBlack);
    EXPECT_EQ(frames, 48);  // 0.8 s at 60 frames a second
    EXPECT_EQ(director().curtain().a, 0);
    // The old scene exits and, with nobody else holding it, is freed at the end of the frame.
    EXPECT_EQ(log, (std::vector<std::string>{"oldChild:exit", "old:exit", "newChild:entered",
                                             "new:entered", "old:freed", "oldChild:freed"}));
}

TEST_F(DirectorTest, FadeFollowsTheTimeScaleAndBlocksNewTouches) {
    int touches = 0;
    auto* listener = engine::TouchListener::create();
    // The comma operator counts the touch and then returns true, which claims it.
    listener->onBegan = [&](const engine::Touch&) { return ++touches, true; };
    auto* newScene = engine::Scene::create();
    director().eventDispatcher().addTouchListener(listener, newScene);
    director().replaceScene(engine::FadeTransition::create(0.8f, newScene));
    // At double speed the 0.8 s fade takes 24 steps instead of 48: one below and then 23 more.
    director().scheduler().setTimeScale(2);
    director().step(kFrame);
    director().eventDispatcher().handleTouch(engine::TouchPhase::Began, 0, {10, 10});
    EXPECT_EQ(touches, 0);
    stepFrames(23);
    EXPECT_FALSE(director().isInTransition());
    director().eventDispatcher().handleTouch(engine::TouchPhase::Began, 1, {10, 10});
    EXPECT_EQ(touches, 1);
}

TEST_F(DirectorTest, ReplaceWithoutFadeAppliesAtTheNextStep) {
    auto* first = RecordingScene::create("first", &log);
    director().replaceScene(first);
    director().step(kFrame);
    log.clear();
    auto* second = RecordingScene::create("second", &log);
    // Asked for from inside the old scene's own work: the old scene is not torn down under it.
    first->scheduleOnce("leave", 0, [&](float) {
        director().replaceScene(second);
        log.push_back("asked");
    });
    // The zero-delay callback fires within this step, but the swap it asks for waits for the next
    // one.
    director().step(kFrame);
    EXPECT_EQ(log, (std::vector<std::string>{"asked"}));
    director().step(kFrame);
    EXPECT_EQ(log, (std::vector<std::string>{"asked", "first:leaving", "first:exit", "second:enter",
                                             "second:entered", "first:freed"}));
    EXPECT_EQ(director().runningScene(), second);
}

TEST_F(DirectorTest, ReplaceDuringAFadeEndsThatFadeFirst) {
    auto* a = RecordingScene::create("a", &log);
    director().replaceScene(engine::FadeTransition::create(0.8f, a));
    // Stops well inside the 48 frames, so scene a has entered but its transition has not finished.
    stepFrames(10);
    log.clear();
    auto* b = RecordingScene::create("b", &log);
    director().replaceScene(engine::FadeTransition::create(0.8f, b));
    director().step(kFrame);
    // Cutting the first fade short still delivers a:entered before a:leaving. There is no a:exit,
    // because a is now the outgoing scene of the second fade.
    EXPECT_EQ(log, (std::vector<std::string>{"a:entered", "a:leaving", "b:enter"}));
    // Together with the step above this makes 48, so the second fade runs its full length from its
    // own start.
    stepFrames(47);
    EXPECT_FALSE(director().isInTransition());
    EXPECT_EQ(director().runningScene(), b);
}

// Reports its destruction through a flag that the test owns, so the flag has to outlive the node.
// The destructor writes through the pointer without a null check, so instances must come from
// create() with a valid address.
class Tracked : public engine::Node {
public:
    static Tracked* create(bool* freed) {
        auto* node = engine::createRef<Tracked>();
        node->freed_ = freed;
        return node;
    }

protected:
    ~Tracked() override { *freed_ = true; }

private:
    bool* freed_ = nullptr;
};

TEST_F(DirectorTest, AutoreleasedObjectsLiveUntilTheFrameEndsUnlessRetained) {
    // One flag for each way to be owned: by the pool alone, by a parent and by a RefPtr.
    bool looseFreed = false, childFreed = false, heldFreed = false;
    Tracked::create(&looseFreed);
    scene->addChild(Tracked::create(&childFreed));
    engine::RefPtr<Tracked> held(Tracked::create(&heldFreed));
    EXPECT_FALSE(looseFreed);  // still usable for the rest of the frame
    director().step(kFrame);
    EXPECT_TRUE(looseFreed);
    EXPECT_FALSE(childFreed);
    EXPECT_FALSE(heldFreed);
    EXPECT_EQ(engine::AutoreleasePool::shared().size(), 0u);
    // This drops the last reference, so the node is freed at once and not at the end of a frame.
    held = nullptr;
    EXPECT_TRUE(heldFreed);
    scene->removeAllChildren();
    EXPECT_TRUE(childFreed);
}

TEST_F(DirectorTest, ResetLeavesACleanEngine) {
    auto* node = addNode();
    // From here each kind of state that reset() must clear is filled: an endless action, a timer,
    // a listener without an owner, a time scale and a frame size.
    node->runAction(engine::RepeatForever::create(engine::RotateBy::create(1, 1)));
    node->schedule("t", 0, [](float) {});
    director().eventDispatcher().addCustomListener("x", [](const engine::CustomEvent&) {});
    director().scheduler().setTimeScale(4);
    director().setFrameSize({100, 100});
    director().reset();
    // The fixture's scene is no longer running, so neither it nor node is used from here on.
    // TearDown calls reset() again, which therefore has to work with no running scene.
    EXPECT_EQ(director().runningScene(), nullptr);
    EXPECT_EQ(director().actionManager().totalCount(), 0u);
    EXPECT_EQ(director().scheduler().timerCount(), 0u);
    EXPECT_EQ(director().eventDispatcher().listenerCount(), 0u);
    EXPECT_EQ(director().scheduler().timeScale(), 1.0f);
    EXPECT_EQ(director().viewScale(), 1.0f);
}

}  // namespace
