/*
 * Drives the scheduler through director steps and checks on which frame, in what order and with
 * what time its callbacks run. Work is keyed by a target's address plus, for timers, a name, so
 * plain ints serve as targets. Callbacks write into locals of the test, which must outlive the
 * schedule. The later tests follow work that belongs to a node, whose place in the running tree
 * pauses, resumes or removes it, and work posted from another thread.
 */
#include <gtest/gtest.h>

#include <thread>

#include "core/CoreTestSupport.h"
#include "engine/core/MainThreadQueue.h"

namespace {

using coretest::DirectorFixture;
using coretest::kFrame;

class SchedulerTest : public DirectorFixture {
protected:
    engine::Scheduler& scheduler() { return director().scheduler(); }
    // Records on which frames a callback ran, counted from the frame this is called in.
    std::function<void(float)> recordInto(std::vector<int>* frames) {
        // Fixed when the callback is made, so the first step after that records 1.
        const auto start = director().frameCount();
        return [frames, start](float) {
            frames->push_back(static_cast<int>(engine::Director::shared().frameCount() - start));
        };
    }
    const int owner = 0;  // any address identifies a target
};

TEST_F(SchedulerTest, TimedCallbacksFireOnTheirDueFrames) {
    struct Case {
        const char* name;
        float interval;
        unsigned times;
        float delay;
        float timeScale;
        int frames;
        std::vector<int> expected;
    };
    // At 60 frames a second 0.5 s is frame 30. A delay replaces the first interval, so 1.0 s and
    // then 0.5 s steps give 60, 90, 120. At time scale 30 a frame lasts 0.5 s: frame 1 covers the
    // runs due at 0.2 and 0.4, frame 2 those at 0.6, 0.8 and 1.0, so a long frame repeats the
    // callback instead of losing runs.
    const Case cases[] = {
        {"every second", 1.0f, engine::Scheduler::kForever, 0, 1, 200, {60, 120, 180}},
        {"three times every 0.5 s", 0.5f, 3, 0, 1, 200, {30, 60, 90}},
        {"after a delay, then each interval",
         0.5f,
         engine::Scheduler::kForever,
         1.0f,
         1,
         120,
         {60, 90, 120}},
        {"every frame", 0.0f, 4, 0, 1, 10, {1, 2, 3, 4}},
        {"every frame after a delay", 0.0f, 3, 0.1f, 1, 20, {6, 7, 8}},
        {"every second at time scale 2",
         1.0f,
         engine::Scheduler::kForever,
         0,
         2,
         100,
         {30, 60, 90}},
        {"every second at time scale 3", 1.0f, 2, 0, 3, 100, {20, 40}},
        {"five per second catches up in big frames",
         0.2f,
         engine::Scheduler::kForever,
         0,
         30,
         5,
         {1, 1, 2, 2, 2, 3, 3, 4, 4, 4, 5, 5}},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        scheduler().setTimeScale(testCase.timeScale);
        std::vector<int> frames;
        scheduler().schedule(&owner, "timer", testCase.interval, recordInto(&frames),
                             testCase.times, testCase.delay);
        stepFrames(testCase.frames);
        // Frame numbers are compared exactly, so a rounding error in the summed steps must not
        // push a run to the next frame.
        EXPECT_EQ(frames, testCase.expected);
        // A timer without an end would go on writing to frames after this iteration has destroyed
        // it.
        scheduler().unscheduleAll();
    }
}

TEST_F(SchedulerTest, CallbackGetsTheTimeSinceItsPreviousRun) {
    std::vector<float> received;
    scheduler().schedule(
        &owner, "t", 0.5f, [&](float dt) { received.push_back(dt); }, 2, 1.0f);
    stepFrames(100);
    ASSERT_EQ(received.size(), 2u);
    // The first run gets the whole delay, not the length of a frame.
    EXPECT_NEAR(received[0], 1.0f, 1e-5f);
    EXPECT_NEAR(received[1], 0.5f, 1e-5f);
}

TEST_F(SchedulerTest, OnceRunsAfterItsDelayOnly) {
    std::vector<int> soon, later;
    scheduler().scheduleOnce(&owner, "soon", 0, recordInto(&soon));
    scheduler().scheduleOnce(&owner, "later", 0.25f, recordInto(&later));
    stepFrames(60);
    // A zero delay means the next step, not an immediate call.
    EXPECT_EQ(soon, std::vector<int>{1});
    EXPECT_EQ(later, std::vector<int>{15});
    EXPECT_FALSE(scheduler().isScheduled(&owner, "later"));
    EXPECT_EQ(scheduler().timerCount(), 0u);
}

TEST_F(SchedulerTest, SchedulingTheSameKeyReplacesIt) {
    std::vector<int> first, second;
    scheduler().schedule(&owner, "t", 0.1f, recordInto(&first));
    stepFrames(3);
    scheduler().schedule(&owner, "t", 0.1f, recordInto(&second));
    stepFrames(6);
    // Nine frames have passed and the first timer was due on the sixth; had its three frames
    // carried over, the second would have recorded 3.
    EXPECT_TRUE(first.empty());
    EXPECT_EQ(second, std::vector<int>{6});  // counted afresh from the replacement
    EXPECT_EQ(scheduler().timerCount(), 1u);
}

TEST_F(SchedulerTest, UnschedulingDuringATickIsSafeAndImmediate) {
    // Equal values but separate objects: only the addresses tell the targets apart.
    const int a = 0, b = 0, c = 0;
    std::vector<std::string> calls;
    // a removes itself and c (which comes after it in the same tick); b is untouched.
    scheduler().schedule(&a, "t", 0, [&](float) {
        calls.push_back("a");
        // The callback still uses its captures on the next line, so its closure must survive the
        // removal of its own timer.
        scheduler().unschedule(&a, "t");
        scheduler().unschedule(&c, "t");
    });
    scheduler().schedule(&b, "t", 0, [&](float) { calls.push_back("b"); });
    scheduler().schedule(&c, "t", 0, [&](float) { calls.push_back("c"); });
    stepFrames(3);
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "b", "b", "b"}));

    // An update that unschedules a later update and reschedules itself.
    calls.clear();
    scheduler().unscheduleAll();
    scheduler().scheduleUpdate(&a, 0, [&](float) {
        calls.push_back("a");
        scheduler().unscheduleUpdate(&b);
        // Replaces the update that is running; the new one waits for the next tick, hence a and
        // then a2. b, later by priority, is gone before its turn.
        scheduler().scheduleUpdate(&a, 0, [&](float) { calls.push_back("a2"); });
    });
    scheduler().scheduleUpdate(&b, 1, [&](float) { calls.push_back("b"); });
    stepFrames(2);
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "a2"}));
}

TEST_F(SchedulerTest, WorkAddedDuringATickStartsOnTheNextOne) {
    std::vector<int> added;
    scheduler().scheduleOnce(&owner, "adder", 0, [&](float) {
        // recordInto() is called within frame 1, so frame 2 records 1 and frame 3 records 2.
        scheduler().schedule(&owner, "added", 0, recordInto(&added), 2);
        scheduler().scheduleUpdate(&owner, -5, [&](float) { added.push_back(-1); });
    });
    stepFrames(3);
    // Added in frame 1, first run in frame 2; the -5 update precedes the timers.
    EXPECT_EQ(added, (std::vector<int>{-1, 1, -1, 2}));
}

TEST_F(SchedulerTest, UpdatesRunByPriorityThenArrival) {
    std::string order;
    const int targets[5] = {};
    scheduler().scheduleUpdate(&targets[0], 0, [&](float) { order += "a"; });
    scheduler().scheduleUpdate(&targets[1], -1, [&](float) { order += "b"; });
    scheduler().scheduleUpdate(&targets[2], 5, [&](float) { order += "c"; });
    scheduler().scheduleUpdate(&targets[3], 0, [&](float) { order += "d"; });
    scheduler().scheduleUpdate(&targets[4], -1, [&](float) { order += "e"; });
    director().step(kFrame);
    // b and e at -1, a and d at 0, c at 5, with ties in order of scheduling.
    EXPECT_EQ(order, "beadc");
}

TEST_F(SchedulerTest, TimeScaleScalesUpdatesAndActions) {
    float received = 0;
    scheduler().scheduleUpdate(&owner, 0, [&](float dt) { received = dt; });
    scheduler().setTimeScale(3);
    director().step(kFrame);
    EXPECT_FLOAT_EQ(received, 3 * kFrame);
    scheduler().setTimeScale(1);
    director().step(kFrame);
    EXPECT_FLOAT_EQ(received, kFrame);
}

TEST_F(SchedulerTest, PausedTargetsNeitherRunNorCountTime) {
    std::vector<int> frames;
    scheduler().schedule(&owner, "t", 0.5f, recordInto(&frames));
    stepFrames(15);
    scheduler().pauseTarget(&owner);
    stepFrames(100);
    EXPECT_TRUE(frames.empty());
    scheduler().resumeTarget(&owner);
    stepFrames(15);
    // 15 frames before the pause and 15 after make the 30 due; the frame count includes the 100 in
    // between.
    EXPECT_EQ(frames, std::vector<int>{130});
}

TEST_F(SchedulerTest, NodeWorkFollowsTheNodesPlaceInTheRunningTree) {
    struct Counter : engine::Node {
        static Counter* create() { return engine::createRef<Counter>(); }
        void update(float) override { ++updates; }
        int updates = 0;
    };
    auto* node = Counter::create();
    // Keeps the node alive while it is out of the tree, when a step would otherwise release its
    // last reference.
    engine::RefPtr<Counter> keep(node);
    int ticks = 0;
    node->scheduleUpdate();
    node->schedule("tick", 0, [&](float) { ++ticks; });
    stepFrames(3);
    EXPECT_EQ(node->updates, 0);  // not running yet
    scene->addChild(node);
    stepFrames(3);
    EXPECT_EQ(node->updates, 3);
    EXPECT_EQ(ticks, 3);
    node->removeFromParent(false);  // no cleanup: paused, kept
    stepFrames(3);
    EXPECT_EQ(node->updates, 3);
    scene->addChild(node);
    // The paused work resumes on re-entry without being scheduled again.
    stepFrames(1);
    EXPECT_EQ(node->updates, 4);
    node->removeFromParent();  // cleanup: everything unscheduled
    scene->addChild(node);
    stepFrames(2);
    EXPECT_EQ(node->updates, 4);
    EXPECT_FALSE(node->isScheduled("tick"));
}

TEST_F(SchedulerTest, FreedNodeLeavesNoWorkBehind) {
    auto* node = engine::Node::create();
    scene->addChild(node);
    int ticks = 0;
    node->schedule("t", 0, [&](float) { ++ticks; });
    node->runAction(engine::RepeatForever::create(engine::RotateBy::create(1, 10)));
    // Detached without cleanup and no longer referenced: freed, and its work with it.
    node->removeFromParent(false);
    stepFrames(2);
    EXPECT_EQ(ticks, 0);
    // Asked of the scheduler and the action manager, since the node pointer is dangling by now.
    EXPECT_EQ(scheduler().timerCount(), 0u);
    EXPECT_EQ(director().actionManager().totalCount(), 0u);
}

TEST_F(SchedulerTest, MainThreadWorkRunsAtTheStartOfTheNextFrame) {
    std::vector<std::string> order;
    scheduler().scheduleUpdate(&owner, 0, [&](float) { order.push_back("update"); });
    std::thread worker(
        [&] { engine::Scheduler::runOnMainThread([&] { order.push_back("posted"); }); });
    // After the join the post has certainly been made, so the empty order shows that it only
    // queued the work, and no two threads touch the vector at once.
    worker.join();
    EXPECT_TRUE(order.empty());
    director().step(kFrame);
    EXPECT_EQ(order, (std::vector<std::string>{"posted", "update"}));
}

}  // namespace
