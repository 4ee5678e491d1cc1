// The invitation to connect with Facebook for a coin bonus.
#pragma once

#include <functional>

#include "modals/BaseModalLayer.h"
#include "modals/MenuModalSupport.h"

class InviteFacebookModalLayer : public BaseModalLayer {
public:
    static InviteFacebookModalLayer* create();
    bool init() override;
    void show(std::function<void()> done);
    // Stops listening, takes the box out, then the screen view underneath, did-close, removal.
    void hide();
    // The scene runs the Facebook login (and hides the dialog).
    void setClickLogin(std::function<void()> callback) { clickLogin_ = std::move(callback); }
    void setDidClose(std::function<void()> callback) { didClose_ = std::move(callback); }

    engine::Node* contents() const { return box_.contents; }

private:
    modal::Box box_;
    std::function<void()> clickLogin_;
    bool answered_ = false;
    std::function<void()> didClose_;
};
