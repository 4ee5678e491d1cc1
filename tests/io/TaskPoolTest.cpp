// Named task queues: strict order per queue, completions on the main thread, clean shutdown.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <set>
#include <stdexcept>
#include <thread>

#include "IoTestSupport.h"
#include "engine/core/MainThreadQueue.h"
#include "engine/io/Log.h"
#include "engine/io/TaskPool.h"

using engine::MainThreadQueue;
using engine::TaskPool;

namespace {

// Posts 400 tasks to each of two queues and keeps two records apart: what ran on the workers, and
// what completed during the drain on this thread.
TEST(TaskPoolTest, EachQueueRunsInOrderAndCompletionsWaitForTheMainThread) {
    MainThreadQueue::shared().drain();
    TaskPool pool;
    constexpr int kTasks = 400;
    const std::thread::id mainThread = std::this_thread::get_id();
    // No lock is needed: each vector and each set is touched by one queue's worker only, and this
    // thread reads them after waitForAll().
    std::vector<int> ranUnpack, ranWrite;
    std::set<std::thread::id> unpackThreads, writeThreads;
    std::vector<std::pair<char, int>> completed;
    bool completionOffMain = false;

    for (int i = 0; i < kTasks; ++i) {
        // Called while posting, it returns the completion that will run later. The queue letter
        // and index are copied into it, because both are gone by then.
        auto complete = [&, i](char queue) {
            return [&, i, queue] {
                if (std::this_thread::get_id() != mainThread) completionOffMain = true;
                completed.emplace_back(queue, i);
            };
        };
        pool.post(
            "unpack",
            [&, i] {
                ranUnpack.push_back(i);
                unpackThreads.insert(std::this_thread::get_id());
            },
            complete('u'));
        pool.post(
            "write",
            [&, i] {
                ranWrite.push_back(i);
                writeThreads.insert(std::this_thread::get_id());
            },
            complete('w'));
    }
    // Waits for the tasks but not for their completions, which stay in the main-thread queue until
    // the drain below.
    pool.waitForAll();
    EXPECT_EQ(pool.pendingCount("unpack"), 0u);
    EXPECT_TRUE(completed.empty()) << "completions run only when the main thread drains";

    std::vector<int> expected(kTasks);
    for (int i = 0; i < kTasks; ++i) expected[i] = i;
    EXPECT_EQ(ranUnpack, expected);
    EXPECT_EQ(ranWrite, expected);
    ASSERT_EQ(unpackThreads.size(), 1u);
    ASSERT_EQ(writeThreads.size(), 1u);
    EXPECT_NE(*unpackThreads.begin(), *writeThreads.begin()) << "each queue has its own thread";
    EXPECT_NE(*unpackThreads.begin(), mainThread);

    MainThreadQueue::shared().drain();
    EXPECT_FALSE(completionOffMain);
    ASSERT_EQ(completed.size(), 2u * kTasks);
    std::vector<int> unpackOrder, writeOrder;
    // The two queues may interleave in any way, so the list is split by letter and only the order
    // within each queue is checked.
    for (auto [queue, index] : completed)
        (queue == 'u' ? unpackOrder : writeOrder).push_back(index);
    EXPECT_EQ(unpackOrder, expected);
    EXPECT_EQ(writeOrder, expected);
}

TEST(TaskPoolTest, QueuesRunIndependently) {
    TaskPool pool;
    std::promise<void> otherQueueRan;
    std::future<void> signal = otherQueueRan.get_future();
    std::atomic<bool> sawOtherQueue{false};
    // The first task waits for a task of the other queue: only separate workers can finish it.
    pool.post("first", [&] {
        // The time limit turns a lack of independence into a failed check: with a single worker,
        // the wait would end after three seconds and store false instead of hanging.
        sawOtherQueue = signal.wait_for(std::chrono::seconds(3)) == std::future_status::ready;
    });
    pool.post("second", [&] { otherQueueRan.set_value(); });
    pool.waitForAll();
    EXPECT_TRUE(sawOtherQueue);
}

TEST(TaskPoolTest, AFailingTaskIsLoggedAndTheQueueGoesOn) {
    MainThreadQueue::shared().drain();
    TaskPool pool;
    engine::LogCapture log;
    bool failedCompletion = false, nextRan = false;
    pool.post(
        "work", [] { throw std::runtime_error("zip is damaged"); },
        [&] { failedCompletion = true; });
    // Posted to the same queue behind the throwing task, so it runs only if the worker survived
    // the exception.
    pool.post("work", [&] { nextRan = true; });
    pool.waitForQueue("work");
    EXPECT_TRUE(nextRan);
    EXPECT_TRUE(log.contains("zip is damaged"));
    MainThreadQueue::shared().drain();
    // The completion runs for a failed task too, so it must not be taken as proof of success.
    EXPECT_TRUE(failedCompletion);
}

TEST(TaskPoolTest, ResultsReachTheCompletion) {
    MainThreadQueue::shared().drain();
    TaskPool pool;
    std::vector<std::string> results;
    for (int i = 0; i < 3; ++i) {
        // The first function runs on the worker and its return value is handed to the second
        // during the drain, so results needs no lock.
        pool.postWithResult<std::string>(
            "files", [i] { return "file " + std::to_string(i); },
            [&](std::string result) { results.push_back(std::move(result)); });
    }
    pool.waitForQueue("files");
    MainThreadQueue::shared().drain();
    EXPECT_EQ(results, (std::vector<std::string>{"file 0", "file 1", "file 2"}));
}

// Tasks that are already queued may still post more while shutdown() waits, and those are finished
// as well. Only posts made after it has returned are refused.
TEST(TaskPoolTest, ShutdownFinishesQueuedWorkIncludingFollowUpTasks) {
    MainThreadQueue::shared().drain();
    std::atomic<int> written{0};
    auto pool = std::make_unique<TaskPool>();
    // An unpack task hands its files to the write queue, as a package install does.
    for (int package = 0; package < 5; ++package) {
        // The plain pointer is copied into the task, so workers do not touch the unique_ptr. It
        // stays valid because the pool is reset only after shutdown().
        pool->post("unpack", [&, raw = pool.get()] {
            // The five tasks take about 10 ms together, so shutdown() most likely begins while
            // some have yet to post their writes.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            for (int file = 0; file < 20; ++file) raw->post("write", [&] { ++written; });
        });
    }
    pool->shutdown();
    // 5 packages with 20 files each.
    EXPECT_EQ(written.load(), 100);
    {
        engine::LogCapture log;
        EXPECT_FALSE(pool->post("write", [&] { ++written; }));
        EXPECT_TRUE(log.contains("shut down"));
    }
    // A second shutdown, and the destructor after it, must do no harm. The count stays at 100,
    // which also shows that the refused task never ran.
    pool->shutdown();
    pool.reset();
    EXPECT_EQ(written.load(), 100);
    MainThreadQueue::shared().drain();
}

}  // namespace
