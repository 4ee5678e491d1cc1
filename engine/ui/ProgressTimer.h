#pragma once

#include "engine/core/Action.h"
#include "engine/core/Node.h"
#include "engine/ui/Sprite.h"

namespace engine {

// Shows part of a sprite's picture by a percentage: a radial sweep (clockwise from twelve
// o'clock around the midpoint, counter-clockwise when reversed) or a bar that grows from the
// midpoint along the axes of the change rate.
class ProgressTimer : public Node {
public:
    using Node::init;
    enum class Type { Radial, Bar };

    static ProgressTimer* create(Sprite* sprite);
    bool init(Sprite* sprite);

    void setSprite(Sprite* sprite);
    Sprite* sprite() const { return sprite_; }
    void setType(Type type) { type_ = type; }
    Type type() const { return type_; }
    // 0 to 100; clamped.
    void setPercentage(float percentage);
    float percentage() const { return percentage_; }
    void setReverseDirection(bool reverse) { reverse_ = reverse; }
    bool isReverseDirection() const { return reverse_; }
    // A fraction of the content size: the centre of the sweep, or where a bar starts from.
    void setMidpoint(Vec2 midpoint) { midpoint_ = midpoint; }
    Vec2 midpoint() const { return midpoint_; }
    // For bars: (1, 0) grows horizontally only, (0, 1) vertically only, (1, 1) both.
    void setBarChangeRate(Vec2 rate) { barChangeRate_ = rate; }
    Vec2 barChangeRate() const { return barChangeRate_; }

    // The shown part as a polygon in node space (the fan outline for radial, the rectangle for
    // bars), for drawing and tests.
    std::vector<Vec2> shownOutline() const;

protected:
    ~ProgressTimer() override;
    void draw(DrawContext& context, const DrawState& state) override;

    Sprite* sprite_ = nullptr;
    Type type_ = Type::Radial;
    float percentage_ = 0;
    bool reverse_ = false;
    Vec2 midpoint_{0.5f, 0.5f};
    Vec2 barChangeRate_{1, 1};
};

// Moves a ProgressTimer's percentage to a value over time.
class ProgressTo : public TimedAction {
public:
    static ProgressTo* create(float duration, float percentage);
    bool init(float duration, float percentage);
    void start(Node* target) override;
    void update(float progress) override;
    ProgressTo* clone() const override;

protected:
    float from_ = 0;
    float to_ = 0;
};

class ProgressFromTo : public ProgressTo {
public:
    static ProgressFromTo* create(float duration, float from, float to);
    bool init(float duration, float from, float to);
    void start(Node* target) override;
    ProgressFromTo* clone() const override;

private:
    float fixedFrom_ = 0;
};

}  // namespace engine
