/*
 * Runs each frame's actions, updates and timers, and can work out how many coming frames may be
 * skipped. While a tick runs, entries are only flagged as removed and new updates wait in a
 * pending list, so the lists can be walked by index while callbacks change them; the end of the
 * tick merges and erases. quietFrames() and skipQuietFrames() form a pair: the first predicts with
 * the same sums tick() makes, the second moves the clocks on by that many frames.
 */
#include "engine/core/Scheduler.h"

#include <algorithm>
#include <cmath>

#include "engine/core/MainThreadQueue.h"

namespace engine {
namespace {
// Float frame times summed in double still fall short of a round total by a few ulps
// (18 x 1/60.f against 0.3); this much slack lets the due frame be the due frame.
constexpr double kTolerance = 1e-5;
// An action's next event is foreseen from its clock through float progress values, which can be
// off by a few ulps of its duration; frames this close to it are stepped rather than skipped.
constexpr double kQuietMargin = 1e-4;
// Grows with the foreseen span: at 1000 s it takes off 1 ms, ten times the fixed margin.
constexpr double kQuietRelativeMargin = 1e-6;
}  // namespace

struct Scheduler::Update {
    const void* target;
    int priority;
    Callback callback;
    // May be empty, in which case quietFrames() answers 0 as long as this update is live and
    // unpaused.
    QuietCheck quiet;
    bool paused = false;
    bool removed = false;
};

// The three times are on the timer's own clock, which starts at 0 when scheduled and stands still
// while paused. With interval 0.5 and delay 2, nextRun goes 2, 2.5, 3 and the callback receives 2,
// then 0.5 each time.
struct Scheduler::Timer {
    const void* target;
    std::string key;
    Callback callback;
    double interval = 0.0;
    double elapsed = 0.0;
    double nextRun = 0.0;
    double lastRun = 0.0;
    unsigned times = kForever;
    unsigned runs = 0;
    bool paused = false;
    bool removed = false;
};

// Defined here because destroying the lists needs the complete Update and Timer types, which the
// header only declares.
Scheduler::Scheduler() = default;
Scheduler::~Scheduler() = default;

bool Scheduler::targetPaused(const void* target) const {
    return pausedTargets_.count(target) > 0;
}

void Scheduler::scheduleUpdate(const void* target, int priority, Callback callback,
                               QuietCheck quiet) {
    // Keeps at most one live update per target. During a tick the old one is flagged and will not
    // run again, while the new one waits for the merge.
    unscheduleUpdate(target);
    auto update =
        std::make_unique<Update>(Update{target, priority, std::move(callback), std::move(quiet)});
    // A target can be paused before it has any work, so new entries take over its state.
    update->paused = targetPaused(target);
    if (ticking_) {
        pendingUpdates_.push_back(std::move(update));
        return;
    }
    // upper_bound lands behind equal priorities: adding a 0 to 0, 0, 5 puts it third, which keeps
    // the order of adding.
    auto position = std::upper_bound(
        updates_.begin(), updates_.end(), priority,
        [](int value, const std::unique_ptr<Update>& other) { return value < other->priority; });
    updates_.insert(position, std::move(update));
}

void Scheduler::unscheduleUpdate(const void* target) {
    for (auto* list : {&updates_, &pendingUpdates_}) {
        for (auto& update : *list) {
            if (update->target == target && !update->removed) {
                update->removed = true;
                needsCompaction_ = true;
            }
        }
    }
    // During a tick the flag alone stops the entry; erasing it now would shift the indices tick()
    // is using.
    if (!ticking_) compact();
}

bool Scheduler::hasUpdate(const void* target) const {
    for (const auto* list : {&updates_, &pendingUpdates_}) {
        for (const auto& update : *list) {
            if (update->target == target && !update->removed) return true;
        }
    }
    // Pending updates count too, so one added during a tick is reported before it has ever run.
    return false;
}

void Scheduler::schedule(const void* target, const std::string& key, float interval,
                         Callback callback, unsigned times, float delay) {
    unschedule(target, key);
    auto timer = std::make_unique<Timer>();
    timer->target = target;
    timer->key = key;
    timer->callback = std::move(callback);
    // A negative interval becomes 0, meaning every frame.
    timer->interval = interval > 0.0f ? interval : 0.0;
    timer->nextRun = delay > 0.0f ? static_cast<double>(delay) : timer->interval;
    timer->times = times;
    timer->paused = targetPaused(target);
    // Appended after the tick's snapshot of the list: a timer added during a tick starts counting
    // on the next one.
    timers_.push_back(std::move(timer));
}

void Scheduler::scheduleOnce(const void* target, const std::string& key, float delay,
                             Callback callback) {
    // Interval 0 with one run takes the every-frame branch of tick(), where nextRun holds the
    // delay.
    schedule(target, key, 0.0f, std::move(callback), 1, delay);
}

void Scheduler::unschedule(const void* target, const std::string& key) {
    for (auto& timer : timers_) {
        if (timer->target == target && !timer->removed && timer->key == key) {
            timer->removed = true;
            needsCompaction_ = true;
        }
    }
    if (!ticking_) compact();
}

bool Scheduler::isScheduled(const void* target, const std::string& key) const {
    for (const auto& timer : timers_) {
        if (timer->target == target && !timer->removed && timer->key == key) return true;
    }
    return false;
}

void Scheduler::unscheduleAllFor(const void* target) {
    for (auto* list : {&updates_, &pendingUpdates_}) {
        for (auto& update : *list) {
            if (update->target == target) update->removed = true;
        }
    }
    for (auto& timer : timers_) {
        if (timer->target == target) timer->removed = true;
    }
    // Work scheduled later for the same address starts unpaused, so a new object placed there does
    // not inherit the pause.
    pausedTargets_.erase(target);
    needsCompaction_ = true;
    if (!ticking_) compact();
}

void Scheduler::unscheduleAll() {
    for (auto* list : {&updates_, &pendingUpdates_}) {
        for (auto& update : *list) update->removed = true;
    }
    for (auto& timer : timers_) timer->removed = true;
    pausedTargets_.clear();
    needsCompaction_ = true;
    if (!ticking_) compact();
}

void Scheduler::pauseTarget(const void* target) {
    // Pausing does not nest: a second call changes nothing, and one resumeTarget() undoes them
    // all.
    if (!pausedTargets_.insert(target).second) return;
    for (auto* list : {&updates_, &pendingUpdates_}) {
        for (auto& update : *list) {
            if (update->target == target) update->paused = true;
        }
    }
    for (auto& timer : timers_) {
        if (timer->target == target) timer->paused = true;
    }
}

void Scheduler::resumeTarget(const void* target) {
    if (pausedTargets_.erase(target) == 0) return;
    for (auto* list : {&updates_, &pendingUpdates_}) {
        for (auto& update : *list) {
            if (update->target == target) update->paused = false;
        }
    }
    for (auto& timer : timers_) {
        if (timer->target == target) timer->paused = false;
    }
}

bool Scheduler::isTargetPaused(const void* target) const {
    return targetPaused(target);
}

void Scheduler::runOnMainThread(std::function<void()> function) {
    MainThreadQueue::shared().post(std::move(function));
}

void Scheduler::tick(float unscaledDt) {
    const float dt = unscaledDt * timeScale_;
    // Until this is cleared no entry is destroyed and updates_ is not inserted into, so indices
    // and running callbacks stay valid.
    ticking_ = true;

    actionManager_.tick(dt);

    // Entries stay in place (only flagged) until the tick ends, so a callback that unschedules or
    // replaces itself keeps its own function object alive while it runs.
    const std::size_t updateCount = updates_.size();
    for (std::size_t index = 0; index < updateCount; ++index) {
        Update* update = updates_[index].get();
        if (!update->removed && !update->paused) update->callback(dt);
    }

    // One run of a timer whose lastRun has been moved on by `since`.
    const auto run = [this](Timer* timer, double since) {
        ++timer->runs;
        if (timer->times != kForever && timer->runs >= timer->times) {
            // Flagged before the call, so the callback may schedule the same key afresh.
            timer->removed = true;
            needsCompaction_ = true;
        }
        timer->callback(static_cast<float>(since));
    };
    // Timer callbacks may append to timers_ and make it reallocate. The Timer pointers survive
    // because each object is held through a unique_ptr, and the fixed count leaves those additions
    // for later.
    const std::size_t timerCount = timers_.size();
    for (std::size_t index = 0; index < timerCount; ++index) {
        Timer* timer = timers_[index].get();
        if (timer->removed || timer->paused) continue;
        timer->elapsed += dt;
        if (timer->interval <= 0.0) {
            // Every frame (after the delay, if any): once per frame, never more.
            if (timer->elapsed + kTolerance < timer->nextRun) continue;
            // Measured to the actual frame time, not to nextRun: the first call after a delay gets
            // the whole wait, later ones the time of one frame.
            const double since = timer->elapsed - timer->lastRun;
            timer->lastRun = timer->elapsed;
            run(timer, since);
            continue;
        }
        // With interval 0.1, a first frame of 0.25 runs twice, at 0.1 and 0.2, and leaves nextRun
        // at 0.3. The flags are tested again each round because the callback may unschedule or
        // pause its own target; runs still owed after a pause come once it is resumed.
        while (!timer->removed && !timer->paused && timer->elapsed + kTolerance >= timer->nextRun) {
            // Counting from due time to due time keeps late frames from adding up to drift. Both
            // times move on before the call, so the callback sees a timer already set for its next
            // run.
            const double since = timer->nextRun - timer->lastRun;
            timer->lastRun = timer->nextRun;
            timer->nextRun += timer->interval;
            run(timer, since);
        }
    }

    ticking_ = false;
    mergePendingUpdates();
    compact();
}

unsigned Scheduler::quietFrames(float unscaledDt, unsigned most) const {
    const float dt = unscaledDt * timeScale_;
    // The negated test also turns away NaN, as well as a time scale of 0. Pending updates have no
    // place in the order yet, so nothing is foreseen past them.
    if (most == 0 || !(dt > 0.0f) || ticking_ || !pendingUpdates_.empty()) return 0;
    for (const auto& update : updates_) {
        if (update->removed || update->paused) continue;
        if (!update->quiet || !update->quiet()) return 0;
    }
    // Fewer than two quiet frames are worth nothing to the caller, which steps the last one.
    const double seconds = actionManager_.quietSeconds(2.0 * dt + kQuietMargin);
    // With 1 s foreseen and dt 1/60, usable is 0.999899 s, which fits 59 frames; the 60th is
    // stepped.
    const double usable = seconds - kQuietMargin - seconds * kQuietRelativeMargin;
    if (!(usable > 0.0)) return 0;
    const double fit = std::floor(usable / dt);
    // Compared as doubles first, since converting a value too large for unsigned would be
    // undefined.
    unsigned frames = fit >= static_cast<double>(most) ? most : static_cast<unsigned>(fit);
    // Timers are counted with the very sums tick() makes, so a due run is never skipped.
    for (const auto& timer : timers_) {
        if (timer->removed || timer->paused) continue;
        // Works on a copy of the clock. From 0 with nextRun 0.05 and dt 0.01, the fifth sum is
        // due, so four frames are quiet. Each timer can only lower the result, which also bounds
        // the loop for the next one.
        double elapsed = timer->elapsed;
        unsigned quiet = 0;
        while (quiet < frames) {
            elapsed += dt;
            if (elapsed + kTolerance >= timer->nextRun) break;
            ++quiet;
        }
        frames = quiet;
        if (frames == 0) return 0;
    }
    return frames;
}

void Scheduler::skipQuietFrames(float unscaledDt, unsigned frames) {
    const float dt = unscaledDt * timeScale_;
    // Expects no more frames than quietFrames() allowed for the same dt and time scale, as nothing
    // here looks for due events.
    actionManager_.skipQuietSteps(dt, frames);
    for (auto& timer : timers_) {
        if (timer->removed || timer->paused) continue;
        // Added one frame at a time, because dt * frames could round differently from the sums of
        // tick(). nextRun stays put, as no run falls inside quiet frames.
        for (unsigned frame = 0; frame < frames; ++frame) timer->elapsed += dt;
    }
}

void Scheduler::mergePendingUpdates() {
    if (pendingUpdates_.empty()) return;
    std::vector<std::unique_ptr<Update>> pending;
    pending.swap(pendingUpdates_);
    for (auto& update : pending) {
        // Scheduled and unscheduled within the same tick: left in the local list and destroyed
        // with it.
        if (update->removed) continue;
        const int priority = update->priority;
        // Walking the pending list in the order of adding, with the same upper_bound rule, puts
        // equal priorities behind the older ones and in their own order.
        auto position = std::upper_bound(updates_.begin(), updates_.end(), priority,
                                         [](int value, const std::unique_ptr<Update>& other) {
                                             return value < other->priority;
                                         });
        updates_.insert(position, std::move(update));
    }
}

void Scheduler::compact() {
    // Spares the three scans on ticks that removed nothing.
    if (!needsCompaction_) return;
    needsCompaction_ = false;
    // Erasing destroys the callbacks and whatever they captured, so this must not run while one of
    // them is executing.
    std::erase_if(updates_, [](const auto& update) { return update->removed; });
    std::erase_if(pendingUpdates_, [](const auto& update) { return update->removed; });
    std::erase_if(timers_, [](const auto& timer) { return timer->removed; });
}

std::size_t Scheduler::updateCount() const {
    std::size_t count = 0;
    for (const auto* list : {&updates_, &pendingUpdates_}) {
        // Entries flagged during a tick are still in the lists and are left out; paused ones are
        // counted.
        for (const auto& update : *list) count += update->removed ? 0 : 1;
    }
    return count;
}

std::size_t Scheduler::timerCount() const {
    std::size_t count = 0;
    for (const auto& timer : timers_) count += timer->removed ? 0 : 1;
    return count;
}

}  // namespace engine
