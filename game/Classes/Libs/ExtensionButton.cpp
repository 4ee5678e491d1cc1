/*
 * Runs a button's scale animations, with setup, touch and idle motion all working from one
 * recorded base scale. setup has to come first: it records that scale and starts the breathing if
 * asked for. A touch then stops the breathing and plays a press bounce, and its end or
 * cancellation plays a settling bounce whose last step starts the breathing again. The animations
 * share one tag, which is how each is stopped before the next writes the scale.
 */
#include "Libs/ExtensionButton.h"

#include <vector>

#include "Libs/SoundManager.h"
#include "engine/core/Actions.h"
#include "engine/core/Random.h"
#include "engine/core/RefPtr.h"

namespace {

// A breath has two such steps, so a full cycle takes 1.6.
constexpr float kIdleStep = 0.8f;
// Seven steps make the press last 0.7, and six make the release last 0.6.
constexpr float kPressStep = 0.1f;

}  // namespace

ExtensionButton* ExtensionButton::create() {
    return engine::createRef<ExtensionButton>();
}

void ExtensionButton::setup(bool idle) {
    // The scale is read before doIdleAnimation stops anything, so setup belongs at a moment when
    // no bounce or breath is running. The x scale stands for both axes.
    baseScale_ = scaleX();
    idleAnimation_ = idle;
    doIdleAnimation();
}

void ExtensionButton::doIdleAnimation() {
    stopAnimation();
    if (!idleAnimation_) return;
    // Half the buttons start by widening, half by stretching up, so a row of them never
    // breathes in step.
    auto* wide = engine::ScaleTo::create(kIdleStep, baseScale_ * 1.02f, baseScale_ * 0.97f);
    auto* tall = engine::ScaleTo::create(kIdleStep, baseScale_ * 0.98f, baseScale_ * 1.04f);
    const bool wideFirst = engine::Random::next32() % 2 == 1;
    auto* breath =
        wideFirst ? engine::Sequence::create({wide, tall}) : engine::Sequence::create({tall, wide});
    auto* forever = engine::RepeatForever::create(breath);
    forever->setTag(kAnimationTag);
    runAction(forever);
}

void ExtensionButton::stopAnimation() {
    stopActionsByTag(kAnimationTag);
    // A stopped action leaves the scale wherever it was, so without this the button would start
    // its next animation off size. Before setup the base is 1, whatever the layout gave.
    setScale(baseScale_);
}

void ExtensionButton::addClickEvent(std::function<void(engine::Widget*)> callback) {
    // The engine's zoom would write the same scale as the bounce.
    setPressedActionEnabled(false);
    onClick_ = std::move(callback);
    addTouchEventListener([this](engine::Widget* sender, engine::TouchEventType type) {
        onTouchEvent(sender, type);
    });
}

void ExtensionButton::onTouchEvent(engine::Widget* sender, engine::TouchEventType type) {
    switch (type) {
        case engine::TouchEventType::Began:
            SoundManager::getInstance()->playSoundEffect(SoundPath::Click);
            stopAnimation();
            // The last factor is 1.2, so the button stays enlarged while the finger is down: a
            // base of 0.5 rests at 0.6.
            runScaleSteps({1.3f, 1.05f, 1.25f, 1.1f, 1.2f, 1.15f, 1.2f}, false);
            break;
        case engine::TouchEventType::Moved:
            break;
        case engine::TouchEventType::Ended: {
            // The callback may close the dialog that holds the button; keep the button alive
            // until its settle animation has been started.
            engine::RefPtr<ExtensionButton> keep(this);
            if (onClick_) onClick_(sender);
            // After a quick tap the press bounce may still be running here.
            stopAnimation();
            runScaleSteps({0.8f, 1.1f, 0.9f, 1.05f, 0.95f, 1.0f}, true);
            break;
        }
        case engine::TouchEventType::Canceled:
            stopAnimation();
            runScaleSteps({0.8f, 1.1f, 0.9f, 1.05f, 0.95f, 1.0f}, true);
            break;
    }
}

void ExtensionButton::runScaleSteps(std::initializer_list<float> factors, bool idleAfterwards) {
    std::vector<engine::TimedAction*> steps;
    for (float factor : factors)
        steps.push_back(engine::ScaleTo::create(kPressStep, baseScale_ * factor));
    // This has to be the last step, because doIdleAnimation stops everything under the tag,
    // including the sequence that calls it.
    if (idleAfterwards) steps.push_back(engine::Call::create([this] { doIdleAnimation(); }));
    auto* sequence = engine::Sequence::create(steps);
    sequence->setTag(kAnimationTag);
    runAction(sequence);
}
