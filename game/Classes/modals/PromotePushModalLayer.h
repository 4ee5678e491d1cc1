// The push promotion: asks the player to allow reminders before the system's own prompt.
#pragma once

#include <functional>
#include <string>

#include "modals/BaseModalLayer.h"
#include "modals/MenuModalSupport.h"

class PromotePushModalLayer : public BaseModalLayer {
public:
    static PromotePushModalLayer* create();
    bool init() override;
    void show(std::function<void()> done);
    // Stops listening, takes the box out, then did-hide and removal.
    void hide();
    // The scene decides what yes does (and hides the dialog when it is done).
    void setClickYes(std::function<void()> callback) { clickYes_ = std::move(callback); }
    void setDidHide(std::function<void()> callback) { didHide_ = std::move(callback); }

    // "nodes/modals/PromotePushModalNode_b" for design group 1, "_a" otherwise.
    static std::string layoutFile(int designGroup);
    engine::Node* contents() const { return box_.contents; }

private:
    void onYes();
    modal::Box box_;
    std::function<void()> clickYes_;
    bool answered_ = false;
    std::function<void()> didHide_;
};
