/*
 * Dims the screen behind a dialog, takes the touches there and animates the dialog's content box
 * in and out. The public-style show and hide calls run an action sequence on the box, and busy_
 * ties them together: an unforced request that finds it set is dropped, along with its callback. A
 * show clears the flag as its last step, while a hide leaves it set because the layer is expected
 * to go. Callbacks run inside the sequence, so they come after the movement and, in a show, before
 * the flag is cleared.
 */
#include "modals/BaseModalLayer.h"

#include "Libs/SoundManager.h"
#include "engine/core/Actions.h"
#include "engine/core/Director.h"
#include "engine/core/EventListener.h"
#include "engine/core/RefPtr.h"

namespace {

constexpr std::uint8_t kShadeAlpha = 180;
// How far the box overshoots its target on the way in and winds up on the way out.
constexpr float kOvershoot = 10.0f;

// Wraps the callback so that an empty one can still take its place in a sequence; calling an empty
// std::function would throw.
engine::Call* callIfSet(std::function<void()> done) {
    return engine::Call::create([done = std::move(done)] {
        if (done) done();
    });
}

}  // namespace

BaseModalLayer::BaseModalLayer() : visibleSize_(engine::Director::shared().visibleSize()) {}

BaseModalLayer* BaseModalLayer::create() {
    return engine::createRef<BaseModalLayer>();
}

bool BaseModalLayer::init() {
    const engine::Size size = visibleSize_;
    if (!LayerColor::init(engine::Rgba8(0, 0, 0, kShadeAlpha), size.width, size.height))
        return false;
    addListener();
    return true;
}

void BaseModalLayer::addListener() {
    auto* listener = engine::TouchListener::create();
    listener->setSwallowTouches(true);
    listener->onBegan = [](const engine::Touch&) { return true; };
    engine::Director::shared().eventDispatcher().addTouchListener(listener, this);
}

// Grows from 0 to 1.1 and settles at 1.0, in 0.2 seconds. A hide requested from within `done` is
// ignored, as busy_ is cleared one step later.
void BaseModalLayer::showWithScale(engine::Node* node, std::function<void()> done) {
    if (busy_) return;
    busy_ = true;
    node->setScale(0);
    // The sequence holds a reference to the layer, so the last step can still write busy_ if the
    // dialog was released meanwhile.
    engine::RefPtr<BaseModalLayer> self(this);
    node->runAction(engine::Sequence::create({
        engine::ScaleTo::create(0.1f, 1.1f),
        engine::ScaleTo::create(0.1f, 1.0f),
        callIfSet(std::move(done)),
        engine::Call::create([self] { self->busy_ = false; }),
    }));
}

// Ignored while a show is still running. `done` runs with the layer still in place; the removal is
// the step after it.
void BaseModalLayer::hideWithScale(engine::Node* node, std::function<void()> done) {
    if (busy_) return;
    busy_ = true;
    engine::RefPtr<BaseModalLayer> self(this);
    node->runAction(engine::Sequence::create({
        engine::ScaleTo::create(0.1f, 1.1f),
        engine::ScaleTo::create(0.1f, 0.0f),
        callIfSet(std::move(done)),
        engine::Call::create([self] { self->removeFromParent(); }),
    }));
}

void BaseModalLayer::showWithMove(engine::Node* node, engine::Vec2 target,
                                  std::function<void()> done) {
    SoundManager::getInstance()->playSoundEffect(SoundPath::Click);
    _showWithMove(node, target, false, std::move(done));
}

void BaseModalLayer::showWithMoveForce(engine::Node* node, engine::Vec2 target,
                                       std::function<void()> done) {
    _showWithMove(node, target, true, std::move(done));
}

void BaseModalLayer::hideWithMove(engine::Node* node, engine::Vec2 target,
                                  std::function<void()> done) {
    _hideWithMove(node, target, false, std::move(done));
}

void BaseModalLayer::hideWithMoveForce(engine::Node* node, engine::Vec2 target,
                                       std::function<void()> done) {
    _hideWithMove(node, target, true, std::move(done));
}

void BaseModalLayer::hideWithMoveAndRemove(engine::Node* node, engine::Vec2 target,
                                           std::function<void()> then) {
    // The captured reference keeps the layer alive through its own removal. `then` runs after
    // that, so it finds the dialog already gone from its parent.
    engine::RefPtr<BaseModalLayer> self(this);
    hideWithMove(node, target, [self, then = std::move(then)] {
        self->removeFromParent();
        if (then) then();
    });
}

void BaseModalLayer::_showWithMove(engine::Node* node, engine::Vec2 target, bool force,
                                   std::function<void()> done) {
    if (!force) {
        if (busy_) return;
        busy_ = true;
    }
    // Past the target first, then half as far back, then settle.
    const float d = node->position().y > target.y ? -kOvershoot : kOvershoot;
    engine::RefPtr<BaseModalLayer> self(this);
    std::vector<engine::TimedAction*> steps = {
        engine::MoveTo::create(0.2f, {target.x, target.y + d}),
        engine::MoveTo::create(0.1f, {target.x, target.y - d / 2}),
        engine::MoveTo::create(0.1f, target),
        callIfSet(std::move(done)),
    };
    // Placed after `done`, so the box counts as busy until the callback has returned. A forced
    // show skips this and cannot release a flag that another animation has set.
    if (!force) steps.push_back(engine::Call::create([self] { self->busy_ = false; }));
    node->runAction(engine::Sequence::create(steps));
}

// Neither removes the layer nor clears busy_: the caller's `done` has to take the dialog away, and
// should hold a reference to the layer if it uses it, since this sequence holds none itself.
void BaseModalLayer::_hideWithMove(engine::Node* node, engine::Vec2 target, bool force,
                                   std::function<void()> done) {
    if (!force) {
        if (busy_) return;
        busy_ = true;
    }
    // A small wind-up away from the target before flying off to it.
    const float e = node->position().y > target.y ? kOvershoot : -kOvershoot;
    node->runAction(engine::Sequence::create({
        engine::MoveTo::create(0.1f, {target.x, node->position().y + e}),
        engine::Delay::create(0.1f),
        engine::MoveTo::create(0.2f, target),
        callIfSet(std::move(done)),
    }));
}
