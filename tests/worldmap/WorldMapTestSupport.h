// A running scene with the game's pictures and layouts, a silent audio back end, a writable
// folder of its own holding a chosen number of stage files, stepped by hand at 60 frames a second.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "Utils/UtilLocalize.h"
#include "data/UserDataManager.h"
#include "data/UserDataManagerKey.h"
#include "engine/audio/AudioEngine.h"
#include "engine/core/Director.h"
#include "engine/core/Random.h"
#include "engine/core/Scene.h"
#include "engine/io/FileUtils.h"
#include "engine/render/BuildAssets.h"
#include "engine/render/TextureCache.h"
#include "stage/StageDataManager.h"

namespace worldmaptest {

class WorldMapTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ::setenv("BONBON_AUDIO", "silent", 1);
        engine::AudioEngine::shared().useSilentBackend();
    }

    void SetUp() override {
        namespace fs = std::filesystem;
        folder_ =
            fs::path(::testing::TempDir()) /
            ("bonbon-worldmap-" + std::to_string(::getpid()) + "-" + std::to_string(++serial_));
        fs::remove_all(folder_);
        fs::create_directories(folder_ / "stages");
        auto& files = engine::FileUtils::shared();
        files.setWritablePath(folder_.string());
        files.setSearchPaths({BONBON_BINARY_DIR "/assets/",
                              BONBON_BINARY_DIR "/assets/localizable/",
                              BONBON_SOURCE_DIR "/content/layouts/"});
        engine::addBuildAssetsSearchPath();
        engine::Random::seed(3);
        UtilLocalize::setLangage(UtilLocalize::English);
        auto& director = engine::Director::shared();
        director.reset();
        scene_ = engine::Scene::create();
        director.runWithScene(scene_);
    }
    void TearDown() override {
        engine::Director::shared().reset();
        engine::Random::unseed();
        std::filesystem::remove_all(folder_);
        engine::FileUtils::shared().setWritablePath("");
    }

    // Installs stage files 1 to `count` (the map only asks whether they exist). Plain writes:
    // the game's durable ones would make hundreds of disk flushes.
    void installStages(int count) {
        const std::string text =
            engine::FileUtils::shared().readText(BONBON_SOURCE_DIR "/content/stages/stage_1.json");
        for (int stageNo = 1; stageNo <= count; ++stageNo) {
            std::ofstream file(StageDataManager::getFileFullPath(stageNo));
            file << text;
            ASSERT_TRUE(file.good()) << stageNo;
        }
    }
    // The profile as a player with `progress` stages cleared.
    static void setProgress(int progress) {
        UserDataManager::getInstance()->updateProgress(UserDataManagerKey::ProgressStageName,
                                                       progress);
    }

    static void frames(int count) {
        for (int i = 0; i < count; ++i) engine::Director::shared().step(1 / 60.0f);
    }
    static void touch(engine::TouchPhase phase, engine::Vec2 point, int id = 1) {
        engine::Director::shared().eventDispatcher().handleTouch(phase, id, point);
    }
    static void tap(engine::Vec2 point) {
        touch(engine::TouchPhase::Began, point);
        frames(1);
        touch(engine::TouchPhase::Ended, point);
        frames(1);
    }

    engine::Scene* scene_ = nullptr;
    std::filesystem::path folder_;
    static inline int serial_ = 0;
};

}  // namespace worldmaptest
