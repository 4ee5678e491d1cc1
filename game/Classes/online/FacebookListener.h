// Receives the Facebook plug-in's callbacks: the login outcome and the Graph replies of the user
// info and friends requests, which it saves and reports to the scene that owns it.
#pragma once

#include <functional>
#include <string>

#include "platform/FacebookPlugin.h"

class FacebookListener : public FacebookPluginListener {
public:
    void onLogin(bool isLogin, const std::string& message) override;
    void onAPI(const std::string& tag, const std::string& jsonData) override;
    void onFetchFriends(bool /*ok*/, const std::string& /*message*/) override {}
    void onGetUserInfo(const FacebookGraphUser& /*user*/) override {}
    void onPermission(bool /*isLogin*/, const std::string& /*message*/) override {}
    void onSharedSuccess(const std::string& /*message*/) override {}
    void onSharedFailed(const std::string& /*message*/) override {}
    void onSharedCancel() override {}
    void onInviteFriendsResult(bool /*ok*/, const std::string& /*message*/) override {}
    void onInviteFriendsWithInviteIdsResult(bool /*ok*/, const std::string& /*message*/) override {}
    void onRequestInvitableFriends(const std::string& /*info*/) override {}
    void onRequestGiftResult(bool /*ok*/, const std::string& /*message*/) override {}
    void onSendGiftResult(bool /*ok*/, const std::string& /*message*/) override {}

    void setDidLogin(std::function<void(bool)> callback) { didLogin_ = std::move(callback); }
    const std::function<void(bool)>& getDidLogin() const { return didLogin_; }
    void setDidGetUserInfo(std::function<void()> callback) {
        didGetUserInfo_ = std::move(callback);
    }
    const std::function<void()>& getDidGetUserInfo() const { return didGetUserInfo_; }
    void setFailedUserInfo(std::function<void()> callback) {
        failedUserInfo_ = std::move(callback);
    }
    const std::function<void()>& getFailedUserInfo() const { return failedUserInfo_; }
    void setDidGetFriends(std::function<void()> callback) { didGetFriends_ = std::move(callback); }
    const std::function<void()>& getDidGetFriends() const { return didGetFriends_; }
    void setFailedGetFriends(std::function<void()> callback) {
        failedGetFriends_ = std::move(callback);
    }
    const std::function<void()>& getFailedGetFriends() const { return failedGetFriends_; }

private:
    std::function<void(bool)> didLogin_;
    std::function<void()> didGetUserInfo_;
    std::function<void()> failedUserInfo_;
    std::function<void()> didGetFriends_;
    std::function<void()> failedGetFriends_;
};
