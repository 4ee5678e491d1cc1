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

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "data/UserDataManager.h"
#include "engine/core/Director.h"
#include "engine/core/MainThreadQueue.h"
#include "engine/io/Value.h"

namespace datatest {

// Records the profile's notifications in the order they were sent, with the time text of
// "did_change_heart_time".
class NotificationRecorder {
public:
    explicit NotificationRecorder(std::vector<std::string> names = defaultNames()) {
        auto& dispatcher = engine::Director::shared().eventDispatcher();
        for (const std::string& name : names) {
            ids_.push_back(
                dispatcher.addCustomListener(name, [this](const engine::CustomEvent& event) {
                    std::string entry = event.name();
                    if (const auto* value = event.data<engine::Value>())
                        entry += " " + value->asString();
                    events_.push_back(entry);
                }));
        }
    }
    ~NotificationRecorder() {
        for (auto id : ids_) engine::Director::shared().eventDispatcher().removeListener(id);
    }
    static std::vector<std::string> defaultNames() {
        return {UserDataManagerNotificationKey::DidChangeHasHeart,
                UserDataManagerNotificationKey::DidChangeHeartTime,
                UserDataManagerNotificationKey::DidChangeCoin,
                UserDataManagerNotificationKey::DidStartFreeHeartTime,
                UserDataManagerNotificationKey::DidEndFreeHeartTime};
    }
    // The events since the last call.
    std::vector<std::string> take() { return std::exchange(events_, {}); }

private:
    std::vector<engine::ListenerId> ids_;
    std::vector<std::string> events_;
};

// A profile as a new process would create it (the shared singleton lives as long as the test
// program, but each test needs the first-run decision and set-up of its own).
class FreshUserDataManager : public UserDataManager {
public:
    FreshUserDataManager() = default;
};

struct ReleaseRef {
    void operator()(engine::Ref* object) const { object->release(); }
};
using ProfilePtr = std::unique_ptr<FreshUserDataManager, ReleaseRef>;
inline ProfilePtr newProfile() {
    return ProfilePtr(new FreshUserDataManager());
}

// Runs the main thread's queue until the condition holds or the time is up.
inline bool drainUntil(const std::function<bool()>& done,
                       std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        engine::MainThreadQueue::shared().drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace datatest
