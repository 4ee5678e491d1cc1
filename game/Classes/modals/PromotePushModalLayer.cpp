/*
 * Asks the player to turn on push notifications, in one of two designs chosen by remote
 * configuration. The same group value selects the layout in init and the label of the analytics
 * event in onYes. Yes reports and runs its callback but leaves the dialog open, while cancel goes
 * straight to hide without a report.
 */
#include "modals/PromotePushModalLayer.h"

#include "Utils/UtilLocalize.h"
#include "data/RemoteConfigManager.h"
#include "engine/core/Director.h"
#include "engine/core/RefPtr.h"
#include "online/FirebaseAnalyticsManager.h"
#include "online/FirebaseConst.h"

PromotePushModalLayer* PromotePushModalLayer::create() {
    return engine::createRef<PromotePushModalLayer>();
}

std::string PromotePushModalLayer::layoutFile(int designGroup) {
    // Group 1 gets the layout ending in "_b"; any other value, such as 0 or 2, falls back to "_a".
    return std::string("nodes/modals/PromotePushModalNode_") + (designGroup == 1 ? "b" : "a");
}

bool PromotePushModalLayer::init() {
    if (!BaseModalLayer::init()) return false;
    const std::string layout = layoutFile(RemoteConfigManager::testTypeDesignPushAlert());
    if (!modal::loadBox(this, layout, true, visibleSize_, &box_)) return false;
    menu_modal::setChildText(box_.contents, "text", UtilLocalize::getString("promote_push"));
    auto* yes = menu_modal::require<ExtensionButton>(box_.contents, "btn_yes", layout);
    auto* cancel = menu_modal::require<ExtensionButton>(box_.contents, "btn_cancel", layout);
    if (!yes || !cancel) return false;
    yes->addClickEvent([this](engine::Widget*) { onYes(); });
    cancel->addClickEvent([this](engine::Widget*) { hide(); });
    return true;
}

void PromotePushModalLayer::onYes() {
    // Answered once: the yes report and its callback are not repeated by a second tap. The
    // report goes out even when the owner set no callback.
    if (answered_) return;
    answered_ = true;
    const bool groupB = RemoteConfigManager::testTypeDesignPushAlert() == 1;
    FirebaseAnalyticsManager::sendEvent(FirebaseEventName::DesignPushAlert, groupB ? "B" : "A", 1);
    modal::runOnce(clickYes_);
}

void PromotePushModalLayer::show(std::function<void()> done) {
    showWithMove(box_.contents, box_.shown, std::move(done));
}

void PromotePushModalLayer::hide() {
    // A hide asked for while busy_ is set is dropped, and didHide_ stays in place for a later one.
    if (busy_) return;
    // The layer's listeners go before the move starts, so it no longer reacts to touches through
    // them while it slides out.
    engine::Director::shared().eventDispatcher().removeListenersOf(this);
    engine::RefPtr<PromotePushModalLayer> self(this);
    hideWithMove(box_.contents, box_.hidden, [self] {
        modal::runOnce(self->didHide_);
        self->removeFromParent();
    });
}
