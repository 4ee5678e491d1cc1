/*
 * Shows one lottery card and plays its opening once. A press of the cover reaches click() through
 * the layout's named callback and is only reported to the owner, who decides when to call open().
 * Both onEnter() and open() attach the timeline, so the card can be opened whichever comes first.
 */
#include "modals/ScratchNode.h"

#include <cstdio>

#include "engine/ui/Sprite.h"
#include "engine/ui/Widget.h"

ScratchNode* ScratchNode::create() {
    return engine::createRef<ScratchNode>();
}

void ScratchNode::registerReader() {
    engine::LayoutLoader::registerReader(ReaderName, [] { return ScratchNode::create(); });
}

ScratchNode::~ScratchNode() {
    if (timeline_) timeline_->release();
}

engine::Widget::ClickCallback ScratchNode::onLocateClickCallback(const std::string& callbackName) {
    if (callbackName != "onClick") return {};
    return [this](engine::Widget*) { click(); };
}

void ScratchNode::click() {
    if (onClick_) onClick_(this);
}

void ScratchNode::attachTimeline() {
    if (timeline_) return;
    timeline_ = engine::LayoutLoader::createTimeline(LayoutFile);
    // Held until the destructor releases it, so the timeline stays usable whether or not it is
    // running as an action.
    if (timeline_) timeline_->retain();
}

void ScratchNode::onEnter() {
    Node::onEnter();
    if (auto* button = findDescendant<engine::Button>("btn")) button->setZoomScale(0);
    attachTimeline();
    // A timeline with a target is already running, and entering the scene again must not start it
    // twice.
    if (timeline_ && !timeline_->target()) runAction(timeline_);
}

void ScratchNode::drawItem(kPresentItem::Type type) {
    drawnItem_ = type;
    char picture[64];
    std::snprintf(picture, sizeof picture, "images/modal/scratch/ic_%d.png",
                  static_cast<int>(type));
    engine::Node* icon = findDescendant("icon");
    if (auto* sprite = dynamic_cast<engine::Sprite*>(icon)) {
        sprite->setTexture(picture);
    } else if (auto* image = dynamic_cast<engine::ImageView*>(icon)) {
        image->loadTexture(picture);
    }
}

void ScratchNode::open() {
    if (open_) return;
    open_ = true;
    if (engine::Node* button = findDescendant("btn")) button->setVisible(false);
    attachTimeline();
    if (!timeline_ || !timeline_->hasAnimation("open")) {
        // Without its animation the card still opens, at once.
        if (didOpen_) didOpen_(this);
        return;
    }
    if (!timeline_->target()) runAction(timeline_);
    timeline_->setFrameEventCallback([this](const engine::FrameEvent& event) {
        if (event.name == "DidOpen" && didOpen_) {
            // Moved out before the call, so a repeated event finds it empty and whatever the
            // callback captured is released afterwards.
            auto callback = std::move(didOpen_);
            didOpen_ = nullptr;
            callback(this);
        }
    });
    timeline_->play("open", false);
}
