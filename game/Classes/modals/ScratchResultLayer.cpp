/*
 * Slides a won prize into view in two parts, the item picture and the panel with its name and
 * button. init() takes the places set in the layout as the shown positions, derives the hidden
 * ones from them and parks both parts there. show() brings the parts up one after the other and
 * then reveals the button, which calls hide(). hide() sends both down, tells the owner and removes
 * the layer.
 */
#include "modals/ScratchResultLayer.h"

#include <cstdio>

#include "Libs/CSLoaderManager.h"
#include "Libs/SoundManager.h"
#include "engine/core/Actions.h"
#include "engine/core/Director.h"
#include "engine/core/RefPtr.h"
#include "engine/io/Log.h"
#include "engine/ui/Sprite.h"
#include "modals/MenuModalSupport.h"

ScratchResultLayer* ScratchResultLayer::create(const ScratchData& data) {
    return engine::createRef<ScratchResultLayer>(data);
}

bool ScratchResultLayer::init(const ScratchData& data) {
    if (!BaseModalLayer::init()) return false;
    data_ = data;
    engine::Node* layout = CSLoaderManager::loadCsb(LayoutFile, true);
    if (!layout) return false;
    layout->setAnchor({0.5f, 0.5f});
    layout->setPosition(visibleSize_.width / 2, visibleSize_.height / 2);
    addChild(layout);
    contents_ = menu_modal::require(layout, "contents", LayoutFile);
    contentsItem_ = menu_modal::require(layout, "contents_item", LayoutFile);
    if (!contents_ || !contentsItem_) return false;
    contentsShown_ = contents_->position();
    // One screen height below the shown place: with a visible height of 1136, a part shown at y =
    // 568 waits at y = -568.
    contentsHidden_ = {contentsShown_.x, contentsShown_.y - visibleSize_.height};
    itemShown_ = contentsItem_->position();
    itemHidden_ = {itemShown_.x, itemShown_.y - visibleSize_.height};
    contents_->setPosition(contentsHidden_);
    contentsItem_->setPosition(itemHidden_);

    char picture[64];
    std::snprintf(picture, sizeof picture, "images/modal/scratch/item_%d.png", data.item_id);
    if (auto* item = contentsItem_->findDescendant<engine::ImageView>("item")) {
        item->loadTexture(picture);
    } else if (auto* sprite = contentsItem_->findDescendant<engine::Sprite>("item")) {
        sprite->setTexture(picture);
    }
    if (engine::Node* background = contents_->findDescendant("bg_get"))
        menu_modal::setChildText(background, "text", data.getName());
    auto* get = menu_modal::require<ExtensionButton>(contents_, "btn_get", LayoutFile);
    getButton_ = get;
    if (get) {
        // Revealed at the end of show(), so the panel cannot be closed by it while still sliding
        // in.
        get->setVisible(false);
        get->addClickEvent([this](engine::Widget*) { hide(nullptr); });
    }
    return true;
}

void ScratchResultLayer::show(std::function<void()> callback) {
    // The item leads, and the panel follows 0.1 seconds later together with the sound. self keeps
    // the layer alive for that delayed call.
    showWithMoveForce(contentsItem_, itemShown_, nullptr);
    engine::RefPtr<ScratchResultLayer> self(this);
    runAction(engine::Sequence::create({
        engine::Delay::create(0.1f),
        engine::Call::create([self, callback = std::move(callback)] {
            SoundManager::getInstance()->playSoundEffect(SoundPath::Scratch);
            self->_showWithMove(self->contents_, self->contentsShown_, false, [self, callback] {
                if (self->getButton_) self->getButton_->setVisible(true);
                if (callback) callback();
            });
        }),
    }));
}

void ScratchResultLayer::hide(std::function<void()> callback) {
    // hiding_ stays set for good, so a second tap during the slide cannot start another close.
    if (busy_ || hiding_) return;
    hiding_ = true;
    engine::RefPtr<ScratchResultLayer> self(this);
    // The item's move gets no callback; the end of the panel's move finishes the close for both
    // parts.
    hideWithMoveForce(contentsItem_, itemHidden_, nullptr);
    hideWithMove(contents_, contentsHidden_, [self, callback = std::move(callback)] {
        // The callback may hold a reference to this layer's parent, as the one from
        // ScratchModalLayer does. Clearing the member before the call lets go of it and keeps
        // did-close to one run.
        auto didClose = std::move(self->didClose_);
        self->didClose_ = nullptr;
        if (didClose) didClose();
        if (callback) callback();
        self->removeFromParent();
    });
}
