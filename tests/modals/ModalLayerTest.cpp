// The dialogs: what they block, how they move in and out, when they go away, and how often their
// callbacks run.
#include <gtest/gtest.h>

#include "Libs/ExtensionButton.h"
#include "ModalTestSupport.h"
#include "engine/core/Actions.h"
#include "engine/core/RefPtr.h"
#include "engine/ui/Widget.h"
#include "modals/BaseModalLayer.h"
#include "modals/SimpleConfirmModalLayer.h"
#include "modals/SimpleModalLayer.h"

namespace {

using modaltest::ModalTest;

// Opens the animation helpers to the tests.
class ProbeModalLayer : public BaseModalLayer {
public:
    static ProbeModalLayer* create() { return engine::createRef<ProbeModalLayer>(); }
    using BaseModalLayer::_hideWithMove;
    using BaseModalLayer::_showWithMove;
    using BaseModalLayer::hideWithMove;
    using BaseModalLayer::hideWithMoveForce;
    using BaseModalLayer::hideWithScale;
    using BaseModalLayer::showWithMove;
    using BaseModalLayer::showWithMoveForce;
    using BaseModalLayer::showWithScale;
};

// tap() passes its point on unchanged, so a button that moves with its dialog has to be asked for
// its place on screen at the moment of the tap.
engine::Vec2 worldOf(engine::Node* node) {
    return node->worldPosition();
}

class ModalLayerTest : public ModalTest {
protected:
    // The dialog is only added here, not shown: its contents wait at the hidden position until the
    // test calls show(). Tests that look at the dialog after it has been removed wrap the returned
    // pointer in a RefPtr.
    SimpleModalLayer* openSimple(const std::string& text = "Hello") {
        auto* dialog = SimpleModalLayer::create(text);
        EXPECT_NE(dialog, nullptr);
        scene_->addChild(dialog, BaseModalLayer::kZOrder);
        return dialog;
    }
};

TEST_F(ModalLayerTest, ShownDialogBlocksEveryTouchBelowItUntilRemoved) {
    // A button and a plain touch listener under the dialog, and a point far from the message box.
    auto* below = engine::Button::create("images/modal/simple/btn_ok.png");
    below->setPosition(320, 100);
    int belowClicks = 0;
    below->addClickEventListener([&](engine::Widget*) { ++belowClicks; });
    scene_->addChild(below);
    auto* catcher = engine::Node::create();
    scene_->addChild(catcher);
    int caught = 0;
    auto* listener = engine::TouchListener::create();
    // Returning true claims the touch but does not swallow it: the last tap of this test raises
    // both caught and belowClicks to 1.
    listener->onBegan = [&](const engine::Touch&) { return ++caught, true; };
    engine::Director::shared().eventDispatcher().addTouchListener(listener, catcher);

    // The reference keeps the dialog alive after the scene lets go of it, so parent() can still be
    // read below.
    engine::RefPtr<SimpleModalLayer> dialog(openSimple());
    EXPECT_EQ(dialog->zOrder(), 999);
    EXPECT_EQ(dialog->fillColor(), engine::Rgba8(0, 0, 0, 180));
    EXPECT_EQ(dialog->contentSize().height, 1136);
    dialog->show();
    // The move-in lasts 24 frames, so after 30 the box is at rest and the dialog is no longer
    // busy. A tap on its button can then hide it.
    frames(30);
    // One point lies on the covered button, the other near the top edge of the 1136 high screen,
    // well away from the message box.
    tap({320, 100});
    tap({20, 1100});
    EXPECT_EQ(belowClicks, 0);
    EXPECT_EQ(caught, 0);

    // Its own button still takes touches; once it has gone, the screen below answers again.
    tap(worldOf(dialog->contents()->findDescendant("btn")));
    // The move-out takes 24 frames, counted from the tap, and removal comes with its last frame.
    frames(30);
    EXPECT_EQ(dialog->parent(), nullptr);
    tap({320, 100});
    EXPECT_EQ(belowClicks, 1);
    EXPECT_EQ(caught, 1);
}

TEST_F(ModalLayerTest, MessageBoxDropsInBouncesAndFliesBackUpBeforeRemoval) {
    engine::RefPtr<SimpleModalLayer> dialog(openSimple());
    const engine::Vec2 shown = dialog->shownPosition();
    // Hidden means one full screen height above the shown place, and y grows upwards.
    EXPECT_FLOAT_EQ(dialog->hiddenPosition().y, shown.y + 1136);
    EXPECT_FLOAT_EQ(dialog->contents()->position().y, shown.y + 1136);
    EXPECT_EQ(dialog->contents()->findDescendant<engine::Text>("label")->string(), "Hello");

    dialog->show();
    // The click sound belongs to the show request itself, so it is counted before any frame has
    // run.
    EXPECT_EQ(clickSounds(), 1);
    // (frames from the request, y relative to the shown place, still busy)
    struct Key {
        int frame;
        float y;
        bool busy;
    };
    // The drop takes 12 frames and overshoots by 10, the bounce takes 6 more up to +5, and the
    // last 6 settle at 0. That makes 24 frames, or 0.4 seconds, and the busy flag falls in the
    // last of them.
    const Key in[] = {{0, 1136, true}, {12, -10, true}, {18, 5, true}, {24, 0, false}};
    int at = 0;
    for (const Key& key : in) {
        // Key frames count from the request, so only the difference is stepped: 12 frames to reach
        // the first stop, then 18 - 12 = 6.
        frames(key.frame - at);
        at = key.frame;
        EXPECT_NEAR(dialog->contents()->position().y - shown.y, key.y, 0.5)
            << "frame " << key.frame;
        EXPECT_EQ(dialog->isBusy(), key.busy) << "frame " << key.frame;
    }

    dialog->hide();
    // A dip of 10, a pause, then up out of view; removed in the frame the flight ends.
    const Key out[] = {{6, -10, true}, {12, -10, true}, {23, -10 + 1146 * 11 / 12.0f, true}};
    // Frames now count from hide(). The flight starts at frame 12 and covers 1146 units, from -10
    // to 1136, in 12 even steps. At frame 23 it has done 11 of them: -10 + 1146 * 11 / 12 =
    // 1040.5.
    at = 0;
    for (const Key& key : out) {
        frames(key.frame - at);
        at = key.frame;
        EXPECT_NEAR(dialog->contents()->position().y - shown.y, key.y, 0.5)
            << "frame " << key.frame;
        EXPECT_NE(dialog->parent(), nullptr) << "frame " << key.frame;
    }
    // This is frame 24 of the move-out. The dialog still had its parent at frame 23, so this pins
    // the removal to one exact frame.
    frames(1);
    EXPECT_EQ(dialog->parent(), nullptr);
    EXPECT_NEAR(dialog->contents()->position().y, dialog->hiddenPosition().y, 0.01);
}

TEST_F(ModalLayerTest, ScaleAnimationsAndTheirBusyRules) {
    auto* dialog = ProbeModalLayer::create();
    scene_->addChild(dialog, 999);
    auto* box = engine::Node::create();
    dialog->addChild(box);
    int shown = 0, hidden = 0;
    dialog->showWithScale(box, [&] { ++shown; });
    // The scale drops to 0 within the call, before the first frame, so the box is never drawn at
    // full size ahead of its animation.
    EXPECT_FLOAT_EQ(box->scale(), 0);
    EXPECT_TRUE(dialog->isBusy());
    dialog->hideWithScale(box, [&] { ++hidden; });  // ignored: still busy
    frames(6);
    EXPECT_NEAR(box->scale(), 1.1f, 0.01);
    frames(6);
    EXPECT_NEAR(box->scale(), 1.0f, 0.01);
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(dialog->isBusy());
    // The refused hide must not be queued either. These extra frames would let a postponed one run
    // and raise hidden.
    frames(30);
    EXPECT_EQ(hidden, 0);

    // Hiding ends by taking the dialog out of the scene, and the checks after that still read it,
    // so the test needs a reference of its own.
    engine::RefPtr<ProbeModalLayer> keep(dialog);
    dialog->hideWithScale(box, [&] { ++hidden; });
    dialog->showWithScale(box, [&] { ++shown; });  // ignored
    // The hide mirrors the show: 6 frames up to 1.1, then 6 down to 0. The dialog stays in the
    // scene through the first half.
    frames(6);
    EXPECT_NEAR(box->scale(), 1.1f, 0.01);
    EXPECT_NE(dialog->parent(), nullptr);
    frames(6);
    EXPECT_NEAR(box->scale(), 0.0f, 0.01);
    EXPECT_EQ(hidden, 1);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(dialog->parent(), nullptr);
    EXPECT_TRUE(dialog->isBusy());  // hiding never clears it
}

TEST_F(ModalLayerTest, MoveDirectionFollowsWhereTheNodeStartsAndForceIgnoresTheBusyFlag) {
    struct Case {
        float startY;
        float overshootY;  // where the first step ends, relative to the target
        float bounceY;
    } cases[] = {{900, -10, 5}, {100, 10, -5}};
    // The target height is 500. A box from 900 comes down, passes to 490 and swings back to 505;
    // one from 100 comes up, passes to 510 and falls back to 495. Both settle at 500 after 24
    // frames.
    for (const Case& c : cases) {
        auto* dialog = ProbeModalLayer::create();
        scene_->addChild(dialog, 999);
        auto* box = engine::Node::create();
        box->setPosition(50, c.startY);
        dialog->addChild(box);
        dialog->_showWithMove(box, {300, 500}, false, nullptr);
        frames(12);
        // Only y overshoots; x is already at its target when the first 12 frames end.
        EXPECT_NEAR(box->position().x, 300, 0.01);
        EXPECT_NEAR(box->position().y, 500 + c.overshootY, 0.5) << c.startY;
        frames(6);
        EXPECT_NEAR(box->position().y, 500 + c.bounceY, 0.5) << c.startY;
        frames(6);
        EXPECT_NEAR(box->position().y, 500, 0.01);
        dialog->removeFromParent();
    }

    // A forced move runs while another animation holds the flag, and leaves the flag alone.
    auto* dialog = ProbeModalLayer::create();
    scene_->addChild(dialog, 999);
    auto* first = engine::Node::create();
    auto* second = engine::Node::create();
    dialog->addChild(first);
    dialog->addChild(second);
    second->setPosition(0, 1000);
    int forcedDone = 0;
    dialog->showWithMove(first, {0, 500}, nullptr);
    dialog->showWithMove(second, {0, 200}, nullptr);  // ignored: busy
    dialog->showWithMoveForce(second, {0, 300}, [&] { ++forcedDone; });
    // Events are cleared in SetUp() only, so this count covers the whole test so far, including
    // the two cases of the loop above.
    EXPECT_EQ(clickSounds(), 2);  // the forced move is silent
    // Both moves began in the same frame and last 24 frames, so this one wait finishes the two of
    // them.
    frames(24);
    EXPECT_NEAR(second->position().y, 300, 0.01);
    EXPECT_EQ(forcedDone, 1);
    EXPECT_FALSE(dialog->isBusy());  // cleared by the first, unforced show

    // Not busy: a forced move does not set the flag either.
    dialog->showWithMoveForce(second, {0, 600}, nullptr);
    EXPECT_FALSE(dialog->isBusy());
    frames(24);
    EXPECT_FALSE(dialog->isBusy());
    // A forced hide does not set it; an unforced one sets it for good.
    dialog->hideWithMoveForce(second, {0, 2000}, nullptr);
    EXPECT_FALSE(dialog->isBusy());
    dialog->hideWithMove(first, {0, 2000}, nullptr);
    EXPECT_TRUE(dialog->isBusy());
    // Waiting far longer than any of these moves shows that the flag stays set after the animation
    // has ended, not merely while it runs.
    frames(60);
    EXPECT_TRUE(dialog->isBusy());
    EXPECT_NEAR(first->position().y, 2000, 0.01);
}

TEST_F(ModalLayerTest, SimpleCallbackRunsOnceWhateverTheTaps) {
    // (frame of each tap after show; frames after the show request at which the dialog is gone)
    struct Case {
        const char* name;
        // Counted from the show request; anything below 24 falls within the move-in.
        std::vector<int> tapFrames;
        // Written as the tap that hides the dialog plus the 24 frames of the move-out. The check
        // after 120 frames reads only whether the value is negative.
        int goneBy;  // -1: still there at the end
    } cases[] = {
        {"one tap after the show", {30}, 30 + 24},
        {"two quick taps", {30, 32}, 30 + 24},
        {"tap during the move-in only", {5}, -1},
        {"tap during the move-in, then again", {5, 40}, 40 + 24},
    };
    for (const Case& c : cases) {
        // The framework has already called this once for the test. Calling it again gives each
        // case a fresh director, an empty scene and a cleared sound list.
        SetUp();
        engine::RefPtr<SimpleModalLayer> dialog(openSimple());
        int clicks = 0;
        dialog->setOnClick([&] { ++clicks; });
        dialog->show();
        int at = 0;
        for (int frame : c.tapFrames) {
            frames(frame - at);
            at = frame;
            tap(worldOf(dialog->contents()->findDescendant("btn")));
        }
        frames(120 - at);
        // A tap during the move-in runs and empties the callback, but the hide is ignored because
        // the dialog is busy. In the last case the tap at frame 40 therefore finds no callback
        // left, yet still closes the dialog.
        EXPECT_EQ(clicks, 1) << c.name;
        EXPECT_FALSE(dialog->getOnClick()) << c.name;
        EXPECT_EQ(dialog->parent() == nullptr, c.goneBy >= 0) << c.name;
    }
}

TEST_F(ModalLayerTest, ConfirmButtonsShowTheirTypesAndRunTheirOwnCallbackOnce) {
    struct Case {
        SimpleConfirmModalLayer::BtnType positive, negative;
        const char* positiveImage;
        const char* negativeImage;
    } cases[] = {
        {SimpleConfirmModalLayer::Yes, SimpleConfirmModalLayer::No,
         "images/modal/simple/btn_yes.png", "images/modal/simple/btn_no.png"},
        {SimpleConfirmModalLayer::Ok, SimpleConfirmModalLayer::Cancel,
         "images/modal/simple/btn_ok.png", "images/modal/simple/btn_cancel.png"},
    };
    for (const Case& c : cases) {
        SetUp();
        engine::RefPtr<SimpleConfirmModalLayer> dialog(
            SimpleConfirmModalLayer::create("Sure?", c.positive, c.negative));
        // The lines below use the dialog at once, so a failed creation must end the test here.
        ASSERT_NE(dialog.get(), nullptr);
        scene_->addChild(dialog.get(), 999);
        auto* positive = dialog->contents()->findDescendant<engine::Button>("btn_positive");
        auto* negative = dialog->contents()->findDescendant<engine::Button>("btn_negative");
        EXPECT_EQ(positive->normalFile(), c.positiveImage);
        EXPECT_EQ(negative->normalFile(), c.negativeImage);
        EXPECT_EQ(dialog->contents()->findDescendant<engine::Text>("label")->string(), "Sure?");

        int yes = 0, no = 0;
        dialog->setOnClickPositive([&] { ++yes; });
        dialog->setOnClickNegative([&] { ++no; });
        dialog->show();
        frames(30);
        tap(worldOf(positive));
        // No frame runs between the two taps, so the callback has to be emptied during the first
        // one, not when the move-out ends.
        tap(worldOf(positive));
        frames(60);
        EXPECT_EQ(yes, 1);
        EXPECT_EQ(no, 0);
        EXPECT_FALSE(dialog->getOnClickPositive());
        EXPECT_TRUE(dialog->getOnClickNegative());
        EXPECT_EQ(dialog->parent(), nullptr);
    }
}

TEST_F(ModalLayerTest, ConfirmButtonsEachClearOnlyTheirOwnCallback) {
    // Each button empties its own callback; the other button stays live until the dialog is
    // gone, so a second, different answer given before then runs once too.
    struct Case {
        const char* name;
        int firstTapFrame;   // positive
        int secondTapFrame;  // negative
    } cases[] = {
        {"during the move-in, then after it", 5, 40},
        {"after the move-in, then during the move-out", 30, 33},
    };
    // At frame 5 the positive answer runs but cannot hide the busy dialog, so the negative one at
    // frame 40 closes it. At frame 30 the positive answer starts the move-out, which lasts until
    // frame 54, and the negative one at 33 arrives while the box is still leaving.
    for (const Case& c : cases) {
        SetUp();
        engine::RefPtr<SimpleConfirmModalLayer> dialog(SimpleConfirmModalLayer::create(
            "Sure?", SimpleConfirmModalLayer::Yes, SimpleConfirmModalLayer::No));
        ASSERT_NE(dialog.get(), nullptr);
        scene_->addChild(dialog.get(), 999);
        int yes = 0, no = 0;
        dialog->setOnClickPositive([&] { ++yes; });
        dialog->setOnClickNegative([&] { ++no; });
        dialog->show();
        frames(c.firstTapFrame);
        tap(worldOf(dialog->contents()->findDescendant("btn_positive")));
        frames(c.secondTapFrame - c.firstTapFrame);
        tap(worldOf(dialog->contents()->findDescendant("btn_negative")));
        // The repeated tap in the same frame must add nothing, as the callback was emptied by the
        // tap before it.
        tap(worldOf(dialog->contents()->findDescendant("btn_negative")));
        frames(60);
        EXPECT_EQ(yes, 1) << c.name;
        EXPECT_EQ(no, 1) << c.name;
        EXPECT_EQ(dialog->parent(), nullptr) << c.name;
    }
}

TEST_F(ModalLayerTest, MissingLayoutFailsCreationWithoutCrashing) {
    // This replaces the whole list, so the layouts folder drops out of the search and the dialogs
    // cannot find their layout.
    engine::FileUtils::shared().setSearchPaths({BONBON_BINARY_DIR "/assets/"});
    EXPECT_EQ(SimpleModalLayer::create("x"), nullptr);
    EXPECT_EQ(SimpleConfirmModalLayer::create("x", SimpleConfirmModalLayer::Ok,
                                              SimpleConfirmModalLayer::No),
              nullptr);
    // The search paths belong to the shared FileUtils and outlive this test. Setting up the suite
    // again restores them for the tests that follow; without it they would find no layouts.
    SetUpTestSuite();
}

}  // namespace
