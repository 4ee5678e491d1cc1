/*
 * Invites the player to log in, naming the bonus, and records the visit in analytics. init opens a
 * tracked view, and hide closes it once the box has moved out, so the two stay paired. The login
 * button reports once and leaves the dialog open; the close button reports and hides.
 */
#include "modals/InviteFacebookModalLayer.h"

#include <cstdio>

#include "Utils/UtilLocalize.h"
#include "data/RemoteConfigManager.h"
#include "engine/core/Director.h"
#include "engine/core/RefPtr.h"
#include "online/GAConst.h"
#include "online/GoogleAnalytics.h"

namespace {

constexpr const char* kLayout = "nodes/modals/InviteFacebookModalNode";

// The text is localisation data: only a single integer conversion is let through to the
// formatter, anything else is shown as it stands.
std::string formatBonus(const std::string& format, int coins) {
    // Counts the conversions, stepping over "%%" as plain text. "Get %d coins" has one and passes;
    // "%s", "%5d" or a lone "%" at the end clears onlyOneInteger.
    std::size_t conversions = 0, at = format.find('%');
    bool onlyOneInteger = true;
    while (at != std::string::npos) {
        if (at + 1 < format.size() && format[at + 1] == '%') {
            at = format.find('%', at + 2);
            continue;
        }
        ++conversions;
        if (at + 1 >= format.size() || format[at + 1] != 'd') onlyOneInteger = false;
        at = format.find('%', at + 1);
    }
    if (conversions != 1 || !onlyOneInteger) return format;
    // The first call only measures. "Get %d coins" with 50 gives 12, so the buffer takes 13 for
    // the closing null, which the resize then cuts off.
    const int size = std::snprintf(nullptr, 0, format.c_str(), coins);
    if (size < 0) return format;
    std::string text(static_cast<std::size_t>(size) + 1, '\0');
    std::snprintf(text.data(), text.size(), format.c_str(), coins);
    text.resize(static_cast<std::size_t>(size));
    return text;
}

}  // namespace

InviteFacebookModalLayer* InviteFacebookModalLayer::create() {
    return engine::createRef<InviteFacebookModalLayer>();
}

bool InviteFacebookModalLayer::init() {
    if (!BaseModalLayer::init()) return false;
    if (!modal::loadBox(this, kLayout, true, visibleSize_, &box_)) return false;
    auto* facebook = menu_modal::require<ExtensionButton>(box_.contents, "btn_fb", kLayout);
    auto* close = menu_modal::require<ExtensionButton>(box_.contents, "btn_close", kLayout);
    if (!facebook || !close) return false;
    // Pushed only after the last check that can fail, so a failed init leaves no view open.
    GoogleAnalytics::pushTrackView(GAScreen::InviteFacebook);
    menu_modal::setChildText(box_.contents, "text",
                             formatBonus(UtilLocalize::getString("invite_facebook_login"),
                                         RemoteConfigManager::coinLoginFacebookBonus()));
    facebook->addClickEvent([this](engine::Widget*) {
        // Answered once; the report goes out even when the owner set no callback.
        if (answered_) return;
        answered_ = true;
        GoogleAnalytics::trackEvent(GAEventCategory::Facebook, GAEventAction::On,
                                    GAEventLabel::None, 0);
        modal::runOnce(clickLogin_);
    });
    close->addClickEvent([this](engine::Widget*) {
        // hide would ignore this press anyway; testing here as well keeps it out of the analytics.
        if (busy_) return;
        GoogleAnalytics::trackEvent(GAEventCategory::Facebook, GAEventAction::Off,
                                    GAEventLabel::None, 0);
        hide();
    });
    return true;
}

void InviteFacebookModalLayer::show(std::function<void()> done) {
    showWithMove(box_.contents, box_.shown, std::move(done));
}

void InviteFacebookModalLayer::hide() {
    if (busy_) return;
    // Done before the move starts, so the dialog's own listeners no longer receive events while it
    // leaves.
    engine::Director::shared().eventDispatcher().removeListenersOf(this);
    engine::RefPtr<InviteFacebookModalLayer> self(this);
    // The order matters: the view is popped before didClose_ runs, so a view opened by that
    // callback is not the one popped. `self` keeps the dialog alive past removeFromParent.
    hideWithMove(box_.contents, box_.hidden, [self] {
        GoogleAnalytics::popTrackView();
        modal::runOnce(self->didClose_);
        self->removeFromParent();
    });
}
