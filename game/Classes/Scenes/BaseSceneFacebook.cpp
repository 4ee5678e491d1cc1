// Facebook on every screen: the login, the player's info and friends fetched in turn, and the
// coin bonus of a login that the invitation dialog asked for.
#include "Scenes/BaseScene.h"
#include "Utils/UtilLocalize.h"
#include "data/RemoteConfigManager.h"
#include "modals/InviteFacebookModalLayer.h"
#include "modals/SimpleModalLayer.h"
#include "online/FacebookConst.h"
#include "online/FacebookListener.h"
#include "online/ZenoUserData.h"
#include "platform/FacebookPlugin.h"

#include <cstdio>

namespace {

const char* const kFields = "id,first_name,picture.type(small)";

// "thanks_facebook_login" is localisation data: the bonus goes in only where the text holds a
// single "%d"; any other text is shown as it stands.
std::string thanksText(int coins) {
    const std::string format = UtilLocalize::getString("thanks_facebook_login");
    const std::size_t at = format.find("%d");
    if (at == std::string::npos || format.find('%', at + 2) != std::string::npos ||
        format.find('%') != at)
        return format;
    return format.substr(0, at) + std::to_string(coins) + format.substr(at + 2);
}

}  // namespace

void BaseScene::createFacebookListener() {
    facebookListener_ = new FacebookListener();
    facebookListener_->setDidLogin([this](bool succeeded) { didLoginFacebook(succeeded); });
    facebookListener_->setDidGetUserInfo([this] { didGetFacebookUserInfo(); });
    facebookListener_->setFailedUserInfo([this] { failedGetFacebookUserInfo(); });
    facebookListener_->setDidGetFriends([this] { didGetFacebookFriends(); });
    facebookListener_->setFailedGetFriends([this] { failedGetFacebookFriends(); });
    FacebookPlugin::setListener(facebookListener_);
}

void BaseScene::loginFacebook() {
    showLoading();
    // The screen on show hears the outcome, whichever screen made its listener last.
    FacebookPlugin::setListener(facebookListener_);
    FacebookPlugin::login({"email", "public_profile", "user_friends"});
}

void BaseScene::logoutFacebook() {
    FacebookPlugin::logout();
    auto* user = Zeno::ZenoUserData::getInstance();
    user->setFacebookId("");
    user->setUserName("");
    didLogoutFacebook();
}

void BaseScene::getFacebookUserInfo() {
    showLoading();
    FacebookPlugin::setListener(facebookListener_);
    FacebookPlugin::api("me", "GET", {{"fields", kFields}}, FacebookConst::TAG_API_USER_INFO);
}

void BaseScene::getFacebookFriends() {
    FacebookPlugin::setListener(facebookListener_);
    FacebookPlugin::api(
        "me/friends", "GET",
        {{"fields", kFields}, {"limit", "2000"}, {"order", "reverse_chronological"}},
        FacebookConst::TAG_API_FRIEND);
}

void BaseScene::grantFacebookLoginBonusIfInvited() {
    auto* invite =
        dynamic_cast<InviteFacebookModalLayer*>(childByName(InviteFacebookModalLayerName));
    if (!invite) return;
    // Once per invitation, however often the friends arrive before the dialog has gone.
    invite->setName("");
    const int bonus = RemoteConfigManager::coinLoginFacebookBonus();
    Zeno::ZenoUserData::getInstance()->addPoint(bonus);
    SimpleModalLayer* thanks = SimpleModalLayer::create(thanksText(bonus));
    if (!thanks) {
        invite->hide();
        return;
    }
    thanks->setOnClick([invite] { invite->hide(); });
    addChild(thanks, kModalZOrder);
    thanks->show();
}
