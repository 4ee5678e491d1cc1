// Actions that change one property of a node over time: move, scale, rotate, fade, delay.
// Each sets only its node's looks until it ends (so frames between may be skipped without a
// window) — except MoveBy, which adds up what others moved and so must see every frame.
#pragma once

#include <cstdint>

#include "engine/core/Action.h"
#include "engine/core/Geometry.h"

namespace engine {

class MoveTo : public TimedAction {
public:
    static MoveTo* create(float duration, Vec2 destination);
    bool init(float duration, Vec2 destination);
    void start(Node* target) override;
    void update(float progress) override;
    double nextEventAt(double) const override { return duration_; }
    MoveTo* clone() const override;

private:
    Vec2 start_;
    Vec2 destination_;
};

// Moves by an offset. Several moves running together on one node add up (a MoveBy reads the
// node's position each step and keeps any change made by others).
class MoveBy : public TimedAction {
public:
    static MoveBy* create(float duration, Vec2 offset);
    bool init(float duration, Vec2 offset);
    void start(Node* target) override;
    void update(float progress) override;
    MoveBy* clone() const override;

private:
    Vec2 offset_;
    Vec2 start_;
    Vec2 previous_;
};

class ScaleTo : public TimedAction {
public:
    static ScaleTo* create(float duration, float scale);
    static ScaleTo* create(float duration, float scaleX, float scaleY);
    bool init(float duration, float scaleX, float scaleY);
    void start(Node* target) override;
    void update(float progress) override;
    double nextEventAt(double) const override { return duration_; }
    ScaleTo* clone() const override;

private:
    float startX_ = 1.0f, startY_ = 1.0f;
    float endX_ = 1.0f, endY_ = 1.0f;
};

// Multiplies the scale the node has when the action starts.
class ScaleBy : public TimedAction {
public:
    static ScaleBy* create(float duration, float factor);
    static ScaleBy* create(float duration, float factorX, float factorY);
    bool init(float duration, float factorX, float factorY);
    void start(Node* target) override;
    void update(float progress) override;
    double nextEventAt(double) const override { return duration_; }
    ScaleBy* clone() const override;

private:
    float factorX_ = 1.0f, factorY_ = 1.0f;
    float startX_ = 1.0f, startY_ = 1.0f;
};

// Turns to an angle (clockwise degrees) the short way round; the end angle is the one given.
class RotateTo : public TimedAction {
public:
    static RotateTo* create(float duration, float degrees);
    bool init(float duration, float degrees);
    void start(Node* target) override;
    void update(float progress) override;
    double nextEventAt(double) const override { return duration_; }
    RotateTo* clone() const override;

private:
    float destination_ = 0.0f;
    float start_ = 0.0f;
    float delta_ = 0.0f;
};

// Turns by an angle (clockwise degrees); 360 is a full turn.
class RotateBy : public TimedAction {
public:
    static RotateBy* create(float duration, float degrees);
    bool init(float duration, float degrees);
    void start(Node* target) override;
    void update(float progress) override;
    double nextEventAt(double) const override { return duration_; }
    RotateBy* clone() const override;

private:
    float delta_ = 0.0f;
    float start_ = 0.0f;
};

// Changes the node's own opacity (0-255) to a value.
class FadeTo : public TimedAction {
public:
    static FadeTo* create(float duration, std::uint8_t opacity);
    bool init(float duration, std::uint8_t opacity);
    void start(Node* target) override;
    void update(float progress) override;
    double nextEventAt(double) const override { return duration_; }
    FadeTo* clone() const override;

private:
    std::uint8_t start_ = 255;
    std::uint8_t destination_ = 255;
};

// FadeTo 255.
class FadeIn : public FadeTo {
public:
    static FadeIn* create(float duration);
    FadeIn* clone() const override;
};

// FadeTo 0.
class FadeOut : public FadeTo {
public:
    static FadeOut* create(float duration);
    FadeOut* clone() const override;
};

// Does nothing for a while; a delay of 0 completes in the frame it starts.
class Delay : public TimedAction {
public:
    static Delay* create(float duration);
    bool init(float duration) { return initDuration(duration); }
    void update(float) override {}
    double nextEventAt(double) const override { return duration_; }
    Delay* clone() const override;
};

}  // namespace engine
