/*
 * Offers a refill of lives for coins while showing the coin balance and the time to the next life.
 * Notifications keep both texts current, and a heart-time event that finds a life available closes
 * the dialog. Closing by button, by purchase or by a recovered life goes through hide, where
 * hiding_ makes sure the steps run once. When the coins are short, the dialog stays open and asks
 * for the shop through a callback.
 */
#include "modals/BuyHeartModalLayer.h"

#include "Libs/Const.h"
#include "Utils/UtilLocalize.h"
#include "data/UserDataManager.h"
#include "engine/core/Actions.h"
#include "engine/core/Director.h"
#include "engine/core/RefPtr.h"
#include "modals/MenuModalSupport.h"
#include "online/FAConst.h"
#include "online/FacebookAnalytics.h"
#include "online/GAConst.h"
#include "online/GoogleAnalytics.h"
#include "online/ZenoUserData.h"

BuyHeartModalLayer* BuyHeartModalLayer::create() {
    return engine::createRef<BuyHeartModalLayer>();
}

bool BuyHeartModalLayer::init() {
    if (!BaseModalLayer::init()) return false;
    if (!modal::loadBox(this, LayoutFile, true, visibleSize_, &box_)) return false;
    engine::Node* contents = box_.contents;
    // A button that is not found is left without a handler and init carries on; a box that does
    // not load makes it fail.
    if (auto* close = menu_modal::require<ExtensionButton>(contents, "btn_close", LayoutFile))
        close->addClickEvent([this](engine::Widget*) { hide(nullptr); });
    if (auto* add = menu_modal::require<ExtensionButton>(contents, "btn_add", LayoutFile))
        add->addClickEvent([this](engine::Widget*) {
            if (onNeedShowShop_) onNeedShowShop_();
        });
    if (auto* buy = menu_modal::require<ExtensionButton>(contents, "btn_buy", LayoutFile)) {
        menu_modal::setChildText(buy, "price", std::to_string(Const::HeartPrice));
        buy->addClickEvent([this](engine::Widget*) { onClickBuy(); });
    }
    menu_modal::setChildText(contents, "text_0", UtilLocalize::getString("empty_heart"));
    menu_modal::setChildText(contents, "text_1", UtilLocalize::getString("next_recovery_heart"));
    // Gives the time label its first text; after that the heart-time listener below replaces it.
    menu_modal::setChildText(contents, "text_heart_time",
                             UserDataManager::getInstance()->getRestRecoveryHeartTimeString());
    refreshCoins();
    // Both listeners are registered with this layer as owner, which is how hide can drop them
    // together with removeListenersOf.
    auto& dispatcher = engine::Director::shared().eventDispatcher();
    dispatcher.addCustomListener(
        UserDataManagerNotificationKey::DidChangeCoin,
        [this](const engine::CustomEvent&) { refreshCoins(); }, this);
    dispatcher.addCustomListener(
        UserDataManagerNotificationKey::DidChangeHeartTime,
        [this](const engine::CustomEvent& event) {
            // Still without a life, so just the countdown changes, and only if the event carries a
            // text.
            if (UserDataManager::getInstance()->getHasHeart() < 1) {
                if (const auto* text = event.data<engine::Value>())
                    menu_modal::setChildText(box_.contents, "text_heart_time", text->asString());
                return;
            }
            hide(nullptr);  // a life came back: the player can play again
        },
        this);
    return true;
}

void BuyHeartModalLayer::refreshCoins() {
    menu_modal::setChildText(box_.contents, "text_coin",
                             std::to_string(Zeno::ZenoUserData::getInstance()->getTotalPoint()));
}

void BuyHeartModalLayer::onClickBuy() {
    // Once hide has begun, further taps must not spend coins while the box is moving away.
    if (hiding_) return;
    // Having exactly the price is enough: at 500 coins, a balance of 500 buys and 499 asks for the
    // shop.
    if (Zeno::ZenoUserData::getInstance()->getTotalPoint() < Const::HeartPrice) {
        if (onNeedShowShop_) onNeedShowShop_();
        return;
    }
    GoogleAnalytics::trackEvent(GAEventCategory::UseCoin, GAEventAction::UseCoin,
                                GAEventLabel::Heart, Const::HeartPrice);
    FacebookAnalytics::sendEvent(FAEventName::UseCoin, FAEventParamName::Heart, Const::HeartPrice);
    Zeno::ZenoUserData_extention::usePoint(Const::HeartPrice);
    // If the refill sets off the heart-time listener, that one hides the dialog first and the hide
    // below returns at hiding_.
    UserDataManager::getInstance()->fullRecoverHasHeart();
    hide(nullptr);
}

// The shaking begins when the box has come to rest, just before the caller's callback. The
// captured reference keeps the layer alive until then.
void BuyHeartModalLayer::show(std::function<void()> callback) {
    engine::RefPtr<BuyHeartModalLayer> self(this);
    showWithMove(box_.contents, box_.shown, [self, callback = std::move(callback)] {
        self->startShaking();
        if (callback) callback();
    });
}

void BuyHeartModalLayer::startShaking() {
    engine::Node* monster = box_.contents->findDescendant("monster");
    if (!monster) return;
    // Both offsets are measured from this one position, so the repeated swings cannot add up to a
    // drift.
    const engine::Vec2 rest = monster->position();
    const engine::Vec2 right{rest.x + 2, rest.y}, left{rest.x - 2, rest.y};
    std::vector<engine::TimedAction*> steps;
    // Four swings of 0.1 seconds, then back to rest for 5 seconds: the whole pattern repeats about
    // every 5.4 seconds.
    for (int i = 0; i < 4; ++i) {
        steps.push_back(engine::Place::create(right));
        steps.push_back(engine::Delay::create(0.05f));
        steps.push_back(engine::Place::create(left));
        steps.push_back(engine::Delay::create(0.05f));
    }
    steps.push_back(engine::Place::create(rest));
    steps.push_back(engine::Delay::create(5.0f));
    monster->runAction(engine::RepeatForever::create(engine::Sequence::create(steps)));
}

void BuyHeartModalLayer::hide(std::function<void()> callback) {
    // busy_ has to be tested before anything changes. Otherwise hideWithMove would drop a request
    // made during the show animation after hiding_ was set and the listeners were gone, and no
    // later hide could close the dialog.
    if (busy_ || hiding_) return;
    hiding_ = true;
    // Done before the animation, so coin and time events no longer reach a dialog that is leaving.
    engine::Director::shared().eventDispatcher().removeListenersOf(this);
    engine::RefPtr<BuyHeartModalLayer> self(this);
    hideWithMove(box_.contents, box_.hidden, [self, callback = std::move(callback)] {
        if (callback) callback();
        self->removeFromParent();
    });
}
