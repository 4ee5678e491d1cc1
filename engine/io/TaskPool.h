#pragma once

// Background work in named queues. Each queue has its own worker thread and runs its tasks one
// at a time, strictly in the order they were posted; a task's completion then runs on the main
// thread, through MainThreadQueue, in the same order.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

namespace engine {

class TaskPool {
public:
    using Task = std::function<void()>;
    using Completion = std::function<void()>;

    // The game's pool; it is shut down when the process exits.
    static TaskPool& shared();

    TaskPool();
    // Shuts down (see shutdown()).
    ~TaskPool();
    TaskPool(const TaskPool&) = delete;
    TaskPool& operator=(const TaskPool&) = delete;

    // Queues a task on the named queue, creating the queue (and its thread) on first use. The
    // completion, when given, is posted to the main thread after the task has run. A task that
    // throws is logged and counts as run; its completion is still delivered. Returns false (and
    // runs nothing) once the pool is shut down. Thread-safe; tasks may post further tasks, but
    // must never wait for the main thread (shutdown at exit waits for them).
    bool post(std::string_view queue, Task task, Completion completion = {});

    // A task with a result that its completion receives on the main thread.
    template <typename Result>
    bool postWithResult(std::string_view queue, std::function<Result()> task,
                        std::function<void(Result)> completion) {
        auto result = std::make_shared<Result>();
        return post(
            queue, [task = std::move(task), result] { *result = task(); },
            completion ? Completion([completion = std::move(completion), result] {
                completion(std::move(*result));
            })
                       : Completion());
    }

    // Blocks until every task posted to the queue so far has run (their completions are posted
    // but not run: the main thread runs them when it drains). For tools and tests; never call it
    // from a task of the same queue.
    void waitForQueue(std::string_view queue);
    // The same for every queue.
    void waitForAll();

    // Tasks queued but not yet finished on the queue (0 for an unknown queue).
    std::size_t pendingCount(std::string_view queue) const;

    // Refuses new tasks, lets every queue finish the tasks already posted (a half-written file is
    // worse than a slower exit) and joins the workers. Safe to call more than once.
    void shutdown();

private:
    class Worker;

    mutable std::mutex mutex_;
    bool shutDown_ = false;
    std::map<std::string, std::unique_ptr<Worker>, std::less<>> workers_;
};

}  // namespace engine
