// The common base of the game's screens: the loading overlay, the network-error dialog with its
// retry, the coin-history upload, the stage dialog that leads into play, help and the one-time
// prompts. Each screen's createScene wraps its BaseScene in a fresh engine scene.
#pragma once

#include <functional>
#include <string>

#include "engine/core/EventListener.h"
#include "engine/core/Geometry.h"
#include "engine/ui/LayerColor.h"

namespace engine {
class Scene;
}
class FacebookListener;
class StageModalLayer;

class BaseScene : public engine::LayerColor {
public:
    // Every overlay and dialog a scene opens sits at this z-order.
    static constexpr int kModalZOrder = 999;
    static constexpr int kBirthdayModalTag = 8765;
    static constexpr const char* LoadingLayerName = "loading_layer";
    static constexpr const char* ShopModalLayerName = "shop_modal_layer";
    static constexpr const char* InviteFacebookModalLayerName = "invite_facebook_modal_layer";

    BaseScene();
    bool init() override;

    // --- the virtual operations the screens override ----------------------------------------
    virtual void didLoginFacebook(bool succeeded);
    virtual void didLogoutFacebook();
    virtual void didGetFacebookUserInfo();
    virtual void failedGetFacebookUserInfo();
    virtual void didGetFacebookFriends();
    virtual void failedGetFacebookFriends();
    virtual void didSendPurchaseComplete(const std::string& productId);
    virtual void didPurchase();
    virtual void didRestore();

    // --- services -----------------------------------------------------------------------------
    // One overlay however often it is asked for; one hideLoading takes it away.
    void showLoading();
    void hideLoading();
    bool isLoadingShown() const;
    // "network_error_with_retry"; `retry` runs when the player closes it.
    void showNetworkError(std::function<void()> retry);
    void showHelpModalLayer();
    // The notice shown before every visit to the shop, then the shop.
    void showShopModalLayer();
    void hideShopModalLayerIfExist(bool animated);

    // Uploads the coin changes the backend has not seen yet; `done` runs once they are through
    // (at once when there are none). A failure shows the network error, whose close retries.
    void sendZenoCoinHistory(std::function<void()> done);
    void removeZenoCoinHistoryEventListener();

    // The stage dialog of the stage over this screen; `done` runs after the player closed it
    // (the start button leads into play instead).
    void showStageModalLayer(int stageNo, std::function<void()> done);
    void showStageModalLayerFromClear(int stageNo, std::function<void()> done);

    void showInviteFacebookModalIfNeed(std::function<void()> next);
    void showPromotePushModalIfNeed(std::function<void()> next);

    // --- store purchases (BaseScenePurchase.cpp) ---------------------------------------------
    // The loading overlay, then the store's own sheet; the outcome arrives as a store event.
    void purchaseItem(const std::string& productId);
    void restoreItem();
    void setupPurchaseEventListener();
    void removePurchaseEventListener();
    // Reports a purchase the store completed to the backend. The receipt stays in the wait list
    // until the backend confirms it; the purchase analytics go out once per receipt however
    // often the report is retried.
    void sendPurchaseComplete(const std::string& productId, const std::string& receipt);
    void removePurchaseCompleteEventListener();

    // --- Facebook (BaseSceneFacebook.cpp) --------------------------------------------------
    void loginFacebook();
    void logoutFacebook();
    void getFacebookUserInfo();
    void getFacebookFriends();

    // Where "back to the world map" goes. The world map registers itself; a tool that plays one
    // stage on its own registers its own way back.
    using SceneFactory = std::function<engine::Scene*()>;
    static void setWorldMapSceneFactory(SceneFactory factory);
    // Fades over to the world map (logged and ignored when none is registered).
    static void replaceWorldMapScene();

    engine::Size visibleSize() const { return visibleSize_; }

protected:
    ~BaseScene() override;
    // The stage dialog's start with lives left: into play.
    virtual void startStageFromModal(StageModalLayer* modal, int stageNo, int tutorial);
    // The start with no life left: the buy-lives dialog.
    virtual void showBuyHeartModalLayer();
    // The shop dialog itself, after its notice.
    virtual void openShop();

    engine::Size visibleSize_;

private:
    void createFacebookListener();
    // After a login from the invitation dialog: its coin bonus, then the dialog closes.
    void grantFacebookLoginBonusIfInvited();

    engine::ListenerId coinHistorySuccess_ = 0;
    engine::ListenerId coinHistoryFailure_ = 0;
    // Started, Complated, Restored, RestoreComplated, Canceled, Failed.
    engine::ListenerId purchaseEventListeners_[6] = {};
    engine::ListenerId purchaseCompleteSuccess_ = 0;
    engine::ListenerId purchaseCompleteFailure_ = 0;
    FacebookListener* facebookListener_ = nullptr;
};
