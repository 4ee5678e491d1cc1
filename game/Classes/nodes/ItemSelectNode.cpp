/*
 * Shows one item's stock and chosen state on a button and reports taps to its owner. createWithCsb
 * builds the node with its layout, after which setItemType gives it an item, a picture and a first
 * count. From then on a listener for that item's stock event keeps the count current. The stored
 * count decides which of the two callbacks a tap reaches.
 */
#include "nodes/ItemSelectNode.h"

#include <string>

#include "Libs/CSLoaderManager.h"
#include "Libs/ExtensionButton.h"
#include "data/UserDataManager.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/RefPtr.h"
#include "engine/io/Log.h"
#include "engine/ui/LayoutLoader.h"
#include "engine/ui/Widget.h"

namespace {

std::string pictureOf(kItem::Type item) {
    // The enum's number names the file: item 2 uses "images/item/item_2.png".
    return "images/item/item_" + std::to_string(static_cast<int>(item)) + ".png";
}

}  // namespace

ItemSelectNode* ItemSelectNode::create() {
    return engine::createRef<ItemSelectNode>();
}

ItemSelectNode* ItemSelectNode::createWithCsb() {
    auto* node = new ItemSelectNode();
    // The two-step build is needed because initWithCsb, not init, loads the layout. A failed node
    // is released here, which gives up the reference that new created; a good one is handed to the
    // autorelease pool.
    if (!node->initWithCsb()) {
        node->release();
        return nullptr;
    }
    node->autorelease();
    return node;
}

void ItemSelectNode::registerReader() {
    engine::LayoutLoader::registerReader(ReaderName,
                                         [] { return ItemSelectNode::createWithCsb(); });
}

ItemSelectNode::~ItemSelectNode() {
    // The listener captures this and is not tied to entering or leaving the scene, so it has to go
    // with the node.
    if (stockListener_) engine::Director::shared().eventDispatcher().removeListener(stockListener_);
}

bool ItemSelectNode::init() {
    return Node::init();
}

bool ItemSelectNode::initWithCsb() {
    if (!init()) return false;
    layout_ = CSLoaderManager::loadCsb(LayoutFile, true);
    if (!layout_) {
        engine::Log::error("%s: the item button's layout cannot be loaded", LayoutFile);
        return false;
    }
    addChild(layout_);
    setContentSize(layout_->contentSize());
    auto* button = layout_->findDescendant<ExtensionButton>("btn");
    if (!button) {
        engine::Log::error("%s: no button \"btn\"", LayoutFile);
        return false;
    }
    button_ = button;
    button->addClickEvent([this](engine::Widget*) { onTap(); });
    // Puts the layout's alternating marks into a defined state: not chosen, and no stock, which
    // shows the plus sign.
    setUse(false);
    setHasCount(0);
    return true;
}

void ItemSelectNode::setItemType(kItem::Type item, int count) {
    itemType_ = item;
    // The found button need not be an engine::Button; if it is not, the picture is left alone and
    // the rest still applies.
    if (auto* button = dynamic_cast<engine::Button*>(button_)) {
        button->loadTextureNormal(pictureOf(item));
        button->loadTexturePressed(pictureOf(item));
    }
    setHasCount(count);
    // Must follow the assignment of itemType_, because the event's name is made from it.
    listenForStock();
}

void ItemSelectNode::listenForStock() {
    auto& events = engine::Director::shared().eventDispatcher();
    // A node may be given another item later. Without this it would go on reacting to the old
    // item's event as well.
    if (stockListener_) events.removeListener(stockListener_);
    // Bought in a dialog or spent at the start: every button of the item follows the stock.
    stockListener_ = events.addCustomListener(
        UserDataManagerNotificationKey::DidChengeItemCount(itemType_),
        [this](const engine::CustomEvent&) {
            // Reads the stock from the profile, not from the event, so the count passed to
            // setItemType holds just until the first change is announced.
            setHasCount(UserDataManager::getInstance()->getHasItemCount(itemType_));
        });
}

void ItemSelectNode::setHasCount(int count) {
    // Stored even without a layout, since getHasCount and onTap use the number and not what is
    // drawn.
    hasCount_ = count;
    if (!layout_) return;
    engine::Node* countNode = layout_->findDescendant("count");
    engine::Node* add = layout_->findDescendant("add");
    // Count and plus sign exclude each other: 3 shows the count with "3", while 0 or less shows
    // the plus sign and leaves the old text hidden.
    if (countNode) countNode->setVisible(count > 0);
    if (add) add->setVisible(count <= 0);
    if (countNode && count > 0)
        if (auto* text = countNode->findDescendant<engine::Text>("text"))
            text->setString(std::to_string(count));
}

void ItemSelectNode::setUse(bool use) {
    use_ = use;
    if (!layout_) return;
    if (engine::Node* using_ = layout_->findDescendant("using")) using_->setVisible(use);
    if (engine::Node* notUsing = layout_->findDescendant("not_using")) notUsing->setVisible(!use);
}

void ItemSelectNode::onTap() {
    // The owner may remove the button from its callback.
    engine::RefPtr<ItemSelectNode> keep(this);
    // The choice follows the stock at the moment of the tap. use_ is not changed here; marking the
    // item as chosen is left to the owner through setUse.
    if (hasCount_ >= 1) {
        if (onClick_) onClick_(this);
    } else if (onClickBuy_) {
        onClickBuy_(this);
    }
}
