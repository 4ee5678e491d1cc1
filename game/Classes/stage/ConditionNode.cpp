/*
 * Shows one condition and animates it from two places: a timeline run by the widget itself, and
 * delayed sequences run by the icon. createWithCsb loads the layout and then attaches the
 * timeline, which needs the icon that onLayoutLoaded looks up. setCurrentValue cancels the icon's
 * pending sequence, plays the count-down animation and schedules startIdle, which from then on
 * reschedules itself. The child pointers and the timeline may be null, so they are tested before
 * use.
 */
#include "stage/ConditionNode.h"

#include <algorithm>

#include "board/BoardTypes.h"
#include "engine/core/Actions.h"
#include "engine/core/Random.h"
#include "engine/core/Ref.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/Timeline.h"
#include "engine/ui/Widget.h"

const engine::Size ConditionNode::Size{94.0f, 94.0f};

namespace {
// The icon fills this much of the widget, whatever the size of its picture.
constexpr float kIconSize = 74.0f;
}  // namespace

ConditionNode* ConditionNode::create() {
    return engine::createRef<ConditionNode>();
}

void ConditionNode::registerReader() {
    engine::LayoutLoader::registerReader(ReaderName, [] { return ConditionNode::create(); });
}

ConditionNode* ConditionNode::createWithCsb() {
    std::string error;
    auto* node = dynamic_cast<ConditionNode*>(engine::LayoutLoader::createNode(LayoutFile, &error));
    // A layout that fails to load, or whose root is another class, still gives a widget: a bare
    // one that counts but has no picture.
    if (!node) node = create();
    node->setContentSize(Size);
    node->setAnchor({0.5f, 0.5f});
    node->attachTimeline();
    return node;
}

ConditionNode::~ConditionNode() {
    if (timeline_) timeline_->release();
}

void ConditionNode::onLayoutLoaded() {
    icon_ = findDescendant<engine::Sprite>("icon");
    text_ = findDescendant("text");
    check_ = findDescendant("check");
}

void ConditionNode::attachTimeline() {
    if (!icon_) return;
    engine::Timeline* timeline = engine::LayoutLoader::createTimeline(LayoutFile);
    if (!timeline) return;
    timeline_ = timeline;
    // play() uses this pointer long after the loader has handed it over, so the widget holds its
    // own reference until the destructor releases it.
    timeline_->retain();
    runAction(timeline_);
}

std::string ConditionNode::getIconPicture(kClear::Type type) {
    switch (type) {
        case kClear::Score:
            return "";
        case kClear::Jelly:
            return "images/play_stage/gimmick_back/1.png";
        case kClear::BombLine:
            return "images/ball/bomb_line.png";
        case kClear::BombCircle:
            return "images/ball/bomb_circle.png";
        case kClear::BombMiracle:
            return "images/ball/bomb_miracle.png";
        case kClear::MixLineLine:
            return "images/ball/bomb_ll.png";
        case kClear::MixLineCircle:
            return "images/ball/bomb_lc.png";
        case kClear::MixCircleCircle:
            return "images/ball/bomb_cc.png";
        case kClear::MixMiracleLine:
            return "images/ball/bomb_ml.png";
        case kClear::MixMiracleCircle:
            return "images/ball/bomb_mc.png";
        case kClear::MixMiracleMiracle:
            return "images/ball/bomb_mm.png";
        default:
            break;
    }
    // Drops and colours show the ball they count.
    const int ball = kClear::getBallType(type);
    // A negative number means the type counts no ball; setClearType then leaves the icon's picture
    // as it is.
    if (ball < 0) return "";
    return std::string(kBall::Util::getImagePrefix(static_cast<kBall::Type>(ball))) + ".png";
}

void ConditionNode::setClearType(kClear::Type type) {
    clearType_ = type;
    if (!icon_) return;
    const std::string picture = getIconPicture(type);
    if (picture.empty() || !icon_->setTexture(picture)) return;
    const engine::Size size = icon_->contentSize();
    // The longer side decides, so the picture keeps its proportions: 148 x 100 is scaled by 74 /
    // 148 = 0.5 to 74 x 50.
    if (!size.isEmpty()) icon_->setScale(kIconSize / std::max(size.width, size.height));
}

void ConditionNode::setCurrentValue(int value) {
    currentValue_ = value;
    if (check_) check_->setVisible(value <= 0);
    if (text_) {
        text_->setVisible(value > 0);
        if (auto* label = dynamic_cast<engine::Text*>(text_))
            label->setString(std::to_string(value));
    }
    // An idle still waiting on the icon could cut "minus" short, so it is stopped first. A second
    // count within the 1 s also restarts that delay.
    if (icon_) icon_->stopAllActions();
    play("minus");
    if (icon_) {
        icon_->runAction(engine::Sequence::create(
            {engine::Delay::create(1.0f), engine::Call::create([this] { startIdle(); })}));
    }
}

void ConditionNode::minusCurrentValue(int n) {
    setCurrentValue(std::max(0, currentValue_ - n));
}

void ConditionNode::onEnter() {
    Node::onEnter();
    startIdle();
}

void ConditionNode::play(const std::string& animation) {
    lastAnimation_ = animation;
    if (timeline_) timeline_->play(animation, false);
}

void ConditionNode::startIdle() {
    if (!icon_) return;
    // Keeps a single idle loop when one is already pending, as when onEnter follows a
    // setCurrentValue made before the widget was added.
    icon_->stopAllActions();
    // Each widget waits its own while, so a row of them never bobs in step.
    const float wait = 0.5f + static_cast<float>(engine::Random::next32() % 1001) / 1000.0f;
    // One round is a wait of 0.5 to 1.5 s, "idel", 1 s more, then startIdle again with a new
    // random wait.
    icon_->runAction(engine::Sequence::create(
        {engine::Delay::create(wait), engine::Call::create([this] { play("idel"); }),
         engine::Delay::create(1.0f), engine::Call::create([this] { startIdle(); })}));
}
