// Sine easing wrapped around a timed action.
#pragma once

#include "engine/core/Action.h"
#include "engine/core/RefPtr.h"

namespace engine {

// Drives the inner action with an eased progress; same duration, same end state.
class EaseAction : public TimedAction {
public:
    void start(Node* target) override;
    void stop() override;
    void update(float progress) override;
    double nextEventAt(double time) const override;
    TimedAction* inner() const { return inner_.get(); }

    // The easing curve, mapping 0 to 0 and 1 to 1.
    virtual float ease(float progress) const = 0;

protected:
    bool initInner(TimedAction* action);
    RefPtr<TimedAction> inner_;
};

// Starts slowly: 1 - cos(p * pi / 2).
class EaseSineIn : public EaseAction {
public:
    static EaseSineIn* create(TimedAction* action);
    bool init(TimedAction* action) { return initInner(action); }
    float ease(float progress) const override;
    EaseSineIn* clone() const override;
};

// Ends slowly: sin(p * pi / 2).
class EaseSineOut : public EaseAction {
public:
    static EaseSineOut* create(TimedAction* action);
    bool init(TimedAction* action) { return initInner(action); }
    float ease(float progress) const override;
    EaseSineOut* clone() const override;
};

// Slow at both ends: (1 - cos(p * pi)) / 2.
class EaseSineInOut : public EaseAction {
public:
    static EaseSineInOut* create(TimedAction* action);
    bool init(TimedAction* action) { return initInner(action); }
    float ease(float progress) const override;
    EaseSineInOut* clone() const override;
};

}  // namespace engine
