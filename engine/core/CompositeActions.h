// Actions made of actions: sequence, spawn, repeat, repeat forever.
#pragma once

#include <functional>
#include <initializer_list>
#include <span>
#include <vector>

#include "engine/core/Action.h"
#include "engine/core/RefPtr.h"

namespace engine {

// Runs its actions one after the other. All children are driven from the sequence's own elapsed
// time, so the time left over when one ends goes to the next in the same frame, and zero-length
// children (calls, delays of 0) all run in the frame they are reached.
class Sequence : public TimedAction {
public:
    static Sequence* create(std::initializer_list<TimedAction*> actions);
    static Sequence* create(const std::vector<TimedAction*>& actions);
    bool init(std::span<TimedAction* const> actions);
    void start(Node* target) override;
    void stop() override;
    void update(float progress) override;
    double nextEventAt(double time) const override;
    Sequence* clone() const override;

private:
    // Sequences are made by the hundred a second in play: the children and their end times are
    // kept in one list, allocated once.
    struct Child {
        RefPtr<TimedAction> action;
        double end;  // from the start of the sequence
    };
    std::vector<Child> children_;
    std::size_t current_ = 0;  // first child not yet finished
    bool currentStarted_ = false;
};

// Calls a function once delays have passed one after the other: in the very frame, to the bit, in
// which a Sequence of Delays of those lengths and a Call would, made as one object. Timelines and
// unseen motions make these by the thousand a second.
class DelayedCall : public TimedAction {
public:
    static DelayedCall* create(std::initializer_list<float> delays, std::function<void()> function);
    bool init(std::initializer_list<float> delays, std::function<void()> function);
    void start(Node* target) override;
    void update(float progress) override;
    double nextEventAt(double) const override;
    DelayedCall* clone() const override;

protected:
    // For calls of a fixed kind, made without a function object.
    bool initDelays(std::initializer_list<float> delays);
    void copyDelaysFrom(const DelayedCall& other);
    virtual void perform();

private:
    // The delays' sum as the sequence counts its children's ends.
    double end_ = 0.0;
    bool called_ = false;
    std::function<void()> function_;
};

// Runs its actions together; it lasts as long as the longest.
class Spawn : public TimedAction {
public:
    static Spawn* create(std::initializer_list<TimedAction*> actions);
    static Spawn* create(const std::vector<TimedAction*>& actions);
    bool init(std::span<TimedAction* const> actions);
    void start(Node* target) override;
    void stop() override;
    void update(float progress) override;
    double nextEventAt(double time) const override;
    Spawn* clone() const override;

private:
    struct Child {
        RefPtr<TimedAction> action;
        bool finished;
    };
    std::vector<Child> children_;
};

// Runs an action a number of times; each round restarts it (so relative actions build on the
// previous round).
class Repeat : public TimedAction {
public:
    static Repeat* create(TimedAction* action, unsigned times);
    bool init(TimedAction* action, unsigned times);
    void start(Node* target) override;
    void stop() override;
    void update(float progress) override;
    double nextEventAt(double time) const override;
    Repeat* clone() const override;

    TimedAction* inner() const { return inner_.get(); }

private:
    RefPtr<TimedAction> inner_;
    unsigned times_ = 1;
    unsigned completed_ = 0;
};

// Restarts its action whenever it ends, until stopped; never done. A zero-length action runs once
// per frame.
class RepeatForever : public Action {
public:
    static RepeatForever* create(TimedAction* action);
    bool init(TimedAction* action);
    void start(Node* target) override;
    void step(float dt) override;
    void stop() override;
    bool isDone() const override { return false; }
    double quietSeconds() const override;
    void skipQuietSteps(float dt, unsigned frames) override;
    RepeatForever* clone() const override;

    TimedAction* inner() const { return inner_.get(); }

private:
    RefPtr<TimedAction> inner_;
    double elapsed_ = 0.0;  // within the current round
};

}  // namespace engine
