/*
 * Steps a director in frames of 1/60 s and checks what engine actions have done to their nodes at
 * chosen frames. A typical test puts a node into the running scene, gives it actions, steps some
 * frames and reads its position, scale, rotation or opacity. Starting an action changes nothing by
 * itself: its first effect comes with the next step, so an action of 0.1 s is done after six
 * steps. Values midway are read after stepFrames, while framesUntilIdle gives the frames still
 * needed from the moment it is called, so the two add up to the whole length.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

#include "core/CoreTestSupport.h"
#include "engine/core/Actions.h"

namespace {

using coretest::DirectorFixture;
using coretest::kFrame;
using engine::Vec2;

class ActionTest : public DirectorFixture {};

// Each action, stepped at 1/60 s, must end on the frame its duration lands on, with exact end
// values, under each time scale.
struct TimingCase {
    const char* name;
    // A factory rather than a finished action, so that each action is made just before it runs,
    // with no frames stepped in between.
    std::function<engine::Action*()> make;
    float timeScale;
    // Duration x 60 / time scale, rounded up to a whole frame: 0.3 s is 18 frames at scale 1, 6 at
    // scale 3 and 36 at scale 0.5. A zero duration still takes one frame.
    int expectedFrames;
    // May be null where the frame count is all there is to check.
    std::function<void(engine::Node*)> checkEnd;
};

TEST_F(ActionTest, EndsOnTheFrameItsDurationLandsOn) {
    const TimingCase cases[] = {
        {"move to 0.3 s",
         [] {
             return engine::MoveTo::create(0.3f, {100, 50});
         },
         1.0f, 18, [](engine::Node* node) { EXPECT_EQ(node->position(), Vec2(100, 50)); }},
        {"move by 0.3 s",
         [] {
             return engine::MoveBy::create(0.3f, {-7, 3});
         },
         1.0f, 18, [](engine::Node* node) { EXPECT_EQ(node->position(), Vec2(-7, 3)); }},
        {"scale to 0.1 s", [] { return engine::ScaleTo::create(0.1f, 0.8f, 1.1f); }, 1.0f, 6,
         [](engine::Node* node) {
             // Compared exactly: the last frame must land on the target itself, with no rounding
             // left over from the steps before.
             EXPECT_EQ(node->scaleX(), 0.8f);
             EXPECT_EQ(node->scaleY(), 1.1f);
         }},
        {"scale to 1/60 s", [] { return engine::ScaleTo::create(1 / 60.f, 1.1f, 0.8f); }, 1.0f, 1,
         [](engine::Node* node) { EXPECT_EQ(node->scaleY(), 0.8f); }},
        {"rotate by 0.5 s", [] { return engine::RotateBy::create(0.5f, 360); }, 1.0f, 30,
         [](engine::Node* node) { EXPECT_EQ(node->rotation(), 360.0f); }},
        {"fade out 0.4 s", [] { return engine::FadeOut::create(0.4f); }, 1.0f, 24,
         [](engine::Node* node) { EXPECT_EQ(node->opacity(), 0); }},
        {"delay 1.5 s", [] { return engine::Delay::create(1.5f); }, 1.0f, 90, nullptr},
        {"move 0.3 s at time scale 3",
         [] {
             return engine::MoveTo::create(0.3f, {9, 9});
         },
         3.0f, 6, [](engine::Node* node) { EXPECT_EQ(node->position(), Vec2(9, 9)); }},
        {"move 0.3 s at time scale 0.5",
         [] {
             return engine::MoveTo::create(0.3f, {9, 9});
         },
         0.5f, 36, nullptr},
        {"delay 0 completes in its first frame", [] { return engine::Delay::create(0); }, 1.0f, 1,
         nullptr},
        {"0.8 s minus 1/30 s sine-in move",
         [] {
             // 0.8 s is 48 frames and 1/30 s is 2, which leaves 46. The rounding of the float
             // subtraction must not spill into a 47th frame.
             return engine::EaseSineIn::create(engine::MoveTo::create(0.8f - 1 / 30.f, {0, 5}));
         },
         1.0f, 46, [](engine::Node* node) { EXPECT_EQ(node->position(), Vec2(0, 5)); }},
    };
    for (const TimingCase& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        director().scheduler().setTimeScale(testCase.timeScale);
        engine::Node* node = addNode();
        node->runAction(testCase.make());
        EXPECT_EQ(framesUntilIdle(node), testCase.expectedFrames);
        // Calling an empty std::function throws, so the cases without a check are passed over.
        if (testCase.checkEnd) testCase.checkEnd(node);
        node->removeFromParent();
    }
}

TEST_F(ActionTest, ProgressIsLinearInElapsedTime) {
    engine::Node* node = addNode();
    node->runAction(engine::MoveBy::create(0.3f, {180, 0}));
    stepFrames(6);  // a third of the way
    EXPECT_NEAR(node->position().x, 60.0f, 1e-3f);
    // The move still has 12 of its 18 frames to go, so the fade runs beside it and counts its
    // progress from its own start.
    node->runAction(engine::FadeTo::create(0.2f, 55));
    stepFrames(6);  // half of the fade: 255 -> 155
    EXPECT_EQ(node->opacity(), 155);
}

TEST_F(ActionTest, SequenceHandsLeftoverTimeToTheNextAction) {
    engine::Node* node = addNode();
    std::vector<std::pair<const char*, std::uint64_t>> calls;
    // Notes the frame in which a call happens, so both the order and the timing of the steps can
    // be checked.
    auto mark = [&](const char* what) {
        return engine::Call::create(
            [&calls, what] { calls.emplace_back(what, director().frameCount()); });
    };
    // 0.24 s does not fall on a frame: the first move overshoots by 0.01 s in frame 15, which
    // the second move must receive (it then ends at 0.5 s: frame 30, not 31).
    node->runAction(engine::Sequence::create({
        mark("start"),
        engine::MoveTo::create(0.24f, {100, 0}),
        mark("between"),
        engine::Delay::create(0),
        engine::MoveTo::create(0.26f, {100, 100}),
        mark("end"),
    }));
    stepFrames(15);
    // 0.01 s into the second move, which runs 100 units per 0.26 s.
    EXPECT_NEAR(node->position().y, 100.0f * 0.01f / 0.26f, 1e-3f);
    // 15 + 15 = 30 frames for the whole 0.5 s. The moves alone are 14.4 and 15.6 frames long;
    // rounding each up by itself would give 15 + 16 = 31.
    EXPECT_EQ(framesUntilIdle(node), 15);
    EXPECT_EQ(node->position(), Vec2(100, 100));
    // The first call happens in the first frame stepped, not at runAction, so frame n of the
    // sequence lies n - 1 after it.
    const std::uint64_t first = calls.at(0).second;
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[1].second - first, 14u);  // the 15th frame of the sequence
    EXPECT_EQ(calls[2].second - first, 29u);  // the 30th
}

TEST_F(ActionTest, ZeroLengthChainRunsInOneFrame) {
    engine::Node* node = addNode();
    int calls = 0;
    auto count = [&] { return engine::Call::create([&calls] { ++calls; }); };
    node->runAction(
        engine::Sequence::create({count(), engine::Delay::create(0), count(),
                                  engine::Place::create({4, 4}), engine::Hide::create(), count()}));
    EXPECT_EQ(calls, 0);  // nothing happens before the first frame
    director().step(kFrame);
    // A step without length passes the frame's time on, so all six steps run in order within one
    // frame, and the sequence is also gone from the node by its end.
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(node->position(), Vec2(4, 4));
    EXPECT_FALSE(node->isVisible());
    EXPECT_EQ(node->runningActionCount(), 0u);
}

// A delayed call stands for a sequence of delays and a call: it must call in the very frame the
// sequence does, stepped frame by frame or jumping over the quiet frames it reports.
TEST_F(ActionTest, DelayedCallCallsInTheFrameOfItsSequence) {
    // The cases cover zero, negative and several delays, and sums such as 0.1f * 7 + 0.1f * 3
    // where float rounding could move the call by a frame. No frame numbers are listed, because
    // the plain sequence supplies the expected one.
    const std::vector<std::vector<float>> cases = {
        {0.0f},
        {0.1f},
        {0.24f, 0.26f},
        {-0.5f, 0.1f},
        {0.0f, 0.0f},
        {1.0f / 3.0f},
        {0.1f * 7, 0.1f * 3},
        {0.4f - 2 * kFrame, kFrame, kFrame},
        {0.9f - 2 * kFrame, kFrame, kFrame},
    };
    // The frames from the action's start to its call.
    auto framesToCall = [](engine::Action* action, const std::uint64_t& calledAt, bool jump) {
        const std::uint64_t start = director().frameCount();
        auto* node = engine::Node::create();
        director().runningScene()->addChild(node);
        node->runAction(action);
        // calledAt is a reference that the callback writes to, and 0 means not called yet. The
        // limit ends the loop if no call comes, which gives -1; the longest case, 1 s at scale
        // 0.37, needs about 163 frames.
        for (int frame = 0; frame < 1000 && calledAt == 0; ++frame) {
            if (jump) {
                const unsigned quiet = director().quietFrames(kFrame, 100);
                // Skips one frame fewer than reported, so the last quiet frame is stepped the
                // usual way: of 5 quiet frames, 4 are skipped. With just one there is nothing to
                // skip.
                if (quiet >= 2) director().skipQuietFrames(kFrame, quiet - 1);
            }
            director().step(kFrame);
        }
        node->removeFromParent();
        return calledAt == 0 ? -1 : static_cast<int>(calledAt - start);
    };
    // At scale 0.37 a frame advances the actions by about 0.0062 s, so delays that end on a frame
    // at scale 1 now end between two.
    for (const float timeScale : {1.0f, 0.37f}) {
        director().scheduler().setTimeScale(timeScale);
        for (const std::vector<float>& delays : cases) {
            SCOPED_TRACE(::testing::Message() << "scale " << timeScale << ", " << delays.size()
                                              << " delays from " << delays.front());
            std::uint64_t calledAt = 0;
            auto mark = [&calledAt] { calledAt = director().frameCount(); };
            std::vector<engine::TimedAction*> steps;
            for (float delay : delays) steps.push_back(engine::Delay::create(delay));
            steps.push_back(engine::Call::create(mark));
            const int expected = framesToCall(engine::Sequence::create(steps), calledAt, false);
            // Stops if the sequence itself did not call. Its -1 would otherwise match a delayed
            // call that does not call either.
            ASSERT_GT(expected, 0);
            // Held: the frames stepped drain the pool it was made into.
            const engine::RefPtr<engine::DelayedCall> call =
                delays.size() == 1 ? engine::DelayedCall::create({delays[0]}, mark)
                : delays.size() == 2
                    ? engine::DelayedCall::create({delays[0], delays[1]}, mark)
                    : engine::DelayedCall::create({delays[0], delays[1], delays[2]}, mark);
            for (const bool jump : {false, true}) {
                // The run before left its frame number here. Without the reset the loop in
                // framesToCall would end at once.
                calledAt = 0;
                // Both runs need a fresh action, so each plays a clone and the held original is
                // not run. The clones write to the same calledAt.
                EXPECT_EQ(framesToCall(call->clone(), calledAt, jump), expected)
                    << (jump ? "jumping" : "frame by frame");
            }
        }
    }
}

TEST_F(ActionTest, FallAnimationReachesItsTargetAndCallsBackOnce) {
    // The board's fall: squash at once, then ease down, bounce and settle, then the callback.
    engine::Node* ball = addNode();
    ball->setPosition(0, 300);
    const float fall = 0.4f;
    int callbacks = 0;
    // Runs beside the sequence and is over in its second frame, long before the sequence first
    // touches the scale in frame 23, so the two do not fight over it.
    ball->runAction(engine::ScaleTo::create(0.025f, 0.8f, 1.1f));
    ball->runAction(engine::Sequence::create({
        engine::EaseSineIn::create(engine::MoveTo::create(fall - 1 / 30.f, {0, 0})),
        engine::ScaleTo::create(1 / 60.f, 1.1f, 0.8f),
        engine::Spawn::create(
            {engine::MoveTo::create(1 / 60.f, {0, 0}), engine::ScaleTo::create(1 / 60.f, 1.0f)}),
        engine::Call::create([&] { ++callbacks; }),
    }));
    // The ease down takes 22 frames, the bounce one and the settling one. The callback has no
    // length and comes in frame 24 as well.
    EXPECT_EQ(framesUntilIdle(ball), 24);  // 0.4 s
    EXPECT_EQ(callbacks, 1);
    EXPECT_EQ(ball->position(), Vec2(0, 0));
    EXPECT_EQ(ball->scaleX(), 1.0f);
    EXPECT_EQ(ball->scaleY(), 1.0f);
}

TEST_F(ActionTest, SpawnLastsAsLongAsItsLongestChild) {
    engine::Node* node = addNode();
    node->runAction(engine::Spawn::create({engine::MoveBy::create(0.5f, {50, 0}),
                                           engine::MoveBy::create(0.25f, {0, 20}),
                                           engine::FadeOut::create(0.1f)}));
    // 0.1 s: the fade is done while both moves go on.
    stepFrames(6);
    EXPECT_EQ(node->opacity(), 0);
    // 15 frames, or 0.25 s, in all: the short move has just ended and the long one is halfway.
    stepFrames(9);
    EXPECT_EQ(node->position().y, 20.0f);  // the two moves add up
    EXPECT_NEAR(node->position().x, 25.0f, 1e-3f);
    EXPECT_EQ(framesUntilIdle(node), 15);
    EXPECT_EQ(node->position(), Vec2(50, 20));
}

TEST_F(ActionTest, RepeatRestartsRelativeActionsEachRound) {
    engine::Node* node = addNode();
    // One round is 0.2 s, or 12 frames. Each round must take the position it finds as its start;
    // going back to the first start would leave the node at (10, 5) after every round.
    node->runAction(
        engine::Repeat::create(engine::Sequence::create({engine::MoveBy::create(0.1f, {10, 0}),
                                                         engine::MoveBy::create(0.1f, {0, 5})}),
                               3));
    stepFrames(12);
    EXPECT_EQ(node->position(), Vec2(10, 5));  // exactly one round
    EXPECT_EQ(framesUntilIdle(node), 24);      // 3 x 0.2 s = 36 frames in all
    EXPECT_EQ(node->position(), Vec2(30, 15));
}

TEST_F(ActionTest, RepeatForeverKeepsExactRoundsAndStopsOnlyWhenAsked) {
    engine::Node* wheel = addNode();
    wheel->runAction(engine::RepeatForever::create(engine::RotateBy::create(0.5f, 360)));
    stepFrames(30);
    // The angle is not wrapped: a full turn reads 360, not 0, and later rounds add to it.
    EXPECT_EQ(wheel->rotation(), 360.0f);
    // 1800 frames are 60 more rounds, 61 with the first. Time lost or gained at the joins would
    // show up here as a wrong angle.
    stepFrames(60 * 30);  // half a minute of 0.5 s rounds without drift
    EXPECT_EQ(wheel->rotation(), 360.0f * 61);
    stepFrames(15);
    EXPECT_NEAR(wheel->rotation(), 360.0f * 61 + 180.0f, 1e-2f);
    EXPECT_EQ(wheel->runningActionCount(), 1u);
    // Stopping leaves the node as it is, halfway through a round, neither finishing the turn nor
    // undoing it.
    wheel->stopAllActions();
    stepFrames(5);
    EXPECT_NEAR(wheel->rotation(), 360.0f * 61 + 180.0f, 1e-2f);

    // The bob of the tutorial finger: up 12 and down 12, 0.4 s each, eased, forever.
    engine::Node* finger = addNode();
    finger->setPosition(10, 100);
    finger->runAction(engine::RepeatForever::create(engine::Sequence::create(
        {engine::EaseSineInOut::create(engine::MoveBy::create(0.4f, {0, 12})),
         engine::EaseSineInOut::create(engine::MoveBy::create(0.4f, {0, -12}))})));
    stepFrames(24);
    EXPECT_EQ(finger->position(), Vec2(10, 112));
    // 100 halves of 24 frames in all, which is 50 full bobs, so the finger is back at its start.
    // The tolerance allows for rounding in the many relative moves.
    stepFrames(24 * 99);
    EXPECT_NEAR(finger->position().y, 100.0f, 1e-3f);
}

TEST_F(ActionTest, SineEasingCurves) {
    // Pairs an easing with the formula it must follow, worked out here in double apart from the
    // engine.
    struct EaseCase {
        const char* name;
        std::function<engine::TimedAction*(engine::TimedAction*)> wrap;
        std::function<double(double)> curve;
    };
    const EaseCase cases[] = {
        {"in", [](auto* a) { return engine::EaseSineIn::create(a); },
         [](double p) { return 1.0 - std::cos(p * std::numbers::pi / 2); }},
        {"out", [](auto* a) { return engine::EaseSineOut::create(a); },
         [](double p) { return std::sin(p * std::numbers::pi / 2); }},
        {"in-out", [](auto* a) { return engine::EaseSineInOut::create(a); },
         [](double p) { return (1.0 - std::cos(p * std::numbers::pi)) / 2; }},
    };
    for (const EaseCase& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        engine::Node* node = addNode();
        // The move lasts exactly 60 frames, so after frame n its progress is n / 60: the sine-in
        // curve, for instance, is at about 29.3 of 100 after frame 30.
        node->runAction(testCase.wrap(engine::MoveTo::create(1.0f, {100, 0})));
        for (int frame = 1; frame < 60; ++frame) {
            director().step(kFrame);
            EXPECT_NEAR(node->position().x, 100.0 * testCase.curve(frame / 60.0), 2e-3);
        }
        // The last frame stands outside the loop because it must hit the target exactly, where the
        // frames before have a tolerance.
        director().step(kFrame);
        EXPECT_EQ(node->position().x, 100.0f);
        EXPECT_EQ(node->runningActionCount(), 0u);
    }
}

TEST_F(ActionTest, EasingAWholeSequenceDrivesItsChildrenInOrder) {
    engine::Node* node = addNode();
    std::vector<float> seen;
    // The easing bends the progress of the whole sequence, not of each move. The call sits at half
    // of the sequence's length, so it is due when the eased progress reaches 0.5.
    node->runAction(engine::EaseSineOut::create(
        engine::Sequence::create({engine::MoveTo::create(0.5f, {50, 0}),
                                  engine::Call::create([&] { seen.push_back(node->position().x); }),
                                  engine::MoveTo::create(0.5f, {50, 50})})));
    // sin(p * pi / 2) reaches 0.5 at p = 1/3: the call comes at frame 20.
    stepFrames(19);
    EXPECT_TRUE(seen.empty());
    stepFrames(1);
    ASSERT_EQ(seen.size(), 1u);
    // The first move must be at its end before the call runs, even if the eased progress steps
    // over the joint rather than onto it.
    EXPECT_EQ(seen[0], 50.0f);
    EXPECT_EQ(framesUntilIdle(node), 40);
    EXPECT_EQ(node->position(), Vec2(50, 50));
}

TEST_F(ActionTest, RotateToTakesTheShortWay) {
    engine::Node* node = addNode();
    node->setRotation(350);
    node->runAction(engine::RotateTo::create(0.2f, 10));
    stepFrames(6);
    EXPECT_NEAR(node->rotation(), 360.0f, 1e-3f);  // through 360, not back through 180
    stepFrames(6);
    // The way leads up to 370, but the end is the angle that was asked for, 10.
    EXPECT_EQ(node->rotation(), 10.0f);
}

TEST_F(ActionTest, TagsStopAndCount) {
    engine::Node* node = addNode();
    auto* bob = engine::RepeatForever::create(engine::MoveBy::create(0.4f, {0, 12}));
    bob->setTag(7);
    node->runAction(bob);
    auto* spin = node->runAction(engine::RepeatForever::create(engine::RotateBy::create(1, 90)));
    // Tagged after it was started, unlike the bob above, and still found by the tag below. Two
    // actions may share one tag.
    spin->setTag(7);
    auto* fade = node->runAction(engine::FadeOut::create(1.0f));
    fade->setTag(3);
    EXPECT_EQ(node->runningActionCount(), 3u);
    EXPECT_EQ(node->actionByTag(3), fade);
    EXPECT_EQ(node->actionByTag(9), nullptr);
    // Stops both actions with the tag, not just the first one found. Neither has had a frame yet,
    // so position and rotation must stay at zero.
    node->stopActionsByTag(7);
    EXPECT_EQ(node->runningActionCount(), 1u);
    EXPECT_EQ(node->actionByTag(7), nullptr);
    stepFrames(30);
    EXPECT_EQ(node->position(), Vec2(0, 0));
    EXPECT_EQ(node->rotation(), 0.0f);
    // The fade is 30 of its 60 frames in, so it is still running and the pointer to it is still
    // valid. The opacity must then stay where the fade left it.
    node->stopAction(fade);
    EXPECT_EQ(node->runningActionCount(), 0u);
    const auto opacity = node->opacity();
    stepFrames(10);
    EXPECT_EQ(node->opacity(), opacity);
}

TEST_F(ActionTest, RemoveSelfEndsTheNodeSafely) {
    // This node writes to the log when it is freed. The pointer must not be used after the sixth
    // frame below.
    auto* effect = coretest::RecordingNode::create("effect", &log);
    scene->addChild(effect);
    int after = 0;
    // RemoveSelf comes in frame 6, in the middle of its own sequence, with a further step waiting
    // behind it and an endless rotation on the same node.
    effect->runAction(
        engine::Sequence::create({engine::Delay::create(0.1f), engine::RemoveSelf::create(),
                                  engine::Call::create([&] { ++after; })}));
    effect->runAction(engine::RepeatForever::create(engine::RotateBy::create(1, 90)));
    stepFrames(5);
    EXPECT_EQ(scene->childCount(), 1u);
    stepFrames(1);
    EXPECT_EQ(scene->childCount(), 0u);
    // Removal with cleanup stops the rest of the node's actions, including the sequence itself.
    EXPECT_EQ(after, 0);
    EXPECT_EQ(log.back(), "effect:freed");
    // Counts the actions of all nodes, so one left behind for the freed node would show.
    EXPECT_EQ(director().actionManager().totalCount(), 0u);
}

TEST_F(ActionTest, AnActionMayFreeAnotherNodeWithRunningActions) {
    engine::Node* killer = addNode();
    engine::Node* victim = addNode();
    engine::Node* bystander = addNode();
    victim->runAction(engine::RepeatForever::create(engine::RotateBy::create(1, 60)));
    victim->runAction(engine::MoveBy::create(1, {10, 0}));
    bystander->runAction(engine::MoveBy::create(0.5f, {30, 0}));
    // The victim's actions come after the killer's in this frame's list.
    killer->runAction(engine::Sequence::create(
        {engine::Delay::create(0.1f), engine::Call::create([&] { victim->removeFromParent(); })}));
    stepFrames(6);
    EXPECT_EQ(scene->childCount(), 2u);
    // Just the bystander's move is left: the victim's two actions went with it and the killer's
    // sequence ended in this frame.
    EXPECT_EQ(director().actionManager().totalCount(), 1u);
    // 6 + 24 = 30 frames for 0.5 s: the removal did not cost the bystander a step.
    EXPECT_EQ(framesUntilIdle(bystander), 24);
    EXPECT_EQ(bystander->position().x, 30.0f);
}

TEST_F(ActionTest, ActionsWaitWhileTheNodeIsOutsideTheRunningTree) {
    auto* node = engine::Node::create();
    // Without a parent nothing else holds the node, and the pool it was made into is drained by
    // the frames stepped below, so this reference keeps it alive.
    engine::RefPtr<engine::Node> keep(node);
    node->runAction(engine::MoveTo::create(0.1f, {10, 0}));
    stepFrames(20);
    EXPECT_EQ(node->position(), Vec2(0, 0));
    scene->addChild(node);
    // The full 6 frames are still to come: the 20 frames spent outside the tree do not count
    // towards the move.
    EXPECT_EQ(framesUntilIdle(node), 6);
    // Pausing by hand freezes them too.
    node->runAction(engine::MoveTo::create(0.1f, {20, 0}));
    node->pause();
    stepFrames(10);
    EXPECT_EQ(node->position(), Vec2(10, 0));
    node->resume();
    EXPECT_EQ(framesUntilIdle(node), 6);
}

TEST_F(ActionTest, ActionStartedByAnotherActionStepsFromTheNextFrame) {
    engine::Node* node = addNode();
    engine::Node* other = addNode();
    node->runAction(
        engine::Sequence::create({engine::Delay::create(2 / 60.f), engine::Call::create([&] {
                                      other->runAction(engine::MoveBy::create(3 / 60.f, {3, 0}));
                                  })}));
    // The second frame makes the call, which starts the other node's move. The move is counted as
    // running at once but has no share in that frame, so its 3 frames begin with the next one.
    stepFrames(2);
    EXPECT_EQ(other->runningActionCount(), 1u);
    EXPECT_EQ(other->position().x, 0.0f);
    EXPECT_EQ(framesUntilIdle(other), 3);
    EXPECT_EQ(other->position().x, 3.0f);
}

TEST_F(ActionTest, CloneRunsTheSameMotionOnAnotherNode) {
    auto* pop = engine::Sequence::create(
        {engine::ScaleTo::create(0.1f, 1.1f), engine::ScaleTo::create(0.1f, 1.0f)});
    engine::Node* first = addNode();
    engine::Node* second = addNode();
    first->runAction(pop);
    // Cloned after the original was handed to the first node. Both must still reach 1.1 at frame 6
    // and 1.0 at frame 12, each on its own node.
    second->runAction(pop->clone());
    stepFrames(6);
    EXPECT_EQ(first->scale(), 1.1f);
    EXPECT_EQ(second->scale(), 1.1f);
    stepFrames(6);
    EXPECT_EQ(second->scale(), 1.0f);
    EXPECT_EQ(second->runningActionCount(), 0u);
}

// Stands in for a sprite: the frame animation calls showFrame on it, and it notes the picture and
// the frame number instead of drawing.
class FramedNode : public engine::Node, public engine::FrameTarget {
public:
    static FramedNode* create() { return engine::createRef<FramedNode>(); }
    void showFrame(const std::vector<std::string>& pictures, std::size_t index) override {
        // at() throws on an index past the last picture, so a wrong index fails the test instead
        // of reading beyond the list.
        shown.push_back(pictures.at(index));
        frames.push_back(engine::Director::shared().frameCount());
    }
    std::vector<std::string> shown;
    std::vector<std::uint64_t> frames;
};

TEST_F(ActionTest, FrameAnimationShowsEachPictureForItsTime) {
    auto* sprite = FramedNode::create();
    scene->addChild(sprite);
    const std::vector<std::string> pictures = {"fall_0.png", "fall_1.png", "fall_2.png"};
    sprite->runAction(engine::RepeatForever::create(engine::AnimateFrames::create(pictures, 0.1f)));
    const std::uint64_t start = director().frameCount();
    // 36 frames are 0.6 s, the very moment the third loop starts, hence the seventh picture. A
    // picture is reported once when it changes, not in each frame it stays up.
    stepFrames(36);  // two loops of 0.3 s and a bit
    const std::vector<std::string> expected = {"fall_0.png", "fall_1.png", "fall_2.png",
                                               "fall_0.png", "fall_1.png", "fall_2.png",
                                               "fall_0.png"};
    EXPECT_EQ(sprite->shown, expected);
    // Frame i shows from i x 0.1 s: steps 1, 6, 12 (0.1 s is the 6th frame), 18...
    std::vector<std::uint64_t> offsets;
    for (auto frame : sprite->frames) offsets.push_back(frame - start);
    // The first picture is due at 0 s but shows with the first step, so its offset is 1. The
    // others fall on multiples of 6.
    EXPECT_EQ(offsets, (std::vector<std::uint64_t>{1, 6, 12, 18, 24, 30, 36}));

    // A finite run ends on its last picture.
    auto* once = FramedNode::create();
    scene->addChild(once);
    // 3 pictures x 0.12 s x 2 loops = 0.72 s. The end lies between two frames, so the run finishes
    // in the 44th.
    once->runAction(engine::AnimateFrames::create(pictures, 0.12f, 2));
    EXPECT_EQ(framesUntilIdle(once), 44);  // 0.72 s = 43.2 frames
    EXPECT_EQ(once->shown.back(), "fall_2.png");
    // 2 loops of 3 pictures: the end must neither wrap round to the first picture nor report the
    // last one again.
    EXPECT_EQ(once->shown.size(), 6u);
}

}  // namespace
