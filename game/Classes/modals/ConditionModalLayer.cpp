/*
 * Presents the stage's goals and closes on a tap. init chooses between a single score line and
 * icons with a sentence per goal. show slides the box in and didShow then sets ready_, which is
 * what lets the touch listener act. The first touch after that clears the flag, hides the dialog
 * and finally runs the didHide callback.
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
            // Cleared before hide, so further taps during the closing animation are swallowed but
            // do not start another hide.
            ready_ = false;
            // didHide_ is a member read after the dialog has left the screen, so the callback
            // keeps the dialog alive until then.
            engine::RefPtr<ConditionModalLayer> self(this);
            hide([self] { modal::runOnce(self->didHide_); });
        }
        // Claims the touch even before the dialog is ready; with swallowing on, it does not reach
        // the stage below.
        return true;
    };
    engine::Director::shared().eventDispatcher().addTouchListener(listener, this);
}

namespace {

constexpr float kGoalFontSize = 20;

// A goal in the player's words: its table text ("clear_condition_" and the goal's family) with
// the target filled in; empty for a family the table does not name.
std::string goalText(const ClearCondition& condition) {
    std::string family(kClear::getName(condition.type));
    // rfind with position 0 matches only at the start of the name. A name like "ball_x" is cut to
    // "ball" and looked up as "clear_condition_ball"; a name with none of these prefixes is used
    // whole.
    for (const char* prefix : {"drop", "ball", "bomb", "mix"})
        if (family.rfind(prefix, 0) == 0) family = prefix;
    const std::string key = "clear_condition_" + family;
    const std::string text = UtilLocalize::getString(key);
    // A lookup that returns the key itself counts as having no text.
    return text == key ? std::string() : stage_modal::withNumber(text, condition.value);
}

}  // namespace

bool ConditionModalLayer::init(const std::vector<ClearCondition>& conditions) {
    if (!BaseModalLayer::init()) return false;
    modal::Box box;
    if (!modal::loadBox(this, LayoutFile, true, visibleSize_, &box)) return false;
    contents_ = box.contents;
    shown_ = box.shown;
    hidden_ = box.hidden;

    if (auto* text = contents_->findDescendant<engine::Text>("text"))
        text->setString(UtilLocalize::getString("label_mission"));
    engine::Node* container = contents_->findDescendant("container_condition");
    // The emptiness check protects both uses of front() below; without conditions the container
    // stays as the layout has it.
    if (container && !conditions.empty()) {
        // The first condition alone decides the form. If it is a score, only its value is shown
        // and any later conditions are not.
        if (conditions.front().type != kClear::Score) {
            // The box is anchored at its centre: at the container's origin it sits centred.
            container->addChild(ConditionsContainerNode::create(conditions, kConditionBox));
            // The icons alone do not say what to do with them: each goal in words below.
            std::string goals;
            for (const ClearCondition& condition : conditions) {
                const std::string said = goalText(condition);
                if (said.empty()) continue;
                // The line break goes before each goal but the first, so skipped goals leave no
                // blank lines.
                goals += (goals.empty() ? "" : "\n") + said;
            }
            if (!goals.empty()) {
                engine::Label* label = UtilLabel::create(goals, kGoalFontSize);
                label->setDimensions({kConditionBox.width + 60, 0});
                label->setHorizontalAlignment(engine::TextAlign::Center);
                label->setTextColor(UtilColor::getColorForHex(kScoreColour, 255));
                label->setAnchor({0.5f, 1.0f});
                // With the anchor on the top edge, the text starts at -80 / 2 - 6 = -46, 6 below
                // the icon box, and further lines grow downwards.
                label->setPosition(0, -kConditionBox.height / 2 - 6);
                label->setName("label_goals");
                container->addChild(label);
            }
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
    // The callback's reference keeps the dialog alive through the animation. didShow comes first,
    // so `then` already finds the dialog ready.
    showWithMove(contents_, shown_, [self, then = std::move(then)] {
        self->didShow();
        if (then) then();
    });
}

void ConditionModalLayer::hide(std::function<void()> then) {
    hideWithMoveAndRemove(contents_, hidden_, std::move(then));
}

void ConditionModalLayer::didShow() {
    // Set only once the box has arrived, so a tap during the entrance cannot close the dialog
    // before the goals are in place.
    ready_ = true;
    stage_modal::wiggleArm(contents_->findDescendant("arm"));
}
