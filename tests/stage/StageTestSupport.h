#pragma once

// Shared helpers of the stage tests: a scratch writable directory, a main-thread drain loop and
// a content server on 127.0.0.1 whose routes the test fills.

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "deployment/DeploymentSettings.h"
#include "engine/core/MainThreadQueue.h"
#include "engine/io/FileUtils.h"
#include "engine/io/UserSettings.h"

namespace stagetest {

// A fresh directory under the system's temporary directory, removed afterwards; the writable
// directory is its "writable/" folder for the test's lifetime.
class ScratchDirectory {
public:
    ScratchDirectory() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "bonbon-stage-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) ADD_FAILURE() << "cannot create a scratch directory";
        path_ = pattern + "/";
        engine::FileUtils::shared().setWritablePath(path_ + "writable/");
    }
    ~ScratchDirectory() {
        engine::UserSettings::shared().flush();
        engine::FileUtils::shared().setWritablePath("");
        std::error_code error;
        std::filesystem::remove_all(path_, error);
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::string& path() const { return path_; }
    std::string writable() const { return path_ + "writable/"; }
    std::string stages() const { return path_ + "writable/stages/"; }

private:
    std::string path_;
};

// Drains the main-thread queue until the condition holds or the limit passes.
template <typename Condition>
bool drainUntil(Condition done, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
        engine::MainThreadQueue::shared().drain();
        if (done()) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Serves fixed replies by path; the content base address points at it while it lives.
class ContentServer {
public:
    ContentServer() {
        // One request per connection: the client keeps connections open, and stop() would
        // otherwise wait for them to time out.
        server_.set_keep_alive_max_count(1);
        server_.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard lock(mutex_);
            ++hits_[request.path];
            auto route = routes_.find(request.path);
            if (route == routes_.end()) {
                response.status = 404;
                response.set_content("not here", "text/plain");
                return;
            }
            response.status = route->second.first;
            response.set_content(route->second.second, "application/octet-stream");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        DeploymentSettings::set(DeploymentSettingsKey::ContentBaseUrl, baseUrl());
    }
    ~ContentServer() {
        server_.stop();
        thread_.join();
        DeploymentSettings::reset();
    }
    ContentServer(const ContentServer&) = delete;
    ContentServer& operator=(const ContentServer&) = delete;

    void serve(const std::string& path, std::string body, int status = 200) {
        std::lock_guard lock(mutex_);
        routes_[path] = {status, std::move(body)};
    }
    int hits(const std::string& path) {
        std::lock_guard lock(mutex_);
        return hits_[path];
    }
    // With a trailing slash, as the content base address is written.
    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
    // An address where nothing listens any more, once this server has stopped.
    int port() const { return port_; }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    std::mutex mutex_;
    std::map<std::string, std::pair<int, std::string>> routes_;
    std::map<std::string, int> hits_;
};

}  // namespace stagetest
