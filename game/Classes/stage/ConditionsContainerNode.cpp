/*
 * Lays out a stage's conditions in a row and keeps the widgets in step with a ConditionCounter.
 * init fills the counter and the widget list from the same conditions, both without the score, so
 * one index means the same condition in both. Reports about balls, bombs and mixes are first
 * turned into a condition type, then go through minusConditionValue, which changes the counter and
 * the widget together. isClear is answered from the counter, not from what is on screen.
 */
#include "stage/ConditionsContainerNode.h"

#include <string>

#include "Utils/UtilLocalize.h"
#include "engine/core/Ref.h"
#include "engine/ui/Label.h"

namespace {

// "%d" in the localised text stands for the target score.
std::string withNumber(std::string text, int number) {
    // Just the first "%d" is replaced; a text without one comes back unchanged.
    const std::size_t at = text.find("%d");
    if (at != std::string::npos) text.replace(at, 2, std::to_string(number));
    return text;
}

const engine::Rgba8 kScoreTextColor(255, 255, 255, 255);
const engine::Rgba8 kScoreOutlineColor(110, 40, 120, 255);

}  // namespace

ConditionsContainerNode* ConditionsContainerNode::create(std::vector<ClearCondition> conditions,
                                                         engine::Size size) {
    return engine::createRef<ConditionsContainerNode>(std::move(conditions), size);
}

// In a box 600 wide, two widgets sit at -100 and 100, three at -150, 0 and 150. Four of width 94
// leave gaps of (600 - 376) / 5 = 44.8, which puts them at -208.2, -69.4, 69.4 and 208.2. The
// widget width matters from four up; there the gap turns negative and widgets overlap if the box
// is too narrow.
std::vector<float> ConditionsContainerNode::centres(int count, float boxWidth, float widgetWidth) {
    switch (count) {
        case 0:
            return {};
        case 1:
            return {0.0f};
        case 2:
            return {-boxWidth / 6.0f, boxWidth / 6.0f};
        case 3:
            return {-boxWidth / 4.0f, 0.0f, boxWidth / 4.0f};
        default:
            break;
    }
    // Four (or more) share the width with equal gaps.
    const float gap = (boxWidth - count * widgetWidth) / (count + 1);
    std::vector<float> result;
    for (int index = 0; index < count; ++index) {
        result.push_back(gap + widgetWidth / 2.0f - boxWidth / 2.0f + index * (widgetWidth + gap));
    }
    return result;
}

bool ConditionsContainerNode::init(std::vector<ClearCondition> conditions, engine::Size size) {
    if (!Node::init()) return false;
    setContentSize(size);
    setAnchor({0.5f, 0.5f});
    // createWithCsb below needs the reader, so it is registered before the first widget is made.
    ConditionNode::registerReader();
    counter_ = ConditionCounter(conditions);

    // Widgets shrink to fit a low box but are not enlarged: a height of 47 gives 0.5 and a width
    // of 47, a height of 200 gives 1.
    const float scale =
        size.height < ConditionNode::Size.height ? size.height / ConditionNode::Size.height : 1.0f;
    const float widgetWidth = ConditionNode::Size.width * scale;
    const std::vector<float> xs =
        centres(static_cast<int>(conditions.size()), size.width, widgetWidth);
    const engine::Vec2 middle(size.width * 0.5f, size.height * 0.5f);
    for (std::size_t index = 0; index < conditions.size(); ++index) {
        const ClearCondition& condition = conditions[index];
        const float x = middle.x + xs[index];
        // The score takes a place in the row but gets no entry in nodes_, just as the counter
        // skips it; adding one would shift the indices the count-downs rely on.
        if (condition.type == kClear::Score) {
            const std::string text =
                withNumber(UtilLocalize::getString("clear_condition_score"), condition.value);
            auto* label = engine::Label::createWithTTF(text, UtilLocalize::getFontName(), 24,
                                                       engine::Size(), engine::TextAlign::Center);
            label->setTextColor(kScoreTextColor);
            label->enableOutline(kScoreOutlineColor, 2);
            label->setPosition(x, middle.y - 2.0f);
            addChild(label);
            continue;
        }
        ConditionNode* node = ConditionNode::createWithCsb();
        node->setClearType(condition.type);
        node->setStartValue(condition.value);
        node->setCurrentValue(condition.value);
        node->setPosition(x, middle.y);
        node->setScale(scale);
        addChild(node);
        nodes_.push_back(node);
    }
    return true;
}

void ConditionsContainerNode::minusConditionValue(int n, kClear::Type type) {
    const auto& entries = counter_.entries();
    for (std::size_t index = 0; index < entries.size(); ++index) {
        if (entries[index].clearType != type) continue;
        // The counter searches by type itself and also stops at the first match, so it changes the
        // entry at this same index. With two conditions of one type, the second is not counted
        // down.
        counter_.minusConditionValue(n, type);
        nodes_[index]->minusCurrentValue(n);
        return;
    }
}

void ConditionsContainerNode::setJellyConditionValue(int n) {
    const auto& entries = counter_.entries();
    for (std::size_t index = 0; index < entries.size(); ++index) {
        if (entries[index].clearType != kClear::Jelly) continue;
        // Jelly is set to an absolute number rather than counted down, so the same report given
        // twice does no harm.
        counter_.setJellyConditionValue(n);
        nodes_[index]->setCurrentValue(n);
        return;
    }
}

// A ball that belongs to no condition type is ignored here; one whose type the stage does not ask
// for is ignored in minusConditionValue.
void ConditionsContainerNode::countVanishBall(kBall::Type type, int count) {
    if (auto condition = ConditionCounter::conditionOfBall(type))
        minusConditionValue(count, *condition);
}

void ConditionsContainerNode::countVanishBomb(kBomb::Type type) {
    if (auto condition = ConditionCounter::conditionOfBomb(type))
        minusConditionValue(1, *condition);
}

void ConditionsContainerNode::countVanishMix(kBomb::Type a, kBomb::Type b) {
    if (auto condition = ConditionCounter::conditionOfMix(a, b)) minusConditionValue(1, *condition);
}
