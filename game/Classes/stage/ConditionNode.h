// One clear-condition widget: the condition's picture and the number still to do.
#pragma once

#include <string>

#include "engine/core/Node.h"
#include "engine/ui/LayoutLoader.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/Timeline.h"
#include "stage/StageTypes.h"

// Built from the layout file "nodes/ConditionNode" (children "icon", "text", "check"; timeline
// animations "idel" and "minus"), whose root the layout loader makes through the reader
// "ConditionNodeReader". The numbers are kept even when the layout cannot be loaded, so the
// counting never depends on the pictures.
class ConditionNode : public engine::Node, public engine::LayoutOwner {
public:
    static const engine::Size Size;  // 94 x 94
    static constexpr const char* LayoutFile = "nodes/ConditionNode";
    static constexpr const char* ReaderName = "ConditionNodeReader";

    // A bare widget, as the reader makes it.
    static ConditionNode* create();
    // The widget from its layout file (the reader must be registered).
    static ConditionNode* createWithCsb();
    static void registerReader();

    void setClearType(kClear::Type type);
    kClear::Type getClearType() const { return clearType_; }
    void setStartValue(int value) { startValue_ = value; }
    int getStartValue() const { return startValue_; }
    // Shows the number (or the tick at 0) and plays "minus", then idles again after 1 s.
    void setCurrentValue(int value);
    int getCurrentValue() const { return currentValue_; }
    // The current value less n, not below 0.
    void minusCurrentValue(int n);

    // The picture of the condition's icon; "" for the score, which has no widget.
    static std::string getIconPicture(kClear::Type type);

    void onEnter() override;
    void onLayoutLoaded() override;

    // For tests: the layout's children (null without the layout) and the animation last played.
    engine::Sprite* icon() const { return icon_; }
    engine::Node* text() const { return text_; }
    engine::Node* check() const { return check_; }
    engine::Timeline* timeline() const { return timeline_; }
    const std::string& lastAnimation() const { return lastAnimation_; }

protected:
    ~ConditionNode() override;

private:
    void attachTimeline();
    void play(const std::string& animation);
    void startIdle();

    kClear::Type clearType_ = kClear::Score;
    int startValue_ = 0;
    int currentValue_ = 0;
    engine::Sprite* icon_ = nullptr;  // children of the layout
    engine::Node* text_ = nullptr;
    engine::Node* check_ = nullptr;
    engine::Timeline* timeline_ = nullptr;  // retained
    std::string lastAnimation_;
};
