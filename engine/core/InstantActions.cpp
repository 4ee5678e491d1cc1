/*
 * Each action does its work in perform, and clone builds a new action from the stored parameter,
 * if there is one. All but Call act on target_, which must be set before perform runs.
 */
#include "engine/core/InstantActions.h"

#include "engine/core/Node.h"

namespace engine {

Call* Call::create(std::function<void()> function) {
    return createRef<Call>(std::move(function));
}

bool Call::init(std::function<void()> function) {
    function_ = std::move(function);
    return true;
}

void Call::perform() {
    // Calling an empty std::function would throw, so an action without one does nothing.
    if (function_) function_();
}

Call* Call::clone() const {
    return create(function_);
}

Place* Place::create(Vec2 position) {
    return createRef<Place>(position);
}

bool Place::init(Vec2 position) {
    position_ = position;
    return true;
}

void Place::perform() {
    target_->setPosition(position_);
}

Place* Place::clone() const {
    return create(position_);
}

Show* Show::create() {
    return createRef<Show>();
}
void Show::perform() {
    target_->setVisible(true);
}
Show* Show::clone() const {
    return create();
}

Hide* Hide::create() {
    return createRef<Hide>();
}
void Hide::perform() {
    target_->setVisible(false);
}
Hide* Hide::clone() const {
    return create();
}

RemoveSelf* RemoveSelf::create() {
    return createRef<RemoveSelf>();
}
void RemoveSelf::perform() {
    // On a node without a parent this does nothing, and the cleanup is left out too.
    target_->removeFromParent(true);
}
RemoveSelf* RemoveSelf::clone() const {
    return create();
}

}  // namespace engine
