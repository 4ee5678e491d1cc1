// The row of clear-condition widgets in the play header and the stage dialog.
#pragma once

#include <vector>

#include "board/BoardTypes.h"
#include "engine/core/Node.h"
#include "stage/ConditionNode.h"
#include "stage/PlayRules.h"
#include "stage/StageData.h"

// One ConditionNode per condition, in the stage's order; the score condition is a line of text
// instead. The counts follow the play rules (ConditionCounter): the widgets only show them.
class ConditionsContainerNode : public engine::Node {
public:
    static ConditionsContainerNode* create(std::vector<ClearCondition> conditions,
                                           engine::Size size);
    bool init(std::vector<ClearCondition> conditions, engine::Size size);

    // The first widget of the type counts n down (not below 0); no widget of the type: nothing.
    void minusConditionValue(int n, kClear::Type type);
    // The first Jelly widget shows n.
    void setJellyConditionValue(int n);
    // True when no widget has anything left to do (also with no widgets).
    bool isClear() const { return counter_.isClear(); }

    // The board's reports, counted as the play rules say.
    void countVanishBall(kBall::Type type, int count);
    void countVanishBomb(kBomb::Type type);
    void countVanishMix(kBomb::Type a, kBomb::Type b);

    const std::vector<ConditionNode*>& getConditionNodes() const { return nodes_; }
    const ConditionCounter& counter() const { return counter_; }

    // The horizontal centres of `count` widgets of scaled width `widgetWidth` in a box of the
    // width, relative to the box's centre.
    static std::vector<float> centres(int count, float boxWidth, float widgetWidth);

private:
    ConditionCounter counter_;
    std::vector<ConditionNode*> nodes_;  // children, in the counter's order
};
