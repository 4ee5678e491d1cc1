/*
 * Runs the result dialog as a chain of steps. init fills in the texts, hides the buttons and parks
 * the timeline on its first star frame. show slides the box in and then calls didShow, which plays
 * the first star; each star's frame event reaches onFrameEvent, which starts the next star or
 * calls showButtons. Whenever an animation cannot be played the chain goes straight to the
 * buttons, so the player is not left without them.
 */
#include "modals/ClearModalLayer.h"

#include <algorithm>
#include <string>

#include "Libs/SoundManager.h"
#include "engine/core/Actions.h"
#include "engine/core/RefPtr.h"
#include "engine/io/Log.h"
#include "engine/ui/LayoutLoader.h"
#include "engine/ui/ParticleSystem.h"
#include "engine/ui/Widget.h"
#include "modals/ModalSupport.h"
#include "modals/StageModalSupport.h"
#include "stage/ConditionNode.h"

ClearModalLayer* ClearModalLayer::create(int stageNo, int stars, int score, int coins) {
    return engine::createRef<ClearModalLayer>(stageNo, stars, score, coins);
}

ClearModalLayer::~ClearModalLayer() {
    // Balances the retain in init; timeline_ is a plain pointer and does not release by itself.
    if (timeline_) timeline_->release();
}

bool ClearModalLayer::init(int stageNo, int stars, int score, int coins) {
    if (!BaseModalLayer::init()) return false;
    // The layout's reveal is handled for three stars, so 5 becomes 3 and a negative number becomes
    // 0.
    stars_ = std::clamp(stars, 0, 3);
    coins_ = coins;
    // Done before loadBox so that the reader is registered by the time the layout is read.
    ConditionNode::registerReader();
    modal::Box box;
    if (!modal::loadBox(this, LayoutFile, true, visibleSize_, &box)) return false;
    contents_ = box.contents;
    shown_ = box.shown;
    hidden_ = box.hidden;
    ranking_ = stage_modal::placeRanking(box.layout, stageNo, visibleSize_, &rankingShown_,
                                         &rankingHidden_);
    for (const char* name : {"btn_close", "btn_next", "btn_retry", "add_coin"})
        if (engine::Node* node = contents_->findDescendant(name)) node->setVisible(false);

    // The buttons are the dialog's own children, so `this` outlives them; the dialog is only
    // held for the length of the callback, which may hide or remove it.
    auto click = [this](Callback ClearModalLayer::*slot) {
        // The slot is a pointer to the member, not a copy of the callback, so it is read at the
        // tap and callbacks set after init still take effect.
        return [this, slot] {
            engine::RefPtr<ClearModalLayer> keep(this);
            modal::runOnce(this->*slot, this);
        };
    };
    stage_modal::onClick(contents_, "btn_close", click(&ClearModalLayer::onClickClose_));
    stage_modal::onClick(contents_, "btn_next", click(&ClearModalLayer::onClickNext_));
    stage_modal::onClick(contents_, "btn_retry", click(&ClearModalLayer::onClickRetry_));

    auto* number = contents_->findDescendant<engine::Text>("text_stage_no");
    if (number) number->setString(std::to_string(stageNo));
    stage_modal::centreTogether(number, contents_->findDescendant("text"));
    if (auto* text = contents_->findDescendant<engine::Text>("text_score"))
        text->setString(std::to_string(score));
    // The amount is looked up as a direct child of add_coin, as "text" is also the name searched
    // for in the whole box above.
    if (engine::Node* addCoin = contents_->findDescendant("add_coin"))
        if (auto* text = addCoin->childByName<engine::Text>("text"))
            text->setString(std::to_string(coins));

    if (engine::Node* arm = contents_->findDescendant("arm_0")) {
        // One round lasts 0.5 + 0.15 + 0.15 + 0.05 = 0.85 seconds against 0.4 for arm_1, so the
        // two arms do not swing in step.
        arm->runAction(engine::RepeatForever::create(engine::Sequence::create({
            engine::Delay::create(0.5f),
            engine::RotateTo::create(0.15f, -20.0f),
            engine::RotateTo::create(0.15f, 20.0f),
            engine::RotateTo::create(0.05f, 10.0f),
        })));
    }
    if (engine::Node* arm = contents_->findDescendant("arm_1")) {
        arm->runAction(engine::RepeatForever::create(engine::Sequence::create({
            engine::RotateTo::create(0.2f, -20.0f),
            engine::RotateTo::create(0.2f, 20.0f),
        })));
    }

    timeline_ = engine::LayoutLoader::createTimeline(LayoutFile);
    if (timeline_) {
        timeline_->retain();
        box.layout->runAction(timeline_);
        // Holds the stars at the start of their reveal while the box is still moving in.
        if (const auto* first = timeline_->animation("show_star_0"))
            timeline_->gotoFrameAndPause(first->start);
        timeline_->setFrameEventCallback(
            [this](const engine::FrameEvent& event) { onFrameEvent(event.name); });
    }
    return true;
}

void ClearModalLayer::show(std::function<void()> then) {
    engine::RefPtr<ClearModalLayer> self(this);
    showWithMove(contents_, shown_, [self, then = std::move(then)] {
        self->didShow();
        if (then) then();
    });
    // The forced variant is needed because the move just started has made the dialog busy, and an
    // unforced request would be ignored.
    if (ranking_) showWithMoveForce(ranking_, rankingShown_, nullptr);
}

void ClearModalLayer::hide(std::function<void()> then) {
    // Without this check a hide during the show would be ignored for the box, while the forced
    // move below would still take the ranking away.
    if (busy_) return;
    hideWithMoveAndRemove(contents_, hidden_, std::move(then));
    if (ranking_) hideWithMoveForce(ranking_, rankingHidden_, nullptr);
}

void ClearModalLayer::didShow() {
    // No stars, no timeline or an animation that does not start all lead straight to the buttons.
    if (stars_ == 0 || !timeline_ || !timeline_->play("show_star_0", false)) {
        showButtons();
    }
}

void ClearModalLayer::onFrameEvent(const std::string& name) {
    for (int index = 0; index < 3; ++index) {
        // Other event names fall through the loop without effect. With two stars won,
        // "DidShowStar0" starts show_star_1, and "DidShowStar1" finds 2 < 2 false and shows the
        // buttons.
        if (name != "DidShowStar" + std::to_string(index)) continue;
        SoundManager::getInstance()->playSoundEffect(SoundPath::StarResult);
        showStarParticle(index);
        // The next star follows while there are more won; the last one brings the buttons.
        if (index + 1 < stars_ && timeline_->play("show_star_" + std::to_string(index + 1), false))
            return;
        showButtons();
        return;
    }
}

void ClearModalLayer::showStarParticle(int index) {
    engine::Node* holder = contents_->findDescendant("star_particle_" + std::to_string(index));
    if (!holder) return;
    if (auto* particle = engine::ParticleSystem::create(StarParticleFile))
        holder->addChild(particle);
}

void ClearModalLayer::showButtons() {
    for (const char* name : {"btn_close", "btn_next", "btn_retry"})
        if (engine::Node* node = contents_->findDescendant(name)) node->setVisible(true);
    // With no coins earned the amount stays hidden, although init has filled in its text.
    if (coins_ > 0)
        if (engine::Node* node = contents_->findDescendant("add_coin")) node->setVisible(true);
}
