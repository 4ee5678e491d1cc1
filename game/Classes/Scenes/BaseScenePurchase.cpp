// The store purchase round trip of every screen: the coin shop, the store's sheet, the report to
// the backend with its retry, the coins and item sets granted, the age question after a first
// purchase; and the buy-lives dialog that leads into the shop.
#include <memory>

#include "Scenes/BaseScene.h"
#include "Utils/UtilLocalize.h"
#include "board/BoardTypes.h"
#include "data/PurchaseItemDataManager.h"
#include "data/UserDataManager.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/io/Log.h"
#include "engine/io/Value.h"
#include "modals/BirthdayModalLayer.h"
#include "modals/BuyHeartModalLayer.h"
#include "modals/ShopModalLayer.h"
#include "online/FAConst.h"
#include "online/FacebookAnalytics.h"
#include "online/GAConst.h"
#include "online/GoogleAnalytics.h"
#include "online/NativeLauncher.h"
#include "online/PurchaseEventConst.h"
#include "online/PurchaseWaitManager.h"
#include "online/Tenjin.h"
#include "online/ZenoConst.h"
#include "online/ZenoManager.h"
#include "online/ZenoTool.h"
#include "online/ZenoUserData.h"
#include "platform/StorePlugin.h"

namespace {

engine::EventDispatcher& events() {
    return engine::Director::shared().eventDispatcher();
}

// The first two values of a store event: the product id and the receipt.
std::pair<std::string, std::string> productAndReceipt(const engine::CustomEvent& event) {
    // Missing values turn into empty strings: an event with one value yields that product id and
    // an empty receipt, and an event without data yields two empty strings.
    const auto* values = event.data<engine::ValueVector>();
    if (!values) return {};
    return {values->size() > 0 ? (*values)[0].asString() : std::string(),
            values->size() > 1 ? (*values)[1].asString() : std::string()};
}

// The in-play items a product's item set fills up.
constexpr int kItemSetTypes[] = {kItem::Fork,      kItem::Decoration,   kItem::Fairy,
                                 kItem::StartBomb, kItem::StartMiracle, kItem::StartStick,
                                 kItem::StartWheel};

// ga_value serves as the amount for all four services. `orderKey` is the hash of the receipt, so
// the receipt itself is not sent to them. sendPurchaseComplete sees to it that this runs once per
// receipt.
void sendPurchaseAnalytics(const std::string& orderKey, const std::string& productId,
                           const PurchaseItemData& product) {
    GoogleAnalytics::trackEvent(GAEventCategory::Shop, product.ga_name, GAEventLabel::Purchase,
                                product.ga_value);
    FacebookAnalytics::sendEvent(FAEventName::PurchaseCoin, product.fa_name, product.ga_value);
    NativeLauncher::sendAdBrixPurchase(orderKey, productId, product.ga_name, 0, product.ga_value, 1,
                                       "課金アイテム");
    Tenjin::sendPurchase(product.ga_name, "JPY", static_cast<float>(product.ga_value), 1);
}

}  // namespace

void BaseScene::openShop() {
    ShopModalLayer* shop = ShopModalLayer::create();
    if (!shop) return;
    // hideShopModalLayerIfExist finds the shop by this name. The shop stays open during a purchase
    // and is closed from didPurchase.
    shop->setName(ShopModalLayerName);
    shop->setOnClickBuy(
        [this](ShopModalLayer*, const std::string& productId) { purchaseItem(productId); });
    shop->setOnClickRestore([this](ShopModalLayer*) { restoreItem(); });
    addChild(shop, kModalZOrder);
    shop->show(nullptr);
}

void BaseScene::showBuyHeartModalLayer() {
    BuyHeartModalLayer* dialog = BuyHeartModalLayer::create();
    if (!dialog) return;
    // The way to the shop goes through showShopModalLayer, so its notice comes first here too.
    dialog->setOnNeedShowShop([this] { showShopModalLayer(); });
    addChild(dialog, kModalZOrder);
    dialog->show(nullptr);
}

void BaseScene::purchaseItem(const std::string& productId) {
    // The listeners must be in place before the store is called, or an early event would go
    // unheard.
    setupPurchaseEventListener();
    showLoading();
    StorePlugin::purchase(productId);
}

void BaseScene::restoreItem() {
    setupPurchaseEventListener();
    showLoading();
    StorePlugin::restore();
}

void BaseScene::setupPurchaseEventListener() {
    // Clears the previous six first, so repeated purchases on one screen do not handle the same
    // event twice.
    removePurchaseEventListener();
    // The order here fixes the slot numbers used below: 0 Started, 1 Complated, 2 Restored, 3
    // RestoreComplated, 4 Canceled, 5 Failed.
    const std::string* names[] = {
        &PurchaseEventConst::Started,  &PurchaseEventConst::Complated,
        &PurchaseEventConst::Restored, &PurchaseEventConst::RestoreComplated,
        &PurchaseEventConst::Canceled, &PurchaseEventConst::Failed};
    auto listen = [this](const std::string& name,
                         std::function<void(const engine::CustomEvent&)> react) {
        return events().addCustomListener(name, std::move(react), this);
    };
    // Nothing to do on start, as the overlay is already up.
    purchaseEventListeners_[0] = listen(*names[0], [](const engine::CustomEvent&) {});
    purchaseEventListeners_[1] = listen(*names[1], [this](const engine::CustomEvent& event) {
        const auto [productId, receipt] = productAndReceipt(event);
        // The store's part is over, but the overlay stays up until the backend has answered.
        removePurchaseEventListener();
        sendPurchaseComplete(productId, receipt);
    });
    purchaseEventListeners_[2] = listen(*names[2], [this](const engine::CustomEvent& event) {
        // A restored product was credited when it was bought; only the device side is redone.
        didSendPurchaseComplete(productAndReceipt(event).first);
    });
    purchaseEventListeners_[3] = listen(*names[3], [this](const engine::CustomEvent&) {
        removePurchaseEventListener();
        didRestore();
    });
    // Cancelling and failing end alike: no message, the overlay goes, and a shop that was open
    // remains for another try.
    for (int i : {4, 5}) {
        purchaseEventListeners_[i] = listen(*names[i], [this](const engine::CustomEvent&) {
            removePurchaseEventListener();
            hideLoading();
        });
    }
}

void BaseScene::removePurchaseEventListener() {
    for (auto& id : purchaseEventListeners_) {
        if (id) events().removeListener(id);
        id = 0;
    }
}

void BaseScene::sendPurchaseComplete(const std::string& productId, const std::string& receipt) {
    // The same receipt gives the same key, which is both the profile flag and the order key for
    // analytics. The first call finds no flag, sets it and reports; a retry after a network
    // failure finds it and only repeats the backend request.
    const std::string key = Zeno::ZenoTool::EncryptToSHA1(receipt);
    auto* profile = UserDataManager::getInstance();
    if (!profile->already(key)) {
        const PurchaseItemData product =
            PurchaseItemDataManager::getInstance()->getDataFromProductId(productId);
        // An id of -1 stands for a product the item data does not know. It gets no flag and no
        // analytics, yet its receipt still goes to the backend below.
        if (product.id != -1) {
            // The flag goes first: a crash in between loses a report rather than doubling one.
            profile->setAlready(key);
            sendPurchaseAnalytics(key, productId, product);
        }
    }
    showLoading();
    // A retry comes through here again, so the pair from the previous attempt is dropped before a
    // new one is added.
    removePurchaseCompleteEventListener();
    purchaseCompleteSuccess_ = events().addCustomListener(
        Zeno::ZenoNotificationKey::REQUEST_SUCCESS_PURCHASE,
        [this, productId, receipt](const engine::CustomEvent&) {
            // The receipt leaves the wait list only on an answer, here on success or below on
            // refusal; during a network failure it stays there while the retry dialog is open.
            PurchaseWaitManager::removeItem(receipt);
            removePurchaseCompleteEventListener();
            didSendPurchaseComplete(productId);
        },
        this);
    purchaseCompleteFailure_ = events().addCustomListener(
        Zeno::ZenoNotificationKey::REQUEST_FAILED_PURCHASE,
        [this, productId, receipt](const engine::CustomEvent&) {
            removePurchaseCompleteEventListener();
            // The overlay has to make way for the error dialog; the retry raises it again.
            hideLoading();
            if (Zeno::ZenoManager::getInstance()->isLastPurchaseRefused()) {
                // Retrying a receipt the backend refuses for good would hold the player in the
                // retry dialog for ever: it leaves the wait list, and nothing is credited.
                engine::Log::error("purchase of %s: the backend refuses its receipt; dropped",
                                   productId.c_str());
                PurchaseWaitManager::removeItem(receipt);
                return;
            }
            showNetworkError(
                [this, productId, receipt] { sendPurchaseComplete(productId, receipt); });
        },
        this);
    // Comes after both listeners are registered, so neither outcome can be missed.
    Zeno::ZenoManager::getInstance()->requestPurchaseSuccess(productId, receipt);
}

void BaseScene::removePurchaseCompleteEventListener() {
    if (purchaseCompleteSuccess_) events().removeListener(purchaseCompleteSuccess_);
    if (purchaseCompleteFailure_) events().removeListener(purchaseCompleteFailure_);
    purchaseCompleteSuccess_ = purchaseCompleteFailure_ = 0;
}

// Reached both from the backend's confirmation and from each restored product, so whatever is
// added here runs on a restore as well.
void BaseScene::didSendPurchaseComplete(const std::string& productId) {
    auto* profile = UserDataManager::getInstance();
    const PurchaseItemData product =
        PurchaseItemDataManager::getInstance()->getDataFromProductId(productId);
    // The count applies to each type, not to the set as a whole: 3 adds 3 of each of the seven
    // types, 21 items in all.
    if (product.count_item_set > 0)
        for (const int type : kItemSetTypes) profile->addHasItemCount(type, product.count_item_set);
    // The flag is tied to the product's id rather than to the receipt, so it marks the product as
    // bought whichever receipt it came with.
    if (product.id != -1 && product.only_once == 1)
        profile->setAlready(UserDataManagerAlreadyKey::getBuyItem(product.id));
    // The coins themselves were credited by the backend's reply.
    events().dispatchCustomEvent(UserDataManagerNotificationKey::DidChangeCoin);
    hideLoading();
    // The second test covers a birthday dialog that is still open, as when several restored
    // products arrive one after another; without it they would stack up.
    if (profile->already(UserDataManagerAlreadyKey::ConfirmBirthday) ||
        childByTag(kBirthdayModalTag)) {
        didPurchase();
        return;
    }
    BirthdayModalLayer* birthday = BirthdayModalLayer::create();
    // ConfirmBirthday stays unset in this case, so the next purchase tries to ask again.
    if (!birthday) {
        didPurchase();
        return;
    }
    birthday->setTag(kBirthdayModalTag);
    birthday->setOnSend([this](BirthdayModalLayer* dialog, const std::string& answer) {
        GoogleAnalytics::trackEvent(
            GAEventCategory::Birthday, GAEventAction::Birthday,
            GAEventLabel::UserId_Birthday(Zeno::ZenoUserData::getInstance()->getUserId(), answer),
            0);
        // Set only when an answer is sent; until then a later purchase brings the question back.
        UserDataManager::getInstance()->setAlready(UserDataManagerAlreadyKey::ConfirmBirthday);
        // didPurchase closes the shop, so it waits until the birthday dialog has hidden.
        dialog->hide([this] { didPurchase(); });
    });
    addChild(birthday, kModalZOrder);
    birthday->show(nullptr);
}

// The last step of a purchase, called directly or after the birthday answer. It is virtual, so an
// override that skips this version also leaves the shop open and the purchase property unset.
void BaseScene::didPurchase() {
    FacebookAnalytics::updateUserProperties(FAPropertyName::Purchase, FAPropertyValue::Yes);
    hideShopModalLayerIfExist(true);
}
