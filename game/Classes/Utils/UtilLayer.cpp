/*
 * Turns a colour layer into a touch barrier by registering a listener bound to that layer.
 */
#include "Utils/UtilLayer.h"

#include "engine/core/Director.h"
#include "engine/core/EventListener.h"

engine::LayerColor* UtilLayer::createInvalidTouchLayer(engine::Rgba8 colour) {
    engine::LayerColor* layer = engine::LayerColor::create(colour);
    // A failed creation is passed on as null before any listener exists, so callers must check the
    // result.
    if (!layer) return nullptr;
    auto* listener = engine::TouchListener::create();
    listener->setSwallowTouches(true);
    listener->onBegan = [](const engine::Touch&) { return true; };
    engine::Director::shared().eventDispatcher().addTouchListener(listener, layer);
    return layer;
}
