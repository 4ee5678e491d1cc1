// The one director: screen mapping, the running scene and its transitions, and the frame step.
#pragma once

#include <cstdint>

#include "engine/core/Color.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/Geometry.h"
#include "engine/core/RefPtr.h"
#include "engine/core/Scheduler.h"

namespace engine {

class DrawContext;
class FadeTransition;
class Scene;

// Main thread only.
//
// Screen mapping ("show all"): the whole design area (640 x 1136 unless set otherwise) is shown
// in the window at scale = min(window width / design width, window height / design height),
// centred, with letterbox bars on the two other sides. Design coordinates have y up and the
// origin at the lower-left of the design area; window coordinates are pixels with y down.
//
// Frames: `step(dt)` is one frame. It drains the MainThreadQueue, applies a pending scene change,
// runs the scheduler (actions, updates, timed callbacks) and the fade with dt times the time
// scale, then drains the autorelease pool. Tests and tools call step(1 / 60.f) in a loop.
class Director {
public:
    static constexpr float kDefaultDesignWidth = 640.0f;
    static constexpr float kDefaultDesignHeight = 1136.0f;

    static Director& shared();

    // --- Screen mapping -----------------------------------------------------------------------
    void setDesignResolution(Size designSize);
    Size designSize() const { return designSize_; }
    // The window's drawable size in pixels.
    void setFrameSize(Size frameSize);
    Size frameSize() const { return frameSize_; }
    // The part of the design area on screen, and its lower-left corner (all of it with show-all).
    Size visibleSize() const { return designSize_; }
    Vec2 visibleOrigin() const { return {0.0f, 0.0f}; }
    // Window pixels per design unit.
    float viewScale() const { return viewScale_; }
    // The letterbox offsets: where the design area's top-left corner lies in the window (pixels).
    Vec2 viewOffset() const { return viewOffset_; }
    // The design area in window pixels (origin top-left, y down).
    Rect viewportInWindow() const;
    Vec2 windowToDesign(Vec2 windowPoint) const;
    Vec2 designToWindow(Vec2 designPoint) const;

    // --- Scenes -------------------------------------------------------------------------------
    // Makes the scene the running one at once (onEnter, then onEnterTransitionFinished). With a
    // scene already running it acts as replaceScene.
    void runWithScene(Scene* scene);
    // Replaces the running scene at the start of the next step, so the old scene is never torn
    // down under the code that asked for the change.
    void replaceScene(Scene* scene);
    // The same through a fade; a replace asked for while a fade runs ends that fade first.
    void replaceScene(FadeTransition* transition);
    // The scene receiving new nodes: the incoming one as soon as a fade starts.
    Scene* runningScene() const { return running_.get(); }
    // The scene on screen (the outgoing one during the first half of a fade).
    Scene* sceneOnScreen() const;
    bool isInTransition() const { return transition_.get() != nullptr; }
    // The fade curtain to paint over the whole window after the scene; alpha 0 when none.
    Rgba8 curtain() const;

    // --- Frames -------------------------------------------------------------------------------
    void step(float dt);
    // Of the next `most` frames of dt, how many in a row would only move nodes along (see
    // Scheduler::quietFrames); 0 while anything else is due: posted work, a scene change or fade,
    // objects waiting for the pool.
    unsigned quietFrames(float dt, unsigned most) const;
    // Takes that many quiet frames at once: frame count, time and every clock advance as the
    // steps would have advanced them, and nothing is called. Step the frame after normally.
    void skipQuietFrames(float dt, unsigned frames);
    // Draws the scene on screen; the back end paints curtain() on top.
    void drawFrame(DrawContext& context);
    std::uint64_t frameCount() const { return frameCount_; }
    // Unscaled seconds stepped since start (or the last reset).
    double totalTime() const { return totalTime_; }
    // The unscaled dt of the last step.
    float frameDelta() const { return frameDelta_; }

    Scheduler& scheduler() { return scheduler_; }
    ActionManager& actionManager() { return scheduler_.actionManager(); }
    EventDispatcher& eventDispatcher() { return eventDispatcher_; }

    // Asks the main loop to stop after the current frame.
    void requestEnd() { endRequested_ = true; }
    bool isEndRequested() const { return endRequested_; }
    // While the app is in the background the main loop neither steps nor draws.
    void stopAnimation() { animationStopped_ = true; }
    void startAnimation() { animationStopped_ = false; }
    bool isAnimationStopped() const { return animationStopped_; }

    // Exits and releases every scene, drops all schedules, actions, listeners and pending
    // changes, resets the time scale, drains the pools and restores the default mapping: a clean
    // start for the next test or tool run.
    void reset();

private:
    Director();
    ~Director() = default;
    Director(const Director&) = delete;
    Director& operator=(const Director&) = delete;

    void updateMapping();
    void applyPendingChange();
    void finishTransition();
    void advanceTransition(float dt);

    Size designSize_{kDefaultDesignWidth, kDefaultDesignHeight};
    Size frameSize_{kDefaultDesignWidth, kDefaultDesignHeight};
    float viewScale_ = 1.0f;
    Vec2 viewOffset_;

    Scheduler scheduler_;
    EventDispatcher eventDispatcher_;

    RefPtr<Scene> running_;
    RefPtr<Scene> outgoing_;
    RefPtr<FadeTransition> transition_;
    double transitionElapsed_ = 0.0;
    RefPtr<Scene> pendingScene_;
    RefPtr<FadeTransition> pendingTransition_;

    std::uint64_t frameCount_ = 0;
    double totalTime_ = 0.0;
    float frameDelta_ = 0.0f;
    bool endRequested_ = false;
    bool animationStopped_ = false;
};

}  // namespace engine
