/*
 * Builds actions out of other actions: in a row, side by side or repeated, plus a function called
 * after a sum of delays. The outer action keeps the clock, turns its time into progress for each
 * inner action, and drives that one's start(), update() and stop() directly instead of its step().
 * Each class therefore records for itself which inner actions have begun or ended. An inner update
 * may stop the outer action, so the loops look at stopped_ before they go on. nextEventAt() and
 * quietSeconds() use the same times to tell how long nothing but looks will change.
 */
#include "engine/core/CompositeActions.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace engine {
namespace {
constexpr double kTolerance = TimedAction::kEndTolerance;

float clampProgress(double value) {
    if (value <= 0.0) return 0.0f;
    if (value >= 1.0) return 1.0f;
    return static_cast<float>(value);
}

// Progress into a child that began `time` seconds ago. Within the end tolerance of its start
// counts as its start, so a round that begins on a frame shows its exact starting values.
float progressInto(double time, double length) {
    if (time < kTolerance) return 0.0f;
    return clampProgress(time / length);
}
}  // namespace

// --- Sequence ---------------------------------------------------------------------------------

Sequence* Sequence::create(std::initializer_list<TimedAction*> actions) {
    return createRef<Sequence>(std::span<TimedAction* const>(actions.begin(), actions.size()));
}

Sequence* Sequence::create(const std::vector<TimedAction*>& actions) {
    return createRef<Sequence>(std::span<TimedAction* const>(actions));
}

bool Sequence::init(std::span<TimedAction* const> actions) {
    children_.reserve(actions.size());
    double total = 0.0;
    for (TimedAction* action : actions) {
        assert(action && "a sequence of null actions");
        if (!action) return false;
        total += action->duration();
        // Each child stores the running total at its end, in double: lengths 0.5, 0 and 1 give the
        // ends 0.5, 0.5 and 1.5.
        children_.push_back({RefPtr<TimedAction>(action), total});
    }
    return initDuration(static_cast<float>(total));
}

void Sequence::start(Node* target) {
    TimedAction::start(target);
    current_ = 0;
    currentStarted_ = false;
}

void Sequence::stop() {
    // Only a child that has begun and not yet ended is owed a stop().
    if (currentStarted_ && current_ < children_.size()) children_[current_].action->stop();
    currentStarted_ = false;
    TimedAction::stop();
}

void Sequence::update(float progress) {
    // The time reached from the start of the sequence; progress 1 means every child is over.
    const double time = progress >= 1.0f ? (children_.empty() ? 0.0 : children_.back().end)
                                         : static_cast<double>(progress) * duration_;
    // One frame may pass several ends. With ends at 0.5, 0.5 and 1.5, a jump to time 0.6 starts,
    // finishes and stops the first two children, then starts the third and shows it at progress
    // 0.1. Each child starts only after the one before has set its end values, so it reads the
    // node as that one left it.
    while (current_ < children_.size()) {
        TimedAction* action = children_[current_].action.get();
        if (!currentStarted_) {
            action->start(target_);
            currentStarted_ = true;
        }
        const double begin = current_ == 0 ? 0.0 : children_[current_ - 1].end;
        if (progress >= 1.0f || time + kTolerance >= children_[current_].end) {
            action->update(1.0f);
            if (stopped_) return;  // the child removed our node (RemoveSelf) or stopped us
            action->stop();
            ++current_;
            currentStarted_ = false;
            continue;
        }
        const double length = action->duration();
        action->update(length > 0.0 ? progressInto(time - begin, length) : 1.0f);
        break;
    }
}

double Sequence::nextEventAt(double time) const {
    // A child about to start reads its node: that step must be taken as it comes.
    if (current_ >= children_.size() || !currentStarted_) return time;
    // The child counts from its own start, so the question is shifted back by `begin` and the
    // answer forward again. A child begun at 2 that names 0.5 gives 2.5, but never later than its
    // end.
    const double begin = current_ == 0 ? 0.0 : children_[current_ - 1].end;
    const double local = std::max(0.0, time - begin);
    const Child& child = children_[current_];
    return std::min(begin + child.action->nextEventAt(local), child.end);
}

Sequence* Sequence::clone() const {
    std::vector<TimedAction*> copies;
    // The children are cloned too, because an action runs on one node at a time and two sequences
    // could not share them.
    for (const Child& child : children_) copies.push_back(child.action->clone());
    return create(copies);
}

// --- DelayedCall ------------------------------------------------------------------------------

DelayedCall* DelayedCall::create(std::initializer_list<float> delays,
                                 std::function<void()> function) {
    auto* call = new DelayedCall();
    call->init(delays, std::move(function));
    call->autorelease();
    return call;
}

bool DelayedCall::init(std::initializer_list<float> delays, std::function<void()> function) {
    function_ = std::move(function);
    return initDelays(delays);
}

bool DelayedCall::initDelays(std::initializer_list<float> delays) {
    // Each delay's own length is clamped as a Delay clamps it, and summed in the same order.
    double total = 0.0;
    for (float delay : delays) total += static_cast<double>(delay < 0.0f ? 0.0f : delay);
    // The unrounded sum is kept beside the float duration, so the moment of the call does not
    // depend on how the float was rounded.
    end_ = total;
    return initDuration(static_cast<float>(total));
}

void DelayedCall::start(Node* target) {
    TimedAction::start(target);
    // Lets the function be called again on each new start, as when this action is the inner one of
    // a repeat.
    called_ = false;
}

void DelayedCall::update(float progress) {
    // Where the sequence's Call would be reached: at its end, or once the time into the sequence
    // comes within the tolerance of the delays' sum.
    if (called_) return;
    if (progress < 1.0f && static_cast<double>(progress) * duration_ + kTolerance < end_) return;
    // Set before the call, so a function that leads back into update() is not called twice.
    called_ = true;
    perform();
}

double DelayedCall::nextEventAt(double) const {
    // Rounding to float may put the duration on either side of the sum; the earlier of the two is
    // when the call can come.
    return std::min(end_, static_cast<double>(duration_));
}

void DelayedCall::perform() {
    if (function_) function_();
}

// Copies the finished sums, as the single delays are not kept; the copy then calls on the same
// step as the original would.
void DelayedCall::copyDelaysFrom(const DelayedCall& other) {
    end_ = other.end_;
    duration_ = other.duration_;
}

DelayedCall* DelayedCall::clone() const {
    auto* copy = new DelayedCall();
    copy->function_ = function_;
    copy->copyDelaysFrom(*this);
    copy->autorelease();
    return copy;
}

// --- Spawn ------------------------------------------------------------------------------------

Spawn* Spawn::create(std::initializer_list<TimedAction*> actions) {
    return createRef<Spawn>(std::span<TimedAction* const>(actions.begin(), actions.size()));
}

Spawn* Spawn::create(const std::vector<TimedAction*>& actions) {
    return createRef<Spawn>(std::span<TimedAction* const>(actions));
}

bool Spawn::init(std::span<TimedAction* const> actions) {
    children_.reserve(actions.size());
    float longest = 0.0f;
    for (TimedAction* action : actions) {
        assert(action && "a spawn of null actions");
        if (!action) return false;
        children_.push_back({RefPtr<TimedAction>(action), false});
        longest = std::max(longest, action->duration());
    }
    // The longest child sets the length. Shorter ones end on their own inside update().
    return initDuration(longest);
}

void Spawn::start(Node* target) {
    TimedAction::start(target);
    // All flags are cleared before the first child starts, so nothing reached from a child's start
    // sees those of an earlier run.
    for (Child& child : children_) child.finished = false;
    for (Child& child : children_) child.action->start(target);
}

void Spawn::stop() {
    for (Child& child : children_) {
        if (!child.finished) child.action->stop();
    }
    TimedAction::stop();
}

void Spawn::update(float progress) {
    // Children share one start, so the spawn's time is also theirs. With lengths 1 and 2, progress
    // 0.5 is time 1: the first child ends and the second is shown at 0.5.
    const double time = static_cast<double>(progress) * duration_;
    for (Child& child : children_) {
        if (child.finished) continue;
        TimedAction* action = child.action.get();
        const double length = action->duration();
        if (progress >= 1.0f || length <= 0.0 || time + kTolerance >= length) {
            child.finished = true;
            action->update(1.0f);
            if (stopped_) return;
            action->stop();
        } else {
            action->update(clampProgress(time / length));
            if (stopped_) return;
        }
    }
}

double Spawn::nextEventAt(double time) const {
    double next = duration_;
    for (const Child& child : children_) {
        // No shift is needed here as in a sequence, since each child began with the spawn.
        if (!child.finished) next = std::min(next, child.action->nextEventAt(time));
    }
    return next;
}

Spawn* Spawn::clone() const {
    std::vector<TimedAction*> copies;
    for (const Child& child : children_) copies.push_back(child.action->clone());
    return create(copies);
}

// --- Repeat -----------------------------------------------------------------------------------

Repeat* Repeat::create(TimedAction* action, unsigned times) {
    return createRef<Repeat>(action, times);
}

bool Repeat::init(TimedAction* action, unsigned times) {
    assert(action && "repeat of a null action");
    if (!action) return false;
    inner_ = action;
    times_ = times;
    // Multiplied in double and rounded once. Zero times gives a zero duration, and the inner
    // action is then neither started nor updated.
    return initDuration(static_cast<float>(static_cast<double>(action->duration()) * times));
}

void Repeat::start(Node* target) {
    TimedAction::start(target);
    completed_ = 0;
    if (times_ > 0) inner_->start(target);
}

void Repeat::stop() {
    // The inner action is under way only while rounds remain; after the last one update() has
    // already stopped it.
    if (completed_ < times_) inner_->stop();
    TimedAction::stop();
}

void Repeat::update(float progress) {
    const double length = inner_->duration();
    const double time =
        progress >= 1.0f ? length * times_ : static_cast<double>(progress) * duration_;
    // Finishes each round the time has passed, then shows the one under way. Four rounds of 0.5 at
    // progress 0.6 are at time 1.2: two rounds end, and the third is shown at about 0.4. An inner
    // action of zero length runs all its rounds in a single update.
    while (completed_ < times_) {
        const double roundEnd = length * (completed_ + 1);
        if (progress >= 1.0f || length <= 0.0 || time + kTolerance >= roundEnd) {
            inner_->update(1.0f);
            if (stopped_) return;
            inner_->stop();
            ++completed_;
            if (completed_ < times_) inner_->start(target_);
            continue;
        }
        inner_->update(progressInto(time - length * completed_, length));
        break;
    }
}

double Repeat::nextEventAt(double time) const {
    const double length = inner_->duration();
    // Answering with the time asked about means that no frame can be skipped.
    if (length <= 0.0 || completed_ >= times_) return time;
    const double begin = length * completed_;
    return std::min(begin + inner_->nextEventAt(std::max(0.0, time - begin)), begin + length);
}

Repeat* Repeat::clone() const {
    return create(inner_->clone(), times_);
}

// --- RepeatForever ----------------------------------------------------------------------------

RepeatForever* RepeatForever::create(TimedAction* action) {
    return createRef<RepeatForever>(action);
}

bool RepeatForever::init(TimedAction* action) {
    assert(action && "repeat of a null action");
    if (!action) return false;
    inner_ = action;
    return true;
}

void RepeatForever::start(Node* target) {
    Action::start(target);
    elapsed_ = 0.0;
    inner_->start(target);
}

void RepeatForever::stop() {
    inner_->stop();
    Action::stop();
}

void RepeatForever::step(float dt) {
    if (stopped_) return;
    const double length = inner_->duration();
    // Subtracting a zero length would never bring the loop below to its end, so such an action
    // gets one round per step.
    if (length <= 0.0) {
        inner_->update(1.0f);
        if (stopped_) return;
        inner_->stop();
        inner_->start(target_);
        return;
    }
    elapsed_ += dt;
    // A huge frame (a debugger pause) must not spin through thousands of rounds.
    if (elapsed_ > length * 1000.0) elapsed_ = std::fmod(elapsed_, length);
    // With a length of 1 and 2.25 elapsed, two rounds end here and the next is shown at 0.25.
    while (elapsed_ + kTolerance >= length) {
        inner_->update(1.0f);
        if (stopped_) return;
        inner_->stop();
        // Carry the exact remainder (even a tiny negative one) so rounds do not drift.
        elapsed_ -= length;
        inner_->start(target_);
    }
    // A remainder just below zero counts as the start of the round.
    inner_->update(progressInto(elapsed_, length));
}

double RepeatForever::quietSeconds() const {
    // Every round's end restarts the inner action.
    const double length = inner_->duration();
    if (stopped_ || length <= 0.0) return 0.0;
    // The inner action is asked from 0 at the earliest, but the true elapsed_ is subtracted, so a
    // slightly negative remainder still counts towards the quiet time.
    return std::min(inner_->nextEventAt(std::max(0.0, elapsed_)), length) - elapsed_;
}

void RepeatForever::skipQuietSteps(float dt, unsigned frames) {
    // Added frame by frame as step() does, because one product of dt and frames could round
    // differently. Rounds are not wrapped here, so the caller has to stay within quietSeconds().
    for (unsigned frame = 0; frame < frames; ++frame) elapsed_ += dt;
}

RepeatForever* RepeatForever::clone() const {
    return create(inner_->clone());
}

}  // namespace engine
