/*
 * Checks the hand-driven clock, the seeded random source and the queue that hands functions from
 * one thread to another. The clock and random settings are process-wide, so both tests end by
 * undoing their override; otherwise later tests in the same process would inherit a frozen clock
 * or a fixed seed.
 */
#include <gtest/gtest.h>

#include <random>
#include <thread>
#include <vector>

#include "engine/core/Clock.h"
#include "engine/core/MainThreadQueue.h"
#include "engine/core/Random.h"

namespace {

TEST(ClockTest, FixedClockMovesOnlyByHand) {
    engine::Clock::fix(1700000000.25);
    EXPECT_EQ(engine::Clock::time(), 1700000000);
    // 1700000000.25 + 0.75 is exactly 1700000001, so the whole second ticks over here.
    engine::Clock::advance(0.75);
    EXPECT_EQ(engine::Clock::time(), 1700000001);
    engine::Clock::release();
    EXPECT_FALSE(engine::Clock::isFixed());
    EXPECT_GT(engine::Clock::time(), 1700000001);
}

TEST(RandomTest, SameSeedGivesSameSequences) {
    auto draw = [] {
        std::vector<std::uint32_t> values;
        for (int i = 0; i < 8; ++i) values.push_back(engine::Random::next32());
        // deviceSeed() has to repeat under a seed as well, so that a generator built from it
        // replays too.
        std::mt19937 twister(engine::Random::deviceSeed());
        values.push_back(twister());
        return values;
    };
    engine::Random::seed(42);
    const auto first = draw();
    engine::Random::seed(42);
    EXPECT_EQ(draw(), first);
    engine::Random::seed(43);
    EXPECT_NE(draw(), first);
    engine::Random::unseed();
}

TEST(MainThreadQueueTest, RunsPostedFunctionsInOrderOnDrain) {
    auto& queue = engine::MainThreadQueue::shared();
    std::vector<int> ran;
    std::thread worker([&] {
        for (int i = 0; i < 100; ++i) queue.post([&ran, i] { ran.push_back(i); });
    });
    worker.join();
    queue.post([&] { queue.post([&] { ran.push_back(-1); }); });
    EXPECT_EQ(queue.drain(), 101);
    ASSERT_EQ(ran.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(ran[i], i);
    EXPECT_EQ(queue.drain(), 1);  // posted while draining: runs on the next drain
    EXPECT_EQ(ran.back(), -1);
}

}  // namespace
