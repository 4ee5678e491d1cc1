// A writer killed at random moments never leaves a broken player document: after every kill the
// document reads back whole, with every key, each holding its last written value (or, for the
// write under way, the new one).
//
// The writer is this test program itself, started again with only the hidden child test enabled.
// BONBON_CRASH_KILLS sets the number of kills (default 30) for a longer run by hand.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <random>
#include <thread>

#include "DataTestSupport.h"
#include "data/ExtensionUserDefault.h"
#include "engine/io/FileUtils.h"

extern char** environ;

namespace {

constexpr int kProfileKeys = 1300;  // the size of a profile with all stages played
constexpr int kWrittenKeys = 300;   // the keys the writer cycles through

std::string keyName(int index) {
    return "stage_normal_best_score_" + std::to_string(index);
}

// The hidden writer: sets key (c mod 300) to c for c = start, start + 1, ... and reports each
// finished set on the pipe, until it is killed.
TEST(UserDocumentCrash, DISABLED_ChildWriter) {
    const char* directory = std::getenv("BONBON_CRASH_DIR");
    const char* descriptor = std::getenv("BONBON_CRASH_FD");
    const char* start = std::getenv("BONBON_CRASH_START");
    if (!directory || !descriptor || !start) GTEST_SKIP() << "only run by the crash test";
    engine::FileUtils::shared().setWritablePath(directory);
    const int fd = std::atoi(descriptor);
    auto& store = *ExtensionUserDefault::getInstance();
    for (std::int64_t count = std::atoll(start);; ++count) {
        if (!store.setStringForKey(keyName(static_cast<int>(count % kWrittenKeys)),
                                   std::to_string(count)))
            std::abort();
        if (::write(fd, &count, sizeof count) != sizeof count) std::abort();
    }
}

struct Writer {
    pid_t pid = -1;
    int pipe = -1;
};

Writer startWriter(const std::string& directory, std::int64_t start) {
    int ends[2];
    EXPECT_EQ(::pipe(ends), 0);
    const std::string program = "/proc/self/exe";
    std::vector<std::string> words = {program,
                                      "--gtest_filter=UserDocumentCrash.DISABLED_ChildWriter",
                                      "--gtest_also_run_disabled_tests"};
    std::vector<std::string> variables = {"BONBON_CRASH_DIR=" + directory,
                                          "BONBON_CRASH_FD=" + std::to_string(ends[1]),
                                          "BONBON_CRASH_START=" + std::to_string(start)};
    for (char** entry = environ; *entry; ++entry) variables.emplace_back(*entry);
    std::vector<char*> argv, envp;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    for (auto& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);
    Writer writer;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, ends[0]);
    EXPECT_EQ(
        ::posix_spawn(&writer.pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()),
        0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    writer.pipe = ends[0];
    return writer;
}

// Reads the writer's reports; returns the last complete one, or -1. With `wait`, blocks for the
// first report (at most a few seconds).
std::int64_t readReports(int pipe, bool wait) {
    std::int64_t last = -1;
    std::int64_t value;
    std::size_t have = 0;
    char* bytes = reinterpret_cast<char*>(&value);
    while (true) {
        pollfd ready{pipe, POLLIN, 0};
        if (::poll(&ready, 1, wait && last < 0 ? 5000 : 0) <= 0) break;
        const ssize_t got = ::read(pipe, bytes + have, sizeof value - have);
        if (got <= 0) break;
        have += static_cast<std::size_t>(got);
        if (have == sizeof value) {
            last = value;
            have = 0;
            if (wait) break;
        }
    }
    return last;
}

TEST(UserDocumentCrash, KilledWriterNeverLeavesABrokenDocument) {
    datatest::WritableDirectory directory;
    auto& store = *ExtensionUserDefault::getInstance();
    // The realistic profile the writer works in.
    {
        rapidjson::Document document(rapidjson::kObjectType);
        for (int i = 0; i < kProfileKeys; ++i) {
            document.AddMember(rapidjson::Value(keyName(i).c_str(), document.GetAllocator()),
                               rapidjson::Value("0", document.GetAllocator()),
                               document.GetAllocator());
        }
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> json(buffer);
        document.Accept(json);
        ASSERT_TRUE(engine::FileUtils::shared().writeText(store.getFilePath(),
                                                          store.encrypteData(buffer.GetString())));
    }
    std::map<int, std::int64_t> expected;
    for (int i = 0; i < kProfileKeys; ++i) expected[i] = 0;

    const char* requested = std::getenv("BONBON_CRASH_KILLS");
    const int kills = requested ? std::atoi(requested) : 30;
    std::mt19937 random(20171220);
    std::uniform_int_distribution<int> delay(0, 20000);  // microseconds after the first set
    std::int64_t next = 1;
    int inFlightLanded = 0;
    std::int64_t setsDone = 0;
    const auto began = std::chrono::steady_clock::now();

    for (int kill = 0; kill < kills; ++kill) {
        Writer writer = startWriter(directory.path(), next);
        ASSERT_GE(readReports(writer.pipe, true), next) << "the writer never reported";
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        ::kill(writer.pid, SIGKILL);
        int status = 0;
        ::waitpid(writer.pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself";
        const std::int64_t reported = std::max(readReports(writer.pipe, false), next);
        ::close(writer.pipe);

        for (std::int64_t count = next; count <= reported; ++count)
            expected[static_cast<int>(count % kWrittenKeys)] = count;
        const auto plain = store.readPlainText();
        ASSERT_TRUE(plain.has_value()) << "kill " << kill << ": the document no longer deciphers";
        rapidjson::Document document;
        document.Parse(plain->c_str());
        ASSERT_TRUE(!document.HasParseError() && document.IsObject()) << "kill " << kill;
        ASSERT_EQ(document.MemberCount(), static_cast<unsigned>(kProfileKeys)) << "kill " << kill;
        // The set under way at the kill may or may not have landed; nothing else may differ.
        const int inFlightKey = static_cast<int>((reported + 1) % kWrittenKeys);
        for (const auto& [index, value] : expected) {
            const std::string stored = document[keyName(index).c_str()].GetString();
            if (index == inFlightKey && stored == std::to_string(reported + 1)) {
                expected[index] = reported + 1;
                ++inFlightLanded;
                continue;
            }
            ASSERT_EQ(stored, std::to_string(value)) << "kill " << kill << ", key " << index;
        }
        next = expected[inFlightKey] == reported + 1 ? reported + 2 : reported + 1;
        setsDone = next - 1;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    std::size_t strayFiles = 0;
    for (const std::string& name : engine::FileUtils::shared().listDirectory(directory.path()))
        if (name != ExtensionUserDefault::kFileName &&
            name != std::string(ExtensionUserDefault::kFileName) + ".lock")
            ++strayFiles;
    // Each writer removes the copies its killed predecessors left; only the last one's may remain.
    EXPECT_LE(strayFiles, 1u);
    std::printf(
        "crash test: %d kills, %lld sets, %d kills after the set under way had landed, %zu "
        "temporary files left at the end, %.1f s\n",
        kills, static_cast<long long>(setsDone), inFlightLanded, strayFiles, seconds);
}

}  // namespace
