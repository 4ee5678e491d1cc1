/*
 * Fills a paged help dialog with localised texts and links its pages by their buttons. init fails
 * unless both the page view and the close button exist, and show and hide then move the box that
 * init stored in box_.
 */
#include "modals/HelpModalLayer.h"

#include "Utils/UtilLocalize.h"

namespace {
constexpr const char* kLayout = "nodes/modals/HelpModalNode";
}

HelpModalLayer* HelpModalLayer::create() {
    return engine::createRef<HelpModalLayer>();
}

bool HelpModalLayer::init() {
    if (!BaseModalLayer::init()) return false;
    if (!modal::loadBox(this, kLayout, true, visibleSize_, &box_)) return false;
    pageView_ = menu_modal::require<engine::PageView>(box_.contents, "page_view", kLayout);
    auto* close = menu_modal::require<ExtensionButton>(box_.contents, "btn_close", kLayout);
    if (!pageView_ || !close) return false;
    pageView_->setBounceEnabled(true);
    const auto& pages = pageView_->pages();
    for (std::size_t i = 0; i < pages.size(); ++i) {
        // Text keys count from 1 and pages from 0, so page 0 shows "help_1".
        menu_modal::setChildText(pages[i], "text",
                                 UtilLocalize::getString("help_" + std::to_string(i + 1)));
        auto* button = pages[i]->findDescendant<ExtensionButton>("btn");
        // A page without a button is allowed; it still has its text and can be swiped.
        if (!button) continue;
        // Fixed here for each page: of three pages, 0 and 1 scroll to 1 and 2, while page 2 hides
        // the dialog.
        const bool last = i + 1 == pages.size();
        button->addClickEvent([this, i, last](engine::Widget*) {
            if (last)
                hide();
            else
                pageView_->scrollToPage(i + 1);
        });
    }
    close->addClickEvent([this](engine::Widget*) { hide(); });
    return true;
}

void HelpModalLayer::show() {
    showWithMove(box_.contents, box_.shown, nullptr);
}

void HelpModalLayer::hide() {
    hideWithMoveAndRemove(box_.contents, box_.hidden, nullptr);
}
