/*
 * Builds a dialog with one switch for each of two push types and a close button. init() wires the
 * switches to PushManager, which holds the settings; the dialog stores no copy, so a press reads
 * the current value, writes the opposite and redraws the button through toggleBtn(). show() and
 * hide() move the box in and out, and hide() ends by removing the dialog.
 */
#include "modals/PushModalLayer.h"

#include <cstdio>

#include "Utils/UtilLocalize.h"
#include "engine/core/RefPtr.h"
#include "online/PushManager.h"

namespace {
constexpr const char* kLayout = "nodes/modals/PushModalNode";
}

PushModalLayer* PushModalLayer::create() {
    return engine::createRef<PushModalLayer>();
}

bool PushModalLayer::init() {
    if (!BaseModalLayer::init()) return false;
    if (!modal::loadBox(this, kLayout, true, visibleSize_, &box_)) return false;
    menu_modal::setChildText(box_.contents, "title", UtilLocalize::getString("push_notification"));
    for (int type : {PushManager::HeartMax, PushManager::MapScratch}) {
        char name[16];
        std::snprintf(name, sizeof name, "cell_%d", type);
        // A missing cell or button fails init(), so a dialog that opens has both switches.
        engine::Node* cell = menu_modal::require(box_.contents, name, kLayout);
        auto* button = cell ? menu_modal::require<ExtensionButton>(cell, "btn", kLayout) : nullptr;
        if (!button) return false;
        menu_modal::setChildText(cell, "label", PushManager::getTitle(type));
        toggleBtn(button, PushManager::getEnable(type));
        button->addClickEvent([this, type](engine::Widget* sender) {
            const bool on = !PushManager::getEnable(type);
            PushManager::setEnable(type, on);
            // The sender is the button this listener was added to, which makes the static cast
            // valid.
            toggleBtn(static_cast<engine::Button*>(sender), on);
        });
    }
    auto* close = menu_modal::require<ExtensionButton>(box_.contents, "btn_close", kLayout);
    if (!close) return false;
    close->addClickEvent([this](engine::Widget*) { hide(nullptr); });
    return true;
}

void PushModalLayer::show(std::function<void()> done) {
    showWithMove(box_.contents, box_.shown, std::move(done));
}

void PushModalLayer::hide(std::function<void()> done) {
    // The closure holds the dialog until the move has ended and done has run.
    engine::RefPtr<PushModalLayer> self(this);
    hideWithMove(box_.contents, box_.hidden, [self, done = std::move(done)] {
        if (done) done();
        self->removeFromParent();
    });
}

void PushModalLayer::toggleBtn(engine::Button* button, bool on) {
    if (!button) return;
    button->loadTextureNormal(on ? ImageOn : ImageOff);
    button->setTitleText(UtilLocalize::getString(on ? "switch_on" : "switch_off"));
}
