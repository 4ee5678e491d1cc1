/*
 * Animates one node property at a time. Each init stores the configured end values or offsets and
 * passes the length to initDuration; start captures the node's value at that moment, so an action
 * begins from wherever the node is then; update turns progress into a value and writes it to the
 * node. Progress of 1 or more counts as the end, so values do not run past it. Clones are built
 * from the configured values alone and carry no running state.
 */
#include "engine/core/BasicActions.h"

#include <cmath>

#include "engine/core/Node.h"

namespace engine {

// --- MoveTo / MoveBy --------------------------------------------------------------------------

MoveTo* MoveTo::create(float duration, Vec2 destination) {
    return createRef<MoveTo>(duration, destination);
}

bool MoveTo::init(float duration, Vec2 destination) {
    destination_ = destination;
    return initDuration(duration);
}

void MoveTo::start(Node* target) {
    TimedAction::start(target);
    start_ = target->position();
}

void MoveTo::update(float progress) {
    // The end point is written as given, because interpolating in floats can miss it by a rounding
    // step.
    target_->setPosition(progress >= 1.0f ? destination_
                                          : start_ + (destination_ - start_) * progress);
}

MoveTo* MoveTo::clone() const {
    return create(duration_, destination_);
}

MoveBy* MoveBy::create(float duration, Vec2 offset) {
    return createRef<MoveBy>(duration, offset);
}

bool MoveBy::init(float duration, Vec2 offset) {
    offset_ = offset;
    return initDuration(duration);
}

void MoveBy::start(Node* target) {
    TimedAction::start(target);
    // Starting previous_ at the same point makes the first update see no outside movement unless
    // something really moved the node in between.
    start_ = previous_ = target->position();
}

void MoveBy::update(float progress) {
    // Whatever moved the node since our last step (another MoveBy, game code) is kept.
    start_ += target_->position() - previous_;
    // With offset 100 from 0, half way gives 50. If other code then adds 10, the node is at 60,
    // start_ becomes 10, and progress 0.6 gives 10 + 60 = 70, so both movements survive.
    const Vec2 position = start_ + offset_ * (progress >= 1.0f ? 1.0f : progress);
    target_->setPosition(position);
    // Must hold exactly what was just written, or the next step would take our own movement for an
    // outside change and add it twice.
    previous_ = position;
}

MoveBy* MoveBy::clone() const {
    return create(duration_, offset_);
}

// --- ScaleTo / ScaleBy ------------------------------------------------------------------------

ScaleTo* ScaleTo::create(float duration, float scale) {
    return createRef<ScaleTo>(duration, scale, scale);
}

ScaleTo* ScaleTo::create(float duration, float scaleX, float scaleY) {
    return createRef<ScaleTo>(duration, scaleX, scaleY);
}

bool ScaleTo::init(float duration, float scaleX, float scaleY) {
    endX_ = scaleX;
    endY_ = scaleY;
    return initDuration(duration);
}

void ScaleTo::start(Node* target) {
    TimedAction::start(target);
    startX_ = target->scaleX();
    startY_ = target->scaleY();
}

void ScaleTo::update(float progress) {
    if (progress >= 1.0f) {
        target_->setScale(endX_, endY_);
        return;
    }
    target_->setScale(startX_ + (endX_ - startX_) * progress,
                      startY_ + (endY_ - startY_) * progress);
}

ScaleTo* ScaleTo::clone() const {
    return create(duration_, endX_, endY_);
}

ScaleBy* ScaleBy::create(float duration, float factor) {
    return createRef<ScaleBy>(duration, factor, factor);
}

ScaleBy* ScaleBy::create(float duration, float factorX, float factorY) {
    return createRef<ScaleBy>(duration, factorX, factorY);
}

bool ScaleBy::init(float duration, float factorX, float factorY) {
    factorX_ = factorX;
    factorY_ = factorY;
    return initDuration(duration);
}

// The base scale is read anew at every start, so repeated rounds compound: factor 2 run twice from
// scale 1 ends at 4.
void ScaleBy::start(Node* target) {
    TimedAction::start(target);
    startX_ = target->scaleX();
    startY_ = target->scaleY();
}

void ScaleBy::update(float progress) {
    // The factor applies to the starting scale, not the current one. From 2 with factor 1.5 the
    // end is 3, and half way the scale is 2.5.
    const float endX = startX_ * factorX_;
    const float endY = startY_ * factorY_;
    if (progress >= 1.0f) {
        target_->setScale(endX, endY);
        return;
    }
    target_->setScale(startX_ + (endX - startX_) * progress, startY_ + (endY - startY_) * progress);
}

ScaleBy* ScaleBy::clone() const {
    return create(duration_, factorX_, factorY_);
}

// --- RotateTo / RotateBy ----------------------------------------------------------------------

RotateTo* RotateTo::create(float duration, float degrees) {
    return createRef<RotateTo>(duration, degrees);
}

bool RotateTo::init(float duration, float degrees) {
    destination_ = degrees;
    return initDuration(duration);
}

void RotateTo::start(Node* target) {
    TimedAction::start(target);
    start_ = target->rotation();
    // fmod drops whole turns and keeps the sign, leaving a value between -360 and 360; the two
    // corrections bring it within -180 to 180. From 350 to 10 the difference is -340, which
    // becomes +20, so the node turns forward through 360.
    float delta = std::fmod(destination_ - start_, 360.0f);
    if (delta > 180.0f) delta -= 360.0f;
    if (delta < -180.0f) delta += 360.0f;
    delta_ = delta;
}

void RotateTo::update(float progress) {
    // The short way may end a whole turn away from the requested angle (370 for 10 in the case
    // above), so the last step writes the requested angle itself.
    target_->setRotation(progress >= 1.0f ? destination_ : start_ + delta_ * progress);
}

RotateTo* RotateTo::clone() const {
    return create(duration_, destination_);
}

RotateBy* RotateBy::create(float duration, float degrees) {
    return createRef<RotateBy>(duration, degrees);
}

bool RotateBy::init(float duration, float degrees) {
    delta_ = degrees;
    return initDuration(duration);
}

void RotateBy::start(Node* target) {
    TimedAction::start(target);
    start_ = target->rotation();
}

void RotateBy::update(float progress) {
    // The angle is computed from the start value each time, so unlike MoveBy, rotation applied by
    // others between steps is overwritten.
    target_->setRotation(start_ + delta_ * (progress >= 1.0f ? 1.0f : progress));
}

RotateBy* RotateBy::clone() const {
    return create(duration_, delta_);
}

// --- Fades ------------------------------------------------------------------------------------

FadeTo* FadeTo::create(float duration, std::uint8_t opacity) {
    return createRef<FadeTo>(duration, opacity);
}

bool FadeTo::init(float duration, std::uint8_t opacity) {
    destination_ = opacity;
    return initDuration(duration);
}

void FadeTo::start(Node* target) {
    TimedAction::start(target);
    start_ = target->opacity();
}

void FadeTo::update(float progress) {
    if (progress >= 1.0f) {
        target_->setOpacity(destination_);
        return;
    }
    const float value = start_ + (static_cast<float>(destination_) - start_) * progress;
    // Rounding keeps the fade even in both directions; 255 to 0 at half way is 127.5 and gives
    // 128, where a plain cast would cut it to 127.
    target_->setOpacity(static_cast<std::uint8_t>(std::lround(value)));
}

FadeTo* FadeTo::clone() const {
    return create(duration_, destination_);
}

// Fades from the opacity the node has at start, not from 0, so a node already at 255 shows no
// change.
FadeIn* FadeIn::create(float duration) {
    return createRef<FadeIn>(duration, std::uint8_t{255});
}

FadeIn* FadeIn::clone() const {
    return create(duration_);
}

FadeOut* FadeOut::create(float duration) {
    return createRef<FadeOut>(duration, std::uint8_t{0});
}

// Overridden so that the copy is a FadeOut too, not a plain FadeTo; the end value is fixed by
// create.
FadeOut* FadeOut::clone() const {
    return create(duration_);
}

// --- Delay ------------------------------------------------------------------------------------

Delay* Delay::create(float duration) {
    return createRef<Delay>(duration);
}

Delay* Delay::clone() const {
    return create(duration_);
}

}  // namespace engine
