// The stage dialog: the stage number, the stars won, the clear conditions, the friends' ranking
// and the pre-play items, with the start that leads into play.
#pragma once

#include <functional>
#include <vector>

#include "board/BoardTypes.h"
#include "modals/BaseModalLayer.h"
#include "stage/StageData.h"
#include "stage/TutorialManager.h"

class ItemSelectNode;

// The owner creates the dialog, sets the callbacks and calls show. Neither button hides the
// dialog: the owner does that from its callback.
class StageModalLayer : public BaseModalLayer {
public:
    using Callback = std::function<void(StageModalLayer*)>;
    using ShopCallback = std::function<void()>;
    static constexpr const char* LayoutFile = "nodes/modals/StageModalNode";
    static constexpr const char* FingerPicture = "images/tutorial/finger.png";

    static StageModalLayer* create(int stageNo, kTutorial::Type tutorial);

    virtual const Callback& getOnClickStart() const { return onClickStart_; }
    // Also called when the player has no life and no free-life time, possibly several times; only
    // a call that leads into play is the last.
    virtual void setOnClickStart(Callback callback) { onClickStart_ = std::move(callback); }
    virtual const Callback& getOnClickClose() const { return onClickClose_; }
    // Not reached in a tutorial, where the close button is hidden.
    virtual void setOnClickClose(Callback callback) { onClickClose_ = std::move(callback); }
    virtual const ShopCallback& getOnNeedShowShop() const { return onNeedShowShop_; }
    virtual void setOnNeedShowShop(ShopCallback callback) { onNeedShowShop_ = std::move(callback); }
    virtual bool init(int stageNo, kTutorial::Type tutorial);

    // The callback runs after didShow, when the box is in place.
    void show(std::function<void()> then = nullptr);
    void hide(std::function<void()> then = nullptr);
    void didShow();
    // The purchase dialog of the button's item, over this dialog.
    void buyItem(ItemSelectNode* node);

    // The pre-play items offered with the stage and tutorial, in slot order.
    static std::vector<kItem::Type> offeredItems(kTutorial::Type tutorial);

    int getStageNo() const { return stageNo_; }
    kTutorial::Type getTutorial() const { return tutorial_; }
    const StageData& stageData() const { return stageData_; }
    // Holds the offered slots only; hidden ones are left out.
    const std::vector<ItemSelectNode*>& itemNodes() const { return itemNodes_; }
    engine::Node* contents() const { return contents_; }
    engine::Node* contentsRanking() const { return ranking_; }
    // Null unless the running tutorial teaches one of the offered items.
    engine::Node* finger() const { return finger_; }
    engine::Vec2 shownPosition() const { return shown_; }
    engine::Vec2 hiddenPosition() const { return hidden_; }

protected:
    using BaseModalLayer::init;

private:
    void onStart();
    void toggleItem(ItemSelectNode* node);
    void setStartEnabled(bool enabled);

    int stageNo_ = 0;
    kTutorial::Type tutorial_ = kTutorial::None;
    StageData stageData_;
    engine::Node* contents_ = nullptr;
    // May be null, so show and hide test it before moving it.
    engine::Node* ranking_ = nullptr;
    engine::Node* finger_ = nullptr;
    // The slot whose choice unlocks start; null when there is no finger.
    ItemSelectNode* fingerSlot_ = nullptr;
    // Plain pointers to nodes that belong to the layout under this dialog.
    std::vector<ItemSelectNode*> itemNodes_;
    engine::Vec2 shown_;
    engine::Vec2 hidden_;
    engine::Vec2 rankingShown_;
    engine::Vec2 rankingHidden_;
    // Set once the life check has passed and not reset. Whichever of this and closed_ is set first
    // blocks both buttons.
    bool started_ = false;
    bool closed_ = false;
    Callback onClickStart_;
    Callback onClickClose_;
    ShopCallback onNeedShowShop_;
};
