// Out of lives: wait for the next one, or buy a full set with coins (or go to the coin shop).
#pragma once

#include <functional>

#include "modals/BaseModalLayer.h"
#include "modals/ModalSupport.h"

class BuyHeartModalLayer : public BaseModalLayer {
public:
    static constexpr const char* LayoutFile = "nodes/modals/BuyHeartModalNode";

    static BuyHeartModalLayer* create();
    bool init() override;
    void show(std::function<void()> callback);
    void hide(std::function<void()> callback);
    // The coin shop is the scene's; the dialog only asks for it.
    void setOnNeedShowShop(std::function<void()> callback) {
        onNeedShowShop_ = std::move(callback);
    }

    // The buy button: 500 coins for a full set of lives, or the shop when the coins are short.
    void onClickBuy();

    engine::Node* contents() const { return box_.contents; }

private:
    void refreshCoins();
    void startShaking();

    modal::Box box_;
    bool hiding_ = false;
    std::function<void()> onNeedShowShop_;
};
