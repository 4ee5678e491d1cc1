/*
 * Shows one ball of the rules as a node: a change of kind goes to the model ball_ first, then the
 * observer is told, and the picture or countdown label follows where the method draws it.
 * setBallType and vanishGimmick leave the body's picture as it was, so a new look needs redraw,
 * which changeGimmick calls itself. The body is a child with its own scale, which leaves the
 * node's scale free for the hint pulse.
 */
#include "board/BallNode.h"

#include <algorithm>
#include <array>

#include "board/BoardPicture.h"
#include "engine/core/Actions.h"
#include "engine/core/Ref.h"

const engine::Size BallNode::BallSize{70.0f, 70.0f};
const engine::Size BallNode::BallImageSize{120.0f, 120.0f};
const engine::Size BallNode::FrameSizeTate{86.0f, 86.0f};
const engine::Size BallNode::FrameSizeYoko{86.0f, 86.0f};
const engine::Size BallNode::FrameSizeCorner{86.0f, 86.0f};

namespace {
std::string imageName(kBall::Type type) {
    return std::string(kBall::Util::getImagePrefix(type));
}

// The body picture of each kind, named once: refills make balls by the thousand a second.
constexpr int kNamedKinds = 32;
const std::string& bodyPictureName(kBall::Type type) {
    // A kind outside 0 to 31 has no slot in the table, so its name is rebuilt in one shared
    // string; the returned reference holds that name only until the next such call.
    if (type < 0 || type >= kNamedKinds) {
        static std::string other;
        other = imageName(type) + ".png";
        return other;
    }
    static const std::array<std::string, kNamedKinds> names = [] {
        std::array<std::string, kNamedKinds> all;
        for (int kind = 0; kind < kNamedKinds; ++kind) {
            all[static_cast<std::size_t>(kind)] =
                imageName(static_cast<kBall::Type>(kind)) + ".png";
        }
        return all;
    }();
    return names[static_cast<std::size_t>(type)];
}
}  // namespace

BallNode* BallNode::create(kBall::Type type) {
    return engine::createRef<BallNode>(type);
}

float BallNode::getImageScale(kBall::Type type) {
    return type < 6 ? 0.95f : 1.0f;
}

int BallNode::getScore(kBall::Type type) {
    return Ball::score(type);
}

bool BallNode::init(kBall::Type type) {
    if (!Node::init()) return false;
    setCascadeOpacity(true);
    setContentSize(BallSize);
    setAnchor({0.5f, 0.5f});
    ball_ = Ball(type);
    body_ = BoardPicture::create(bodyPictureName(type));
    // A 120-unit picture is shrunk to the 70-unit cell: 70 / 120 is about 0.583, and kinds below 6
    // take a further 0.95, about 0.554, so they span 66.5 units and leave a small gap between
    // neighbours.
    const float scale = BallSize.width / BallImageSize.width * getImageScale(type);
    body_->setScale(scale, BallSize.height / BallImageSize.height * getImageScale(type));
    body_->setPosition(BallSize.width * 0.5f, BallSize.height * 0.5f);
    addChild(body_, 0, TagBody);
    return true;
}

void BallNode::setBallType(kBall::Type type) {
    if (type == kBall::CircleWait) {
        // When the model answers false, neither the blink nor the observer's notice follows.
        if (!ball_.setType(type)) return;
        if (body_ && !body_->childByTag(TagCircleWaitBlink)) {
            // The blink copies the body's current picture and sits at its centre as a child, so it
            // shares the body's scale. The tag check above keeps a second one from being stacked
            // on it.
            auto* blink = BoardPicture::create(body_->picture());
            blink->setPosition(body_->contentSize().width * 0.5f,
                               body_->contentSize().height * 0.5f);
            blink->setOpacity(0);
            blink->setAdditive(true);
            blink->runAction(engine::RepeatForever::create(engine::Sequence::create(
                {engine::FadeTo::create(0.4f, 200), engine::FadeTo::create(0.4f, 0)})));
            body_->addChild(blink, 0, TagCircleWaitBlink);
        }
        kindChanged();
        return;
    }
    if (type == ball_.type()) return;
    // Any other kind ends the waiting state, so its blink must go too; removal comes after the
    // equality test because an unchanged kind has nothing to undo.
    if (body_) body_->removeChildByTag(TagCircleWaitBlink);
    ball_.setType(type);
    kindChanged();
}

std::string BallNode::bombPicture(kBomb::Type type) const {
    const std::string prefix = imageName(ball_.type());
    switch (type) {
        case kBomb::LineHorizontal:
            return prefix + "_h.png";
        case kBomb::LineVertical:
            return prefix + "_v.png";
        case kBomb::Circle:
            return prefix + "_c.png";
        case kBomb::Stick:
            return prefix + "_s.png";
        case kBomb::Miracle:
            return "images/ball/bomb_miracle.png";
        case kBomb::Wheel:
            return "images/ball/item_wheel.png";
        default:
            return "";
    }
}

void BallNode::setBombType(kBomb::Type type) {
    // Asked before setBomb, while the model still answers for the old state; afterwards the label
    // might no longer be recognised as due for removal.
    if (isBakudan()) removeChildByTag(TagCountLabel);
    ball_.setBomb(type);
    kindChanged();
    // With None the observer has been told but the body keeps its picture until redraw is called.
    if (type == kBomb::None) return;
    if (body_) body_->setPicture(bombPicture(type));
}

void BallNode::changeBakudan(int count) {
    // The model must change first, since drawCountBakudanLabel does nothing unless isBakudan is
    // true.
    if (!ball_.changeBakudan(count)) return;
    kindChanged();
    redraw();
    drawCountBakudanLabel(count);
}

void BallNode::changeGimmick(kBall::Type type) {
    setBallType(type);
    redraw();
}

bool BallNode::vanishGimmick() {
    const kBall::Type before = ball_.type();
    const bool gone = ball_.hitGimmick();
    // A hit may turn the gimmick into another kind without removing it, so the notice depends on
    // the type comparison and not on the result.
    if (ball_.type() != before) kindChanged();
    return gone;
}

void BallNode::redraw() {
    // Uses the ball's type alone, so a bomb picture set by setBombType is replaced by the plain
    // one.
    if (body_) body_->setPicture(imageName(ball_.type()) + ".png");
}

void BallNode::addCountBakudan(int n) {
    ball_.addCountBakudan(n);
    drawCountBakudanLabel(ball_.countBakudan());
}

bool BallNode::decrementCountBakudan() {
    // True here means nothing went off, so a caller can run this over balls of mixed kinds.
    if (!isBakudan()) return true;
    const bool counting = ball_.decrementCountBakudan();
    drawCountBakudanLabel(ball_.countBakudan());
    return counting;
}

void BallNode::drawCountBakudanLabel(int count) {
    if (!isBakudan()) return;
    auto* label = static_cast<BoardPicture*>(childByTag(TagCountLabel));
    if (!label) {
        label = BoardPicture::create("");
        label->setText("00");
        // The label is made on first use and then reused; in a 70-unit ball it stands at 35 - 17 =
        // 18 on both axes.
        label->setPosition(contentSize().width * 0.5f - 17.0f, contentSize().height * 0.5f - 17.0f);
        addChild(label, 0, TagCountLabel);
    }
    label->setText(std::to_string(count));
}

float BallNode::getBodyScale() const {
    return body_ ? body_->scale() : 1.0f;
}

const std::string& BallNode::getBodyTexture() const {
    static const std::string none;
    return body_ ? body_->picture() : none;
}

void BallNode::startHintAnimation() {
    auto* pulse = engine::RepeatForever::create(engine::Sequence::create(
        {engine::ScaleTo::create(0.2f, 1.2f), engine::ScaleTo::create(0.2f, 1.0f),
         engine::Delay::create(0.2f)}));
    // The tag is on the outer repeat, so stopping by tag ends the whole 0.6 second cycle.
    pulse->setTag(TagHintAnimation);
    runAction(pulse);
}

void BallNode::stopHintAnimation() {
    stopActionsByTag(TagHintAnimation);
    // The pulse can be stopped anywhere between 1.0 and 1.2, so the resting scale is put back by
    // hand.
    setScale(1.0f);
}

void BallNode::setStaticPosition(engine::Vec2 position) {
    const engine::Vec2 previous = staticPosition_;
    // Stored before the notice, so the observer reads the new position from the ball and the old
    // one from the argument. The node itself moves only with adjustPosition or an animation.
    staticPosition_ = position;
    if (observer_ && !(previous == position)) observer_->ballStaticPositionChanged(this, previous);
}
