/*
 * Pins down how the event dispatcher orders, filters and delivers touches and custom events. A
 * touch begins by asking listeners in order, and those that return true from onBegan receive its
 * later phases. Most touch tests build listeners that append to a shared call log, send touches by
 * hand and compare the log with an exact sequence. The custom event tests do the same with names
 * and typed data. Both groups also change the set of listeners in the middle of a dispatch, where
 * a removal counts at once and an addition waits for the next event.
 */
#include <gtest/gtest.h>

#include "core/CoreTestSupport.h"

namespace {

using coretest::DirectorFixture;
using engine::TouchListener;
using engine::TouchPhase;
using engine::Vec2;

// Builds logging listeners and feeds touches straight to the dispatcher. No frame has to be
// stepped, because handleTouch() calls the listeners before it returns.
class TouchTest : public DirectorFixture {
protected:
    engine::EventDispatcher& dispatcher() { return director().eventDispatcher(); }

    // A listener that logs its calls as "name:phase" and claims when `claims` says so.
    TouchListener* makeListener(const std::string& name, bool claims = true,
                                bool swallows = false) {
        auto* listener = TouchListener::create();
        listener->setSwallowTouches(swallows);
        // The name and the claim flag are captured by value, since the listener is called long
        // after makeListener() has returned. The log is reached through this, so the listener must
        // not be called once the fixture is gone.
        listener->onBegan = [this, name, claims](const engine::Touch&) {
            calls.push_back(name + ":began");
            return claims;
        };
        listener->onMoved = [this, name](const engine::Touch&) {
            calls.push_back(name + ":moved");
        };
        listener->onEnded = [this, name](const engine::Touch&) {
            calls.push_back(name + ":ended");
        };
        listener->onCancelled = [this, name](const engine::Touch&) {
            calls.push_back(name + ":cancelled");
        };
        return listener;
    }
    // Begins and ends a touch at one point with no move between, so a claiming listener logs two
    // lines and a refusing one logs only its began.
    void tap(Vec2 point = {100, 100}, int id = 0) {
        dispatcher().handleTouch(TouchPhase::Began, id, point);
        dispatcher().handleTouch(TouchPhase::Ended, id, point);
    }
    std::vector<std::string> began() const {
        std::vector<std::string> result;
        for (const auto& call : calls) {
            // The suffix ":began" has 6 characters, so "dialog:began" gives "dialog". Other phases
            // are dropped, which leaves just the order in which listeners were asked.
            if (call.ends_with(":began")) result.push_back(call.substr(0, call.size() - 6));
        }
        return result;
    }

    // Calls from all listeners in the order they happened. Tests that send a second round of
    // touches clear it first.
    std::vector<std::string> calls;
};

// Touch order is the reverse of drawing order. The nodes are drawn as shadow, board, ball, header,
// dialog, so the touch visits dialog, header, ball, board, shadow. A child with negative z goes
// behind its parent, and among siblings of equal z the later one is on top.
TEST_F(TouchTest, SceneGraphListenersHearTheTopMostNodeFirst) {
    engine::Node* board = addNode(0);
    engine::Node* dialog = addNode(999);
    engine::Node* header = addNode(0);  // same z as the board but added later: above it
    engine::Node* ball = engine::Node::create();
    board->addChild(ball);  // drawn after its parent
    engine::Node* shadow = engine::Node::create();
    board->addChild(shadow, -1);  // drawn before its parent
    // Only the first entry spells out std::pair: the element type is deduced from it, and the
    // other braced entries convert to it.
    for (auto [node, name] : {std::pair{board, "board"},
                              {dialog, "dialog"},
                              {header, "header"},
                              {ball, "ball"},
                              {shadow, "shadow"}}) {
        // None of the listeners claims, so the touch travels the whole list and the complete order
        // shows in the log.
        dispatcher().addTouchListener(makeListener(name, false), node);
    }
    tap();
    EXPECT_EQ(began(), (std::vector<std::string>{"dialog", "header", "ball", "board", "shadow"}));
}

// Negative priorities are asked before the scene graph and positive ones after it, each in
// ascending order: -9, -1, -1, scene, 1, 5. The registrations are shuffled on purpose, so the
// result cannot come from insertion order.
TEST_F(TouchTest, FixedPrioritiesWrapTheSceneGraph) {
    engine::Node* node = addNode();
    dispatcher().addTouchListener(makeListener("scene", false), node);
    dispatcher().addTouchListener(makeListener("plus5", false), 5);
    dispatcher().addTouchListener(makeListener("minus1", false), -1);
    dispatcher().addTouchListener(makeListener("minus9", false), -9);
    dispatcher().addTouchListener(makeListener("plus1", false), 1);
    // Has the same priority as "minus1", so the tie is settled by the order of registration.
    dispatcher().addTouchListener(makeListener("minus1-later", false), -1);
    tap();
    EXPECT_EQ(began(), (std::vector<std::string>{"minus9", "minus1", "minus1-later", "scene",
                                                 "plus1", "plus5"}));
}

// Stopping a touch takes both a claim and the swallow flag. The top listener has only the flag, so
// the touch goes on to middle, which has both, and below never hears of it. Having refused, top
// gets no moved or ended either.
TEST_F(TouchTest, SwallowingClaimStopsTheTouchForLaterListeners) {
    engine::Node* below = addNode(0);
    engine::Node* middle = addNode(1);
    engine::Node* top = addNode(2);
    dispatcher().addTouchListener(makeListener("below"), below);
    dispatcher().addTouchListener(makeListener("middle", true, true), middle);
    // A swallowing listener that does not claim lets the touch through.
    dispatcher().addTouchListener(makeListener("top", false, true), top);
    dispatcher().handleTouch(TouchPhase::Began, 0, {1, 1});
    dispatcher().handleTouch(TouchPhase::Moved, 0, {2, 2});
    dispatcher().handleTouch(TouchPhase::Ended, 0, {3, 3});
    EXPECT_EQ(calls, (std::vector<std::string>{"top:began", "middle:began", "middle:moved",
                                               "middle:ended"}));
}

// With no swallowing, both listeners claim the touch and each receives every later phase, in the
// same top-first order as the began.
TEST_F(TouchTest, NonSwallowingClaimsShareTheTouch) {
    engine::Node* a = addNode(1);
    engine::Node* b = addNode(0);
    dispatcher().addTouchListener(makeListener("a"), a);
    dispatcher().addTouchListener(makeListener("b"), b);
    dispatcher().handleTouch(TouchPhase::Began, 0, {1, 1});
    dispatcher().handleTouch(TouchPhase::Moved, 0, {2, 2});
    dispatcher().handleTouch(TouchPhase::Cancelled, 0, {2, 2});
    EXPECT_EQ(calls, (std::vector<std::string>{"a:began", "b:began", "a:moved", "b:moved",
                                               "a:cancelled", "b:cancelled"}));
    // A cancel finishes the touch just as an end does, so nothing stays tracked for id 0.
    EXPECT_EQ(dispatcher().activeTouchCount(), 0u);
}

// Sets up one listener for each reason to be skipped, plus a live one, then lifts all the reasons
// and expects everybody to be asked. The listeners stay registered throughout, so the conditions
// must be checked at dispatch time and not at registration.
TEST_F(TouchTest, OnlyRunningVisibleUnpausedNodesListen) {
    engine::Node* hidden = addNode();
    hidden->setVisible(false);
    engine::Node* parentHidden = addNode();
    engine::Node* inHiddenParent = engine::Node::create();
    parentHidden->addChild(inHiddenParent);
    parentHidden->setVisible(false);
    engine::Node* paused = addNode();
    paused->pause();
    engine::Node* detached = engine::Node::create();
    // A node without a parent has nobody else to keep it, so this reference holds it until it
    // joins the scene.
    engine::RefPtr<engine::Node> keep(detached);
    engine::Node* live = addNode();
    engine::Node* owner = addNode();
    owner->setVisible(false);

    dispatcher().addTouchListener(makeListener("hidden"), hidden);
    dispatcher().addTouchListener(makeListener("inHiddenParent"), inHiddenParent);
    dispatcher().addTouchListener(makeListener("paused"), paused);
    dispatcher().addTouchListener(makeListener("detached"), detached);
    dispatcher().addTouchListener(makeListener("live"), live);
    // A fixed priority sets only the place in the order. The owner passed as the third argument
    // still silences the listener while it is hidden.
    dispatcher().addTouchListener(makeListener("fixedWithHiddenOwner"), -1, owner);
    auto* disabled = makeListener("disabled");
    disabled->setEnabled(false);
    dispatcher().addTouchListener(disabled, 1);
    tap();
    EXPECT_EQ(began(), std::vector<std::string>{"live"});

    calls.clear();
    hidden->setVisible(true);
    parentHidden->setVisible(true);
    paused->resume();
    scene->addChild(detached);
    owner->setVisible(true);
    disabled->setEnabled(true);
    tap();
    // The seven are hidden, inHiddenParent, paused, detached, live, fixedWithHiddenOwner and
    // disabled. They claim without swallowing, so none of them keeps the touch from the rest.
    EXPECT_EQ(began().size(), 7u);
}

TEST_F(TouchTest, ListenersGoWithTheirNode) {
    engine::Node* node = addNode();
    const engine::ListenerId id = dispatcher().addTouchListener(makeListener("node"), node);
    // A custom listener may name an owner node too, and is then dropped along with it.
    dispatcher().addCustomListener(
        "refresh", [](const engine::CustomEvent&) {}, node);
    EXPECT_EQ(dispatcher().listenerCount(), 2u);
    node->removeFromParent();
    EXPECT_FALSE(dispatcher().hasListener(id));
    EXPECT_EQ(dispatcher().listenerCount(), 0u);
    tap();
    EXPECT_TRUE(calls.empty());
}

TEST_F(TouchTest, RemovingListenersDuringDispatchIsSafe) {
    engine::Node* top = addNode(2);
    engine::Node* middle = addNode(1);
    engine::Node* bottom = addNode(0);
    // The lambda below captures both ids by reference. They are filled in only after it is built,
    // and it reads them when the touch arrives.
    engine::ListenerId middleId = 0;
    engine::ListenerId topId = 0;
    auto* first = TouchListener::create();
    first->onBegan = [&](const engine::Touch&) {
        calls.push_back("top:began");
        dispatcher().removeListener(middleId);                       // a later one
        dispatcher().removeListener(topId);                          // itself
        // Priority -100 would come ahead of everything here, yet the listener misses the current
        // touch: it was not there when the touch began, so it gets no ended for it either.
        dispatcher().addTouchListener(makeListener("added"), -100);  // hears the next touch
        return true;
    };
    first->onEnded = [&](const engine::Touch&) { calls.push_back("top:ended"); };
    topId = dispatcher().addTouchListener(first, top);
    middleId = dispatcher().addTouchListener(makeListener("middle"), middle);
    // The bottom one removes its own node while handling the touch.
    auto* last = TouchListener::create();
    last->onBegan = [&](const engine::Touch&) {
        calls.push_back("bottom:began");
        bottom->removeFromParent();
        return true;
    };
    dispatcher().addTouchListener(last, bottom);
    tap();
    // Neither top nor bottom logs an ended although both claimed the touch, because their
    // listeners were gone by then. The middle listener was removed before its turn and logs
    // nothing.
    EXPECT_EQ(calls, (std::vector<std::string>{"top:began", "bottom:began"}));
    calls.clear();
    // Only "added" is left, so this tap gives exactly its began and ended.
    tap();
    EXPECT_EQ(calls, (std::vector<std::string>{"added:began", "added:ended"}));
}

// The scale is min(1280 / 640, 1136 / 1136) = 1. The window point (320, 1136) is the lower left
// corner of the design area and maps to (0, 0); (330, 1126) maps to (10, 10), since window y runs
// down and design y runs up.
TEST_F(TouchTest, WindowTouchesMapThroughShowAll) {
    director().setFrameSize({1280, 1136});  // bars of 320 pixels left and right
    std::vector<engine::Touch> seen;
    auto* listener = TouchListener::create();
    // Keeps copies of the touches, so that positions from each phase can be compared after the
    // dispatch.
    listener->onBegan = [&](const engine::Touch& touch) { return seen.push_back(touch), true; };
    listener->onMoved = [&](const engine::Touch& touch) { seen.push_back(touch); };
    listener->onEnded = [&](const engine::Touch& touch) { seen.push_back(touch); };
    dispatcher().addTouchListener(listener, 0);
    dispatcher().handleWindowTouch(TouchPhase::Began, 3, {320, 1136});
    dispatcher().handleWindowTouch(TouchPhase::Moved, 3, {330, 1126});
    dispatcher().handleWindowTouch(TouchPhase::Ended, 3, {340, 1116});
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].id(), 3);
    EXPECT_EQ(seen[0].location(), Vec2(0, 0));
    EXPECT_EQ(seen[1].location(), Vec2(10, 10));
    EXPECT_EQ(seen[1].previousLocation(), Vec2(0, 0));
    // The delta runs from the previous position and not from the start: (10, 10) - (0, 0) here.
    // The start stays at (0, 0) through the end of the touch.
    EXPECT_EQ(seen[1].delta(), Vec2(10, 10));
    EXPECT_EQ(seen[2].location(), Vec2(20, 20));
    EXPECT_EQ(seen[2].previousLocation(), Vec2(10, 10));
    EXPECT_EQ(seen[2].startLocation(), Vec2(0, 0));
}

TEST_F(TouchTest, TouchesAreTrackedPerFinger) {
    engine::Node* left = addNode();
    engine::Node* right = addNode();
    auto claimIf = [&](const std::string& name, float minX, float maxX) {
        auto* listener = makeListener(name);
        // Replaces only the began handler; the moved, ended and cancelled ones from makeListener()
        // stay. Name and limits are copied because the parameters of claimIf are gone when a touch
        // arrives.
        listener->onBegan = [this, name, minX, maxX](const engine::Touch& touch) {
            if (touch.location().x < minX || touch.location().x > maxX) return false;
            calls.push_back(name + ":began");
            return true;
        };
        return listener;
    };
    dispatcher().addTouchListener(claimIf("left", 0, 320), left);
    dispatcher().addTouchListener(claimIf("right", 320, 640), right);
    // The right node is on top and is asked first, but it refuses x = 100 as below 320, so finger
    // 1 goes to left. Finger 2 at x = 500 goes to right.
    dispatcher().handleTouch(TouchPhase::Began, 1, {100, 0});
    dispatcher().handleTouch(TouchPhase::Began, 2, {500, 0});
    dispatcher().handleTouch(TouchPhase::Ended, 1, {100, 0});
    dispatcher().handleTouch(TouchPhase::Moved, 2, {510, 0});
    EXPECT_EQ(calls,
              (std::vector<std::string>{"left:began", "right:began", "left:ended", "right:moved"}));
    // Finger 1 has ended and finger 2 is still down. Cancelling everything must reach the listener
    // that claimed finger 2.
    EXPECT_EQ(dispatcher().activeTouchCount(), 1u);
    dispatcher().cancelAllTouches();
    EXPECT_EQ(calls.back(), "right:cancelled");
}

class CustomEventTest : public DirectorFixture {
protected:
    engine::EventDispatcher& dispatcher() { return director().eventDispatcher(); }
};

TEST_F(CustomEventTest, CarriesAnyValueToEveryListenerOfItsName) {
    std::vector<std::string> got;
    dispatcher().addCustomListener("Zeno_REQUEST_SUCCESS_LOGIN", [&](const engine::CustomEvent& e) {
        // ASSERT_NE returns from this lambda alone when it fails, which keeps the next line from
        // reading through a null pointer.
        ASSERT_NE(e.data<std::string>(), nullptr);
        got.push_back("a:" + *e.data<std::string>());
        EXPECT_EQ(e.data<int>(), nullptr);  // wrong type: no value
    });
    dispatcher().addCustomListener("Zeno_REQUEST_SUCCESS_LOGIN", [&](const engine::CustomEvent& e) {
        got.push_back("b:" + e.name());
    });
    dispatcher().addCustomListener("other", [&](const engine::CustomEvent& e) {
        got.push_back(e.hasData() ? "other:data" : "other:none");
    });
    // The value is wrapped in std::string because lookup goes by exact type: a bare literal would
    // not be found as data<std::string>().
    dispatcher().dispatchCustomEvent("Zeno_REQUEST_SUCCESS_LOGIN", std::string("0001"));
    dispatcher().dispatchCustomEvent("other");
    // An event that nobody listens to is no error and leaves the results unchanged.
    dispatcher().dispatchCustomEvent("nobody listens");
    EXPECT_EQ(got,
              (std::vector<std::string>{"a:0001", "b:Zeno_REQUEST_SUCCESS_LOGIN", "other:none"}));
}

TEST_F(CustomEventTest, SuccessAndFailurePairRemovedOnTheFirstOutcome) {
    // The way screens wait for a backend reply: two listeners, both gone after either fires.
    int outcomes = 0;
    engine::ListenerId success = 0, failure = 0;
    // Refers to the ids by reference, as they get their values only after both registrations
    // below. Each removal must report true, which shows that the listener was still registered.
    auto removeBoth = [&] {
        ++outcomes;
        EXPECT_TRUE(dispatcher().removeListener(success));
        EXPECT_TRUE(dispatcher().removeListener(failure));
    };
    success =
        dispatcher().addCustomListener("ok", [&](const engine::CustomEvent&) { removeBoth(); });
    failure =
        dispatcher().addCustomListener("ng", [&](const engine::CustomEvent&) { removeBoth(); });
    // The failure listener removes itself and its partner while it is running. The two later
    // events then find no listener, so the count stays at 1.
    dispatcher().dispatchCustomEvent("ng");
    dispatcher().dispatchCustomEvent("ok");
    dispatcher().dispatchCustomEvent("ng");
    EXPECT_EQ(outcomes, 1);
    EXPECT_FALSE(dispatcher().removeListener(success));
    EXPECT_EQ(dispatcher().listenerCount(), 0u);
}

TEST_F(CustomEventTest, ListenersChangedDuringDispatchTakeEffectSafely) {
    std::vector<std::string> got;
    engine::ListenerId second = 0;
    dispatcher().addCustomListener("e", [&](const engine::CustomEvent&) {
        got.push_back("first");
        dispatcher().removeListener(second);
        dispatcher().addCustomListener("e",
                                       [&](const engine::CustomEvent&) { got.push_back("new"); });
        // A nested dispatch runs to its end before this call returns, so "nested" is logged while
        // the outer event is still being delivered.
        dispatcher().dispatchCustomEvent("nested");
    });
    second = dispatcher().addCustomListener(
        "e", [&](const engine::CustomEvent&) { got.push_back("second"); });
    dispatcher().addCustomListener("nested", [&](const engine::CustomEvent&) {
        got.push_back("nested");
        dispatcher().removeCustomListeners("nested");
    });
    dispatcher().dispatchCustomEvent("e");
    // "second" was removed before its turn and "new" was added too late for this event, so neither
    // appears.
    EXPECT_EQ(got, (std::vector<std::string>{"first", "nested"}));
    got.clear();
    // "first" runs again and adds one more "new" listener, which again has to wait, so a single
    // "new" is logged. "nested" is missing because its listener removed itself by name in the
    // first round.
    dispatcher().dispatchCustomEvent("e");
    EXPECT_EQ(got, (std::vector<std::string>{"first", "new"}));
}

}  // namespace
