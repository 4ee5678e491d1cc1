/*
 * Builds a shop dialog of two boxes that slide in together: the main one with the total balance
 * and the product list, and an optional second one with the free and paid balances and the rules
 * button. init loads the layout, fills in the texts and calls addProducts once; refreshCoins runs
 * again when the coin event arrives. Products come from the game's own list, matched with the
 * backend's items, whose price text goes through formatPrice. Taps on buy or restore go to the
 * stored callbacks, so the owner does the work.
 */
#include "modals/ShopModalLayer.h"

#include "Libs/CSLoaderManager.h"
#include "Libs/Const.h"
#include "Utils/UtilLocalize.h"
#include "data/PurchaseItemDataManager.h"
#include "data/UserDataManager.h"
#include "engine/core/Director.h"
#include "engine/core/RefPtr.h"
#include "engine/io/Log.h"
#include "engine/ui/Label.h"
#include "engine/ui/ScrollView.h"
#include "modals/MenuModalSupport.h"
#include "online/GAConst.h"
#include "online/GoogleAnalytics.h"
#include "online/NativeLauncher.h"
#include "online/ZenoManager.h"
#include "online/ZenoUserData.h"

namespace {

constexpr const char* kSpacerLayout = "nodes/PurchaseItemSpacerCellNode";

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The "contents" node of a layout, taken out of it and put at (0, 0).
engine::Node* takeContents(const std::string& layoutFile) {
    engine::Node* layout = CSLoaderManager::loadCsb(layoutFile, true);
    engine::Node* contents = layout ? layout->findDescendant("contents") : nullptr;
    // A layout that fails to load and one without the node end alike, in a log line and null, so
    // callers test the result and skip that cell.
    if (!contents) {
        engine::Log::error("%s has no \"contents\"", layoutFile.c_str());
        return nullptr;
    }
    // Holds a reference across the removal, since the parent's may be the only one.
    engine::RefPtr<engine::Node> keep(contents);
    contents->removeFromParent(false);
    contents->setPosition(0, 0);
    return contents;
}

// The cell pictures with a ribbon in their corner, and the word the ribbon carries. The word is
// written over the picture in the player's language, tilted as the ribbon is.
struct Badge {
    const char* picture;
    const char* textKey;
};
constexpr Badge kBadges[] = {{"bg_coin_5", "shop_badge_best"}, {"bg_starter", "shop_badge_once"}};
constexpr float kBadgeX = 44, kBadgeY = 100, kBadgeDegrees = -20, kBadgeWidth = 74;

void writeBadge(engine::Node* cell, const std::string& picture) {
    for (const Badge& badge : kBadges) {
        if (picture != badge.picture) continue;
        auto* word = engine::Label::createWithTTF(UtilLocalize::getString(badge.textKey),
                                                  UtilLocalize::getDisplayFontName(), 18);
        word->setName("badge");
        word->enableOutline(engine::Rgba8(140, 20, 40, 255), 2);
        word->setPosition(kBadgeX, kBadgeY);
        word->setRotation(kBadgeDegrees);
        // Shrinks a translation that is too wide and never enlarges a short one: a word 148 wide
        // gets scale 74 / 148 = 0.5, one 60 wide stays as it is.
        if (const float width = word->contentSize().width; width > kBadgeWidth)
            word->setScale(kBadgeWidth / width);
        cell->addChild(word);
    }
}

}  // namespace

std::string ShopModalLayer::formatPrice(const std::string& price) {
    // The first number: digits with an optional decimal part.
    std::size_t start = 0;
    while (start < price.size() && !isDigit(price[start])) ++start;
    std::size_t stop = start;
    while (stop < price.size() && isDigit(price[stop])) ++stop;
    // A point counts only with a digit after it: "5." gives "5", while "4.99" is taken whole. The
    // size test comes first so that price[stop + 1] is not read past the end.
    if (stop + 1 < price.size() && price[stop] == '.' && isDigit(price[stop + 1])) {
        ++stop;
        while (stop < price.size() && isDigit(price[stop])) ++stop;
    }
    const std::string number = price.substr(start, stop - start);
    // The currency: the first run of characters that are neither digits nor the number's own
    // decimal point, so a store that writes it after the number ("4.99 €") reads the same. The
    // spaces around it make way for the two the shop puts in.
    std::size_t from = start > 0 ? 0 : stop;
    // With "$4.99" start is 1, so the run begins at 0 and yields "$"; with "4.99 €" start is 0, so
    // it begins at stop, 4, and yields " €" before trimming. The results are "$  4.99" and "€
    // 4.99".
    std::size_t to = from;
    while (to < price.size() && !isDigit(price[to])) ++to;
    std::string currency = price.substr(from, to - from);
    while (!currency.empty() && currency.back() == ' ') currency.pop_back();
    while (!currency.empty() && currency.front() == ' ') currency.erase(0, 1);
    if (currency.empty()) return number;
    return currency + "  " + number;
}

ShopModalLayer* ShopModalLayer::create() {
    return engine::createRef<ShopModalLayer>();
}

bool ShopModalLayer::init() {
    if (!BaseModalLayer::init()) return false;
    if (!modal::loadBox(this, LayoutFile, true, visibleSize_, &box_)) return false;
    // Pushed only once the layout has loaded, so a failed init leaves no view behind; hide pops
    // it.
    GoogleAnalytics::pushTrackView(GAScreen::Shop);
    contentsSub_ = box_.layout->findDescendant("contents_sub");
    if (contentsSub_) {
        subShown_ = contentsSub_->position();
        // Waits one visible height down the y axis: shown at y 120 with a height of 960, it is
        // hidden at y -840.
        subHidden_ = {subShown_.x, subShown_.y - visibleSize_.height};
        contentsSub_->setPosition(subHidden_);
    }
    if (auto* close = menu_modal::require<ExtensionButton>(box_.contents, "btn_close", LayoutFile))
        close->addClickEvent([this](engine::Widget*) { hide(nullptr); });
    refreshCoins();
    engine::Director::shared().eventDispatcher().addCustomListener(
        UserDataManagerNotificationKey::DidChangeCoin,
        [this](const engine::CustomEvent&) { refreshCoins(); }, this);
    if (contentsSub_) {
        if (engine::Node* free = contentsSub_->findDescendant("free"))
            menu_modal::setChildText(free, "text_title", UtilLocalize::getString("free"));
        if (engine::Node* paid = contentsSub_->findDescendant("paid"))
            menu_modal::setChildText(paid, "text_title", UtilLocalize::getString("paid"));
        if (auto* rule =
                menu_modal::require<ExtensionButton>(contentsSub_, "btn_rule", LayoutFile)) {
            menu_modal::setChildText(rule, "text_title", UtilLocalize::getString("rule"));
            rule->addClickEvent([](engine::Widget*) {
                NativeLauncher::launchBrowser(
                    Const::getRuleUrl(UtilLocalize::getLanguage() == UtilLocalize::Japanese));
            });
        }
    }
    addProducts();
    if (engine::Node* restore = box_.layout->findDescendant("btn_restore")) {
        restore->setVisible(false);
        if (auto* button = dynamic_cast<ExtensionButton*>(restore))
            button->addClickEvent([this](engine::Widget*) {
                // Tests the callback at the tap, so the owner can set it after create() or leave
                // it out.
                if (onClickRestore_) onClickRestore_(this);
            });
    }
    return true;
}

void ShopModalLayer::refreshCoins() {
    auto* user = Zeno::ZenoUserData::getInstance();
    menu_modal::setChildText(box_.contents, "text_coin", std::to_string(user->getTotalPoint()));
    // The second box is optional; without it only the total is shown.
    if (!contentsSub_) return;
    if (engine::Node* free = contentsSub_->findDescendant("free"))
        menu_modal::setChildText(free, "text_coin", std::to_string(user->getFreePoint()));
    if (engine::Node* paid = contentsSub_->findDescendant("paid"))
        menu_modal::setChildText(paid, "text_coin", std::to_string(user->getPaidPoint()));
}

void ShopModalLayer::addProducts() {
    listView_ = menu_modal::require<engine::ListView>(box_.contents, "list_view", LayoutFile);
    if (!listView_) return;
    // The spacer is a list row but has no entry in productIds_, so with it in place the cell of
    // productIds_[0] is row 1.
    if (engine::Node* spacer = takeContents(kSpacerLayout)) listView_->pushBackCustomItem(spacer);
    // Held by value for the whole loop, because sold points into it.
    const auto backendItems = Zeno::ZenoManager::getInstance()->getPurchaseItem();
    auto* profile = UserDataManager::getInstance();
    for (const auto& product : PurchaseItemDataManager::getInstance()->getDatas()) {
        if (profile->already(UserDataManagerAlreadyKey::getBuyItem(product.id))) continue;
        // Matches the backend's contentId to product_id; should several items match, the last one
        // wins, because the loop runs on.
        const Zeno::ZenoPurchaseItem* sold = nullptr;
        for (const auto& item : backendItems)
            if (item.contentId == product.product_id) sold = &item;
        if (!sold) continue;  // the backend does not sell it
        engine::Node* cell = takeContents("nodes/" + product.node_name);
        if (!cell) continue;
        menu_modal::setChildText(cell, "name", UtilLocalize::getString(product.title));
        if (!product.image.empty()) {
            const std::string picture = "images/modal/shop/" + product.image + ".png";
            // The picture goes on a "bg" image inside the cell, or on the cell itself when it has
            // none and is an image.
            if (auto* background = cell->findDescendant<engine::ImageView>("bg"))
                background->loadTexture(picture);
            else if (auto* panel = dynamic_cast<engine::ImageView*>(cell))
                panel->loadTexture(picture);
            writeBadge(cell, product.image);
        }
        if (auto* buy = cell->findDescendant<ExtensionButton>("btn")) {
            menu_modal::setChildText(buy, "price", formatPrice(sold->price));
            // Copied for the closure, so the handler does not depend on the loop's reference.
            const std::string productId = product.product_id;
            buy->addClickEvent([this, productId](engine::Widget*) {
                if (onClickBuy_) onClickBuy_(this, productId);
            });
        }
        listView_->pushBackCustomItem(cell);
        productIds_.push_back(product.product_id);
    }
    listView_->doLayout();
    listView_->jumpToTop();
}

void ShopModalLayer::show(std::function<void()> callback) {
    // Both boxes start together, but the callback goes with the main one alone.
    showWithMove(box_.contents, box_.shown, std::move(callback));
    if (contentsSub_) showWithMoveForce(contentsSub_, subShown_, nullptr);
}

void ShopModalLayer::hide(std::function<void()> callback) {
    // A second call, or one made while busy_ is set, is dropped along with its callback.
    if (busy_ || hiding_) return;
    hiding_ = true;
    // The closure's reference keeps the dialog alive until removeFromParent, even if the callback
    // lets go of it elsewhere.
    engine::RefPtr<ShopModalLayer> self(this);
    if (contentsSub_) hideWithMoveForce(contentsSub_, subHidden_, nullptr);
    hideWithMove(box_.contents, box_.hidden, [self, callback = std::move(callback)] {
        GoogleAnalytics::popTrackView();
        if (callback) callback();
        self->removeFromParent();
    });
}
