// Shared fixture pieces for the player-data tests: a fresh writable directory per test.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/io/FileUtils.h"

namespace datatest {

// A new empty directory made the engine's writable directory for the test's lifetime.
class WritableDirectory {
public:
    WritableDirectory() {
        std::string pattern = std::string(::testing::TempDir()) + "bonbon-data-XXXXXX";
        char* made = ::mkdtemp(pattern.data());
        EXPECT_NE(made, nullptr) << "cannot create " << pattern;
        path_ = pattern + "/";
        engine::FileUtils::shared().setWritablePath(path_);
    }
    ~WritableDirectory() {
        engine::FileUtils::shared().removeDirectory(path_);
        engine::FileUtils::shared().setWritablePath("");
    }
    WritableDirectory(const WritableDirectory&) = delete;
    WritableDirectory& operator=(const WritableDirectory&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + name; }

private:
    std::string path_;
};

}  // namespace datatest
