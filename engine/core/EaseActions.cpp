#include "engine/core/EaseActions.h"

#include <cassert>
#include <cmath>
#include <numbers>

namespace engine {

bool EaseAction::initInner(TimedAction* action) {
    assert(action && "easing of a null action");
    // Where assert is compiled out, a null action still makes initialisation fail here.
    if (!action) return false;
    inner_ = action;
    return initDuration(action->duration());
}

void EaseAction::start(Node* target) {
    TimedAction::start(target);
    inner_->start(target);
}

void EaseAction::stop() {
    // Stops in the reverse order of start(): the inner action first, then the wrapper.
    inner_->stop();
    TimedAction::stop();
}

void EaseAction::update(float progress) {
    // The end is exact whatever rounding the curve has at 1.
    inner_->update(progress >= 1.0f ? 1.0f : ease(progress));
}

double EaseAction::nextEventAt(double time) const {
    // The curve bends the inner clock, so only an inner action that does nothing but looks until
    // its end (which is ours) lets frames be skipped.
    return inner_->nextEventAt(0.0) >= inner_->duration() ? duration_ : time;
}

EaseSineIn* EaseSineIn::create(TimedAction* action) {
    return createRef<EaseSineIn>(action);
}
float EaseSineIn::ease(float progress) const {
    // Halfway through, this gives 1 - cos(45 degrees), about 0.29.
    return 1.0f - static_cast<float>(std::cos(progress * std::numbers::pi / 2.0));
}
EaseSineIn* EaseSineIn::clone() const {
    // The inner action is cloned too, so the copy does not share it.
    return create(inner_->clone());
}

EaseSineOut* EaseSineOut::create(TimedAction* action) {
    return createRef<EaseSineOut>(action);
}
float EaseSineOut::ease(float progress) const {
    return static_cast<float>(std::sin(progress * std::numbers::pi / 2.0));
}
EaseSineOut* EaseSineOut::clone() const {
    return create(inner_->clone());
}

EaseSineInOut* EaseSineInOut::create(TimedAction* action) {
    return createRef<EaseSineInOut>(action);
}
float EaseSineInOut::ease(float progress) const {
    return static_cast<float>((1.0 - std::cos(progress * std::numbers::pi)) / 2.0);
}
EaseSineInOut* EaseSineInOut::clone() const {
    return create(inner_->clone());
}

}  // namespace engine
