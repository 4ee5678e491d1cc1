/*
 * Shows the terms of use with one button that opens them in a browser and one that agrees.
 * Agreeing passes the layer to the owner's callback and does not close the box, so closing is left
 * to a call of hide().
 */
#include "modals/RuleModalLayer.h"

#include "Libs/Const.h"
#include "Utils/UtilLocalize.h"
#include "engine/core/RefPtr.h"
#include "online/GAConst.h"
#include "online/GoogleAnalytics.h"
#include "online/NativeLauncher.h"

namespace {
constexpr const char* kLayout = "nodes/modals/RuleModalNode";
}

RuleModalLayer* RuleModalLayer::create() {
    return engine::createRef<RuleModalLayer>();
}

bool RuleModalLayer::init() {
    if (!BaseModalLayer::init()) return false;
    if (!modal::loadBox(this, kLayout, true, visibleSize_, &box_)) return false;
    auto* rule = menu_modal::require<ExtensionButton>(box_.contents, "btn_rule", kLayout);
    auto* agree = menu_modal::require<ExtensionButton>(box_.contents, "btn_agree", kLayout);
    if (!rule || !agree) return false;
    // Pushed after the last check that can fail, so a failed create() leaves no screen on the
    // tracking stack; hide() pops it.
    GoogleAnalytics::pushTrackView(GAScreen::Rule);
    menu_modal::setChildText(box_.contents, "label", UtilLocalize::getString("rule_before_play"));
    menu_modal::setChildText(rule, "text_title", UtilLocalize::getString("rule"));
    menu_modal::setChildText(agree, "text_title", UtilLocalize::getString("rule_agree"));
    // Set during create(), so an opener given later through setBrowserOpener() replaces it; the
    // click reads the member at each press.
    openBrowser_ = [](const std::string& url) { NativeLauncher::launchBrowser(url); };
    rule->addClickEvent([this](engine::Widget*) {
        const bool japanese = UtilLocalize::getLanguage() == UtilLocalize::Japanese;
        if (openBrowser_) openBrowser_(Const::getRuleUrl(japanese));
    });
    agree->addClickEvent([this](engine::Widget*) { modal::runOnce(onClickAgree_, this); });
    return true;
}

void RuleModalLayer::show(std::function<void()> done) {
    showWithMove(box_.contents, box_.shown, std::move(done));
}

void RuleModalLayer::hide(std::function<void()> done) {
    engine::RefPtr<RuleModalLayer> self(this);
    hideWithMove(box_.contents, box_.hidden, [self, done = std::move(done)] {
        // Popped before done runs; otherwise a screen that done pushes would be the one taken off.
        GoogleAnalytics::popTrackView();
        if (done) done();
        self->removeFromParent();
    });
}
