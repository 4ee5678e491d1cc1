#pragma once

// Shared helpers of the io tests: a scratch directory per test and a main-thread drain loop.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "engine/core/MainThreadQueue.h"
#include "engine/io/FileUtils.h"

namespace iotest {

// A fresh directory under the system's temporary directory, removed afterwards. The writable
// directory points into it for the test's lifetime.
class ScratchDirectory {
public:
    ScratchDirectory() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "bonbon-io-XXXXXX").string();
        char* made = ::mkdtemp(pattern.data());
        if (!made) ADD_FAILURE() << "cannot create a scratch directory";
        path_ = pattern + "/";
        engine::FileUtils::shared().setWritablePath(path_ + "writable/");
    }
    ~ScratchDirectory() {
        engine::FileUtils::shared().setWritablePath("");
        std::error_code error;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, error);
        std::filesystem::remove_all(path_, error);
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    // Ends in "/".
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + name; }

private:
    std::string path_;
};

// Drains the main-thread queue until the condition holds or the limit passes; true when it holds.
template <typename Condition>
bool drainUntil(Condition done, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
        engine::MainThreadQueue::shared().drain();
        if (done()) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace iotest
