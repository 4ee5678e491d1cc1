// Per-frame updates, timed callbacks ("selectors") and the time scale.
#pragma once

#include <climits>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/core/ActionManager.h"

namespace engine {

// Owned by the Director (`Director::shared().scheduler()`); main thread only.
//
// Each tick, with dt multiplied by the time scale:
//   1. running actions advance (the ActionManager);
//   2. per-frame updates run, lowest priority value first, equal priorities in the order added;
//   3. timed callbacks run in the order they were scheduled.
// Work scheduled during a tick first runs on the next tick; work unscheduled during a tick (even
// the callback that is running) does not run again. Targets are any address that identifies the
// owner (a node, a manager); a paused target's work neither runs nor counts time.
//
// Time is accumulated in double precision with a tolerance of a few microseconds, so a 1.0 s
// interval stepped at 1/60 s fires on the 60th frame rather than the 61st.
class Scheduler {
public:
    using Callback = std::function<void(float)>;
    // Whether the update's next call would leave everything as it is.
    using QuietCheck = std::function<bool()>;

    // `times` value for callbacks that repeat until unscheduled.
    static constexpr unsigned kForever = 0;

    Scheduler();
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    // A per-frame update for the target, called with the scaled frame time. Scheduling it again
    // replaces the callback and priority. Without a quiet check no frame is ever skipped over it.
    void scheduleUpdate(const void* target, int priority, Callback callback, QuietCheck quiet = {});
    void unscheduleUpdate(const void* target);
    bool hasUpdate(const void* target) const;

    // A callback run every `interval` seconds (every frame when 0), `times` times in total
    // (kForever: until unscheduled). The first run comes after `delay` seconds when delay > 0,
    // else after one interval; each later one an interval after the previous. When a frame covers
    // several intervals the callback runs once for each. It receives the seconds since its
    // previous run (since scheduling, for the first). Keyed by (target, key): scheduling the same
    // key again replaces the earlier one.
    void schedule(const void* target, const std::string& key, float interval, Callback callback,
                  unsigned times = kForever, float delay = 0.0f);
    // Runs once, `delay` seconds from now (on the next tick when 0).
    void scheduleOnce(const void* target, const std::string& key, float delay, Callback callback);
    void unschedule(const void* target, const std::string& key);
    bool isScheduled(const void* target, const std::string& key) const;

    // Removes the target's update and timed callbacks and forgets its paused state.
    void unscheduleAllFor(const void* target);
    // Removes every update and timed callback of every target.
    void unscheduleAll();

    void pauseTarget(const void* target);
    void resumeTarget(const void* target);
    bool isTargetPaused(const void* target) const;

    // Multiplies every frame's time (actions, updates, timed callbacks, transitions). 1 is normal.
    void setTimeScale(float scale) { timeScale_ = scale; }
    float timeScale() const { return timeScale_; }

    // Runs the function on the main thread at the start of the next frame. Thread-safe.
    static void runOnMainThread(std::function<void()> function);

    // One frame of `dt` unscaled seconds.
    void tick(float dt);

    // Of the next `most` frames of `dt` unscaled seconds, how many in a row would only move
    // nodes along: every update says it would do nothing, no action would end or start or call
    // anything (with a safety margin), and no timed callback would fire (exactly). A single
    // quiet frame is answered as none: a caller steps the last quiet frame anyway.
    unsigned quietFrames(float dt, unsigned most) const;
    // Takes that many quiet frames without calling anything or touching a node: every clock
    // (actions, timed callbacks) ends where the frames would have left it. The frame after must
    // be stepped with tick(), which shows the nodes as those frames would have.
    void skipQuietFrames(float dt, unsigned frames);

    ActionManager& actionManager() { return actionManager_; }

    std::size_t updateCount() const;
    std::size_t timerCount() const;

private:
    struct Update;
    struct Timer;

    void compact();
    void mergePendingUpdates();
    bool targetPaused(const void* target) const;

    float timeScale_ = 1.0f;
    bool ticking_ = false;
    bool needsCompaction_ = false;
    ActionManager actionManager_;
    std::vector<std::unique_ptr<Update>> updates_;
    std::vector<std::unique_ptr<Update>> pendingUpdates_;
    std::vector<std::unique_ptr<Timer>> timers_;
    std::unordered_set<const void*> pausedTargets_;
};

}  // namespace engine
