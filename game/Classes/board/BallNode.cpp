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
    if (type >= kBall::Red && type <= kBall::Purple) return 20;
    if (kBall::Util::isBakudan(type)) return 40;
    if (type >= kBall::Block1 && type <= kBall::Waffle) return 50;
    return 0;
}

bool BallNode::init(kBall::Type type) {
    if (!Node::init()) return false;
    setCascadeOpacity(true);
    setContentSize(BallSize);
    setAnchor({0.5f, 0.5f});
    ballType_ = type;
    body_ = BoardPicture::create(bodyPictureName(type));
    const float scale = BallSize.width / BallImageSize.width * getImageScale(type);
    body_->setScale(scale, BallSize.height / BallImageSize.height * getImageScale(type));
    body_->setPosition(BallSize.width * 0.5f, BallSize.height * 0.5f);
    addChild(body_, 0, TagBody);
    return true;
}

bool BallNode::equalBallType(kBall::Type other, bool strict) const {
    if (strict && (ballType_ > kBall::BakudanPurple || other > kBall::BakudanPurple)) return false;
    return kBall::Util::convertNormalBallIfBakudan(ballType_) ==
           kBall::Util::convertNormalBallIfBakudan(other);
}

bool BallNode::lowerDelay(float delay) {
    if (vanishDelayTime_ == -1.0f) {
        vanishDelayTime_ = delay;
        return true;
    }
    if (delay < vanishDelayTime_) {
        vanishDelayTime_ = delay;
        return true;
    }
    return false;
}

bool BallNode::setVanishFromNormal(float delay) {
    if (isDrop() || isCircleWait()) return false;
    const bool lowered = lowerDelay(delay);
    vanishReason_ = ReasonNormal;
    return lowered;
}

bool BallNode::setVanishFromBomb(float delay) {
    if (isDrop() || isCircleWait()) return false;
    const bool lowered = lowerDelay(delay);
    if (vanishReason_ != ReasonNormal) vanishReason_ = ReasonBomb;
    return lowered;
}

bool BallNode::setVanishFromItem(float delay) {
    if (isDrop() || isCircleWait()) return false;
    const bool lowered = lowerDelay(delay);
    if (vanishReason_ == ReasonNone) vanishReason_ = ReasonItem;
    return lowered;
}

void BallNode::setVanishFromNeighbor() {
    if (isDrop() || isCircleWait()) return;
    if (vanishReason_ == ReasonNone) vanishReason_ = ReasonNeighbor;
}

void BallNode::setVanishFromDrop() {
    if (isDrop()) vanishReason_ = ReasonDrop;
}

void BallNode::resetVanish() {
    vanishDelayTime_ = -1.0f;
    vanishReason_ = ReasonNone;
}

bool BallNode::needVanishWithNeighbor() const {
    return !isGimmick() && !isDrop() && vanishReason_ != ReasonBomb && vanishReason_ != ReasonItem;
}

bool BallNode::needCheckBombVanishAgain() const {
    return !isGimmick() && !isDrop() && vanishReason_ == ReasonBomb;
}

void BallNode::setBallType(kBall::Type type) {
    if (type == ballType_) return;
    if (type == kBall::CircleWait) {
        if (bombType_ != kBomb::Circle) return;
        bombType_ = kBomb::None;
        if (body_ && !body_->childByTag(TagCircleWaitBlink)) {
            auto* blink = BoardPicture::create(body_->picture());
            blink->setPosition(body_->contentSize().width * 0.5f,
                               body_->contentSize().height * 0.5f);
            blink->setOpacity(0);
            blink->setAdditive(true);
            blink->runAction(engine::RepeatForever::create(engine::Sequence::create(
                {engine::FadeTo::create(0.4f, 200), engine::FadeTo::create(0.4f, 0)})));
            body_->addChild(blink, 0, TagCircleWaitBlink);
        }
        ballType_ = type;
        kindChanged();
        return;
    }
    if (body_) body_->removeChildByTag(TagCircleWaitBlink);
    ballType_ = type;
    kindChanged();
}

std::string BallNode::bombPicture(kBomb::Type type) const {
    const std::string prefix = imageName(ballType_);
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
    if (isBakudan()) {
        removeChildByTag(TagCountLabel);
        ballType_ = kBall::Util::convertNormalBallIfBakudan(ballType_);
    }
    bombType_ = type;
    kindChanged();
    if (type == kBomb::None) return;
    if (body_) body_->setPicture(bombPicture(type));
    if (type == kBomb::Miracle || type == kBomb::Wheel) {
        ballType_ = kBall::None;
        kindChanged();
    }
}

void BallNode::changeBakudan(int count) {
    if (!kBall::Util::isColor(ballType_)) return;
    ballType_ = static_cast<kBall::Type>(kBall::BakudanRed + ballType_);
    changeBombType_ = kBomb::None;
    bombType_ = kBomb::None;
    kindChanged();
    redraw();
    countBakudan_ = count;
    drawCountBakudanLabel(count);
}

void BallNode::changeGimmick(kBall::Type type) {
    setBallType(type);
    redraw();
}

bool BallNode::vanishGimmick() {
    if (ballType_ >= kBall::Block2 && ballType_ <= kBall::Block4) {
        setBallType(static_cast<kBall::Type>(ballType_ - 1));
        return false;
    }
    setBallType(kBall::None);
    return true;
}

void BallNode::redraw() {
    if (body_) body_->setPicture(imageName(ballType_) + ".png");
}

void BallNode::addCountBakudan(int n) {
    countBakudan_ += n;
    drawCountBakudanLabel(countBakudan_);
}

bool BallNode::decrementCountBakudan() {
    if (!isBakudan()) return true;
    countBakudan_ = countBakudan_ <= 1 ? 0 : countBakudan_ - 1;
    drawCountBakudanLabel(countBakudan_);
    return countBakudan_ > 0;
}

void BallNode::drawCountBakudanLabel(int count) {
    if (!isBakudan()) return;
    auto* label = static_cast<BoardPicture*>(childByTag(TagCountLabel));
    if (!label) {
        label = BoardPicture::create("");
        label->setText("00");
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
    pulse->setTag(TagHintAnimation);
    runAction(pulse);
}

void BallNode::stopHintAnimation() {
    stopActionsByTag(TagHintAnimation);
    setScale(1.0f);
}

void BallNode::setStaticPosition(engine::Vec2 position) {
    const engine::Vec2 previous = staticPosition_;
    staticPosition_ = position;
    if (observer_ && !(previous == position)) observer_->ballStaticPositionChanged(this, previous);
}
