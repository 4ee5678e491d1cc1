/*
 * Runs the dialog shown before a stage: it offers the unlocked start items, shows the conditions
 * and the stars earned, and starts or closes. init builds it from the stage number and the
 * tutorial; the slots kept in itemNodes_ hold the player's choice, and onStart reads it back from
 * them, records it and spends the items. closed_ and started_ let just one of the two endings
 * through. In a tutorial, toggleItem ties the start button to the slot the finger points at. show
 * and hide move the ranking along with the main box, whose move alone carries the callback.
 */
#include "modals/StageModalLayer.h"

#include "data/UserDataManager.h"
#include "engine/core/Actions.h"
#include "engine/core/RefPtr.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/Widget.h"
#include "modals/BuyItemModalLayer.h"
#include "modals/ModalSupport.h"
#include "modals/StageModalSupport.h"
#include "nodes/ItemSelectNode.h"
#include "stage/ConditionNode.h"
#include "stage/ConditionsContainerNode.h"
#include "stage/PlayingDataManager.h"
#include "stage/StageDataManager.h"

namespace {

struct PrePlayItem {
    kItem::Type item;
    int tutorial;  // the tutorial that unlocks it
};

// The order is both the order of the slots and the order of the kItem values, which must run on
// without gaps from StartBomb, because init uses item - StartBomb as an index here.
constexpr PrePlayItem kPrePlayItems[] = {
    {kItem::StartBomb, 8},
    {kItem::StartMiracle, 10},
    {kItem::StartStick, 12},
    {kItem::StartWheel, 13},
};

constexpr int kSlotCount = 4;
const engine::Size kConditionBox(430, 80);

}  // namespace

StageModalLayer* StageModalLayer::create(int stageNo, kTutorial::Type tutorial) {
    return engine::createRef<StageModalLayer>(stageNo, tutorial);
}

std::vector<kItem::Type> StageModalLayer::offeredItems(kTutorial::Type tutorial) {
    std::vector<kItem::Type> items;
    for (const PrePlayItem& entry : kPrePlayItems) {
        const auto unlock = static_cast<kTutorial::Type>(entry.tutorial);
        // The lesson now running counts as unlocked although it is not cleared: with tutorial 8
        // cleared and 10 running, the result is StartBomb and StartMiracle.
        if (tutorial == unlock || TutorialManager::isClear(unlock)) items.push_back(entry.item);
    }
    return items;
}

bool StageModalLayer::init(int stageNo, kTutorial::Type tutorial) {
    if (!BaseModalLayer::init()) return false;
    // Both readers are registered before loadBox builds the nodes, since the slots below are
    // looked up as ItemSelectNode.
    ConditionNode::registerReader();
    ItemSelectNode::registerReader();
    stageNo_ = stageNo;
    tutorial_ = tutorial;
    stageData_ = StageDataManager::readStageData(stageNo);

    modal::Box box;
    if (!modal::loadBox(this, LayoutFile, true, visibleSize_, &box)) return false;
    contents_ = box.contents;
    shown_ = box.shown;
    hidden_ = box.hidden;
    ranking_ = stage_modal::placeRanking(box.layout, stageNo, visibleSize_, &rankingShown_,
                                         &rankingHidden_);

    if (tutorial != kTutorial::None) {
        if (engine::Node* close = contents_->findDescendant("btn_close")) close->setVisible(false);
    } else {
        stage_modal::onClick(contents_, "btn_close", [this] {
            // The callback may remove this dialog, so a reference is held until the handler
            // returns.
            engine::RefPtr<StageModalLayer> keep(this);
            if (closed_ || started_ || isBusy()) return;
            closed_ = true;
            modal::runOnce(onClickClose_, this);
        });
    }
    stage_modal::onClick(contents_, "btn_start", [this] { onStart(); });
    // Start stays off until toggleItem sees the finger's item chosen.
    if (tutorial != kTutorial::None) setStartEnabled(false);

    const std::vector<kItem::Type> offered = offeredItems(tutorial);
    // Before the first booster lesson there is nothing to choose: no heading over an empty row.
    if (offered.empty())
        if (engine::Node* heading = contents_->findDescendant("text_items"))
            heading->setVisible(false);
    UserDataManager* profile = UserDataManager::getInstance();
    for (int slot = 0; slot < kSlotCount; ++slot) {
        auto* node = contents_->findDescendant<ItemSelectNode>("item_" + std::to_string(slot));
        if (!node) continue;
        // With one item on offer, slot 0 shows it and slots 1 to 3 are hidden.
        if (slot >= static_cast<int>(offered.size())) {
            node->setVisible(false);
            continue;
        }
        const kItem::Type item = offered[slot];
        node->setItemType(item, profile->getHasItemCount(item));
        node->setUse(false);
        node->setOnClick([this](ItemSelectNode* tapped) { toggleItem(tapped); });
        node->setOnClickBuy([this](ItemSelectNode* tapped) { buyItem(tapped); });
        itemNodes_.push_back(node);
        const bool isFingerSlot =
            tutorial != kTutorial::None &&
            kPrePlayItems[static_cast<int>(item) - kItem::StartBomb].tutorial == tutorial;
        if (!isFingerSlot) continue;
        fingerSlot_ = node;
        auto* finger = engine::Sprite::create(FingerPicture);
        finger->setScale(0.5f);
        finger->setPosition(node->position() + engine::Vec2(18, -80));
        // Added to the slot's parent, because node->position() is given in the parent's
        // coordinates.
        node->parent()->addChild(finger, 10);
        // Each cycle goes 12 up and 12 back in 0.8 seconds, so repeating it does not drift.
        finger->runAction(engine::RepeatForever::create(engine::Sequence::create(
            {engine::EaseSineInOut::create(engine::MoveBy::create(0.4f, {0, 12})),
             engine::EaseSineInOut::create(engine::MoveBy::create(0.4f, {0, -12}))})));
        finger_ = finger;
    }

    if (auto* number = contents_->findDescendant<engine::Text>("text_stage_no")) {
        number->setString(std::to_string(stageNo));
        // Comes after setString, as the width of the number depends on its digits.
        stage_modal::centreTogether(number, contents_->findDescendant("text"));
    }
    if (engine::Node* container = contents_->findDescendant("container_condition"))
        container->addChild(ConditionsContainerNode::create(stageData_.conditions, kConditionBox));
    const int stars = profile->getStageStar(stageNo);
    for (int k = 0; k < 3; ++k)
        if (engine::Node* star = contents_->findDescendant("star_" + std::to_string(k)))
            star->setVisible(k < stars);
    return true;
}

void StageModalLayer::toggleItem(ItemSelectNode* node) {
    node->setUse(!node->isUse());
    // Other slots just toggle. Putting the finger's item back shows the finger again and disables
    // start.
    if (node != fingerSlot_ || !finger_) return;
    finger_->setVisible(!node->isUse());
    setStartEnabled(node->isUse());
}

void StageModalLayer::setStartEnabled(bool enabled) {
    if (auto* start = contents_->findDescendant<engine::Widget>("btn_start")) {
        start->setEnabled(enabled);
        start->setTouchEnabled(enabled);
    }
}

void StageModalLayer::onStart() {
    engine::RefPtr<StageModalLayer> keep(this);
    if (started_ || closed_ || isBusy()) return;
    UserDataManager* profile = UserDataManager::getInstance();
    // Without a life the owner offers lives instead of play: nothing is spent yet, so the
    // chosen items are still there when the player comes back with a life.
    if (profile->getHasHeart() < 1 && !profile->isFreeHeartTime()) {
        // Called without runOnce and before started_ is set, so a later tap can come through here
        // again. The owner gets the same callback as for a real start and has to tell the two
        // apart.
        if (onClickStart_) onClickStart_(this);
        return;
    }
    // Set before anything is spent, so a second tap cannot use the items twice.
    started_ = true;
    PlayingDataManager* record = PlayingDataManager::getInstance();
    record->setStageNo(stageNo_);
    for (ItemSelectNode* node : itemNodes_) {
        if (!node->isUse()) continue;
        record->addUsingItems(node->getItemType());
        profile->useItem(node->getItemType(), stageNo_);
    }
    modal::runOnce(onClickStart_, this);
}

void StageModalLayer::buyItem(ItemSelectNode* node) {
    BuyItemModalLayer* dialog = BuyItemModalLayer::create(node->getItemType());
    if (!dialog) return;
    // The shop callback stays set, so a repeated request from the item dialog still reaches the
    // owner.
    dialog->setOnNeedShowShop([this] {
        if (onNeedShowShop_) onNeedShowShop_();
    });
    addChild(dialog, kZOrder);
    dialog->show();
}

void StageModalLayer::show(std::function<void()> then) {
    // The closure holds the layer until the move has ended.
    engine::RefPtr<StageModalLayer> self(this);
    if (ranking_) showWithMoveForce(ranking_, rankingShown_, nullptr);
    showWithMove(contents_, shown_, [self, then = std::move(then)] {
        self->didShow();
        if (then) then();
    });
}

void StageModalLayer::hide(std::function<void()> then) {
    if (ranking_) hideWithMoveForce(ranking_, rankingHidden_, nullptr);
    hideWithMoveAndRemove(contents_, hidden_, std::move(then));
}

// Called from show's closure, so the arm starts to move only when the box is in place, ahead of
// the caller's callback.
void StageModalLayer::didShow() {
    stage_modal::wiggleArm(contents_->findDescendant("arm"));
}
