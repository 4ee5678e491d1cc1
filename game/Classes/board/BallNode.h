#pragma once

#include <cstdint>
#include <string>

#include "board/BoardTypes.h"
#include "engine/core/Geometry.h"
#include "engine/core/Node.h"
#include "model/Ball.h"
#include "model/Cell.h"

class BoardPicture;

// One ball of the board on screen: the rules' ball (model/Ball: its kind, bomb, vanish marks and
// countdown), its static position (the centre of the cell it belongs to, wherever an animation
// currently shows it) and its motion. The board decides everything; the node draws the ball.
class BallNode : public engine::Node {
public:
    enum Status : int {
        Static = 0,
        Created = 1,
        Falling = 2,
    };

    using VanishReason = Ball::VanishReason;
    static constexpr VanishReason ReasonNone = Ball::ReasonNone;
    static constexpr VanishReason ReasonNormal = Ball::ReasonNormal;
    static constexpr VanishReason ReasonBomb = Ball::ReasonBomb;
    static constexpr VanishReason ReasonNeighbor = Ball::ReasonNeighbor;
    static constexpr VanishReason ReasonDrop = Ball::ReasonDrop;
    static constexpr VanishReason ReasonItem = Ball::ReasonItem;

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
    // The ball as the rules see it.
    const Ball& model() const { return ball_; }
    // The marks the match pass writes (vanish marks, counts, the bomb to become); kinds change
    // only through the node, which draws them and tells the board.
    Ball& marks() { return ball_; }
    virtual kBomb::Type getBombType() const { return ball_.bomb(); }
    virtual void setBombType(kBomb::Type type);
    virtual kBomb::Type getChangeBombType() const { return ball_.changeBomb(); }
    virtual void setChangeBombType(kBomb::Type type) { ball_.setChangeBomb(type); }
    virtual kBall::Type getBallType() const { return ball_.type(); }
    virtual bool getIsChecked() const { return ball_.isChecked(); }
    virtual void setIsChecked(bool checked) { ball_.setChecked(checked); }
    virtual bool getIsSwapingObject() const { return ball_.isSwapingObject(); }
    virtual void setIsSwapingObject(bool value) { ball_.setSwapingObject(value); }
    virtual bool getIsSwapingSubject() const { return ball_.isSwapingSubject(); }
    virtual void setIsSwapingSubject(bool value) { ball_.setSwapingSubject(value); }
    virtual int getCountVanish() const { return ball_.countVanish(); }
    virtual void setCountVanish(int count) { ball_.setCountVanish(count); }
    virtual Status getStatus() const { return status_; }
    virtual void setStatus(Status status) {
        if (status == status_) return;
        const Status previous = status_;
        status_ = status;
        if (observer_) observer_->ballStatusChanged(this, previous);
    }
    virtual engine::Vec2 getStaticPosition() const { return staticPosition_; }
    virtual float getVanishDelayTime() const { return ball_.vanishDelay(); }

    // Kind questions.
    bool isBomb() const { return ball_.isBomb(); }
    bool isGimmick() const { return ball_.isGimmick(); }
    bool isDrop() const { return ball_.isDrop(); }
    bool isBakudan() const { return ball_.isBakudan(); }
    bool isPassingBomb() const { return ball_.isPassingBomb(); }
    bool isSwaping() const { return ball_.isSwaping(); }
    bool isCircleWait() const { return ball_.isCircleWait(); }
    bool equalBallType(kBall::Type other, bool strict) const {
        return ball_.equalType(other, strict);
    }

    // Vanish marks; each returns whether the delay was lowered.
    bool setVanishFromNormal(float delay) { return ball_.setVanishFromNormal(delay); }
    bool setVanishFromBomb(float delay) { return ball_.setVanishFromBomb(delay); }
    bool setVanishFromItem(float delay) { return ball_.setVanishFromItem(delay); }
    void setVanishFromNeighbor() { ball_.setVanishFromNeighbor(); }
    void setVanishFromDrop() { ball_.setVanishFromDrop(); }
    void setVanishForce() { ball_.setVanishForce(); }
    void resetVanish() { ball_.resetVanish(); }
    VanishReason getVanishReason() const { return ball_.vanishReason(); }
    bool needVanish() const { return ball_.needVanish(); }
    bool needVanishExcludeReasonNeighbor() const { return ball_.needVanishExcludeReasonNeighbor(); }
    bool needVanishWithNeighbor() const { return ball_.needVanishWithNeighbor(); }
    bool needCheckBombVanishAgain() const { return ball_.needCheckBombVanishAgain(); }
    void setAlreadyBombEffect() { ball_.setAlreadyBombEffect(true); }
    void resetAlreadyBombEffect() { ball_.setAlreadyBombEffect(false); }
    bool alreadyBombEffect() const { return ball_.alreadyBombEffect(); }
    void resetChangeBombType() { ball_.resetChangeBomb(); }
    void resetBombType() {
        ball_.resetBomb();
        kindChanged();
    }
    void resetCountVanish() { ball_.setCountVanish(0); }
    void incrementCountVanish() { ball_.setCountVanish(ball_.countVanish() + 1); }

    // Kind changes.
    void setBallType(kBall::Type type);
    void changeBakudan(int count);
    void changeGimmick(kBall::Type type);
    // One hit on a gimmick ball; true when it is gone.
    bool vanishGimmick();
    void redraw();

    // Countdown.
    int getCountBakudan() const { return ball_.countBakudan(); }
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
    void kindChanged() {
        if (observer_) observer_->ballKindChanged(this);
    }
    std::string bombPicture(kBomb::Type type) const;

    Ball ball_;
    engine::Vec2 staticPosition_;
    Status status_ = Created;
    BoardPicture* body_ = nullptr;
    Observer* observer_ = nullptr;
    Cell boardCell_;
    std::uint32_t listOrder_ = 0;
};
