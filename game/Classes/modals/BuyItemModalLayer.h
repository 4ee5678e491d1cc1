// The purchase of an item for coins: its picture, name and description, the player's coins and
// one button per pack the item master data offers.
#pragma once

#include <functional>

#include "board/BoardTypes.h"
#include "data/ItemDataManager.h"
#include "engine/core/EventListener.h"
#include "modals/BaseModalLayer.h"

class BuyItemModalLayer : public BaseModalLayer {
public:
    using Callback = std::function<void()>;
    static constexpr const char* SingleLayoutFile = "nodes/modals/BuyItemModalNode";
    static constexpr const char* MultiLayoutFile = "nodes/modals/BuyItemMultiModalNode";

    static BuyItemModalLayer* create(kItem::Type item);
    virtual bool init(kItem::Type item);

    virtual const Callback& getOnNeedShowShop() const { return onNeedShowShop_; }
    virtual void setOnNeedShowShop(Callback callback) { onNeedShowShop_ = std::move(callback); }

    void show(std::function<void()> then = nullptr);
    void hide(std::function<void()> then = nullptr);
    // Spends the coins and adds the pack to the stock, or, with too few coins, asks for the
    // shop. A second buy while the dialog goes is ignored.
    void buy(int count, int price);

    kItem::Type getItem() const { return item_; }
    const ItemData& itemData() const { return data_; }
    const char* layoutFile() const { return layoutFile_; }
    // The offers wired to buttons.
    int wiredOffers() const { return wiredOffers_; }
    engine::Node* contents() const { return contents_; }
    engine::Vec2 shownPosition() const { return shown_; }
    engine::Vec2 hiddenPosition() const { return hidden_; }

protected:
    using BaseModalLayer::init;
    ~BuyItemModalLayer() override;

private:
    void showCoins();
    void removeListeners();

    kItem::Type item_ = kItem::None;
    ItemData data_;
    const char* layoutFile_ = SingleLayoutFile;
    int wiredOffers_ = 0;
    engine::Node* contents_ = nullptr;
    engine::Vec2 shown_;
    engine::Vec2 hidden_;
    engine::ListenerId coinListener_ = 0;
    bool bought_ = false;
    Callback onNeedShowShop_;
};
