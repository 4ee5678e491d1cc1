/*
 * Passes functions between threads through a list under a mutex, which is held only to touch the
 * list and not while a posted function runs.
 */
#include "engine/core/MainThreadQueue.h"

namespace engine {

MainThreadQueue& MainThreadQueue::shared() {
    static MainThreadQueue queue;
    return queue;
}

void MainThreadQueue::post(std::function<void()> function) {
    std::lock_guard lock(mutex_);
    pending_.push_back(std::move(function));
}

int MainThreadQueue::drain() {
    std::vector<std::function<void()>> batch;
    {
        std::lock_guard lock(mutex_);
        // With the lock released before the calls, a running function can post without deadlock.
        batch.swap(pending_);
    }
    for (auto& function : batch) function();
    return static_cast<int>(batch.size());
}

void MainThreadQueue::discardAll() {
    std::vector<std::function<void()>> dropped;
    {
        std::lock_guard lock(mutex_);
        dropped.swap(pending_);
    }
}

bool MainThreadQueue::empty() const {
    std::lock_guard lock(mutex_);
    return pending_.empty();
}

}  // namespace engine
