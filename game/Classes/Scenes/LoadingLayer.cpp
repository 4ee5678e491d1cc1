/*
 * Darkens the whole visible area and runs an endless four-text animation on a centred label. init
 * builds the label and its action, onEnter adds the touch listener once the layer is on stage, and
 * dismiss detaches the layer from its parent.
 */
#include "Scenes/LoadingLayer.h"

#include <string>
#include <vector>

#include "Utils/UtilLocalize.h"
#include "engine/core/Actions.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/ui/Label.h"

// Null when init fails. Otherwise the layer is autoreleased, so the caller has to add it to a
// parent or retain it to keep it.
LoadingLayer* LoadingLayer::create() {
    auto* layer = new LoadingLayer();
    if (!layer->init()) {
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

bool LoadingLayer::init() {
    const engine::Size visible = engine::Director::shared().visibleSize();
    if (!LayerColor::init(engine::Rgba8(0, 0, 0, 200), visible.width, visible.height)) return false;
    const std::string word = UtilLocalize::getString(TextKey);
    label_ = engine::Label::createWithTTF(word, UtilLocalize::getDisplayFontName(), FontSize);
    label_->setPosition(visible.width / 2, visible.height / 2);
    addChild(label_);

    // Each text is followed by its pause, so one round takes 4 x 0.5 = 2 seconds.
    std::vector<engine::TimedAction*> steps;
    for (const char* dots : {"", ".", "..", "..."}) {
        const std::string shown = word + dots;
        steps.push_back(engine::Call::create([this, shown] { label_->setString(shown); }));
        steps.push_back(engine::Delay::create(StepSeconds));
    }
    label_->runAction(engine::RepeatForever::create(engine::Sequence::create(steps)));
    return true;
}

void LoadingLayer::onEnter() {
    LayerColor::onEnter();
    // Nothing below the overlay may react while the game waits.
    auto* touches = engine::TouchListener::create();
    touches->setSwallowTouches(true);
    // Claiming the touch is what lets the listener swallow it.
    touches->onBegan = [](const engine::Touch&) { return true; };
    engine::Director::shared().eventDispatcher().addTouchListener(touches, this);
}

void LoadingLayer::dismiss() {
    removeFromParent();
}
