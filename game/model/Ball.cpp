/*
 * Decides how one ball changes kind, counts down and is marked to vanish. The setVanish methods
 * record only a reason and a delay and leave the type alone. Normal replaces a Bomb reason, and
 * Bomb replaces Item and Neighbor, while the delay can only go down until resetVanish clears both.
 */
#include "model/Ball.h"

int Ball::score(kBall::Type type) {
    if (type >= kBall::Red && type <= kBall::Purple) return 20;
    if (kBall::Util::isBakudan(type)) return 40;
    if (type >= kBall::Block1 && type <= kBall::Waffle) return 50;
    return 0;
}

bool Ball::equalType(kBall::Type other, bool strict) const {
    // Relies on the numbering: a strict comparison fails for kinds above BakudanPurple, even when
    // both are the same.
    if (strict && (type_ > kBall::BakudanPurple || other > kBall::BakudanPurple)) return false;
    return kBall::Util::convertNormalBallIfBakudan(type_) ==
           kBall::Util::convertNormalBallIfBakudan(other);
}

bool Ball::setType(kBall::Type type) {
    if (type == type_) return false;
    if (type == kBall::CircleWait) {
        if (bomb_ != kBomb::Circle) return false;
        bomb_ = kBomb::None;
    }
    type_ = type;
    return true;
}

void Ball::setBomb(kBomb::Type type) {
    if (isBakudan()) type_ = kBall::Util::convertNormalBallIfBakudan(type_);
    bomb_ = type;
    if (type == kBomb::Miracle || type == kBomb::Wheel) type_ = kBall::None;
}

bool Ball::changeBakudan(int count) {
    if (!kBall::Util::isColor(type_)) return false;
    // Needs the countdown kinds in the colours' order, with colours counted from 0: colour 2
    // becomes BakudanRed + 2.
    type_ = static_cast<kBall::Type>(kBall::BakudanRed + type_);
    changeBomb_ = kBomb::None;
    bomb_ = kBomb::None;
    countBakudan_ = count;
    return true;
}

bool Ball::hitGimmick() {
    // Block4 takes four hits: three step it down to Block1 and return false, the fourth removes
    // it.
    if (type_ >= kBall::Block2 && type_ <= kBall::Block4) {
        type_ = static_cast<kBall::Type>(type_ - 1);
        return false;
    }
    type_ = kBall::None;
    return true;
}

bool Ball::decrementCountBakudan() {
    if (!isBakudan()) return true;
    // A count of 2 becomes 1 and returns true; 1 becomes 0 and returns false, and the count never
    // ends below 0.
    countBakudan_ = countBakudan_ <= 1 ? 0 : countBakudan_ - 1;
    return countBakudan_ > 0;
}

bool Ball::lowerDelay(float delay) {
    // -1 means no delay yet. Without that test no delay of 0 or more could be stored, as none is
    // below -1.
    if (delay_ == -1.0f || delay < delay_) {
        delay_ = delay;
        return true;
    }
    return false;
}

bool Ball::setVanishFromNormal(float delay) {
    if (isDrop() || isCircleWait()) return false;
    const bool lowered = lowerDelay(delay);
    reason_ = ReasonNormal;
    return lowered;
}

bool Ball::setVanishFromBomb(float delay) {
    if (isDrop() || isCircleWait()) return false;
    const bool lowered = lowerDelay(delay);
    if (reason_ != ReasonNormal) reason_ = ReasonBomb;
    return lowered;
}

bool Ball::setVanishFromItem(float delay) {
    if (isDrop() || isCircleWait()) return false;
    const bool lowered = lowerDelay(delay);
    // An earlier reason stays, though the delay may still have been lowered.
    if (reason_ == ReasonNone) reason_ = ReasonItem;
    return lowered;
}

void Ball::setVanishFromNeighbor() {
    if (isDrop() || isCircleWait()) return;
    // Sets no delay, so a marked ball can still have a vanishDelay() of -1.
    if (reason_ == ReasonNone) reason_ = ReasonNeighbor;
}

void Ball::setVanishFromDrop() {
    if (isDrop()) reason_ = ReasonDrop;
}

bool Ball::needVanishWithNeighbor() const {
    return !isGimmick() && !isDrop() && reason_ != ReasonBomb && reason_ != ReasonItem;
}

bool Ball::needCheckBombVanishAgain() const {
    return !isGimmick() && !isDrop() && reason_ == ReasonBomb;
}

bool Ball::hitByBlast(float delay) {
    // A ball already marked keeps its reason and delay, even if this blast would reach it sooner.
    if (!needVanish()) {
        if (isCircleWait()) {
            resetVanish();
        } else {
            setVanishFromBomb(delay);
        }
    }
    return isPassingBomb();
}
