// The base of every action: something that changes a node over time.
#pragma once

#include "engine/core/Ref.h"

namespace engine {

class Node;

// An action is started on one node at a time; to run the same motion on two nodes give the second
// one a `clone()`. Actions are created with their static `create(...)` (autoreleased) and run with
// Node::runAction, which retains them until they are done or stopped.
class Action : public Ref {
public:
    static constexpr int kNoTag = -1;

    // Binds the action to the node and takes its starting values (positions, scales...).
    virtual void start(Node* target);
    // Advances by dt seconds (already time-scaled).
    virtual void step(float dt) = 0;
    // Called once when the action ends or is stopped; it no longer changes the node.
    virtual void stop();
    virtual bool isDone() const = 0;
    // A fresh, unstarted copy.
    virtual Action* clone() const = 0;

    // Quiet stepping, for players without a window that jump over frames in which nothing but
    // pictures move. The seconds of stepping from now during which each step would only move the
    // node along (no end, no inner action started or ended, nothing called); 0 when the next step
    // may do more, which is what an action that cannot tell says.
    virtual double quietSeconds() const { return 0.0; }
    // Takes the steps of so many quiet frames without touching the node: its clock ends exactly
    // where those steps would have left it, and the next step shows the node as they would have.
    virtual void skipQuietSteps(float dt, unsigned frames);

    Node* target() const { return target_; }
    bool isRunning() const { return target_ != nullptr && !stopped_; }

    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }

protected:
    Action() = default;

    Node* target_ = nullptr;
    bool stopped_ = false;
    int tag_ = kNoTag;
};

// An action with a known duration (0 for instant ones). Its state is a function of progress:
// `update(p)` with p in [0, 1] sets the node as at that fraction of the duration, and is what
// easing and composite actions drive. Elapsed time is summed in double precision and the end is
// reached within a few microseconds of tolerance, so a 0.3 s action stepped at 1/60 s ends on
// exactly the 18th step, with update(1) and the exact end values.
class TimedAction : public Action {
public:
    static constexpr double kEndTolerance = 1e-5;

    float duration() const { return duration_; }
    double elapsed() const { return elapsed_; }

    void start(Node* target) override;
    void step(float dt) override;
    bool isDone() const override { return done_; }
    TimedAction* clone() const override = 0;

    // Sets the node as at progress p of the action (p in [0, 1]).
    virtual void update(float progress) = 0;

    // The time from the action's start, at `time` or later, at which it next does more than set
    // the node's looks (its end at the latest). Composite actions ask their children; an action
    // that does not know answers `time` itself, so nothing is ever skipped over it.
    virtual double nextEventAt(double time) const { return time; }
    double quietSeconds() const override;
    void skipQuietSteps(float dt, unsigned frames) override;

protected:
    explicit TimedAction(float duration = 0.0f) : duration_(duration < 0.0f ? 0.0f : duration) {}
    bool initDuration(float duration);

    float duration_ = 0.0f;
    double elapsed_ = 0.0;
    bool done_ = false;
};

// A zero-duration action that does its work when it is first updated to progress 1.
class InstantAction : public TimedAction {
public:
    void start(Node* target) override;
    void update(float progress) override;
    InstantAction* clone() const override = 0;

protected:
    InstantAction() : TimedAction(0.0f) {}
    virtual void perform() = 0;

private:
    bool performed_ = false;
};

}  // namespace engine
