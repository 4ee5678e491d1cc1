// Shared pieces of the backend client's tests: a fresh writable directory, a real bonbon-server
// in the test process, a scripted loopback server for faults, and a recorder of the client's
// notifications that steps frames until an outcome arrives.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>
#include <picojson.h>

#include <any>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BonbonServer.h"
#include "engine/core/Director.h"
#include "engine/io/FileUtils.h"
#include "online/ZenoConst.h"
#include "online/ZenoManager.h"
#include "online/ZenoUserData.h"

namespace zenotest {

inline constexpr int kAppId = 12;
inline constexpr const char* kSecret = "s3cr3t42";

// Steps frames (which deliver HTTP replies and scheduled work) until the condition holds.
inline bool stepUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        engine::Director::shared().step(1.0f / 60.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Every outcome notification of the client, in arrival order, with its data.
class Outcomes {
public:
    struct Outcome {
        std::string name;
        std::any data;
    };

    Outcomes() {
        auto& dispatcher = engine::Director::shared().eventDispatcher();
        for (const auto& name : Zeno::ZenoNotificationKey::outcomes()) {
            ids_.push_back(
                dispatcher.addCustomListener(name, [this](const engine::CustomEvent& event) {
                    outcomes_.push_back({event.name(), event.userData()});
                }));
        }
        ids_.push_back(
            dispatcher.addCustomListener(Zeno::ZenoNotificationKey::REQUEST_START,
                                         [this](const engine::CustomEvent&) { ++starts_; }));
    }
    ~Outcomes() {
        for (auto id : ids_) engine::Director::shared().eventDispatcher().removeListener(id);
    }

    // Waits for the next outcome and returns its name ("" when none came in time).
    std::string next(std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        if (!stepUntil([this] { return outcomes_.size() > taken_; }, limit)) return "";
        return outcomes_[taken_++].name;
    }
    // The data of the outcome last returned by next().
    const std::any& lastData() const { return outcomes_.at(taken_ - 1).data; }
    std::size_t count() const { return outcomes_.size(); }
    int starts() const { return starts_; }
    // Steps a few frames and tells whether anything more arrived.
    bool quiet(int frames = 30) {
        const std::size_t before = outcomes_.size();
        for (int i = 0; i < frames; ++i) {
            engine::Director::shared().step(1.0f / 60.0f);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return outcomes_.size() == before;
    }

private:
    std::vector<engine::ListenerId> ids_;
    std::vector<Outcome> outcomes_;
    std::size_t taken_ = 0;
    int starts_ = 0;
};

// A fresh writable directory (so a fresh encrypted store, point history and caches) and a
// client with an empty balance, set up for the given base address.
class ClientFixture : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = std::string(::testing::TempDir()) + "bonbon-zeno-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern + "/";
        engine::FileUtils::shared().setWritablePath(root_ + "writable/");
        Zeno::ZenoManager* manager = Zeno::ZenoManager::getInstance();
        manager->removeCacheData();
        manager->setTimeoutSeconds(10);
        Zeno::ZenoUserData::getInstance()->setFreePoint(0);
        Zeno::ZenoUserData::getInstance()->setPaidPoint(0);
        outcomes_ = std::make_unique<Outcomes>();
    }
    void TearDown() override {
        outcomes_.reset();
        engine::FileUtils::shared().setWritablePath("");
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    void useBaseUrl(const std::string& baseUrl) {
        Zeno::ZenoManager::getInstance()->setup(kAppId, kSecret, baseUrl);
    }

    std::string historyPath() const { return root_ + "writable/zeno/ph"; }
    std::vector<long long> history() const {
        std::vector<long long> entries;
        for (const auto& entry : Zeno::ZenoUserData::getInstance()->getPointHistory())
            entries.push_back(entry.asInt64());
        return entries;
    }
    void writeHistory(const std::vector<long long>& entries) {
        engine::ValueVector values;
        for (long long entry : entries) values.emplace_back(entry);
        engine::FileUtils::shared().createDirectory(root_ + "writable/zeno");
        ASSERT_TRUE(
            engine::FileUtils::shared().writeValueList(historyPath(), engine::Value(values)));
    }

    Outcomes& outcomes() { return *outcomes_; }
    Zeno::ZenoManager& zeno() { return *Zeno::ZenoManager::getInstance(); }
    Zeno::ZenoUserData& user() { return *Zeno::ZenoUserData::getInstance(); }

    std::string root_;
    std::unique_ptr<Outcomes> outcomes_;
};

// A real bonbon-server on a free loopback port with its own data folder.
class LiveServerFixture : public ClientFixture {
protected:
    void SetUp() override {
        ClientFixture::SetUp();
        server::ServerOptions options;
        options.port = 0;
        options.dataDir = root_ + "server-data";
        options.contentDir = root_ + "server-content";
        options.api.appId = kAppId;
        options.api.appSecret = kSecret;
        options.api.storeKey = "zeno-test-store-key-0123";
        options.stageCount = 30;
        options.threads = 8;
        options.log = false;
        options.standInServices = true;  // the desktop friends service and store
        options.keepAlive = false;
        std::string error;
        server_ = server::BonbonServer::create(options, &error);
        ASSERT_TRUE(server_) << error;
        ASSERT_GT(server_->start(), 0);
        useBaseUrl("http://127.0.0.1:" + std::to_string(server_->port()) + "/");
    }
    void TearDown() override {
        if (server_) server_->stop();
        server_.reset();
        ClientFixture::TearDown();
    }

    server::BackendStore& store() { return server_->store(); }
    // A receipt of the server's store for the product, as a purchase in the game gets it.
    std::string storeReceipt(const std::string& productId) {
        return server_->services().sell(productId, "zeno-test-store-account");
    }

    // Signs in to the friends service as the Facebook test account with this (numeric) id, made
    // when missing, as the game's Facebook sign-in does, and hands the token to the client.
    void signInToFacebook(const std::string& facebookId) {
        std::string ignored;
        server_->services().addTestAccount("Player " + facebookId, facebookId, "", &ignored);
        httplib::Client graph("127.0.0.1", server_->port());
        auto result = graph.Post("/graph/oauth/access_token", "account_id=" + facebookId,
                                 "application/x-www-form-urlencoded");
        picojson::value token;
        ASSERT_TRUE(result && picojson::parse(token, result->body).empty() &&
                    token.contains("access_token"))
            << facebookId;
        facebookToken = token.get("access_token").to_str();
        zeno().setFacebookAccessToken(facebookToken);
    }
    std::string facebookToken;  // of the last sign-in

    // Logs in as a new player and returns the backend's user id.
    std::string registerPlayer(const std::string& facebookId = "", const std::string& name = "") {
        if (!facebookId.empty()) signInToFacebook(facebookId);
        zeno().requestLoginWithFacebook(facebookId, name);
        EXPECT_EQ(outcomes().next(), Zeno::ZenoNotificationKey::REQUEST_SUCCESS_LOGIN);
        return user().getUserId();
    }

    std::unique_ptr<server::BonbonServer> server_;
};

// A loopback server whose every reply is scripted by the test; it records what it received.
class ScriptedServer {
public:
    struct Received {
        std::string method;
        std::string target;
        std::string body;
        std::string contentType;
        std::string facebookToken;  // the "X-Facebook-Access-Token" header
    };
    struct Script {
        int status = 200;
        std::string body;
        int delayMilliseconds = 0;
    };

    ScriptedServer() {
        auto handler = [this](const httplib::Request& request, httplib::Response& response) {
            Script script;
            {
                std::lock_guard lock(mutex_);
                received_.push_back({request.method, request.target, request.body,
                                     request.get_header_value("Content-Type"),
                                     request.get_header_value("X-Facebook-Access-Token")});
                script = script_;
            }
            if (script.delayMilliseconds > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(script.delayMilliseconds));
            response.status = script.status;
            response.set_content(script.body, "application/json");
        };
        // One request per connection, so stopping never waits for an idle keep-alive one.
        http_.set_keep_alive_max_count(1);
        http_.Get(".*", handler);
        http_.Post(".*", handler);
        port_ = http_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { http_.listen_after_bind(); });
        while (!http_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~ScriptedServer() {
        http_.stop();
        thread_.join();
    }

    void reply(Script script) {
        std::lock_guard lock(mutex_);
        script_ = std::move(script);
    }
    void reply(const std::string& body) { reply(Script{200, body, 0}); }
    std::vector<Received> received() {
        std::lock_guard lock(mutex_);
        return received_;
    }
    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

private:
    httplib::Server http_;
    std::thread thread_;
    int port_ = 0;
    std::mutex mutex_;
    Script script_;
    std::vector<Received> received_;
};

}  // namespace zenotest
