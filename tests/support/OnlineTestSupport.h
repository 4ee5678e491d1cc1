// A running scene with the game's pictures and layouts, a silent audio back end and a fresh
// writable folder per test, and optionally a real bonbon-server in the test process with the
// backend client, the store plug-in and the Facebook plug-in pointed at it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "../online/ZenoTestSupport.h"
#include "BonbonServer.h"
#include "Libs/SoundManager.h"
#include "Utils/UtilLocalize.h"
#include "engine/audio/AudioEngine.h"
#include "engine/core/Director.h"
#include "engine/core/MainThreadQueue.h"
#include "engine/core/Random.h"
#include "engine/core/Scene.h"
#include "engine/io/FileUtils.h"
#include "engine/render/BuildAssets.h"
#include "online/ZenoManager.h"
#include "online/ZenoUserData.h"
#include "platform/AnalyticsDelivery.h"
#include "platform/DesktopLauncher.h"
#include "platform/FacebookPlugin.h"
#include "platform/StorePlugin.h"

namespace onlinetest {

inline constexpr int kAppId = 12;
inline constexpr const char* kSecret = "online-test-secret";
inline constexpr const char* kStoreKey = "online-test-store-key-0123";

// Steps frames (which deliver HTTP replies, decoded pictures and scheduled work) until the
// condition holds.
using zenotest::stepUntil;

// Waits for the notification that the request leads to; false when it did not come in time.
inline bool waitFor(const std::string& notification, const std::function<void()>& request) {
    bool arrived = false;
    auto& dispatcher = engine::Director::shared().eventDispatcher();
    const auto id = dispatcher.addCustomListener(
        notification, [&arrived](const engine::CustomEvent&) { arrived = true; });
    request();
    const bool done = stepUntil([&] { return arrived; });
    dispatcher.removeListener(id);
    return done;
}

inline void frames(int count) {
    for (int i = 0; i < count; ++i) {
        engine::Director::shared().step(1.0f / 60.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

inline void tap(engine::Vec2 point) {
    auto& dispatcher = engine::Director::shared().eventDispatcher();
    dispatcher.handleTouch(engine::TouchPhase::Began, 1, point);
    dispatcher.handleTouch(engine::TouchPhase::Ended, 1, point);
}

// A tap on the middle of the node, as a finger would make it.
inline void tapNode(const engine::Node* node) {
    const engine::Size size = node->contentSize();
    tap(node->toWorldSpace({size.width / 2, size.height / 2}));
}

class OnlineTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        auto& files = engine::FileUtils::shared();
        files.setSearchPaths({BONBON_BINARY_DIR "/assets/", BONBON_SOURCE_DIR "/content/layouts/",
                              BONBON_SOURCE_DIR "/content/strings/"});
        engine::addBuildAssetsSearchPath();
        static bool silent = false;
        if (!silent) engine::AudioEngine::shared().useSilentBackend();
        silent = true;
    }

    void SetUp() override {
        std::string pattern = std::string(::testing::TempDir()) + "bonbon-online-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern + "/";
        engine::FileUtils::shared().setWritablePath(root_ + "writable/");
        engine::Random::seed(11);
        UtilLocalize::setLangage(UtilLocalize::English);
        auto& director = engine::Director::shared();
        director.reset();
        scene_ = engine::Scene::create();
        director.runWithScene(scene_);
        engine::MainThreadQueue::shared().discardAll();
        AnalyticsDelivery::registerJavaMethods();
        DesktopLauncher::registerJavaMethods();
        auto* zeno = Zeno::ZenoManager::getInstance();
        zeno->removeCacheData();
        Zeno::ZenoUserData::getInstance()->setFreePoint(0);
        Zeno::ZenoUserData::getInstance()->setPaidPoint(0);
        FacebookPlugin::reset();
        StorePlugin::reset();
    }

    void TearDown() override {
        FacebookPlugin::reset();
        StorePlugin::reset();
        engine::Director::shared().reset();
        if (server_) server_->stop();
        server_.reset();
        engine::Random::unseed();
        engine::FileUtils::shared().setWritablePath("");
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    // Starts bonbon-server on a free port and points the backend client and both plug-ins at it.
    void startServer() {
        server::ServerOptions options;
        options.port = 0;
        options.dataDir = root_ + "server-data";
        options.contentDir = root_ + "server-content";
        std::filesystem::create_directories(options.contentDir);
        options.api.appId = kAppId;
        options.api.appSecret = kSecret;
        options.api.storeKey = kStoreKey;
        options.stageCount = 60;
        options.threads = 8;
        options.log = false;
        options.standInServices = true;  // the desktop friends service and store
        options.keepAlive = false;
        std::string error;
        server_ = server::BonbonServer::create(options, &error);
        ASSERT_TRUE(server_) << error;
        ASSERT_GT(server_->start(), 0);
        baseUrl_ = "http://127.0.0.1:" + std::to_string(server_->port()) + "/";
        Zeno::ZenoManager::getInstance()->setup(kAppId, kSecret, baseUrl_);
        FacebookPlugin::setGraphUrl(baseUrl_ + "graph/");
        StorePlugin::setServiceUrl(baseUrl_ + "store/");
    }

    // Writes a master-data table's cache, as the loading screen leaves it ("pi", "sc").
    void writeTable(const std::string& cacheName, const std::string& json) {
        ASSERT_TRUE(engine::FileUtils::shared().writeText(root_ + "writable/" + cacheName, json));
    }

    std::string writable(const std::string& name) const { return root_ + "writable/" + name; }

    engine::Scene* scene_ = nullptr;
    std::string root_;
    std::string baseUrl_;
    std::unique_ptr<server::BonbonServer> server_;
};

}  // namespace onlinetest
