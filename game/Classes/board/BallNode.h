#pragma once

#include <cstdint>
#include <string>

#include "board/BoardTypes.h"
#include "board/Cell.h"
#include "engine/core/Geometry.h"
#include "engine/core/Node.h"

class BoardPicture;

// One ball of the board: its kind, the bomb it carries, the marks the match and vanish passes
// write on it, a countdown for countdown bombs, and its static position (the centre of the cell
// it belongs to, wherever an animation currently shows it). The board decides everything; the
// ball keeps state, draws itself and answers questions about its kind.
class BallNode : public engine::Node {
public:
    enum Status : int {
        Static = 0,
        Created = 1,
        Falling = 2,
    };

    enum VanishReason : int {
        ReasonNone = 0,
        ReasonNormal = 1,
        ReasonBomb = 2,
        ReasonNeighbor = 3,
        ReasonDrop = 4,
        ReasonItem = 5,
    };

    static constexpr int TagBody = 59;
    static constexpr int TagCircleWaitBlink = 60;
    static constexpr int TagCountLabel = 61;
    static constexpr int TagHintAnimation = 99996;

    static const engine::Size BallSize;
    static const engine::Size BallImageSize;
    static const engine::Size FrameSizeTate;
    static const engine::Size FrameSizeYoko;
    static const engine::Size FrameSizeCorner;

    // Told whenever a ball's static position, its kind (ball type or bomb) or its motion status
    // changes, so a cell index, the move search and gravity can follow the balls.
    class Observer {
    public:
        virtual void ballStaticPositionChanged(BallNode* ball, engine::Vec2 previous) = 0;
        virtual void ballKindChanged(BallNode* ball) = 0;
        virtual void ballStatusChanged(BallNode* ball, Status previous) = 0;

    protected:
        ~Observer() = default;
    };

    static BallNode* create(kBall::Type type);
    static float getImageScale(kBall::Type type);
    static int getScore(kBall::Type type);

    virtual bool init(kBall::Type type);
    virtual kBomb::Type getBombType() const { return bombType_; }
    virtual void setBombType(kBomb::Type type);
    virtual kBomb::Type getChangeBombType() const { return changeBombType_; }
    virtual void setChangeBombType(kBomb::Type type) { changeBombType_ = type; }
    virtual kBall::Type getBallType() const { return ballType_; }
    virtual bool getIsChecked() const { return isChecked_; }
    virtual void setIsChecked(bool checked) { isChecked_ = checked; }
    virtual bool getIsSwapingObject() const { return isSwapingObject_; }
    virtual void setIsSwapingObject(bool value) { isSwapingObject_ = value; }
    virtual bool getIsSwapingSubject() const { return isSwapingSubject_; }
    virtual void setIsSwapingSubject(bool value) { isSwapingSubject_ = value; }
    virtual int getCountVanish() const { return countVanish_; }
    virtual void setCountVanish(int count) { countVanish_ = count; }
    virtual Status getStatus() const { return status_; }
    virtual void setStatus(Status status) {
        if (status == status_) return;
        const Status previous = status_;
        status_ = status;
        if (observer_) observer_->ballStatusChanged(this, previous);
    }
    virtual engine::Vec2 getStaticPosition() const { return staticPosition_; }
    virtual float getVanishDelayTime() const { return vanishDelayTime_; }

    // Kind questions.
    bool isBomb() const { return ballType_ != kBall::CircleWait && bombType_ != kBomb::None; }
    bool isGimmick() const { return kBall::Util::isGimmick(ballType_); }
    bool isDrop() const { return kBall::Util::isDrop(ballType_); }
    bool isBakudan() const { return kBall::Util::isBakudan(ballType_); }
    bool isPassingBomb() const { return ballType_ != kBall::WallChoco; }
    bool isSwaping() const { return isSwapingObject_ || isSwapingSubject_; }
    bool isCircleWait() const { return ballType_ == kBall::CircleWait; }
    bool equalBallType(kBall::Type other, bool strict) const;

    // Vanish marks; each returns whether the delay was lowered.
    bool setVanishFromNormal(float delay);
    bool setVanishFromBomb(float delay);
    bool setVanishFromItem(float delay);
    void setVanishFromNeighbor();
    void setVanishFromDrop();
    void setVanishForce() { vanishReason_ = ReasonNormal; }
    void resetVanish();
    VanishReason getVanishReason() const { return vanishReason_; }
    bool needVanish() const { return vanishReason_ != ReasonNone; }
    bool needVanishExcludeReasonNeighbor() const {
        return vanishReason_ != ReasonNone && vanishReason_ != ReasonNeighbor;
    }
    bool needVanishWithNeighbor() const;
    bool needCheckBombVanishAgain() const;
    void setAlreadyBombEffect() { alreadyBombEffect_ = true; }
    void resetAlreadyBombEffect() { alreadyBombEffect_ = false; }
    bool alreadyBombEffect() const { return alreadyBombEffect_; }
    void resetChangeBombType() { changeBombType_ = kBomb::None; }
    void resetBombType() {
        bombType_ = kBomb::None;
        kindChanged();
    }
    void resetCountVanish() { countVanish_ = 0; }
    void incrementCountVanish() { ++countVanish_; }

    // Kind changes.
    void setBallType(kBall::Type type);
    void changeBakudan(int count);
    void changeGimmick(kBall::Type type);
    // One hit on a gimmick ball; true when it is gone.
    bool vanishGimmick();
    void redraw();

    // Countdown.
    int getCountBakudan() const { return countBakudan_; }
    void addCountBakudan(int n);
    // False when the bomb went off (its count reached 0).
    bool decrementCountBakudan();
    void drawCountBakudanLabel(int count);

    // Presentation.
    float getBodyScale() const;
    // The body picture's name (our stand-in for its texture).
    const std::string& getBodyTexture() const;
    BoardPicture* getBody() const { return body_; }
    void vanish() { removeFromParent(); }
    void startHintAnimation();
    void stopHintAnimation();
    void setStaticPosition(engine::Vec2 position);
    void adjustPosition() { setPosition(staticPosition_); }

    // The board that indexes this ball (none while it is off the board).
    void setObserver(Observer* observer) { observer_ = observer; }
    Observer* observer() const { return observer_; }
    // The cell of the static position, kept by the observing board.
    Cell boardCell() const { return boardCell_; }
    void setBoardCell(Cell cell) { boardCell_ = cell; }
    // Numbers the board gives its balls as it appends them to its list, rising with list order.
    std::uint32_t listOrder() const { return listOrder_; }
    void setListOrder(std::uint32_t order) { listOrder_ = order; }

private:
    bool lowerDelay(float delay);
    void kindChanged() {
        if (observer_) observer_->ballKindChanged(this);
    }
    std::string bombPicture(kBomb::Type type) const;

    kBall::Type ballType_ = kBall::Red;
    kBomb::Type bombType_ = kBomb::None;
    kBomb::Type changeBombType_ = kBomb::None;
    int countBakudan_ = 0;
    bool alreadyBombEffect_ = false;
    engine::Vec2 staticPosition_;
    VanishReason vanishReason_ = ReasonNone;
    float vanishDelayTime_ = -1.0f;
    bool isChecked_ = false;
    bool isSwapingObject_ = false;
    bool isSwapingSubject_ = false;
    int countVanish_ = 0;
    Status status_ = Created;
    BoardPicture* body_ = nullptr;
    Observer* observer_ = nullptr;
    Cell boardCell_;
    std::uint32_t listOrder_ = 0;
};
