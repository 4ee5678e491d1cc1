// A running scene with the game's pictures, fonts and layouts on the search paths, a silent audio
// back end and a writable folder of its own, stepped by hand at 60 frames a second.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Libs/SoundManager.h"
#include "Utils/UtilLocalize.h"
#include "engine/audio/AudioEngine.h"
#include "engine/core/Director.h"
#include "engine/core/Random.h"
#include "engine/core/Scene.h"
#include "engine/io/FileUtils.h"
#include "engine/render/BuildAssets.h"
#include "engine/render/TextureCache.h"

namespace modaltest {

inline engine::SilentAudioBackend*& silentAudio() {
    static engine::SilentAudioBackend* backend = nullptr;
    return backend;
}

class ModalTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        namespace fs = std::filesystem;
        // One folder per process: ctest runs the tests side by side.
        const fs::path writable =
            fs::path(BONBON_BINARY_DIR) / "test-modals" / std::to_string(::getpid());
        fs::remove_all(writable);
        fs::create_directories(writable);
        auto& files = engine::FileUtils::shared();
        files.setWritablePath(writable.string());
        files.setSearchPaths({BONBON_BINARY_DIR "/assets/", BONBON_SOURCE_DIR "/content/layouts/"});
        engine::addBuildAssetsSearchPath();
        if (!silentAudio()) silentAudio() = &engine::AudioEngine::shared().useSilentBackend();
        SoundManager::getInstance()->setSeEnable(true);
    }

    void SetUp() override {
        engine::Random::seed(7);
        UtilLocalize::setLangage(UtilLocalize::English);
        auto& director = engine::Director::shared();
        director.reset();
        scene_ = engine::Scene::create();
        director.runWithScene(scene_);
        silentAudio()->clearEvents();
    }
    void TearDown() override {
        engine::Director::shared().reset();
        engine::Random::unseed();
    }

    static void frames(int count) {
        for (int i = 0; i < count; ++i) engine::Director::shared().step(1 / 60.0f);
    }
    static void tap(engine::Vec2 point, int id = 1) {
        auto& dispatcher = engine::Director::shared().eventDispatcher();
        dispatcher.handleTouch(engine::TouchPhase::Began, id, point);
        dispatcher.handleTouch(engine::TouchPhase::Ended, id, point);
    }
    // The click sounds played (the engine hands the back end the resolved file path).
    static int clickSounds() {
        int count = 0;
        for (const auto& event : silentAudio()->events())
            if (event.action == "playEffect" && event.path.ends_with(SoundPath::Click)) ++count;
        return count;
    }

    engine::Scene* scene_ = nullptr;
};

}  // namespace modaltest
