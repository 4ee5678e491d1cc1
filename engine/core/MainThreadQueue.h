#pragma once

#include <functional>
#include <mutex>
#include <vector>

namespace engine {

// Functions posted from any thread, run on the main thread when the scheduler drains the queue
// once per frame. Worker threads (HTTP transfers, task queues, remote settings) hand their
// results to game code only through here, so game code never needs a lock.
class MainThreadQueue {
public:
    static MainThreadQueue& shared();

    // Thread-safe.
    void post(std::function<void()> function);

    // Runs everything posted so far, in posting order. Functions posted while draining run on the
    // next drain. Returns how many ran. Main thread only.
    int drain();

    bool empty() const;
    // Drops everything posted and not yet run (a test or tool starting afresh).
    void discardAll();

private:
    mutable std::mutex mutex_;
    std::vector<std::function<void()>> pending_;
};

}  // namespace engine
