#pragma once

#include "model/BoardKinds.h"

// One ball of the board as the rules see it: its kind, the bomb it carries and the one it is to
// become, the marks the match and vanish passes write on it, and a countdown bomb's count. What
// may become of a ball is decided here; drawing it is for whoever shows the board.
class Ball {
public:
    enum VanishReason : int {
        ReasonNone = 0,
        ReasonNormal = 1,
        ReasonBomb = 2,
        ReasonNeighbor = 3,
        ReasonDrop = 4,
        ReasonItem = 5,
    };

    explicit Ball(kBall::Type type = kBall::Red) : type_(type) {}

    static int score(kBall::Type type);

    kBall::Type type() const { return type_; }
    kBomb::Type bomb() const { return bomb_; }
    kBomb::Type changeBomb() const { return changeBomb_; }
    void setChangeBomb(kBomb::Type type) { changeBomb_ = type; }
    void resetChangeBomb() { changeBomb_ = kBomb::None; }

    // Kind questions.
    bool isBomb() const { return type_ != kBall::CircleWait && bomb_ != kBomb::None; }
    bool isGimmick() const { return kBall::Util::isGimmick(type_); }
    bool isDrop() const { return kBall::Util::isDrop(type_); }
    bool isBakudan() const { return kBall::Util::isBakudan(type_); }
    bool isPassingBomb() const { return type_ != kBall::WallChoco; }
    bool isCircleWait() const { return type_ == kBall::CircleWait; }
    // A ball the pre-play items and the closing bonus may turn into a bomb: no bomb, no
    // countdown, no gimmick.
    bool isPlain() const { return !isBomb() && !isBakudan() && !isGimmick(); }
    // Whether this ball counts as the kind; strictly, only colours and countdowns (as their
    // colour) do.
    bool equalType(kBall::Type other, bool strict) const;

    // Kind changes. setType answers whether the type changed: only a Circle bomb can become a
    // waiting Circle, which then carries no bomb.
    bool setType(kBall::Type type);
    // A countdown bomb given a bomb is its plain colour again; a Miracle and a Wheel have no
    // colour.
    void setBomb(kBomb::Type type);
    void resetBomb() { bomb_ = kBomb::None; }
    // Only a colour becomes a countdown bomb; false for any other kind.
    bool changeBakudan(int count);
    // One hit on a gimmick ball: a block loses a layer, anything else goes; true when gone.
    bool hitGimmick();

    // Countdown.
    int countBakudan() const { return countBakudan_; }
    void addCountBakudan(int n) { countBakudan_ += n; }
    // False when the bomb went off (its count reached 0); true for anything but a countdown.
    bool decrementCountBakudan();

    // Vanish marks: the smallest delay and the strongest reason are kept. Each returns whether
    // the delay was lowered. Drops leave only through an exit, waiting Circles only when forced.
    bool setVanishFromNormal(float delay);
    bool setVanishFromBomb(float delay);
    bool setVanishFromItem(float delay);
    void setVanishFromNeighbor();
    void setVanishFromDrop();
    void setVanishForce() { reason_ = ReasonNormal; }
    void resetVanish() {
        delay_ = -1.0f;
        reason_ = ReasonNone;
    }
    VanishReason vanishReason() const { return reason_; }
    float vanishDelay() const { return delay_; }
    bool needVanish() const { return reason_ != ReasonNone; }
    bool needVanishExcludeReasonNeighbor() const {
        return reason_ != ReasonNone && reason_ != ReasonNeighbor;
    }
    // Reached by a bomb's blast: a ball not yet marked goes after the delay (a waiting Circle
    // only loses its marks); whether the blast passes on beyond it.
    bool hitByBlast(float delay);
    // Whether its vanishing hits its neighbours' gimmicks (a bomb's or an item's victims do not).
    bool needVanishWithNeighbor() const;
    // Whether, hit by a bomb, it goes off in its turn.
    bool needCheckBombVanishAgain() const;
    bool alreadyBombEffect() const { return alreadyBombEffect_; }
    void setAlreadyBombEffect(bool value) { alreadyBombEffect_ = value; }

    // The match pass's working marks.
    bool isChecked() const { return checked_; }
    void setChecked(bool value) { checked_ = value; }
    bool isSwapingObject() const { return swapingObject_; }
    void setSwapingObject(bool value) { swapingObject_ = value; }
    bool isSwapingSubject() const { return swapingSubject_; }
    void setSwapingSubject(bool value) { swapingSubject_ = value; }
    bool isSwaping() const { return swapingObject_ || swapingSubject_; }
    int countVanish() const { return countVanish_; }
    void setCountVanish(int count) { countVanish_ = count; }

private:
    bool lowerDelay(float delay);

    kBall::Type type_;
    kBomb::Type bomb_ = kBomb::None;
    kBomb::Type changeBomb_ = kBomb::None;
    int countBakudan_ = 0;
    bool alreadyBombEffect_ = false;
    VanishReason reason_ = ReasonNone;
    float delay_ = -1.0f;
    bool checked_ = false;
    bool swapingObject_ = false;
    bool swapingSubject_ = false;
    int countVanish_ = 0;
};
