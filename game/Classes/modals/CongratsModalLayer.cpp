/*
 * Shows a congratulation with confetti and an animated monster, and closes on a touch. init fills
 * two holders in the layout, each of which may be absent without making init fail. show plays the
 * sounds and moves the box in; didShow then sets ready_, and the next touch hides the box and runs
 * didHide_.
 */
#include "modals/CongratsModalLayer.h"

#include "Libs/SoundManager.h"
#include "engine/core/Director.h"
#include "engine/core/EventListener.h"
#include "engine/core/RefPtr.h"
#include "engine/ui/ParticleSystem.h"
#include "engine/ui/SkeletonAnimation.h"
#include "modals/ModalSupport.h"
#include "modals/StageModalSupport.h"

CongratsModalLayer* CongratsModalLayer::create() {
    return engine::createRef<CongratsModalLayer>();
}

void CongratsModalLayer::addListener() {
    auto* listener = engine::TouchListener::create();
    listener->setSwallowTouches(true);
    listener->onBegan = [this](const engine::Touch&) {
        if (ready_) {
            // Lowered first, so that further touches during the move out are swallowed but do not
            // hide the box again.
            ready_ = false;
            engine::RefPtr<CongratsModalLayer> self(this);
            // The captured reference keeps didHide_ readable after the dialog has left its parent.
            hide([self] { modal::runOnce(self->didHide_); });
        }
        return true;
    };
    engine::Director::shared().eventDispatcher().addTouchListener(listener, this);
}

bool CongratsModalLayer::init() {
    if (!BaseModalLayer::init()) return false;
    modal::Box box;
    if (!modal::loadBox(this, LayoutFile, true, visibleSize_, &box)) return false;
    contents_ = box.contents;
    shown_ = box.shown;
    hidden_ = box.hidden;
    if (engine::Node* holder = box.layout->findDescendant("contents_particle")) {
        if (auto* confetti = engine::ParticleSystem::create(ParticleFile)) {
            confetti->setName("kamifubuki");
            holder->addChild(confetti);
        }
    }
    if (engine::Node* holder = box.layout->findDescendant("contents_monster")) {
        // The cheering monster takes the place of the layout's "sample"; should its files be
        // missing, the sample stays.
        engine::Node* sample = holder->childByName("sample");
        if (auto* monster = engine::SkeletonAnimation::createWithFile(SkeletonFile, AtlasFile)) {
            monster->setName("monster");
            // The sample is centred on its place; the monster stands on its feet, so it is
            // lowered by half its height to be centred there too.
            const engine::Rect bounds = monster->localBounds();
            // Read before the sample is removed below. Without a sample the monster is centred on
            // the holder's origin.
            const engine::Vec2 place = sample ? sample->position() : engine::Vec2();
            // Subtracting the middle of the bounds puts that middle on the place: with the place
            // at y 50 and bounds from 0 to 200, midY is 100, so the monster is set at y -50 and
            // spans -50 to 150.
            monster->setPosition(place.x - bounds.midX(), place.y - bounds.midY());
            if (sample) sample->removeFromParent();
            monster->setAnimation(0, "animation", true);
            holder->addChild(monster);
        }
    }
    return true;
}

void CongratsModalLayer::show(std::function<void()> then) {
    // Both sounds start together with the move and do not wait for didShow.
    SoundManager::getInstance()->playSoundEffect(SoundPath::Congrats);
    SoundManager::getInstance()->playSoundEffect(SoundPath::Cong);
    engine::RefPtr<CongratsModalLayer> self(this);
    showWithMove(contents_, shown_, [self, then = std::move(then)] {
        self->didShow();
        if (then) then();
    });
}

void CongratsModalLayer::hide(std::function<void()> then) {
    hideWithMoveAndRemove(contents_, hidden_, std::move(then));
}

void CongratsModalLayer::didShow() {
    ready_ = true;
}
