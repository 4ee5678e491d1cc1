/*
 * Checks skeletal animation from parsed JSON to posed bones, slots, events and draw calls. Most
 * tests start animations on a node's tracks, advance it by fixed frames and compare the pose with
 * values worked out by hand from the fixture's skeleton. Starting or clearing a track changes the
 * pose at once, so some checks read it without running a frame. Tests about events and removal put
 * the node in a running scene and let the director drive it. The others call advance() themselves,
 * so time moves only when they say so.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "SkeletonFixture.h"
#include "engine/core/Director.h"
#include "engine/core/RefPtr.h"
#include "engine/core/Scene.h"
#include "engine/io/Log.h"
#include "engine/render/DrawContext.h"
#include "engine/ui/SkeletonAnimation.h"

namespace {

using engine::SkeletonAnimation;
using engine::Vec2;

// At this step 60 frames make one second, so 15 frames are 0.25 s and 90 are 1.5 s. The frame
// numbers in the tests follow from this.
constexpr float kFrame = 1.0f / 60.0f;

// Holds one freshly parsed skeleton and one node per test. The helpers read the node's current
// pose by name.
class SkeletonAnimationTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A reset drops every schedule, so it comes before the node schedules its update.
        engine::Director::shared().reset();
        std::string error;
        data_ = skeletontest::read(skeletontest::kData, &error);
        ASSERT_TRUE(data_) << error;
        node_ = SkeletonAnimation::createWithData(data_);
        ASSERT_TRUE(node_);
    }
    // Drops the scene and schedules a test may have left in the shared director. node_ still holds
    // its own reference and is released afterwards with the fixture.
    void TearDown() override { engine::Director::shared().reset(); }

    // Advances the node directly, not through the director.
    void frames(int count) {
        for (int i = 0; i < count; ++i) node_->advance(kFrame);
    }
    // Returns the bone's local values, relative to its parent, after the tracks are applied. Use
    // bonePosition() for the place in the node's space. The name must exist in the data, because
    // the index is used unchecked.
    const engine::SkeletonBonePose& bone(const char* name) const {
        return node_->skeleton().pose().bones[data_->findBone(name)];
    }
    const engine::SkeletonSlotPose& slot(const char* name) const {
        return node_->skeleton().pose().slots[data_->findSlot(name)];
    }
    // Gives the name of the picture the slot shows now. A negative index means that the slot is
    // empty, reported as an empty string.
    std::string attachment(const char* slotName) const {
        const int shown = slot(slotName).attachment;
        return shown < 0 ? "" : data_->slots[data_->findSlot(slotName)].attachments[shown].name;
    }

    std::shared_ptr<const engine::SkeletonData> data_;
    engine::RefPtr<SkeletonAnimation> node_;
};

// The arm sits at (10, -80) with its x axis doubled, so the hand's own offset of (50, 10) lands at
// (10 + 2 * 50, -80 + 10) = (110, -70).
TEST_F(SkeletonAnimationTest, BonesChainTheirTransformsFromTheRoot) {
    // root turns its children's x axis to point down; arm turns back and doubles its own x.
    const auto hand = node_->bonePosition("hand");
    ASSERT_TRUE(hand);
    EXPECT_NEAR(hand->x, 110, 1e-3);
    EXPECT_NEAR(hand->y, -70, 1e-3);
    EXPECT_TRUE(node_->bonePosition("arm")->nearlyEquals({10, -80}, 1e-3f));
    // The columns of the matrix are the bone's axes: a = 2 is the arm's stretch passed on to the
    // hand, and the zeros show that the two turns cancel out.
    const engine::Transform2D& world = node_->skeleton().boneTransform(data_->findBone("hand"));
    EXPECT_NEAR(world.a, 2, 1e-5);
    EXPECT_NEAR(world.b, 0, 1e-5);
    EXPECT_NEAR(world.c, 0, 1e-5);
    EXPECT_NEAR(world.d, 1, 1e-5);
    // An unknown bone gives an empty result, not a position at the origin.
    EXPECT_FALSE(node_->bonePosition("tail"));

    // The green picture on the hand is stretched with the arm: 64 x 32 about (110, -70); the red
    // one on the root is turned on its own centre (10, 20). Moving the node moves the box.
    const engine::Rect bounds = node_->localBounds();
    EXPECT_NEAR(bounds.minX(), -6, 1e-3);
    EXPECT_NEAR(bounds.maxX(), 142, 1e-3);
    EXPECT_NEAR(bounds.minY(), -86, 1e-3);
    EXPECT_NEAR(bounds.maxY(), 36, 1e-3);
    node_->setPosition(100, 200);
    EXPECT_NEAR(node_->boundingBox().minX(), 94, 1e-3);
    EXPECT_NEAR(node_->boundingBox().maxY(), 236, 1e-3);
}

// The pose fields are x, y, rotation, scale x, scale y, shear x and shear y. Positive angles turn
// clockwise with y pointing up: a rotation of 90 takes the x axis of length 2 to (0, -2).
TEST(SkeletonPoseTest, ShearTurnsEachAxisByItsOwnAngle) {
    const float half = std::sqrt(0.5f);
    const struct {
        engine::SkeletonBonePose pose;
        Vec2 xAxis, yAxis;
    } cases[] = {
        {{0, 0, 0, 1, 1, 0, 45}, {1, 0}, {half, half}},
        {{0, 0, 0, 1, 1, 30, 0}, {std::cos(0.5236f), -0.5f}, {0, 1}},
        {{5, 6, 90, 2, 3, 0, 0}, {0, -2}, {3, 0}},
    };
    for (const auto& c : cases) {
        const engine::Transform2D local = engine::Skeleton::localTransform(c.pose);
        // applyToVector() leaves out the translation, so these two lines test the axes alone.
        // Applying the transform to the origin then tests the translation alone.
        EXPECT_TRUE(local.applyToVector({1, 0}).nearlyEquals(c.xAxis, 1e-4f));
        EXPECT_TRUE(local.applyToVector({0, 1}).nearlyEquals(c.yAxis, 1e-4f));
        EXPECT_TRUE(local.apply(Vec2()).nearlyEquals({c.pose.x, c.pose.y}, 1e-5f));
    }
}

// One animation keys three bones in three ways, so a single time line checks all of them: the arm
// is linear, the hand stepped and the root curved.
TEST_F(SkeletonAnimationTest, KeysInterpolateLinearSteppedAndCurved) {
    ASSERT_TRUE(node_->setAnimation(0, "curves", false));
    // The curve [0, 0, 0, 1] is x = s^3, y = 3s^2 - 2s^3: solvable by hand at any time.
    auto curve = [](float progress) {
        // The cube root inverts x = s^3. At progress 0.125, s is 0.5 and the result is 0.75 - 0.25
        // = 0.5, so the root stands at 140 degrees.
        const float s = std::cbrt(progress);
        return 3 * s * s - 2 * s * s * s;
    };
    float time = 0;
    for (const float target : {0.125f, 0.5f, 0.875f, 1.0f, 1.5f}) {
        // advance() takes a step, not an absolute time, so the previous target is subtracted.
        node_->advance(target - time);
        time = target;
        // The last target, 1.5, lies past the end. The animation does not loop, so it has to hold
        // its final values.
        const float progress = std::min(target, 1.0f);
        SCOPED_TRACE(target);
        EXPECT_NEAR(bone("arm").rotation, -90 + 100 * progress, 1e-3);
        // A stepped key keeps the old value up to the next key and then jumps: 0 at progress
        // 0.875, 100 at 1.
        EXPECT_NEAR(bone("hand").rotation, progress < 1 ? 0 : 100, 1e-4);
        EXPECT_NEAR(bone("root").rotation, 90 + 100 * curve(progress), 1e-2);
    }
}

TEST(SkeletonCurveTest, BezierSpecialCasesHaveKnownValues) {
    // Control points at one and two thirds of the diagonal make x and y both equal to the curve
    // parameter, so the curve returns its input.
    const engine::SkeletonCurve straight{engine::SkeletonCurve::Kind::Bezier, 1 / 3.0f, 1 / 3.0f,
                                         2 / 3.0f, 2 / 3.0f};
    const engine::SkeletonCurve symmetric{engine::SkeletonCurve::Kind::Bezier, 0.42f, 0, 0.58f, 1};
    for (const float p : {0.0f, 0.1f, 0.37f, 0.5f, 0.9f, 1.0f})
        EXPECT_NEAR(straight.apply(p), p, 1e-4) << p;
    EXPECT_NEAR(symmetric.apply(0.5f), 0.5f, 1e-4);
    // Flat in the middle (the slope vanishes there): still found, and still symmetric.
    const engine::SkeletonCurve flat{engine::SkeletonCurve::Kind::Bezier, 1, 0, 0, 1};
    EXPECT_NEAR(flat.apply(0.5f), 0.5f, 1e-4);
    EXPECT_NEAR(flat.apply(0.3f) + flat.apply(0.7f), 1, 1e-4);
    EXPECT_LT(symmetric.apply(0.2f), 0.2f);  // eases in
    EXPECT_GT(symmetric.apply(0.8f), 0.8f);  // and out
}

// Colour and alpha blend between keys, while the draw order switches as a whole. A quarter of a
// second in, the body has moved a quarter of the way to its next colour.
TEST_F(SkeletonAnimationTest, ColourAlphaAndDrawOrderFollowTheirKeys) {
    ASSERT_TRUE(node_->setAnimation(0, "fade", false));
    node_->advance(0.25f);
    EXPECT_NEAR(slot("body").color.r, 0.75f, 1e-3);
    EXPECT_NEAR(slot("body").color.b, 0.25f, 1e-3);
    EXPECT_NEAR(slot("body").color.a, 0.25f, 1e-3);
    EXPECT_NEAR(slot("glow").color.a, 0.75f, 1e-3);
    // Before the draw-order key the setup order stands.
    EXPECT_EQ(node_->skeleton().pose().drawOrder, (std::vector<int>{0, 1}));
    node_->advance(0.25f);
    EXPECT_EQ(node_->skeleton().pose().drawOrder, (std::vector<int>{1, 0}));
    // Clearing the last track brings back the setup order and alpha with no frame in between, so
    // nothing of the animation lingers in the pose.
    node_->clearTrack(0);
    EXPECT_EQ(node_->skeleton().pose().drawOrder, (std::vector<int>{0, 1}));
    EXPECT_NEAR(slot("body").color.a, 1, 1e-6);
}

TEST_F(SkeletonAnimationTest, MixBlendsOverItsDurationThenEndsOnTheNewAnimation) {
    // 0.2 s is 12 frames. The mix applies in this direction only; the way back from "right" to
    // "left" has none, which the end of the test uses.
    node_->setMix("left", "right", 0.2f);
    node_->setAnimation(0, "left", true);
    frames(3);
    // "left" moves the hand by 100 from its setup 50 and turns the arm by 30 from -90. Nothing
    // played before it, so there is no blend.
    EXPECT_NEAR(bone("hand").x, 150, 1e-3);
    EXPECT_NEAR(bone("arm").rotation, -60, 1e-3);
    node_->setAnimation(0, "right", true);
    frames(6);
    // Half way: the hand between +100 and -100 of its setup 50; the arm's key exists only in the
    // old animation, so it eases back towards its setup angle instead of jumping there at the end.
    EXPECT_NEAR(bone("hand").x, 50, 0.5);
    EXPECT_NEAR(bone("arm").rotation, -75, 0.2);
    EXPECT_EQ(attachment("body"), "green");  // pictures switch at once
    frames(5);
    // After 11 of 12 frames the hand is near 150 - 200 * 11 / 12, about -33, so the mix must not
    // have ended yet. The next frame completes it.
    EXPECT_GT(bone("hand").x, -50 + 1);
    frames(1);
    EXPECT_NEAR(bone("hand").x, -50, 1e-3);
    EXPECT_NEAR(bone("arm").rotation, -90, 1e-3);
    EXPECT_EQ(node_->currentAnimation(0), "right");

    // Without a mix for the pair the change is a cut.
    node_->setAnimation(0, "left", true);
    // Read without running a frame: a cut shows in the pose as soon as setAnimation() returns.
    EXPECT_NEAR(bone("hand").x, 150, 1e-3);
}

TEST_F(SkeletonAnimationTest, LoopingWrapsExactlyAndOneShotsHold) {
    node_->setAnimation(0, "slide", true);
    frames(90);
    // The track's time keeps counting across passes. Only the pose wraps: at 1.5 s the slide is
    // half way through its second pass, at 30 of its 60 units.
    EXPECT_NEAR(node_->trackTime(0), 1.5f, 1e-4);
    EXPECT_NEAR(bone("hand").x, 50 + 30, 1e-2);
    frames(30);
    EXPECT_NEAR(bone("hand").x, 50, 1e-2);  // the start of the third pass

    // Starting the same animation again rewinds it. As a one-shot it stays at its last key, 50 +
    // 60, for the half second after its end.
    node_->setAnimation(0, "slide", false);
    frames(90);
    EXPECT_NEAR(bone("hand").x, 50 + 60, 1e-3);
}

// One frame of 1/60 s holds about 1.7e28 passes of 1e-30 s. Firing each one would never finish, so
// the work per frame has to be capped.
TEST(SkeletonTinyLoopTest, ALoopFarTooShortForItsStepsFiresABoundedNumberOfPasses) {
    // Passes this short number more than a double counts one by one after a single frame.
    std::string error;
    const auto data = skeletontest::read(R"({
      "bones": [{"name": "root"}], "slots": [], "events": [{"name": "tick"}],
      "animations": [{"name": "blip", "duration": 1e-30, "timelines": [],
                      "events": [{"time": 0, "name": "tick"}]}]})",
                                         &error);
    ASSERT_TRUE(data) << error;
    engine::RefPtr<SkeletonAnimation> node(SkeletonAnimation::createWithData(data));
    ASSERT_TRUE(node);
    int ticks = 0, completions = 0;
    node->setEventListener([&](int, const engine::SkeletonEvent&) { ++ticks; });
    node->setCompleteListener([&](int, const std::string&, int) { ++completions; });
    node->setAnimation(0, "blip", true);
    for (int frame = 0; frame < 3; ++frame) node->advance(kFrame);
    // The cap must not silence the loop altogether: at least one pass is still reported.
    EXPECT_GT(completions, 0);
    // Three frames with at most 65 completions each. The tick sits at time 0, where a pass starts,
    // so a frame may fire one more tick than completions.
    EXPECT_LE(completions, 3 * 65);
    EXPECT_LE(ticks, 3 * 66);
}

// What the listeners heard, frame by frame.
struct Heard {
    int frame;
    std::string what;
};

// Checks the exact frame and order of each event. The node is driven by the director here, so
// calling frames() as well would advance it twice.
TEST_F(SkeletonAnimationTest, EventsFireOncePerLoopOnTheirFramesInARunningScene) {
    auto& director = engine::Director::shared();
    engine::Scene* scene = engine::Scene::create();
    director.runWithScene(scene);
    scene->addChild(node_.get());

    std::vector<Heard> heard;
    // Declared outside the loops because the listeners capture it by reference and stamp each
    // entry with the frame under way.
    int frame = 0;
    node_->setEventListener([&](int track, const engine::SkeletonEvent& event) {
        heard.push_back({frame, std::to_string(track) + ":" + event.name + ":" +
                                    std::to_string(event.intValue)});
    });
    node_->setCompleteListener([&](int track, const std::string& animation, int loops) {
        heard.push_back(
            {frame, std::to_string(track) + ":" + animation + " done " + std::to_string(loops)});
    });
    node_->setAnimation(0, "slide", true);
    for (frame = 1; frame <= 150; ++frame) director.step(kFrame);

    // 1 s loop: bite at 0.5 s, blink at its start (int 0) and end (int 7). A pass ends on the
    // frame that reaches its end, where the next pass's start also fires.
    const std::vector<std::pair<int, std::string>> expected = {
        {1, "0:blink:0"},   {30, "0:bite:3"},  {60, "0:blink:7"},  {60, "0:slide done 1"},
        {60, "0:blink:0"},  {90, "0:bite:3"},  {120, "0:blink:7"}, {120, "0:slide done 2"},
        {120, "0:blink:0"}, {150, "0:bite:3"},
    };
    // The size must match before the loop, which indexes both lists with the same counter.
    ASSERT_EQ(heard.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(heard[i].frame, expected[i].first) << i;
        EXPECT_EQ(heard[i].what, expected[i].second) << i;
    }

    // Half speed: everything happens twice as many frames later; a one-shot fires once.
    heard.clear();
    // The scale belongs to the node, so the looping animation still on track 0 slows down as well.
    // Its entries are filtered out below by the leading track number.
    node_->setTimeScale(0.5f);
    node_->setAnimation(2, "slide", false);
    // 240 frames at half speed are 2 s of animation, twice the length of "slide", so a one-shot
    // that fired again would be caught.
    for (frame = 1; frame <= 240; ++frame) director.step(kFrame);
    std::vector<std::pair<int, std::string>> track2;
    for (const Heard& h : heard)
        if (h.what[0] == '2') track2.push_back({h.frame, h.what});
    EXPECT_EQ(
        track2,
        (std::vector<std::pair<int, std::string>>{
            {1, "2:blink:0"}, {60, "2:bite:3"}, {120, "2:blink:7"}, {120, "2:slide done 1"}}));
}

// A positive delay counts from the start of the current animation, so 0.25 s is frame 15. Zero and
// negative delays both wait for its end at frame 60.
TEST_F(SkeletonAnimationTest, QueuedAnimationsTakeOverOnTime) {
    const struct {
        float delay;
        int frameOfChange;
    } cases[] = {{0, 60}, {0.25f, 15}, {-1, 60}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.delay);
        node_->setAnimation(0, "slide", false);
        ASSERT_TRUE(node_->addAnimation(0, "wave", true, c.delay));
        // Stops one frame short of the change and then runs that single frame, which pins the
        // handover to an exact frame.
        frames(c.frameOfChange - 1);
        EXPECT_EQ(node_->currentAnimation(0), "slide");
        frames(1);
        EXPECT_EQ(node_->currentAnimation(0), "wave");
        EXPECT_NEAR(bone("arm").rotation, -90 + 45, 1e-3);
    }
    // A looping animation hands over at the end of the pass under way.
    node_->setAnimation(0, "slide", true);
    // 70 frames are ten into the second pass, which ends at frame 120. 49 more reach 119, and the
    // next one hands over.
    frames(70);
    node_->addAnimation(0, "wave", true);
    frames(49);
    EXPECT_EQ(node_->currentAnimation(0), "slide");
    frames(1);
    EXPECT_EQ(node_->currentAnimation(0), "wave");
    // A queue on an empty track starts at once.
    node_->clearTracks();
    // The delay of 5 s has nothing to wait for on an empty track, so it is ignored.
    node_->addAnimation(3, "left", false, 5);
    EXPECT_EQ(node_->currentAnimation(3), "left");
}

// Tracks override, they do not add: with both playing the arm is at -45, where a sum of the two
// offsets would give -15.
TEST_F(SkeletonAnimationTest, HigherTracksReplaceWhatTheyKeyAndLeaveTheRest) {
    node_->setAnimation(0, "left", true);
    node_->setAnimation(1, "wave", true);
    frames(1);
    EXPECT_NEAR(bone("arm").rotation, -90 + 45, 1e-3);  // track 1 over track 0
    EXPECT_NEAR(bone("hand").x, 150, 1e-3);             // only track 0 keys the hand
    node_->clearTrack(1);
    // With the upper track gone, the lower one's value shows again without running a frame.
    EXPECT_NEAR(bone("arm").rotation, -90 + 30, 1e-3);
    node_->clearTrack(0);
    EXPECT_NEAR(bone("arm").rotation, -90, 1e-3);
    EXPECT_NEAR(bone("hand").x, 50, 1e-3);
}

TEST_F(SkeletonAnimationTest, UnknownNamesChangeNothing) {
    node_->setAnimation(0, "left", true);
    engine::LogCapture log;
    // A refused request returns false, logs a message and leaves the running animation in place.
    // The same goes for a negative track number.
    EXPECT_FALSE(node_->setAnimation(0, "dance", true));
    EXPECT_FALSE(node_->addAnimation(0, "dance", true));
    EXPECT_FALSE(node_->setAnimation(-1, "left", true));
    EXPECT_TRUE(log.contains("skeleton test.json: cannot play \"dance\" on track 0"));
    EXPECT_EQ(node_->currentAnimation(0), "left");
    // A track that was never used answers with an empty name.
    EXPECT_EQ(node_->currentAnimation(7), "");
    EXPECT_FALSE(node_->setAttachment("body", "blue"));
    EXPECT_FALSE(node_->setAttachment("tail", "red"));
    // An unknown animation has duration 0, so callers who need to tell it from an empty one should
    // check the return value of setAnimation().
    EXPECT_EQ(node_->animationDuration("dance"), 0);
    EXPECT_EQ(node_->animationDuration("slide"), 1);
    EXPECT_EQ(node_->animationNames().size(), 6u);
}

// A picture set by hand survives any number of frames, because "left" has no key for that slot. An
// empty name hides the picture, and an animation that does key the slot takes over as soon as it
// starts.
TEST_F(SkeletonAnimationTest, HandSetAttachmentsStandWhereNoAnimationKeysThem) {
    EXPECT_TRUE(node_->setAttachment("body", "green"));
    EXPECT_EQ(attachment("body"), "green");
    node_->setAnimation(0, "left", true);
    frames(2);
    EXPECT_EQ(attachment("body"), "green");
    EXPECT_TRUE(node_->setAttachment("body", ""));
    EXPECT_EQ(attachment("body"), "");
    node_->setAnimation(0, "right", true);  // keys the body's picture
    EXPECT_EQ(attachment("body"), "green");
}

// The listener runs in the middle of the node's own update and removes the node from the scene, so
// the update has to cope with losing its parent and its tracks.
TEST_F(SkeletonAnimationTest, ListenersMayRemoveTheNodeOrChangeItsTracks) {
    auto& director = engine::Director::shared();
    engine::Scene* scene = engine::Scene::create();
    director.runWithScene(scene);
    // The test keeps a plain pointer and no reference of its own. The listener therefore calls
    // removeFromParent() last, and nothing touches the node afterwards.
    SkeletonAnimation* effect = SkeletonAnimation::createWithData(data_);
    scene->addChild(effect);
    int completions = 0;
    effect->setCompleteListener([&](int, const std::string&, int) {
        ++completions;
        effect->setAnimation(0, "wave", true);
        effect->removeFromParent();
    });
    effect->setAnimation(0, "slide", false);
    // "slide" ends at frame 60. The remaining 20 frames run with the node gone and must not report
    // another completion.
    for (int i = 0; i < 80; ++i) director.step(kFrame);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(scene->childCount(), 0u);
}

// Neighbouring slots share a draw call as long as texture page and blend mode stay the same, and a
// change of either starts a new one.
TEST_F(SkeletonAnimationTest, DrawsOneCallPerRunOfPageAndBlend) {
    engine::DrawContext context;
    context.beginFrame();
    node_->visit(context, engine::Transform2D());
    // body (normal) and glow (additive) cannot share a call.
    EXPECT_EQ(context.drawCalls(), 2);
    node_->setAttachment("glow", "");
    // beginFrame() starts the count again, so the result is for this pass alone. An emptied slot
    // draws nothing, which leaves the body's single call.
    context.beginFrame();
    node_->visit(context, engine::Transform2D());
    EXPECT_EQ(context.drawCalls(), 1);
    context.endFrame();
}

TEST_F(SkeletonAnimationTest, ScaleMultipliesEveryLength) {
    std::string error;
    // The factor is applied while the data is read, so the setup pose, the pictures and the
    // animation keys all come out doubled.
    auto doubled = skeletontest::read(skeletontest::kData, &error, 2);
    ASSERT_TRUE(doubled) << error;
    engine::RefPtr<SkeletonAnimation> node = SkeletonAnimation::createWithData(doubled);
    EXPECT_TRUE(node->bonePosition("hand")->nearlyEquals({220, -140}, 1e-3f));
    // 148 is the width found for the unscaled skeleton, from -6 to 142.
    EXPECT_NEAR(node->localBounds().size.width, 2 * 148, 1e-3);
    node->setAnimation(0, "slide", false);
    node->advance(1);
    // Both parts scale, the setup offset of 50 and the key's 60, giving 220. If the keys were left
    // out it would be 160.
    EXPECT_NEAR(node->skeleton().pose().bones[doubled->findBone("hand")].x, 2 * (50 + 60), 1e-3);
}

}  // namespace
