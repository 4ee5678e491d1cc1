/*
 * Maps between window pixels and design units, swaps scenes directly or through a fade, and
 * advances the program frame by frame. Scene requests only fill a pending slot, which step()
 * empties before the scheduler runs, so scenes change at one fixed point in the frame. During a
 * fade two scenes are held: the incoming one is already the running scene, while the outgoing one
 * waits for its exit callbacks until the fade finishes. Drawing and the curtain both read the same
 * elapsed fade time.
 */
#include "engine/core/Director.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Action.h"
#include "engine/core/AutoreleasePool.h"
#include "engine/core/FadeTransition.h"
#include "engine/core/MainThreadQueue.h"
#include "engine/core/Scene.h"

namespace engine {

Director& Director::shared() {
    // Never destroyed: nodes freed during process exit still reach the scheduler through here.
    static Director* director = new Director();
    return *director;
}

Director::Director() {
    updateMapping();
}

// --- Screen mapping ---------------------------------------------------------------------------

void Director::setDesignResolution(Size designSize) {
    // An empty size is refused because updateMapping() divides by the design width and height.
    if (designSize.isEmpty()) return;
    designSize_ = designSize;
    updateMapping();
}

void Director::setFrameSize(Size frameSize) {
    // A zero frame would make the scale 0, and windowToDesign() divides by the scale.
    if (frameSize.isEmpty()) return;
    frameSize_ = frameSize;
    updateMapping();
}

void Director::updateMapping() {
    // The smaller ratio lets the whole design area fit. A 1280 x 1136 window over a 640 x 1136
    // design gives min(2, 1) = 1 and offsets of (320, 0), so window point (320, 0) maps to design
    // point (0, 1136).
    viewScale_ =
        std::min(frameSize_.width / designSize_.width, frameSize_.height / designSize_.height);
    viewOffset_ = {(frameSize_.width - designSize_.width * viewScale_) * 0.5f,
                   (frameSize_.height - designSize_.height * viewScale_) * 0.5f};
}

Rect Director::viewportInWindow() const {
    return {viewOffset_, designSize_ * viewScale_};
}

Vec2 Director::windowToDesign(Vec2 windowPoint) const {
    return {(windowPoint.x - viewOffset_.x) / viewScale_,
            designSize_.height - (windowPoint.y - viewOffset_.y) / viewScale_};
}

Vec2 Director::designToWindow(Vec2 designPoint) const {
    return {viewOffset_.x + designPoint.x * viewScale_,
            viewOffset_.y + (designSize_.height - designPoint.y) * viewScale_};
}

// --- Scenes -----------------------------------------------------------------------------------

void Director::runWithScene(Scene* scene) {
    if (!scene) return;
    if (running_ || transition_) {
        replaceScene(scene);
        return;
    }
    running_ = scene;
    scene->onEnter();
    scene->onEnterTransitionFinished();
}

void Director::replaceScene(Scene* scene) {
    if (!scene) return;
    // The last request wins: each overload clears the other's slot, so at most one kind of change
    // is pending.
    pendingScene_ = scene;
    pendingTransition_ = nullptr;
}

void Director::replaceScene(FadeTransition* transition) {
    if (!transition || !transition->scene()) return;
    pendingTransition_ = transition;
    pendingScene_ = nullptr;
}

Scene* Director::sceneOnScreen() const {
    if (transition_ && outgoing_ && transitionElapsed_ * 2.0 < transition_->duration()) {
        return outgoing_.get();
    }
    return running_.get();
}

Rgba8 Director::curtain() const {
    if (!transition_) return {Rgb8::black(), 0};
    const double duration = transition_->duration();
    const double progress =
        duration > 0.0 ? std::clamp(transitionElapsed_ / duration, 0.0, 1.0) : 1.0;
    // Rises to 1 at the midpoint, where sceneOnScreen() switches scenes, then falls again. A
    // quarter of the way through, opacity is 0.5 and alpha rounds to 128.
    const double opacity = progress < 0.5 ? progress * 2.0 : (1.0 - progress) * 2.0;
    return {transition_->color(), static_cast<std::uint8_t>(std::lround(opacity * 255.0))};
}

void Director::applyPendingChange() {
    if (!pendingScene_ && !pendingTransition_) return;
    // Ending the current fade first gives its outgoing scene the exit callbacks before outgoing_
    // is reused.
    if (transition_) finishTransition();

    if (RefPtr<Scene> next = std::move(pendingScene_)) {
        pendingScene_ = nullptr;
        // Replacing the running scene with itself calls nothing on it here, though a fade in
        // progress has already been ended above.
        if (next == running_) return;
        RefPtr<Scene> old = std::move(running_);
        running_ = nullptr;
        if (old) {
            old->onExitTransitionStarted();
            old->onExit();
            old->cleanup();
        }
        running_ = next;
        next->onEnter();
        next->onEnterTransitionFinished();
        return;
    }

    RefPtr<FadeTransition> transition = std::move(pendingTransition_);
    pendingTransition_ = nullptr;
    RefPtr<Scene> next = transition->scene();
    if (next == running_) return;
    outgoing_ = std::move(running_);
    running_ = next;
    transition_ = transition;
    transitionElapsed_ = 0.0;
    if (outgoing_) outgoing_->onExitTransitionStarted();
    next->onEnter();
}

void Director::advanceTransition(float dt) {
    if (!transition_) return;
    transitionElapsed_ += dt;
    // The tolerance ends the fade on the expected frame even when the summed steps fall slightly
    // short through rounding.
    if (transitionElapsed_ + TimedAction::kEndTolerance >= transition_->duration()) {
        finishTransition();
    }
}

void Director::finishTransition() {
    // Cleared before the callbacks, so the new scene sees no transition in progress.
    RefPtr<Scene> old = std::move(outgoing_);
    outgoing_ = nullptr;
    transition_ = nullptr;
    transitionElapsed_ = 0.0;
    if (old) {
        old->onExit();
        old->cleanup();
    }
    if (running_) running_->onEnterTransitionFinished();
}

// --- Frames -----------------------------------------------------------------------------------

void Director::step(float dt) {
    ++frameCount_;
    totalTime_ += dt;
    frameDelta_ = dt;
    MainThreadQueue::shared().drain();
    // Coming after the queue, this also applies a change requested by posted work; one requested
    // during the scheduler's tick waits for the next step.
    applyPendingChange();
    scheduler_.tick(dt);
    advanceTransition(dt * scheduler_.timeScale());
    AutoreleasePool::shared().drain();
}

unsigned Director::quietFrames(float dt, unsigned most) const {
    if (pendingScene_ || pendingTransition_ || transition_ || animationStopped_) return 0;
    if (AutoreleasePool::shared().size() > 0 || !MainThreadQueue::shared().empty()) return 0;
    return scheduler_.quietFrames(dt, most);
}

void Director::skipQuietFrames(float dt, unsigned frames) {
    // Adding dt one frame at a time repeats the rounding of real steps, which a single frames * dt
    // might not match.
    for (unsigned frame = 0; frame < frames; ++frame) {
        ++frameCount_;
        totalTime_ += dt;
    }
    if (frames > 0) frameDelta_ = dt;
    scheduler_.skipQuietFrames(dt, frames);
}

void Director::drawFrame(DrawContext& context) {
    if (Scene* scene = sceneOnScreen()) scene->visit(context, Transform2D::identity());
}

void Director::reset() {
    pendingScene_ = nullptr;
    pendingTransition_ = nullptr;
    transition_ = nullptr;
    transitionElapsed_ = 0.0;
    for (RefPtr<Scene>* slot : {&outgoing_, &running_}) {
        RefPtr<Scene> scene = std::move(*slot);
        *slot = nullptr;
        // The slot is already empty when these callbacks run. A scene that is not running skips
        // onExit but still gets cleanup.
        if (scene) {
            if (scene->isRunning()) scene->onExit();
            scene->cleanup();
        }
    }
    eventDispatcher_.cancelAllTouches();
    eventDispatcher_.removeAllListeners();
    actionManager().removeAll();
    scheduler_.unscheduleAll();
    scheduler_.setTimeScale(1.0f);
    MainThreadQueue::shared().discardAll();
    AutoreleasePool::shared().drain();
    eventDispatcher_.setTouchEnabled(true);
    designSize_ = {kDefaultDesignWidth, kDefaultDesignHeight};
    frameSize_ = designSize_;
    updateMapping();
    frameCount_ = 0;
    totalTime_ = 0.0;
    frameDelta_ = 0.0f;
    endRequested_ = false;
    animationStopped_ = false;
}

}  // namespace engine
