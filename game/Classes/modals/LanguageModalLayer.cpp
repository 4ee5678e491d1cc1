/*
 * Ties each language button to a number by its place in one table and passes that number on when
 * the button is pressed. A press stores the language, refreshes which button is disabled, then
 * reports to the owner's callback; the choice itself does not close the dialog, hide() does.
 */
#include "modals/LanguageModalLayer.h"

#include "Libs/ExtensionButton.h"
#include "Utils/UtilLocalize.h"
#include "engine/core/RefPtr.h"
#include "modals/MenuModalSupport.h"

namespace {
constexpr const char* kButtons[] = {"btn_english", "btn_japanese", "btn_korean", "btn_hantai",
                                    "btn_kantai"};
// Must equal the table's length: the loops below index the table up to this count.
constexpr int kLanguageCount = 5;
}  // namespace

const char* LanguageModalLayer::buttonName(int language) {
    // A value such as -1 or 5 gives an empty name instead of reading outside the table.
    return language >= 0 && language < kLanguageCount ? kButtons[language] : "";
}

LanguageModalLayer* LanguageModalLayer::create() {
    return engine::createRef<LanguageModalLayer>();
}

bool LanguageModalLayer::init() {
    if (!BaseModalLayer::init()) return false;
    // Each button names its language in that language's own script, so the font stays the
    // layout's own whatever language is current.
    if (!modal::loadBox(this, LayoutFile, false, visibleSize_, &box_)) return false;
    auto* close = menu_modal::require<ExtensionButton>(box_.contents, "btn_close", LayoutFile);
    if (!close) return false;
    close->addClickEvent([this](engine::Widget*) { hide(nullptr); });
    for (int language = 0; language < kLanguageCount; ++language) {
        auto* button =
            menu_modal::require<ExtensionButton>(box_.contents, kButtons[language], LayoutFile);
        if (!button) return false;
        // The tag carries the value to the shared handler: a press on btn_korean arrives there as
        // 2.
        button->setTag(language);
        button->addClickEvent([this](engine::Widget* sender) { onClickLanguage(sender->tag()); });
    }
    reloadBtns();
    return true;
}

void LanguageModalLayer::onClickLanguage(int language) {
    // Stored first, because reloadBtns() reads the current language back; the callback comes last
    // and finds the buttons already updated.
    UtilLocalize::setLangage(language);
    reloadBtns();
    if (onSelect_) onSelect_(this, language);
}

void LanguageModalLayer::reloadBtns() {
    const int current = UtilLocalize::getLanguage();
    for (int language = 0; language < kLanguageCount; ++language) {
        if (auto* button = box_.contents->findDescendant<engine::Widget>(kButtons[language]))
            button->setEnabled(language != current);
    }
}

void LanguageModalLayer::hideBtnClose() {
    if (auto* close = box_.contents->findDescendant("btn_close")) close->setVisible(false);
}

void LanguageModalLayer::show(std::function<void()> done) {
    showWithMove(box_.contents, box_.shown, std::move(done));
}

void LanguageModalLayer::hide(std::function<void()> done) {
    // Keeps the dialog alive through the move and `done`, even if `done` gives up the owner's hold
    // on it.
    engine::RefPtr<LanguageModalLayer> self(this);
    hideWithMove(box_.contents, box_.hidden, [self, done = std::move(done)] {
        if (done) done();
        self->removeFromParent();
    });
}
