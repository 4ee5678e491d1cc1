// A fresh player's folder, the content the loading downloads (the served files and three areas of
// stages), a real backend (bonbon-server's library) on a free port, and in front of it a proxy
// that passes requests on or fails the ones a test names.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BonbonServer.h"
#include "Utils/UtilLocalize.h"
#include "deployment/DeploymentSettings.h"
#include "engine/audio/AudioEngine.h"
#include "engine/core/Director.h"
#include "engine/core/Random.h"
#include "engine/core/Scene.h"
#include "engine/io/FileUtils.h"
#include "engine/render/BuildAssets.h"
#include "online/ZenoManager.h"
#include "stage/StagePackage.h"

namespace startuptest {

namespace fs = std::filesystem;

inline std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Passes every request on to the backend, except those whose path starts with a prefix the test
// told it to fail: those get a 500 as many times as asked. Counts what it saw, per path.
class ScriptedProxy {
public:
    explicit ScriptedProxy(int backendPort) : backend_("127.0.0.1", backendPort) {
        backend_.set_keep_alive(false);
        server_.set_keep_alive_max_count(1);
        auto forward = [this](const httplib::Request& request, httplib::Response& response) {
            const std::string path = request.path;
            {
                std::lock_guard lock(mutex_);
                seen_.push_back(request.method + " " + path);
                bodies_.push_back(request.body);
                for (auto& [prefix, left] : failures_) {
                    if (left > 0 && path.find(prefix) != std::string::npos) {
                        --left;
                        response.status = 500;
                        response.set_content("scripted failure", "text/plain");
                        return;
                    }
                }
            }
            std::string target = path;
            if (!request.params.empty()) {
                target += "?";
                bool first = true;
                for (const auto& [key, value] : request.params) {
                    if (!first) target += "&";
                    first = false;
                    target += key + "=" + httplib::detail::encode_query_param(value);
                }
            }
            httplib::Headers headers;
            for (const auto& [key, value] : request.headers)
                if (key == "Content-Type" || key.rfind("X-", 0) == 0) headers.emplace(key, value);
            auto reply = request.method == "POST"
                             ? backend_.Post(target, headers, request.body,
                                             request.get_header_value("Content-Type"))
                             : backend_.Get(target, headers);
            if (!reply) {
                response.status = 502;
                return;
            }
            response.status = reply->status;
            response.set_content(reply->body, reply->get_header_value("Content-Type"));
        };
        server_.Get(".*", forward);
        server_.Post(".*", forward);
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~ScriptedProxy() {
        server_.stop();
        thread_.join();
    }

    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
    // The next `times` requests whose path holds the text get a 500.
    void failNext(const std::string& pathPart, int times) {
        std::lock_guard lock(mutex_);
        failures_[pathPart] = times;
    }
    // How many requests had a path holding the text.
    int count(const std::string& pathPart) const {
        std::lock_guard lock(mutex_);
        int n = 0;
        for (const std::string& line : seen_)
            if (line.find(pathPart) != std::string::npos) ++n;
        return n;
    }
    // The bodies of the requests whose path holds the text, in the order they came.
    std::vector<std::string> bodiesOf(const std::string& pathPart) const {
        std::lock_guard lock(mutex_);
        std::vector<std::string> found;
        for (std::size_t i = 0; i < seen_.size(); ++i)
            if (seen_[i].find(pathPart) != std::string::npos) found.push_back(bodies_[i]);
        return found;
    }
    std::vector<std::string> seen() const {
        std::lock_guard lock(mutex_);
        return seen_;
    }

private:
    httplib::Server server_;
    httplib::Client backend_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::map<std::string, int> failures_;
    std::vector<std::string> seen_;
    std::vector<std::string> bodies_;
};

// The whole world the game starts into: player folder, content, backend and proxy.
class GameWorld {
public:
    static constexpr const char* kStoreKey = "startup-test-store-key";
    static constexpr int kAreas = 3;

    GameWorld() {
        root_ = fs::path(::testing::TempDir()) /
                ("bonbon-startup-" + std::to_string(::getpid()) + "-" + std::to_string(++serial()));
        fs::remove_all(root_);
        fs::create_directories(player());
        fs::create_directories(content() / "pomvale" / "map");
        fs::create_directories(root_ / "server");
        fs::copy(fs::path(BONBON_SOURCE_DIR) / "content" / "served", content(),
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);

        server::ServerOptions options;
        options.port = 0;
        options.dataDir = root_ / "server";
        options.contentDir = content();
        options.api.storeKey = kStoreKey;
        options.log = false;
        options.standInServices = true;  // the desktop friends service and store
        options.keepAlive = false;
        options.stageCount = kAreas * 50;
        std::string error;
        backend_ = server::BonbonServer::create(options, &error);
        EXPECT_NE(backend_, nullptr) << error;
        if (!backend_) return;
        const int port = backend_->start();
        EXPECT_GT(port, 0);
        proxy_ = std::make_unique<ScriptedProxy>(port);
        packStages();

        auto& files = engine::FileUtils::shared();
        files.setWritablePath(player().string());
        files.setSearchPaths({BONBON_BINARY_DIR "/assets/", BONBON_SOURCE_DIR "/content/layouts/"});
        engine::addBuildAssetsSearchPath();
        for (auto key : {DeploymentSettingsKey::ContentBaseUrl,
                         DeploymentSettingsKey::BackendBaseUrl, DeploymentSettingsKey::WebBaseUrl})
            DeploymentSettings::set(key, proxy_->baseUrl());
        DeploymentSettings::set(DeploymentSettingsKey::StoreUrl, proxy_->baseUrl() + "store");
        Zeno::ZenoManager::getInstance()->setup(12, "bonbon-local-secret", proxy_->baseUrl());
    }
    ~GameWorld() {
        engine::Director::shared().reset();
        proxy_.reset();
        if (backend_) backend_->stop();
        backend_.reset();
        DeploymentSettings::reset();
        engine::FileUtils::shared().setWritablePath("");
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    fs::path player() const { return root_ / "player"; }
    fs::path content() const { return root_ / "content"; }
    ScriptedProxy& proxy() { return *proxy_; }
    server::BonbonServer& backend() { return *backend_; }
    bool ready() const { return backend_ && proxy_; }

    // A signed receipt for the product, as the desktop store gives it.
    std::string buy(const std::string& productId) {
        return backend_->services().sell(productId, "startup-test-account");
    }

private:
    static int& serial() {
        static int value = 0;
        return value;
    }
    // Areas of 50 stages each, made from the shipped stage files in turn, and their manifest.
    void packStages() {
        const fs::path stages = fs::path(BONBON_SOURCE_DIR) / "content" / "stages";
        std::vector<std::string> sources;
        for (int n = 1; fs::exists(stages / ("stage_" + std::to_string(n) + ".json")); ++n)
            sources.push_back(readFile(stages / ("stage_" + std::to_string(n) + ".json")));
        ASSERT_FALSE(sources.empty());
        std::string manifest = "[";
        for (int area = 1; area <= kAreas; ++area) {
            std::vector<StagePackage::File> files;
            for (int k = 0; k < 50; ++k) {
                const int stageNo = (area - 1) * 50 + k + 1;
                files.push_back({"stage_" + std::to_string(stageNo) + ".json",
                                 sources[(stageNo - 1) % sources.size()]});
            }
            const std::string zip = StagePackage::makeZip(files);
            ASSERT_FALSE(zip.empty());
            const std::string name = "stage_" + std::to_string(area) + ".zip";
            std::ofstream(content() / "pomvale" / "map" / name, std::ios::binary) << zip;
            if (area > 1) manifest += ",";
            manifest += "{\"map_no\":" + std::to_string(area) + ",\"url\":\"" + proxy_->baseUrl() +
                        "pomvale/map/" + name + "\",\"date\":\"2026-12-01 10:00:00\"}";
        }
        manifest += "]";
        std::ofstream(content() / "pomvale" / "map" / "manifest.json") << manifest;
    }

    fs::path root_;
    std::unique_ptr<server::BonbonServer> backend_;
    std::unique_ptr<ScriptedProxy> proxy_;
};

// Steps the director at 60 frames a second of game time until the condition holds or the wall
// clock runs out; replies arrive from the HTTP threads meanwhile.
inline bool stepUntil(const std::function<bool()>& done, double seconds = 20) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        engine::Director::shared().step(1 / 60.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

inline void steps(int frames) {
    for (int i = 0; i < frames; ++i) engine::Director::shared().step(1 / 60.0f);
}

}  // namespace startuptest
