// The log: printf and string forms, levels, a settable sink.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "engine/io/Log.h"

using engine::Log;
using engine::LogCapture;
using engine::LogLevel;

namespace {

TEST(LogTest, LinesReachTheSinkWithTheirLevel) {
    LogCapture capture;
    Log::info("ERROR:%s", "unexpected token");
    Log::warning("%d of %d", 3, 50);
    Log::error("plain");
    // Long enough to overflow a typical fixed formatting buffer, so a cut line would show up
    // below.
    Log::debug("%s", std::string(2000, 'x').c_str());
    Log::write(LogLevel::Info, "100% literal %s");
    auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0].text, "ERROR:unexpected token");
    EXPECT_EQ(lines[0].level, LogLevel::Info);
    EXPECT_EQ(lines[1].text, "3 of 50");
    EXPECT_EQ(lines[1].level, LogLevel::Warning);
    EXPECT_EQ(lines[2].level, LogLevel::Error);
    EXPECT_EQ(lines[3].text, std::string(2000, 'x')) << "long lines are not cut";
    EXPECT_EQ(lines[4].text, "100% literal %s") << "the string form interprets nothing";
}

// The inner capture takes the lines while it lives and does not pass them on: the outer one ends
// up with "after" alone.
TEST(LogTest, MinimumLevelAndNestedCapturesRestoreWhatWasBefore) {
    LogCapture outer;
    {
        LogCapture inner;
        Log::setMinimumLevel(LogLevel::Warning);
        Log::info("dropped");
        Log::error("kept");
        // Put back by hand, since the minimum level belongs to the whole log and would also drop
        // the info line below.
        Log::setMinimumLevel(LogLevel::Debug);
        EXPECT_EQ(inner.lines().size(), 1u);
        EXPECT_TRUE(inner.contains("kept"));
    }
    Log::info("after");
    ASSERT_EQ(outer.lines().size(), 1u);
    EXPECT_EQ(outer.lines()[0].text, "after");
}

// Four threads write 200 lines each, so 800 must arrive. Order between threads is left open; a
// torn or merged line would spoil the count or the prefix.
TEST(LogTest, ThreadsLogWholeLines) {
    LogCapture capture;
    std::vector<std::thread> threads;
    for (int thread = 0; thread < 4; ++thread) {
        threads.emplace_back([thread] {
            for (int line = 0; line < 200; ++line) Log::info("thread %d line %d", thread, line);
        });
    }
    for (auto& thread : threads) thread.join();
    auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 800u);
    // rfind with position 0 can match only at the start, so it serves as a prefix test.
    for (const auto& line : lines) EXPECT_EQ(line.text.rfind("thread ", 0), 0u) << line.text;
}

}  // namespace
