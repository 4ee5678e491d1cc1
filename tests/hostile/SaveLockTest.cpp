// Two `bonbon-tool save set` processes and the game's own store writing one player document at
// the same moment: every acknowledged set is in the document afterwards.
#include <gtest/gtest.h>

#include <thread>

#include "HostileSupport.h"
#include "data/ExtensionUserDefault.h"
#include "engine/io/FileUtils.h"

namespace {

TEST(SaveLock, ConcurrentWritersOfOneDocumentLoseNoUpdate) {
    hostiletest::ScratchDirectory device;
    engine::FileUtils::shared().setWritablePath(device.path());
    constexpr int kSets = 120;
    // Each tool writer is a shell loop of separate processes, as support staff would run them.
    auto toolWriter = [&](const std::string& prefix, hostiletest::ToolRun* run) {
        *run = hostiletest::runShell("for i in $(seq 1 " + std::to_string(kSets) + "); do " +
                                     hostiletest::toolPath() + " save set --dir '" + device.path() +
                                     "' " + prefix + "$i v$i >/dev/null || echo FAILED $i; done");
    };
    hostiletest::ToolRun first, second;
    std::thread a([&] { toolWriter("a", &first); });
    std::thread b([&] { toolWriter("b", &second); });
    auto& store = *ExtensionUserDefault::getInstance();
    int gameFailures = 0;
    for (int i = 1; i <= kSets; ++i) {
        gameFailures += !store.setStringForKey("g" + std::to_string(i), "v" + std::to_string(i));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    a.join();
    b.join();
    EXPECT_EQ(first.output.find("FAILED"), std::string::npos) << first.output;
    EXPECT_EQ(second.output.find("FAILED"), std::string::npos) << second.output;
    EXPECT_EQ(gameFailures, 0);

    const auto values = store.getAllStrings();
    int lost = 0;
    for (const char* prefix : {"a", "b", "g"}) {
        for (int i = 1; i <= kSets; ++i) {
            const auto found = values.find(prefix + std::to_string(i));
            lost += found == values.end() || found->second != "v" + std::to_string(i);
        }
    }
    EXPECT_EQ(lost, 0) << "of " << 3 * kSets << " acknowledged sets";
    engine::FileUtils::shared().setWritablePath("");
}

}  // namespace
