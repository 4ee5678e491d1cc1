/*
 * Shows the stage's conditions in a box and lets a touch dismiss it. init chooses between a single
 * score line and a container of condition nodes, show moves the box in, and didShow sets ready_,
 * the flag that lets the touch listener act. The first touch after that clears the flag, moves the
 * box out and, once it has gone, runs didHide_.
 */
#include "modals/ConditionModalLayer.h"

#include "Utils/UtilColor.h"
#include "Utils/UtilLabel.h"
#include "Utils/UtilLocalize.h"
#include "engine/core/Director.h"
#include "engine/core/EventListener.h"
#include "engine/core/RefPtr.h"
#include "engine/ui/Label.h"
#include "engine/ui/Widget.h"
#include "modals/ModalSupport.h"
#include "modals/StageModalSupport.h"
#include "stage/ConditionsContainerNode.h"

namespace {

const engine::Size kConditionBox(370, 80);
constexpr float kScoreFontSize = 34;
constexpr std::uint32_t kScoreColour = 0x004C00;

}  // namespace

ConditionModalLayer* ConditionModalLayer::create(const std::vector<ClearCondition>& conditions) {
    return engine::createRef<ConditionModalLayer>(conditions);
}

void ConditionModalLayer::addListener() {
    auto* listener = engine::TouchListener::create();
    listener->setSwallowTouches(true);
    listener->onBegan = [this](const engine::Touch&) {
        if (ready_) {
            // Cleared before the hide starts, so a second touch during the move out does not start
            // another one.
            ready_ = false;
            engine::RefPtr<ConditionModalLayer> self(this);
            // The completion keeps the dialog alive through its removal, since didHide_ is a
            // member and is read only after the box has gone.
            hide([self] { modal::runOnce(self->didHide_); });
        }
        // Claims the touch even when the dialog is not ready; together with swallowing, this keeps
        // it from reaching what lies beneath while the box is still moving.
        return true;
    };
    engine::Director::shared().eventDispatcher().addTouchListener(listener, this);
}

bool ConditionModalLayer::init(const std::vector<ClearCondition>& conditions) {
    if (!BaseModalLayer::init()) return false;
    modal::Box box;
    if (!modal::loadBox(this, LayoutFile, true, visibleSize_, &box)) return false;
    contents_ = box.contents;
    shown_ = box.shown;
    hidden_ = box.hidden;

    if (auto* text = contents_->findDescendant<engine::Text>("text")) text->setString("MISSION");
    engine::Node* container = contents_->findDescendant("container_condition");
    // An empty list leaves the container as the layout made it, and also guards the calls to
    // front() below.
    if (container && !conditions.empty()) {
        // The first condition alone decides the form. If it is a score, just its value is shown
        // and later entries are not read; otherwise the whole list goes to the container node.
        if (conditions.front().type != kClear::Score) {
            // The box is anchored at its centre: at the container's origin it sits centred.
            container->addChild(ConditionsContainerNode::create(conditions, kConditionBox));
        } else {
            const std::string text = stage_modal::withNumber(
                UtilLocalize::getString("clear_condition_score"), conditions.front().value);
            engine::Label* label = UtilLabel::create(text, kScoreFontSize);
            label->setTextColor(UtilColor::getColorForHex(kScoreColour, 255));
            label->setAnchor({0.5f, 0.5f});
            label->setPosition(0, -2);
            label->setName("label_score");
            container->addChild(label);
        }
    }
    return true;
}

void ConditionModalLayer::show(std::function<void()> then) {
    engine::RefPtr<ConditionModalLayer> self(this);
    showWithMove(contents_, shown_, [self, then = std::move(then)] {
        self->didShow();
        if (then) then();
    });
}

void ConditionModalLayer::hide(std::function<void()> then) {
    hideWithMoveAndRemove(contents_, hidden_, std::move(then));
}

void ConditionModalLayer::didShow() {
    // Set only when the move in has ended, and before show's `then` runs, so that callback already
    // finds isReady() true.
    ready_ = true;
    stage_modal::wiggleArm(contents_->findDescendant("arm"));
}
