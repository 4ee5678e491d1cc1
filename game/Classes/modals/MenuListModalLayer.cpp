/*
 * Loads the menu box, wires its five buttons and hands a chosen entry to the scene's callback
 * without closing the menu. The tracked screen is pushed in init() and popped when hide() has
 * moved the box out, so a menu that was built has to be closed through hide() to keep the two in
 * balance.
 */
#include "modals/MenuListModalLayer.h"

#include <utility>

#include "Utils/UtilLocalize.h"
#include "engine/core/RefPtr.h"
#include "online/GAConst.h"
#include "online/GoogleAnalytics.h"

namespace {
constexpr const char* kLayout = "nodes/modals/MenuListModalNode";
}

MenuListModalLayer* MenuListModalLayer::create(bool facebookLoggedIn) {
    return engine::createRef<MenuListModalLayer>(facebookLoggedIn);
}

bool MenuListModalLayer::init(bool facebookLoggedIn) {
    if (!BaseModalLayer::init()) return false;
    if (!modal::loadBox(this, kLayout, false, visibleSize_, &box_)) return false;
    ExtensionButton* buttons[5];
    const char* names[] = {"btn_close", "btn_language", "btn_help", "btn_push", "btn_facebook"};
    // The order of `names` fixes the indices used below: 0 closes, 1 is language, 4 is Facebook.
    // One missing button fails the whole dialog.
    for (int i = 0; i < 5; ++i) {
        buttons[i] = menu_modal::require<ExtensionButton>(box_.contents, names[i], kLayout);
        if (!buttons[i]) return false;
    }
    // Pushed only after the look-ups, so a failure above leaves no screen behind for hide() to
    // pop.
    GoogleAnalytics::pushTrackView(GAScreen::Menu);
    buttons[0]->addClickEvent([this](engine::Widget*) { hide(nullptr); });
    // Entries may be chosen again after the scene's own dialog closes; a hiding menu takes none.
    buttons[1]->addClickEvent([this](engine::Widget*) {
        if (!busy_ && onSelectLanguage_) onSelectLanguage_(this);
    });
    buttons[2]->addClickEvent([this](engine::Widget*) {
        if (!busy_ && onSelectHelp_) onSelectHelp_(this);
    });
    buttons[3]->addClickEvent([this](engine::Widget*) {
        if (!busy_ && onSelectPush_) onSelectPush_(this);
    });
    buttons[4]->addClickEvent([this](engine::Widget*) {
        // The login state is read at the press, so the callback gets what reloadBtns() stored
        // last, not the value given to init().
        if (!busy_ && onSelectFacebook_) onSelectFacebook_(this, facebookLoggedIn_);
    });
    reloadBtns(facebookLoggedIn);
    return true;
}

void MenuListModalLayer::reloadBtns(bool facebookLoggedIn) {
    facebookLoggedIn_ = facebookLoggedIn;
    // The Facebook text names the action, not the state: a logged-in player sees "logout".
    const struct {
        const char* button;
        const char* key;
    } texts[] = {{"btn_language", "language"},
                 {"btn_help", "help"},
                 {"btn_push", "push_notification"},
                 {"btn_facebook", facebookLoggedIn ? "logout" : "login"}};
    for (const auto& text : texts)
        menu_modal::setChildText(box_.contents->findDescendant(text.button), "label",
                                 UtilLocalize::getString(text.key));
}

void MenuListModalLayer::show(std::function<void()> done) {
    showWithMove(box_.contents, box_.shown, std::move(done));
}

void MenuListModalLayer::hide(std::function<void()> done) {
    engine::RefPtr<MenuListModalLayer> self(this);
    hideWithMove(box_.contents, box_.hidden, [self, done = std::move(done)] {
        GoogleAnalytics::popTrackView();
        if (done) done();
        // The member is emptied before the call, so the callback runs once at most and may set a
        // new one while it runs.
        if (auto didClose = std::exchange(self->didClose_, nullptr)) didClose();
        self->removeFromParent();
    });
}
