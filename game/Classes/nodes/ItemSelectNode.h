// The button of one item, in the stage dialog and the play scene's footer: its picture, the
// player's stock (or a plus sign when there is none) and whether it is chosen for use.
#pragma once

#include <functional>

#include "board/BoardTypes.h"
#include "engine/core/EventListener.h"
#include "engine/core/Node.h"

class ItemSelectNode : public engine::Node {
public:
    using Callback = std::function<void(ItemSelectNode*)>;
    static constexpr const char* LayoutFile = "nodes/ItemSelectNode";
    static constexpr const char* ReaderName = "ItemSelectNodeReader";

    static ItemSelectNode* create();
    // With the layout's node tree inside.
    static ItemSelectNode* createWithCsb();
    static void registerReader();
    bool init() override;
    bool initWithCsb();

    void setItemType(kItem::Type item, int count);
    kItem::Type getItemType() const { return itemType_; }
    void setHasCount(int count);
    int getHasCount() const { return hasCount_; }
    void setUse(bool use);
    bool isUse() const { return use_; }
    // A tap with stock reports OnClick, without stock OnClickBuy.
    void setOnClick(Callback callback) { onClick_ = std::move(callback); }
    void setOnClickBuy(Callback callback) { onClickBuy_ = std::move(callback); }

    // The tap itself, as the button reports it.
    void onTap();
    engine::Node* button() const { return button_; }

protected:
    ~ItemSelectNode() override;

private:
    void listenForStock();

    kItem::Type itemType_ = kItem::None;
    int hasCount_ = 0;
    bool use_ = false;
    engine::Node* layout_ = nullptr;
    engine::Node* button_ = nullptr;
    engine::ListenerId stockListener_ = 0;
    Callback onClick_;
    Callback onClickBuy_;
};
