/*
 * Drives one stage button by looking up the named parts of its layout and showing, hiding or
 * filling them; a part the layout lacks is skipped. setStageNo chooses between the "on" and "off"
 * looks, and the picture setters reveal a frame and put a local image in it, with a downloaded one
 * on top when there is an address. onEnter hides both picture frames, so pictures have to be set
 * after it. A tap travels from the button's touch events through onButtonTouch to the click
 * handler, which receives the stage number. For a newly opened stage prepareAnimationAppear shows
 * the locked look first and animationAppear then reveals the open one.
 */
#include "nodes/map/MapStageNode.h"

#include <cstdio>
#include <vector>

#include "Libs/LazySprite.h"
#include "Libs/SoundManager.h"
#include "engine/core/Actions.h"
#include "engine/core/RefPtr.h"
#include "engine/ui/ParticleSystem.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/Widget.h"

namespace {

// Gives the five paths numbered 0 to 4 in playing order; the first also serves as the smoke
// sprite's starting image.
std::vector<std::string> smokeFrames() {
    std::vector<std::string> frames;
    for (int i = 0; i <= 4; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, MapStageNode::SmokeFrame, i);
        frames.emplace_back(name);
    }
    return frames;
}

// Scales the picture so that its width matches the frame's placeholder.
void fitWidth(engine::Node* picture, const engine::Node* dummy) {
    if (!picture || !dummy) return;
    const float width = picture->contentSize().width;
    // A placeholder 80 wide at scale 0.5 covers 40, so a picture 200 wide gets scale 0.2. The one
    // factor applies to both axes, which keeps the proportions, and the width check avoids
    // dividing by zero.
    if (width > 0) picture->setScale(dummy->contentSize().width * dummy->scaleX() / width);
}

}  // namespace

MapStageNode* MapStageNode::create() {
    return engine::createRef<MapStageNode>();
}

void MapStageNode::registerReader() {
    engine::LayoutLoader::registerReader(ReaderName, [] { return MapStageNode::create(); });
}

engine::ParticleSystem* MapStageNode::particle() const {
    return childByName<engine::ParticleSystem>("particle");
}

void MapStageNode::restartParticle() {
    if (auto* effect = particle()) {
        effect->setVisible(true);
        effect->resetSystem();
    }
}

void MapStageNode::stopParticle() {
    if (auto* effect = particle()) effect->stopSystem();
}

void MapStageNode::setStageNo(int no, bool open) {
    stageNo_ = no;
    open_ = open;
    auto* on = childByName("on");
    if (auto* label = on ? on->findDescendant<engine::Text>("text") : nullptr)
        label->setString(std::to_string(no));
    // Only showPlayerIcon and animationAppear start the particle again, so the number has to be
    // set before the player's picture or the mark would lose its effect.
    stopParticle();
    if (on) on->setVisible(open);
    if (auto* off = childByName("off")) off->setVisible(!open);
}

void MapStageNode::setStar(int stars) {
    auto* star = childByName("star");
    if (!star) return;
    star->setVisible(stars != 0);
    if (stars == 0) return;
    for (int i = 0; i < 3; ++i) {
        // With 2 stars, icons "0" and "1" are shown and "2" is hidden.
        if (auto* icon = star->childByName(std::to_string(i))) icon->setVisible(i < stars);
    }
    // Two stars sit a little to the right so the pair stays centred under the button.
    if (stars == 2) star->setPositionX(15);
}

void MapStageNode::onEnter() {
    Node::onEnter();
    if (auto* on = childByName("on")) {
        // The button sits inside "on", so it is hidden together with the open look while the stage
        // is locked.
        if (auto* button = on->childByName<engine::Widget>("btn")) {
            // The map scrolls under the buttons, so a drag that starts on one must reach it.
            button->setSwallowTouches(false);
            button->addTouchEventListener(
                [this](engine::Widget* sender, engine::TouchEventType type) {
                    onButtonTouch(sender, static_cast<int>(type));
                });
        }
    }
    if (auto* player = childByName("player")) player->setVisible(false);
    if (auto* friendFrame = childByName("friend")) friendFrame->setVisible(false);
}

void MapStageNode::onButtonTouch(engine::Widget* button, int phase) {
    if (phase != static_cast<int>(engine::TouchEventType::Ended)) return;
    const engine::Vec2 travel = button->touchEndPosition() - button->touchBeganPosition();
    // Only the end points count: a release 6 across and 8 up from the press is exactly 10 away and
    // still a click, while 11 is a scroll. A drag that returns to its start is a click too.
    if (travel.length() > kClickDistance) return;
    SoundManager::getInstance()->playSoundEffect(SoundPath::Click);
    if (onClick_) onClick_(stageNo_);
}

void MapStageNode::putImage(engine::Node* frame, const std::string& url, const std::string& image) {
    if (!frame) return;
    auto* icon = frame->childByName("icon");
    auto* dummy = frame->childByName("dummy_icon");
    if (!icon) return;
    // Clears the earlier pictures, so a repeated call replaces them instead of stacking new ones
    // on top.
    icon->removeAllChildren();
    if (auto* local = engine::Sprite::create(image)) {
        fitWidth(local, dummy);
        icon->addChild(local);
    }
    // The downloaded picture goes over the local one once it arrives; until then (or without
    // an address) the local picture stands for the person.
    if (url.empty()) return;
    // May be null when the layout has no "dummy_icon"; fitWidth then leaves the picture's scale
    // alone.
    engine::Node* placeholder = dummy;
    if (auto* remote = LazySprite::createWithURL(
            url, [placeholder](LazySprite* sprite) { fitWidth(sprite, placeholder); },
            "LazySprite/")) {
        icon->addChild(remote);
    }
}

void MapStageNode::setPlayerImage(const std::string& url, const std::string& image) {
    showPlayerIcon();
    putImage(childByName("player"), url, image);
}

void MapStageNode::setFriendImage(const std::string& url, const std::string& image) {
    showFriendIcon();
    putImage(childByName("friend"), url, image);
}

void MapStageNode::showPlayerIcon() {
    if (auto* player = childByName("player")) player->setVisible(true);
    // The particle belongs to the player's mark alone; showFriendIcon starts none.
    restartParticle();
}

void MapStageNode::showFriendIcon() {
    if (auto* friendFrame = childByName("friend")) friendFrame->setVisible(true);
}

// Changes only the look: open_ and the click handler stay as they were, so isOpen still answers
// true for a stage waiting for its reveal.
void MapStageNode::prepareAnimationAppear() {
    stopParticle();
    if (auto* on = childByName("on")) on->setVisible(false);
    if (auto* off = childByName("off")) off->setVisible(true);
}

void MapStageNode::animationAppear() {
    // The callbacks below hold this reference, so the node stays alive until the actions let go of
    // them.
    engine::RefPtr<MapStageNode> self(this);
    if (auto* smoke = engine::Sprite::create(smokeFrames().front())) {
        // Order 10 puts the smoke in front of parts with a lower order, so it covers the change
        // from locked to open.
        addChild(smoke, 10);
        smoke->runAction(engine::Sequence::create({
            engine::AnimateFrames::create(smokeFrames(), 0.05f),
            engine::Call::create([self] {
                if (auto* player = self->childByName("player")) player->setVisible(true);
                self->restartParticle();
            }),
            engine::RemoveSelf::create(),
        }));
    }
    // Runs on the button itself, alongside the smoke's own sequence: the looks are swapped with a
    // sound after 0.1 seconds, while the player's picture and particle wait for the last smoke
    // frame.
    runAction(engine::Sequence::create({
        engine::Delay::create(0.1f),
        engine::Call::create([self] {
            SoundManager::getInstance()->playSoundEffect(SoundPath::EffectShow);
            if (auto* on = self->childByName("on")) on->setVisible(true);
            if (auto* off = self->childByName("off")) off->setVisible(false);
        }),
    }));
}
