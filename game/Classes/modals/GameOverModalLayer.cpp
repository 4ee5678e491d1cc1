/*
 * Builds the game-over box from its layout and brings it to life in two stages. init() wires the
 * buttons but keeps the close button hidden and the skip's parts at zero scale; didShow(), reached
 * from show() when the box has moved in, reveals both. The skip container's visibility carries the
 * choice made in init() over to didShow().
 */
#include "modals/GameOverModalLayer.h"

#include "Utils/UtilLocalize.h"
#include "engine/core/Actions.h"
#include "engine/core/Random.h"
#include "engine/core/RefPtr.h"
#include "engine/ui/Widget.h"
#include "modals/ModalSupport.h"
#include "modals/MonsterNodes.h"
#include "modals/StageModalSupport.h"

GameOverModalLayer* GameOverModalLayer::create(bool skipOffered) {
    return engine::createRef<GameOverModalLayer>(skipOffered);
}

bool GameOverModalLayer::init(bool skipOffered) {
    if (!BaseModalLayer::init()) return false;
    GameOverMonsterNode::registerReader();
    modal::Box box;
    if (!modal::loadBox(this, LayoutFile, true, visibleSize_, &box)) return false;
    contents_ = box.contents;
    shown_ = box.shown;
    hidden_ = box.hidden;

    if (auto* text = contents_->findDescendant<engine::Text>("text")) {
        // Taken from the table, so a new key needs no change here. With four keys the remainder is
        // 0 to 3, and four divides the 32-bit range evenly, so no word is favoured.
        constexpr unsigned kCount = sizeof(TextKeys) / sizeof(TextKeys[0]);
        text->setString(UtilLocalize::getString(TextKeys[engine::Random::next32() % kCount]));
    }
    // The buttons are the dialog's children: `this` outlives them. The dialog is held for the
    // length of a callback, which may hide or remove it.
    auto click = [this](Callback GameOverModalLayer::*slot) {
        // The member is read at the press, not here, so a callback set after init() is still
        // found.
        return [this, slot] {
            engine::RefPtr<GameOverModalLayer> keep(this);
            modal::runOnce(this->*slot, this);
        };
    };
    if (engine::Node* close = contents_->findDescendant("btn_close")) close->setVisible(false);
    stage_modal::onClick(contents_, "btn_close", click(&GameOverModalLayer::onClickClose_));
    stage_modal::onClick(contents_, "btn_retry", click(&GameOverModalLayer::onClickRetry_));

    if (engine::Node* skip = contents_->findDescendant("container_skip")) {
        if (skipOffered) {
            // Zero scale leaves the container itself visible, which didShow() takes as the sign to
            // pop the parts up to full size.
            for (engine::Node* child : skip->children()) child->setScale(0);
            stage_modal::onClick(skip, "btn_skip", click(&GameOverModalLayer::onClickSkip_));
        } else {
            skip->setVisible(false);
        }
    }
    return true;
}

void GameOverModalLayer::show(std::function<void()> then) {
    // The lambda's copy keeps the dialog alive until the move has ended.
    engine::RefPtr<GameOverModalLayer> self(this);
    showWithMove(contents_, shown_, [self, then = std::move(then)] {
        self->didShow();
        if (then) then();
    });
}

void GameOverModalLayer::hide(std::function<void()> then) {
    hideWithMoveAndRemove(contents_, hidden_, std::move(then));
}

void GameOverModalLayer::didShow() {
    if (engine::Node* close = contents_->findDescendant("btn_close")) close->setVisible(true);
    engine::Node* skip = contents_->findDescendant("container_skip");
    if (!skip || !skip->isVisible()) return;
    for (engine::Node* child : skip->children()) {
        // From zero the part overshoots to 1.1 and settles at 1.0, 0.2 seconds in all; the delay
        // below has to match that sum.
        std::vector<engine::TimedAction*> steps = {engine::ScaleTo::create(0.1f, 1.1f),
                                                   engine::ScaleTo::create(0.1f, 1.0f)};
        child->runAction(engine::Sequence::create(steps));
        if (child->name() == "chara") continue;
        // The bob starts once the pop has ended, so the two never fight over the node.
        child->runAction(engine::Sequence::create({
            engine::Delay::create(0.2f),
            engine::Call::create([child] {
                // 12 one way and 12 back in 0.8 seconds: the moves cancel out, so the node does
                // not drift however long it bobs.
                child->runAction(engine::RepeatForever::create(engine::Sequence::create({
                    engine::EaseSineInOut::create(engine::MoveBy::create(0.4f, {0, 12})),
                    engine::EaseSineInOut::create(engine::MoveBy::create(0.4f, {0, -12})),
                })));
            }),
        }));
    }
}
