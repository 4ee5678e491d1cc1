// The coin shop: the coin balance (free and paid), the store products the backend sells, and the
// terms of sale. Buying and restoring are the scene's (BaseScene), through the two callbacks.
#pragma once

#include <functional>
#include <string>

#include "modals/BaseModalLayer.h"
#include "modals/ModalSupport.h"

namespace engine {
class ListView;
}

class ShopModalLayer : public BaseModalLayer {
public:
    static constexpr const char* LayoutFile = "nodes/modals/ShopModalNode";

    static ShopModalLayer* create();
    bool init() override;
    void show(std::function<void()> callback);
    // Takes both boxes out, then pops the screen view, runs the callback and removes the dialog.
    void hide(std::function<void()> callback);

    void setOnClickBuy(std::function<void(ShopModalLayer*, const std::string&)> callback) {
        onClickBuy_ = std::move(callback);
    }
    void setOnClickRestore(std::function<void(ShopModalLayer*)> callback) {
        onClickRestore_ = std::move(callback);
    }

    // The backend's price text as the shop shows it: the currency (the first run of non-digits),
    // two spaces and the first number; a price without a currency stays the number alone.
    static std::string formatPrice(const std::string& price);

    // For tests: the product list and the product ids of its cells, in order.
    engine::ListView* listView() const { return listView_; }
    const std::vector<std::string>& productIds() const { return productIds_; }
    engine::Node* contents() const { return box_.contents; }

private:
    void refreshCoins();
    void addProducts();

    modal::Box box_;
    engine::Node* contentsSub_ = nullptr;
    engine::Vec2 subShown_;
    engine::Vec2 subHidden_;
    engine::ListView* listView_ = nullptr;
    std::vector<std::string> productIds_;
    bool hiding_ = false;
    std::function<void(ShopModalLayer*, const std::string&)> onClickBuy_;
    std::function<void(ShopModalLayer*)> onClickRestore_;
};
