/*
 * Asks for a review and reports the answer to analytics. init() picks the layout by the remote
 * design group and wires two buttons: yes reports and hands over to the owner's callback without
 * closing the box, while cancel reports and calls hide().
 */
#include "modals/ReviewModalLayer.h"

#include "Utils/UtilLocalize.h"
#include "data/RemoteConfigManager.h"
#include "engine/core/Director.h"
#include "engine/core/RefPtr.h"
#include "online/GAConst.h"
#include "online/GoogleAnalytics.h"

ReviewModalLayer* ReviewModalLayer::create() {
    return engine::createRef<ReviewModalLayer>();
}

std::string ReviewModalLayer::layoutFile(int designGroup) {
    // Group 1 gives "nodes/modals/ReviewModalNode_b"; any other number falls back to "_a".
    return std::string("nodes/modals/ReviewModalNode_") + (designGroup == 1 ? "b" : "a");
}

bool ReviewModalLayer::init() {
    if (!BaseModalLayer::init()) return false;
    const std::string layout = layoutFile(RemoteConfigManager::testTypeDesignReviewAlert());
    if (!modal::loadBox(this, layout, true, visibleSize_, &box_)) return false;
    menu_modal::setChildText(box_.contents, "text", UtilLocalize::getString("review_text"));
    auto* yes = menu_modal::require<ExtensionButton>(box_.contents, "btn_yes", layout);
    auto* cancel = menu_modal::require<ExtensionButton>(box_.contents, "btn_cancel", layout);
    if (!yes || !cancel) return false;
    yes->addClickEvent([this](engine::Widget*) { onYes(); });
    cancel->addClickEvent([this](engine::Widget*) {
        // hide() does nothing while busy_ is set, so the same test here keeps a No from being
        // reported for a tap that would not close the box.
        if (busy_) return;
        GoogleAnalytics::trackEvent(GAEventCategory::Review, GAEventAction::No, GAEventLabel::None,
                                    0);
        hide();
    });
    return true;
}

void ReviewModalLayer::onYes() {
    // Answered once: the yes report and its callback are not repeated by a second tap. The
    // report goes out even when the owner set no callback.
    if (answered_) return;
    answered_ = true;
    GoogleAnalytics::trackEvent(GAEventCategory::Review, GAEventAction::Yes, GAEventLabel::None, 0);
    modal::runOnce(clickYes_);
}

void ReviewModalLayer::show(std::function<void()> done) {
    showWithMove(box_.contents, box_.shown, std::move(done));
}

void ReviewModalLayer::hide() {
    if (busy_) return;
    // Dropped before the slide starts, so listeners registered for this layer get no more events
    // while the box moves out.
    engine::Director::shared().eventDispatcher().removeListenersOf(this);
    engine::RefPtr<ReviewModalLayer> self(this);
    hideWithMove(box_.contents, box_.hidden, [self] {
        // Runs while the layer is still in its parent; self keeps the layer valid through the
        // removal that follows.
        modal::runOnce(self->didHide_);
        self->removeFromParent();
    });
}
