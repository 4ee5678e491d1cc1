/*
 * Runs tasks on one thread per queue name and forwards their completions to the main thread's
 * queue. post() finds or creates the worker under the pool's mutex, and the worker stores the
 * entry under its own mutex and wakes its thread. That thread takes one entry at a time, runs it
 * with no lock held, posts the completion and then lowers the pending count, which the wait
 * methods watch. Locks are taken in the order pool, then worker.
 */
#include "engine/io/TaskPool.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <thread>
#include <vector>

#include "engine/core/MainThreadQueue.h"
#include "engine/io/Log.h"

namespace engine {

class TaskPool::Worker {
public:
    explicit Worker(std::string name) : name_(std::move(name)), thread_([this] { run(); }) {}

    ~Worker() { stop(); }

    void post(Task task, Completion completion) {
        {
            std::lock_guard lock(mutex_);
            tasks_.push_back({std::move(task), std::move(completion)});
            ++pending_;
        }
        wake_.notify_one();
    }

    void waitUntilIdle() {
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [this] { return pending_ == 0; });
    }

    std::size_t pending() const {
        std::lock_guard lock(mutex_);
        return pending_;
    }

    // Runs what is queued, then ends the thread.
    void stop() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
        // The joinable() test lets stop() run twice: shutdown() calls it, and the destructor calls
        // it again.
        if (thread_.joinable()) thread_.join();
    }

private:
    struct Entry {
        Task task;
        Completion completion;
    };

    void run() {
        while (true) {
            Entry entry;
            {
                std::unique_lock lock(mutex_);
                // The condition is checked before sleeping and after each wake-up, so a
                // notification sent before the wait began is not lost.
                wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
                // An empty queue here means stopping_ is set. Testing the queue instead of the
                // flag lets entries posted before the stop run first.
                if (tasks_.empty()) return;
                entry = std::move(tasks_.front());
                tasks_.pop_front();
            }
            // An exception that left the thread function would end the whole process.
            try {
                if (entry.task) entry.task();
            } catch (const std::exception& fault) {
                Log::error("task queue %s: a task failed: %s", name_.c_str(), fault.what());
            } catch (...) {
                Log::error("task queue %s: a task failed", name_.c_str());
            }
            // Posted before pending_ drops, so whoever returns from waitUntilIdle() finds the
            // completion already in the main thread's queue.
            if (entry.completion) MainThreadQueue::shared().post(std::move(entry.completion));
            // Destroys what the task captured before the queue can report idle, and outside the
            // lock.
            entry = {};
            {
                std::lock_guard lock(mutex_);
                --pending_;
            }
            idle_.notify_all();
        }
    }

    std::string name_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<Entry> tasks_;
    // Counts waiting entries plus the running one: with three posted and the first running, tasks_
    // holds two and this is 3.
    std::size_t pending_ = 0;
    bool stopping_ = false;
    // Must stay the last member: members are initialised in declaration order, and the new thread
    // enters run() at once and uses the ones above.
    std::thread thread_;
};

TaskPool& TaskPool::shared() {
    static TaskPool pool;
    return pool;
}

TaskPool::TaskPool() {
    // Completions are posted there until the very end, so it must outlive the pool.
    MainThreadQueue::shared();
}

TaskPool::~TaskPool() {
    shutdown();
}

bool TaskPool::post(std::string_view queue, Task task, Completion completion) {
    std::lock_guard lock(mutex_);
    if (shutDown_) {
        Log::warning("task queue %.*s: the pool is shut down; a task was refused",
                     static_cast<int>(queue.size()), queue.data());
        return false;
    }
    auto found = workers_.find(queue);
    if (found == workers_.end()) {
        found = workers_.emplace(std::string(queue), std::make_unique<Worker>(std::string(queue)))
                    .first;
    }
    // Still under the pool's mutex, so shutdown() cannot take the worker away between the lookup
    // and this call.
    found->second->post(std::move(task), std::move(completion));
    return true;
}

void TaskPool::waitForQueue(std::string_view queue) {
    Worker* worker = nullptr;
    {
        // The lock covers only the lookup. Holding it while waiting would block a running task
        // that calls post(), and the queue would never become idle.
        std::lock_guard lock(mutex_);
        auto found = workers_.find(queue);
        if (found == workers_.end()) return;
        worker = found->second.get();
    }
    // Workers are only destroyed by shutdown(), which must not race with a wait.
    worker->waitUntilIdle();
}

void TaskPool::waitForAll() {
    // A task may post to another queue that was already waited for, so repeat until one pass
    // finds every queue idle.
    while (true) {
        // Collects the pointers first so that the waits below happen without the pool's mutex,
        // which running tasks need in order to post.
        std::vector<Worker*> workers;
        {
            std::lock_guard lock(mutex_);
            for (auto& [name, worker] : workers_) workers.push_back(worker.get());
        }
        bool allIdle = true;
        for (Worker* worker : workers) {
            if (worker->pending() > 0) {
                allIdle = false;
                worker->waitUntilIdle();
            }
        }
        if (allIdle) return;
    }
}

std::size_t TaskPool::pendingCount(std::string_view queue) const {
    std::lock_guard lock(mutex_);
    auto found = workers_.find(queue);
    return found == workers_.end() ? 0 : found->second->pending();
}

void TaskPool::shutdown() {
    {
        std::lock_guard lock(mutex_);
        if (shutDown_) return;
    }
    // Tasks still running may queue follow-up work (an unpacked package queues its files), so
    // everything is let through until the queues fall quiet; only then are new tasks refused.
    waitForAll();
    std::map<std::string, std::unique_ptr<Worker>, std::less<>> workers;
    {
        std::lock_guard lock(mutex_);
        shutDown_ = true;
        // Emptying the map under the lock lets the joins happen without it; a task still running
        // could otherwise block in post() while stop() waits for it.
        workers.swap(workers_);
    }
    // A task that slipped in after waitForAll() still runs, because stop() drains the queue before
    // joining.
    for (auto& [name, worker] : workers) worker->stop();
}

}  // namespace engine
