/*
 * Runs the flows the screens share: overlays and dialogs go in as children at one z-order, and
 * control passes on through callbacks once a dialog closes or a request is answered. The coin
 * upload gets its answer as an event from the director's dispatcher, so it registers a success and
 * a failure listener before it sends and drops both when either fires. The Facebook steps form a
 * chain, login to user info to friends, and the loading overlay raised at its start comes down
 * wherever the chain ends. Flows that must go on call their continuation directly when their
 * dialog cannot be created.
 */
#include "Scenes/BaseScene.h"

#include <utility>

#include "Scenes/LoadingLayer.h"
#include "Scenes/PlayScene.h"
#include "Utils/UtilLocalize.h"
#include "Utils/UtilTransition.h"
#include "data/UserDataManager.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/RefPtr.h"
#include "engine/io/Log.h"
#include "modals/HelpModalLayer.h"
#include "modals/InviteFacebookModalLayer.h"
#include "modals/PromotePushModalLayer.h"
#include "modals/ShopModalLayer.h"
#include "modals/SimpleModalLayer.h"
#include "modals/StageModalLayer.h"
#include "modals/TutorialModalLayer.h"
#include "online/FAConst.h"
#include "online/FacebookAnalytics.h"
#include "online/FacebookListener.h"
#include "online/FacebookManager.h"
#include "online/GAConst.h"
#include "online/GoogleAnalytics.h"
#include "online/NativeLauncher.h"
#include "online/PushManager.h"
#include "online/ZenoConst.h"
#include "online/ZenoManager.h"
#include "online/ZenoUserData.h"
#include "stage/TutorialManager.h"

namespace {

engine::EventDispatcher& events() {
    return engine::Director::shared().eventDispatcher();
}

// A function-local static is built on the first call, so a registration made during another file's
// static initialisation still finds it constructed. It stays empty until setWorldMapSceneFactory
// fills it.
BaseScene::SceneFactory& worldMapFactory() {
    static BaseScene::SceneFactory factory;
    return factory;
}

}  // namespace

BaseScene::BaseScene() : visibleSize_(engine::Director::shared().visibleSize()) {}

BaseScene::~BaseScene() {
    // These listeners capture `this`, so they have to leave the dispatcher before the object goes.
    // Each removal copes with nothing being registered.
    removeZenoCoinHistoryEventListener();
    removePurchaseEventListener();
    removePurchaseCompleteEventListener();
    delete facebookListener_;
}

bool BaseScene::init() {
    if (!LayerColor::init(engine::Rgba8(255, 255, 255, 255), visibleSize_.width,
                          visibleSize_.height))
        return false;
    // Made only once the base layer is up; after a failed init facebookListener_ is still null,
    // which the destructor's delete accepts.
    createFacebookListener();
    return true;
}

// --- Facebook and store outcomes -------------------------------------------------------------

void BaseScene::didLoginFacebook(bool succeeded) {
    // On success the overlay stays up: getFacebookUserInfo asks for it again and finds the one
    // loginFacebook raised.
    if (succeeded) {
        getFacebookUserInfo();
    } else {
        hideLoading();
    }
}

void BaseScene::didLogoutFacebook() {
    GoogleAnalytics::customDimension(GACDIndex::Facebook, GACDValue::Off);
    FacebookAnalytics::updateUserProperties(FAPropertyName::Facebook, FAPropertyValue::Off);
}

void BaseScene::didGetFacebookUserInfo() {
    // The saved player's id decides, not the mere arrival of the answer. With an empty id the
    // chain ends here, without friends, analytics or bonus.
    if (!FacebookManager::getSavedPlayer().id.empty()) {
        getFacebookFriends();
    } else {
        hideLoading();
    }
}

void BaseScene::failedGetFacebookUserInfo() {
    hideLoading();
}

// The successful end of the login chain. Facebook is reported as on only here, so a login whose
// friends request fails is neither reported nor given the invitation bonus.
void BaseScene::didGetFacebookFriends() {
    hideLoading();
    GoogleAnalytics::customDimension(GACDIndex::Facebook, GACDValue::On);
    FacebookAnalytics::updateUserProperties(FAPropertyName::Facebook, FAPropertyValue::On);
    grantFacebookLoginBonusIfInvited();
}

void BaseScene::failedGetFacebookFriends() {
    hideLoading();
}

void BaseScene::didRestore() {
    hideLoading();
}

// --- overlays ----------------------------------------------------------------------------------

void BaseScene::showLoading() {
    // The lookup by name makes a second call do nothing. purchaseItem followed by
    // sendPurchaseComplete therefore shares one overlay, and since nothing is counted, the first
    // hideLoading ends it for both.
    if (childByName(LoadingLayerName)) return;
    LoadingLayer* layer = LoadingLayer::create();
    layer->setName(LoadingLayerName);
    addChild(layer, kModalZOrder);
}

void BaseScene::hideLoading() {
    if (engine::Node* layer = childByName(LoadingLayerName)) layer->removeFromParent();
}

bool BaseScene::isLoadingShown() const {
    return childByName(LoadingLayerName) != nullptr;
}

void BaseScene::showNetworkError(std::function<void()> retry) {
    SimpleModalLayer* dialog =
        SimpleModalLayer::create(UtilLocalize::getString("network_error_with_retry"));
    if (!dialog) {
        // Without its dialog the retry still has to happen, or the flow would stop here.
        engine::Log::error("BaseScene: the network error dialog cannot be shown");
        if (retry) retry();
        return;
    }
    // `retry` is moved only now that the dialog exists; the branch above still needs it intact.
    dialog->setOnClick(std::move(retry));
    addChild(dialog, kModalZOrder);
    dialog->show();
}

void BaseScene::showHelpModalLayer() {
    if (HelpModalLayer* help = HelpModalLayer::create()) {
        addChild(help, kModalZOrder);
        help->show();
    }
}

void BaseScene::showShopModalLayer() {
    // A shop that is still open is closed first, since the new one will carry the same name and
    // childByName is how it is found again.
    hideShopModalLayerIfExist(false);
    SimpleModalLayer* notice =
        SimpleModalLayer::create(UtilLocalize::getString("before_purchase_text"));
    if (!notice) return;
    notice->setOnClick([this] { openShop(); });
    addChild(notice, kModalZOrder);
    notice->show();
}

void BaseScene::hideShopModalLayerIfExist(bool) {
    engine::Node* shop = childByName(ShopModalLayerName);
    if (!shop) return;
    if (auto* dialog = dynamic_cast<ShopModalLayer*>(shop)) {
        dialog->hide(nullptr);
    } else {
        // Another kind of node under the shop's name has no hide of its own to call, so it is
        // taken out of the tree directly.
        shop->removeFromParent();
    }
}

// --- coin history --------------------------------------------------------------------------------

void BaseScene::sendZenoCoinHistory(std::function<void()> done) {
    if (Zeno::ZenoUserData::getInstance()->getPointHistory().empty()) {
        if (done) done();
        return;
    }
    showLoading();
    // Drops the pair left by an upload still under way, so that one answer cannot set off two
    // continuations.
    removeZenoCoinHistoryEventListener();
    // Both listeners and the retry refer to this one continuation; a new attempt gets a copy of
    // it.
    auto shared = std::make_shared<std::function<void()>>(std::move(done));
    coinHistorySuccess_ = events().addCustomListener(
        Zeno::ZenoNotificationKey::REQUEST_SUCCESS_POINT_ADD,
        [this, shared](const engine::CustomEvent&) {
            removeZenoCoinHistoryEventListener();
            hideLoading();
            if (*shared) (*shared)();
        },
        this);
    coinHistoryFailure_ = events().addCustomListener(
        Zeno::ZenoNotificationKey::REQUEST_FAILED_POINT_ADD,
        [this, shared](const engine::CustomEvent&) {
            removeZenoCoinHistoryEventListener();
            hideLoading();
            // A retry is a whole new attempt: it looks at the history again, and if that has
            // become empty meanwhile, the continuation runs at once without a request.
            showNetworkError([this, shared] { sendZenoCoinHistory(*shared); });
        },
        this);
    // Sent last, so both listeners are in place however soon the answer comes.
    Zeno::ZenoManager::getInstance()->requestPointHistory();
}

void BaseScene::removeZenoCoinHistoryEventListener() {
    if (coinHistorySuccess_) events().removeListener(coinHistorySuccess_);
    if (coinHistoryFailure_) events().removeListener(coinHistoryFailure_);
    // An id of 0 means no listener, which makes a second call harmless.
    coinHistorySuccess_ = coinHistoryFailure_ = 0;
}

// --- the stage dialog
// ------------------------------------------------------------------------------

void BaseScene::showStageModalLayer(int stageNo, std::function<void()> done) {
    const kTutorial::Type tutorial = TutorialManager::getType(stageNo, kTutorialPlace::StageModal);
    StageModalLayer* modal = StageModalLayer::create(stageNo, tutorial);
    if (!modal) {
        // A stage that cannot be shown must not leave the player without a way on.
        engine::Log::error("BaseScene: the stage dialog of stage %d cannot be shown", stageNo);
        if (done) done();
        return;
    }
    auto shared = std::make_shared<std::function<void()>>(std::move(done));
    modal->setOnClickClose([shared](StageModalLayer* dialog) {
        dialog->hide([shared] {
            if (*shared) (*shared)();
        });
    });
    modal->setOnClickStart([this, stageNo, tutorial](StageModalLayer* dialog) {
        startStageFromModal(dialog, stageNo, tutorial);
    });
    modal->setOnNeedShowShop([this] { showShopModalLayer(); });
    addChild(modal, kModalZOrder);
    // The lesson is opened from the callback given to show, not alongside the dialog. If it cannot
    // be created, the stage dialog simply stays as it is.
    modal->show([this, tutorial] {
        if (tutorial == kTutorial::None) return;
        if (TutorialModalLayer* lesson = TutorialModalLayer::create(tutorial)) {
            addChild(lesson, kModalZOrder);
            lesson->show();
        }
    });
}

void BaseScene::showStageModalLayerFromClear(int stageNo, std::function<void()> done) {
    showStageModalLayer(stageNo, std::move(done));
}

void BaseScene::startStageFromModal(StageModalLayer* modal, int stageNo, int tutorial) {
    UserDataManager* profile = UserDataManager::getInstance();
    // With 0 hearts the start is refused outside free-heart time and the buy-lives dialog opens
    // over the stage dialog, which stays open. With 0 hearts during free-heart time play starts.
    // No heart is taken here.
    if (profile->getHasHeart() < 1 && !profile->isFreeHeartTime()) {
        showBuyHeartModalLayer();
        return;
    }
    // Marked only after the heart check, so a refused start leaves the tutorial unmarked.
    if (tutorial != kTutorial::None)
        TutorialManager::setClear(static_cast<kTutorial::Type>(tutorial));
    // The callback captures just the stage number, not `this`; replaceWorldMapScene is static and
    // can be called from it all the same.
    modal->hide([stageNo] {
        engine::Scene* play = PlayScene::createScene(stageNo);
        // Without its play scene the player goes back to the map rather than stay here with
        // no dialog left.
        if (!play) {
            replaceWorldMapScene();
            return;
        }
        UtilTransition::fade(play);
    });
}

// --- one-time prompts
// ------------------------------------------------------------------------------

void BaseScene::showInviteFacebookModalIfNeed(std::function<void()> next) {
    UserDataManager* profile = UserDataManager::getInstance();
    if (profile->already(UserDataManagerAlreadyKey::InviteFacebookLogin)) {
        if (next) next();
        return;
    }
    // The flag is set before the dialog is made, so this prompt is used up even if the dialog
    // cannot be created or the player declines.
    profile->setAlready(UserDataManagerAlreadyKey::InviteFacebookLogin);
    InviteFacebookModalLayer* invite = InviteFacebookModalLayer::create();
    if (!invite) {
        if (next) next();
        return;
    }
    invite->setDidClose(std::move(next));
    invite->setClickLogin([this] { loginFacebook(); });
    // grantFacebookLoginBonusIfInvited looks for this name when the friends arrive; without it a
    // login from the invitation would earn no bonus.
    invite->setName(InviteFacebookModalLayerName);
    addChild(invite, kModalZOrder);
    invite->show(nullptr);
}

void BaseScene::showPromotePushModalIfNeed(std::function<void()> next) {
    if (PushManager::alreadyShowPromoteModal()) {
        if (next) next();
        return;
    }
    // As with the invitation, the prompt counts as shown before its dialog exists.
    PushManager::setAlreadyShowPromoteModal();
    PromotePushModalLayer* promote = PromotePushModalLayer::create();
    if (!promote) {
        if (next) next();
        return;
    }
    promote->setClickYes([promote] {
        PushManager::setAlreadyOsPromoteModal();
        NativeLauncher::registPushNotification();
        promote->hide();
    });
    // `next` hangs on the dialog having hidden, so the yes handler above only has to hide it and
    // must not call `next` itself.
    promote->setDidHide(std::move(next));
    addChild(promote, kModalZOrder);
    promote->show(nullptr);
}

// --- the way back to the map -------------------------------------------------------------------

void BaseScene::setWorldMapSceneFactory(SceneFactory factory) {
    // The last registration wins, and an empty function leaves the game without a map to go back
    // to.
    worldMapFactory() = std::move(factory);
}

void BaseScene::replaceWorldMapScene() {
    if (!worldMapFactory()) {
        engine::Log::error("BaseScene: no world map to go back to");
        return;
    }
    // The first call fetches the stored factory, the second runs it to build a new scene.
    UtilTransition::fade(worldMapFactory()());
}
