// The layout button of the game: a bouncy press and release, and an optional idle "breathing".
#pragma once

#include <functional>

#include "engine/ui/Widget.h"

class ExtensionButton : public engine::Button {
public:
    // Every animation of the button carries this tag, so starting one stops the one before.
    static constexpr int kAnimationTag = 128669;

    static ExtensionButton* create();

    // Takes the current scale as the one every animation returns to; an idle button breathes on
    // its own until touched.
    void setup(bool idle);
    void doIdleAnimation();
    // Stops the running animation and puts the base scale back.
    void stopAnimation();
    // Replaces the engine's press zoom by our own scale bounce; the callback runs when a touch
    // ends on the button (not when it is cancelled).
    void addClickEvent(std::function<void(engine::Widget*)> callback);

    float baseScale() const { return baseScale_; }
    bool isIdleAnimation() const { return idleAnimation_; }

private:
    void onTouchEvent(engine::Widget* sender, engine::TouchEventType type);
    void runScaleSteps(std::initializer_list<float> factors, bool idleAfterwards);

    float baseScale_ = 1.0f;
    bool idleAnimation_ = false;
    std::function<void(engine::Widget*)> onClick_;
};
