/*
 * Writes the player's figures into named children of the layout and keeps them current through
 * dispatcher events while the node is on stage. onEnter redraws everything from the profile, wires
 * the add button and registers the listeners; onExit drops the listeners again. What changes while
 * the node is off stage is therefore picked up by the refresh of the next entry. Children that the
 * layout lacks are skipped.
 */
#include "nodes/HeaderNode.h"

#include "Libs/ExtensionButton.h"
#include "data/UserDataManager.h"
#include "engine/core/Director.h"
#include "engine/core/RefPtr.h"
#include "engine/io/Value.h"
#include "engine/ui/Widget.h"
#include "online/ZenoUserData.h"

HeaderNode* HeaderNode::create() {
    return engine::createRef<HeaderNode>();
}

void HeaderNode::registerReader() {
    engine::LayoutLoader::registerReader(ReaderName, [] { return HeaderNode::create(); });
}

HeaderNode::~HeaderNode() {
    // The listeners capture this, so none may outlive the node. After a normal onExit the list is
    // already empty and this does nothing.
    removeListeners();
}

void HeaderNode::setText(const char* name, const std::string& text) {
    if (auto* label = findDescendant<engine::Text>(name)) label->setString(text);
}

void HeaderNode::showFreeHeart(bool free) {
    auto* profile = UserDataManager::getInstance();
    // The heart count and the unlimited mark take turns: one is hidden whenever the other is
    // shown. The time text stays in use for both and switches between the rest of the free time
    // and the wait for the next heart.
    if (auto* hearts = findDescendant("text_heart")) hearts->setVisible(!free);
    if (auto* infinite = findDescendant("infinite")) infinite->setVisible(free);
    setText("text_heart_time", free ? profile->getRestFreeHeartTimeString()
                                    : profile->getRestRecoveryHeartTimeString());
}

void HeaderNode::refresh() {
    auto* profile = UserDataManager::getInstance();
    setText("text_heart", std::to_string(profile->getHasHeart()));
    setText("text_coin", std::to_string(Zeno::ZenoUserData::getInstance()->getTotalPoint()));
    setText("text_star", std::to_string(profile->getStarTotal()));
    // Comes last and also sets the time text, so a refresh brings the whole heart area in line
    // with the profile.
    showFreeHeart(profile->isFreeHeartTime());
}

void HeaderNode::onEnter() {
    Node::onEnter();
    refresh();
    // onEnter can run more than once for the same node, and a second wiring would report each
    // press twice. The flag is set only when a button was found, so a later entry tries again.
    if (!buttonWired_) {
        if (auto* add = findDescendant<ExtensionButton>("btn_add")) {
            // The callback is looked up at the press, so setOnClickAdd may be called before or
            // after the wiring.
            add->addClickEvent([this](engine::Widget*) {
                if (onClickAdd_) onClickAdd_();
            });
            buttonWired_ = true;
        } else if (auto* plain = findDescendant<engine::Widget>("btn_add")) {
            plain->addClickEventListener([this](engine::Widget*) {
                if (onClickAdd_) onClickAdd_();
            });
            buttonWired_ = true;
        }
    }
    // Clears what an earlier entry may have left, so no event is handled twice.
    removeListeners();
    auto& events = engine::Director::shared().eventDispatcher();
    listeners_.push_back(
        events.addCustomListener(UserDataManagerNotificationKey::DidChangeHeartTime,
                                 [this](const engine::CustomEvent& event) {
                                     // The event brings the finished time string; one without data
                                     // leaves the text as it is.
                                     if (const auto* text = event.data<engine::Value>())
                                         setText("text_heart_time", text->asString());
                                 }));
    for (const std::string& name : {UserDataManagerNotificationKey::DidChangeHasHeart,
                                    UserDataManagerNotificationKey::DidChangeCoin}) {
        listeners_.push_back(
            events.addCustomListener(name, [this](const engine::CustomEvent&) { refresh(); }));
    }
    // Start and end switch the display by the event itself instead of asking the profile whether
    // free time is running.
    listeners_.push_back(
        events.addCustomListener(UserDataManagerNotificationKey::DidStartFreeHeartTime,
                                 [this](const engine::CustomEvent&) { showFreeHeart(true); }));
    listeners_.push_back(
        events.addCustomListener(UserDataManagerNotificationKey::DidEndFreeHeartTime,
                                 [this](const engine::CustomEvent&) { showFreeHeart(false); }));
}

void HeaderNode::onExit() {
    removeListeners();
    Node::onExit();
}

void HeaderNode::removeListeners() {
    auto& events = engine::Director::shared().eventDispatcher();
    for (engine::ListenerId id : listeners_) events.removeListener(id);
    listeners_.clear();
}
