/*
 * Turns stepped time into progress: step() sums the frames and hands update() a fraction of the
 * duration, then exactly 1 when the end is reached. start() has to come first, as it rewinds the
 * clock and clears the flags left by an earlier run.
 */
#include "engine/core/Action.h"

namespace engine {

void Action::start(Node* target) {
    target_ = target;
    stopped_ = false;
}

void Action::stop() {
    stopped_ = true;
}

void Action::skipQuietSteps(float, unsigned) {}

bool TimedAction::initDuration(float duration) {
    duration_ = duration > 0.0f ? duration : 0.0f;
    return true;
}

void TimedAction::start(Node* target) {
    Action::start(target);
    elapsed_ = 0.0;
    done_ = false;
}

void TimedAction::step(float dt) {
    if (done_ || stopped_) return;
    elapsed_ += dt;
    // A zero duration ends here on its first step, so the division below never meets a zero.
    if (elapsed_ + kEndTolerance >= duration_) {
        done_ = true;
        update(1.0f);
        return;
    }
    update(static_cast<float>(elapsed_ / duration_));
}

double TimedAction::quietSeconds() const {
    if (done_ || stopped_) return 0.0;
    return nextEventAt(elapsed_) - elapsed_;
}

void TimedAction::skipQuietSteps(float dt, unsigned frames) {
    // The same sums as step() makes, one frame at a time, so the clock is the same to the bit.
    for (unsigned frame = 0; frame < frames; ++frame) elapsed_ += dt;
}

void InstantAction::start(Node* target) {
    TimedAction::start(target);
    performed_ = false;
}

void InstantAction::update(float progress) {
    if (progress < 1.0f || performed_) return;
    performed_ = true;
    perform();
}

}  // namespace engine
