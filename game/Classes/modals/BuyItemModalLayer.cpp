/*
 * Sells packs of one item for coins. init fetches the item's data first, because the number of
 * offers decides the layout, then wires one button per offer to buy. A purchase spends the points,
 * announces the change, adds the items and hides the dialog; a short balance calls the shop
 * callback instead. The coin label follows the change event through a listener that is dropped on
 * hide or, at the latest, in the destructor.
 */
#include "modals/BuyItemModalLayer.h"

#include <string>

#include "Utils/UtilLocalize.h"
#include "data/UserDataManager.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/RefPtr.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/Widget.h"
#include "modals/ModalSupport.h"
#include "modals/StageModalSupport.h"
#include "online/FAConst.h"
#include "online/FacebookAnalytics.h"
#include "online/GAConst.h"
#include "online/GoogleAnalytics.h"
#include "online/ZenoUserData.h"

namespace {

// The file number is the enum's numeric value, so renumbering kItem::Type changes which picture is
// loaded; value 3 gives "images/item/item_3.png".
std::string pictureOf(kItem::Type item) {
    return "images/item/item_" + std::to_string(static_cast<int>(item)) + ".png";
}

// A missing label is skipped, so the two layouts need not contain the same texts.
void setText(engine::Node* root, const std::string& name, const std::string& text) {
    if (auto* label = root->findDescendant<engine::Text>(name)) label->setString(text);
}

}  // namespace

BuyItemModalLayer* BuyItemModalLayer::create(kItem::Type item) {
    return engine::createRef<BuyItemModalLayer>(item);
}

BuyItemModalLayer::~BuyItemModalLayer() {
    // Covers a dialog destroyed without hide; the listener captures `this` and must not outlive
    // it.
    removeListeners();
}

bool BuyItemModalLayer::init(kItem::Type item) {
    if (!BaseModalLayer::init()) return false;
    item_ = item;
    data_ = ItemDataManager::getInstance()->getData(item);
    layoutFile_ = data_.offers.size() >= 2 ? MultiLayoutFile : SingleLayoutFile;
    modal::Box box;
    if (!modal::loadBox(this, layoutFile_, true, visibleSize_, &box)) return false;
    contents_ = box.contents;
    shown_ = box.shown;
    hidden_ = box.hidden;

    stage_modal::onClick(contents_, "btn_close", [this] { hide(); });
    stage_modal::onClick(contents_, "btn_add", [this] {
        if (onNeedShowShop_) onNeedShowShop_();
    });
    if (auto* picture = contents_->findDescendant<engine::Sprite>("item"))
        picture->setTexture(pictureOf(item));
    setText(contents_, "text_name", UtilLocalize::getString("item_" + data_.key));
    setText(contents_, "text_description", UtilLocalize::getString("item_" + data_.key + "_desc"));
    showCoins();

    for (std::size_t index = 0; index < data_.offers.size(); ++index) {
        const std::string number = std::to_string(index);
        engine::Node* button = contents_->findDescendant("btn_buy_" + number);
        // Buttons are numbered from 0 and the first gap ends the wiring. Three offers in a layout
        // with only btn_buy_0 and btn_buy_1 leave wiredOffers_ at 2.
        if (!button) break;
        // Copied so that the click handler owns its count and price after this loop pass ends.
        const ItemData::Offer offer = data_.offers[index];
        stage_modal::onClick(contents_, "btn_buy_" + number,
                             [this, offer] { buy(offer.count, offer.price); });
        // Looked up inside the button, since the name "price" carries no offer number; the count
        // text does and is searched from the whole box.
        setText(button, "price", std::to_string(offer.price));
        setText(contents_, "text_count_" + number, "x" + std::to_string(offer.count));
        if (auto* picture = contents_->findDescendant<engine::Sprite>("item_" + number))
            picture->setTexture(pictureOf(item));
        ++wiredOffers_;
    }
    coinListener_ = engine::Director::shared().eventDispatcher().addCustomListener(
        UserDataManagerNotificationKey::DidChangeCoin,
        [this](const engine::CustomEvent&) { showCoins(); });
    return true;
}

void BuyItemModalLayer::showCoins() {
    setText(contents_, "text_coin",
            std::to_string(Zeno::ZenoUserData::getInstance()->getTotalPoint()));
}

void BuyItemModalLayer::removeListeners() {
    if (coinListener_) engine::Director::shared().eventDispatcher().removeListener(coinListener_);
    // 0 stands for no listener, which makes a second call harmless.
    coinListener_ = 0;
}

void BuyItemModalLayer::buy(int count, int price) {
    // The shop callback or hide may lead to the dialog's removal, so a reference is held until
    // this method returns.
    engine::RefPtr<BuyItemModalLayer> keep(this);
    // A second tap while the first purchase takes the dialog away must not pay again.
    if (bought_ || isBusy()) return;
    // A balance equal to the price is enough. The shop path leaves bought_ unset, so the player
    // can try again after getting coins.
    if (Zeno::ZenoUserData::getInstance()->getTotalPoint() < price) {
        if (onNeedShowShop_) onNeedShowShop_();
        return;
    }
    bought_ = true;
    // An id of -1 only skips the analytics; the purchase itself goes on.
    if (data_.id != -1) {
        GoogleAnalytics::trackEvent(GAEventCategory::UseCoin, GAEventAction::UseCoin, data_.ga_name,
                                    price);
        FacebookAnalytics::sendEvent(FAEventName::UseCoin, data_.fa_name, price);
    }
    // Points are spent before the event goes out, because showCoins reads the balance again when
    // it arrives.
    Zeno::ZenoUserData_extention::usePoint(price);
    engine::Director::shared().eventDispatcher().dispatchCustomEvent(
        UserDataManagerNotificationKey::DidChangeCoin);
    UserDataManager::getInstance()->addHasItemCount(item_, count);
    hide();
}

void BuyItemModalLayer::show(std::function<void()> then) {
    showWithMove(contents_, shown_, std::move(then));
}

void BuyItemModalLayer::hide(std::function<void()> then) {
    removeListeners();
    hideWithMoveAndRemove(contents_, hidden_, std::move(then));
}
