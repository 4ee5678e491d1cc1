// The title's menu: language, help, push settings and the Facebook login or logout. It stays
// open while the scene handles an entry; its entries can be used again.
#pragma once

#include <functional>

#include "modals/BaseModalLayer.h"
#include "modals/MenuModalSupport.h"

class MenuListModalLayer : public BaseModalLayer {
public:
    using Callback = std::function<void(MenuListModalLayer*)>;
    using FacebookCallback = std::function<void(MenuListModalLayer*, bool loggedIn)>;

    static MenuListModalLayer* create(bool facebookLoggedIn);
    bool init(bool facebookLoggedIn);
    void show(std::function<void()> done);
    void hide(std::function<void()> done);
    // Stores the login state and sets the buttons' texts.
    void reloadBtns(bool facebookLoggedIn);
    void setOnSelectLanguage(Callback callback) { onSelectLanguage_ = std::move(callback); }
    void setOnSelectHelp(Callback callback) { onSelectHelp_ = std::move(callback); }
    void setOnSelectPush(Callback callback) { onSelectPush_ = std::move(callback); }
    void setOnSelectFacebook(FacebookCallback callback) { onSelectFacebook_ = std::move(callback); }
    // Called once, when the list has moved out after it was closed.
    void setDidClose(std::function<void()> callback) { didClose_ = std::move(callback); }

    bool isFacebookLoggedIn() const { return facebookLoggedIn_; }
    engine::Node* contents() const { return box_.contents; }

protected:
    using BaseModalLayer::init;

private:
    modal::Box box_;
    bool facebookLoggedIn_ = false;
    Callback onSelectLanguage_;
    Callback onSelectHelp_;
    Callback onSelectPush_;
    FacebookCallback onSelectFacebook_;
    std::function<void()> didClose_;
};
