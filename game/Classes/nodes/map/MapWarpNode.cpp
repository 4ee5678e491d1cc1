/*
 * Switches a warp gate between open and shut. enable starts a repeating action that cycles the
 * button's pictures and adds a touch listener, which passes taps to onClick_; disable stops the
 * cycle and the particles. Both keep enabled_ up to date, and the listener checks it at each
 * release.
 */
#include "nodes/map/MapWarpNode.h"

#include <cstdio>
#include <string>
#include <vector>

#include "Libs/SoundManager.h"
#include "engine/core/Actions.h"
#include "engine/ui/ParticleSystem.h"
#include "engine/ui/Widget.h"
#include "nodes/map/MapStageNode.h"

namespace {
// Marks the picture cycle so that it can be stopped without touching the button's other actions.
constexpr int kSwirlTag = 5021;
}

MapWarpNode* MapWarpNode::create() {
    return engine::createRef<MapWarpNode>();
}

void MapWarpNode::registerReader() {
    engine::LayoutLoader::registerReader(ReaderName, [] { return MapWarpNode::create(); });
}

void MapWarpNode::enable() {
    enabled_ = true;
    auto* button = childByName<engine::Button>("btn");
    if (!button) return;
    button->setEnabled(true);
    std::vector<std::string> frames;
    for (int i = 0; i <= 4; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, GateFrame, i);
        frames.emplace_back(name);
    }
    // Stops a cycle left from an earlier enable, so that two never swap pictures on the same
    // button.
    button->stopActionsByTag(kSwirlTag);
    // The button's own picture cycles; the engine's frame action drives sprites, so the cycle is
    // a repeating call that swaps the button's normal picture.
    auto index = std::make_shared<int>(0);
    engine::Button* target = button;
    auto* swirl = engine::RepeatForever::create(engine::Sequence::create({
        engine::Call::create([target, frames, index] {
            target->loadTextureNormal(frames[*index]);
            *index = (*index + 1) % static_cast<int>(frames.size());
        }),
        engine::Delay::create(0.1f),
    }));
    swirl->setTag(kSwirlTag);
    button->runAction(swirl);
    // Maps scroll under their gates, as under their stage buttons: a tap is a short touch.
    button->setSwallowTouches(false);
    button->addTouchEventListener([this](engine::Widget* sender, engine::TouchEventType type) {
        // The listener stays on the button after disable, so the flag has to be tested here and
        // not only when it is added.
        if (type != engine::TouchEventType::Ended || !enabled_) return;
        const engine::Vec2 travel = sender->touchEndPosition() - sender->touchBeganPosition();
        if (travel.length() > MapStageNode::kClickDistance) return;
        SoundManager::getInstance()->playSoundEffect(SoundPath::Click);
        if (onClick_) onClick_();
    });
}

void MapWarpNode::disable() {
    enabled_ = false;
    if (auto* button = childByName<engine::Button>("btn")) {
        button->setEnabled(false);
        // The button keeps the frame the cycle had reached.
        button->stopActionsByTag(kSwirlTag);
    }
    for (const char* name : {"particle_0", "particle_1"}) {
        if (auto* effect = childByName<engine::ParticleSystem>(name)) effect->stopSystem();
    }
}
