// The play scene headless: the shared online fixture with a signed-in player, the stages copied
// in from the fixtures, and hands that touch the screen through the engine's own dispatcher.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BonbonServer.h"
#include "Libs/SoundManager.h"
#include "OnlineTestSupport.h"
#include "Scenes/BaseScene.h"
#include "Scenes/PlayScene.h"
#include "Utils/UtilLocalize.h"
#include "app/GameApp.h"
#include "board/BallNode.h"
#include "board/PlayStageNode.h"
#include "data/UserDataManager.h"
#include "engine/audio/AudioEngine.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/Random.h"
#include "engine/core/Scene.h"
#include "engine/io/FileUtils.h"
#include "engine/render/BuildAssets.h"
#include "engine/render/TextureCache.h"
#include "modals/ScratchModalLayer.h"
#include "modals/ScratchResultLayer.h"
#include "online/ZenoConst.h"
#include "online/ZenoManager.h"
#include "online/ZenoUserData.h"
#include "stage/PlayingDataManager.h"
#include "stage/StageDataManager.h"
#include "stage/TutorialManager.h"

namespace playtest {

namespace fs = std::filesystem;

// The silent audio back end the shared fixture installs, whose events the tests read.
inline engine::SilentAudioBackend* silentAudio() {
    return dynamic_cast<engine::SilentAudioBackend*>(&engine::AudioEngine::shared().backend());
}

// On top of the shared online fixture (fresh writable folder, silent audio, a real bonbon-server
// with the client and plug-ins pointed at it): a signed-in player with the ranking boards, the
// skeletons on the search paths, five lives, and a world map that only counts its visits.
class PlaySceneTest : public onlinetest::OnlineTest {
protected:
    static constexpr int kAppId = onlinetest::kAppId;
    static constexpr const char* kSecret = onlinetest::kSecret;

    static void SetUpTestSuite() {
        onlinetest::OnlineTest::SetUpTestSuite();
        // The skeletons and the other folders the game adds at launch.
        for (const std::string& folder : GameApp::launchSearchPaths())
            engine::FileUtils::shared().addSearchPath(BONBON_BINARY_DIR "/assets/" + folder);
        SoundManager::getInstance()->setSeEnable(true);
    }

    void SetUp() override {
        onlinetest::OnlineTest::SetUp();
        engine::FileUtils::shared().createDirectory(root_ + "writable/");
        engine::Random::seed(20261224);
        engine::Director::shared().reset();
        silentAudio()->clearEvents();
        startServer();
        Zeno::ZenoManager* zeno = Zeno::ZenoManager::getInstance();
        zeno->setTimeoutSeconds(10);
        Zeno::ZenoUserData::getInstance()->resetPointHistory();
        ASSERT_TRUE(request(Zeno::ZenoNotificationKey::REQUEST_SUCCESS_LOGIN,
                            [zeno] { zeno->requestLogin(); }));
        ASSERT_TRUE(request(Zeno::ZenoNotificationKey::REQUEST_SUCCESS_GET_RANKING_LIST,
                            [zeno] { zeno->requestRankingList(); }));

        UserDataManager* profile = UserDataManager::getInstance();
        profile->setupHeart();
        profile->setHasHeart(5, true);
        BaseScene::setWorldMapSceneFactory([this] {
            ++worldMapVisits_;
            return engine::Scene::create();
        });
    }

    void TearDown() override {
        BaseScene::setWorldMapSceneFactory(nullptr);
        engine::Director::shared().scheduler().setTimeScale(1.0f);
        onlinetest::OnlineTest::TearDown();
    }

    const std::string& baseUrl() const { return baseUrl_; }

    // Sends a request and steps frames until the notification arrives.
    bool request(const std::string& notification, const std::function<void()>& send) {
        bool arrived = false;
        auto& events = engine::Director::shared().eventDispatcher();
        const auto id = events.addCustomListener(
            notification, [&arrived](const engine::CustomEvent&) { arrived = true; });
        send();
        const bool ok = stepUntil([&] { return arrived; });
        events.removeListener(id);
        return ok;
    }

    // Frames (with a moment of real time for replies from the server) until the condition holds.
    static bool stepUntil(const std::function<bool()>& done, int maxFrames = 60 * 120) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (int frame = 0; !done(); ++frame) {
            if (frame >= maxFrames || std::chrono::steady_clock::now() > deadline) return false;
            engine::Director::shared().step(1.0f / 60.0f);
            if (frame % 8 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return true;
    }
    static void frames(int count) {
        for (int i = 0; i < count; ++i) engine::Director::shared().step(1.0f / 60.0f);
    }

    // The fixture stage copied in as stage `stageNo`.
    static void installStage(const std::string& fixture, int stageNo) {
        const fs::path from = fs::path(BONBON_FIXTURES) / "play" / (fixture + ".json");
        std::error_code failed;
        fs::copy_file(from, StageDataManager::getFileFullPath(stageNo),
                      fs::copy_options::overwrite_existing, failed);
        ASSERT_FALSE(failed) << from << ": " << failed.message();
    }

    // Opens the play scene as the stage dialog's start does (the record first, then the scene).
    PlayScene* open(int stageNo) {
        PlayingDataManager::getInstance()->setStageNo(stageNo);
        engine::Scene* scene = PlayScene::createScene(stageNo);
        EXPECT_NE(scene, nullptr);
        if (!scene) return nullptr;
        engine::Director::shared().runWithScene(scene);
        frames(1);
        return playScene();
    }
    static PlayScene* playScene() {
        engine::Scene* scene = engine::Director::shared().runningScene();
        if (!scene) return nullptr;
        for (engine::Node* child : scene->children())
            if (auto* play = dynamic_cast<PlayScene*>(child)) return play;
        return nullptr;
    }
    // Opens the stage and taps the mission dialog away once it is in; play has started.
    PlayScene* openAndStart(int stageNo) {
        PlayScene* play = open(stageNo);
        if (!play) return nullptr;
        EXPECT_EQ(play->getStatus(), PlayScene::ShowCondition);
        frames(60);
        tap({320, 200});
        EXPECT_TRUE(stepUntil([&] { return play->getStatus() == PlayScene::Playing; }, 240));
        EXPECT_TRUE(waitForIdle(play));
        return play;
    }
    static bool waitForIdle(PlayScene* play) {
        return stepUntil(
            [&] {
                return play->getStageNode() &&
                       play->getStageNode()->getStatus() == PlayStageNode::Idle;
            },
            60 * 30);
    }

    static void touch(engine::TouchPhase phase, engine::Vec2 point) {
        engine::Director::shared().eventDispatcher().handleTouch(phase, 1, point);
    }
    static void tap(engine::Vec2 point) {
        touch(engine::TouchPhase::Began, point);
        touch(engine::TouchPhase::Ended, point);
    }
    static void tapNode(engine::Node* node) {
        ASSERT_NE(node, nullptr);
        tap(node->worldPosition());
        frames(1);
    }
    // The first child of the running scene's tree of that name (dialogs included).
    static engine::Node* find(const std::string& name) {
        engine::Scene* scene = engine::Director::shared().runningScene();
        return scene ? scene->findDescendant(name) : nullptr;
    }
    // The dialog of that class on the play scene, or null.
    template <class Dialog>
    static Dialog* dialog() {
        PlayScene* play = playScene();
        if (!play) return nullptr;
        for (engine::Node* child : play->children())
            if (auto* found = dynamic_cast<Dialog*>(child)) return found;
        return nullptr;
    }

    // Scratches the card's first spot, takes the prize and closes the card, as the player does.
    static void scratchFirstSpotAndClose(ScratchModalLayer* card) {
        tapNode(card->findDescendant("scratch_0"));
        ScratchResultLayer* result = nullptr;
        ASSERT_TRUE(stepUntil(
            [&] {
                for (engine::Node* child : card->children())
                    if ((result = dynamic_cast<ScratchResultLayer*>(child)))
                        return !result->isBusy();
                return false;
            },
            600));
        frames(30);
        tapNode(result->findDescendant("btn_get"));
        engine::Node* close = card->findDescendant("btn_close");
        ASSERT_TRUE(stepUntil([&] { return close->isVisible(); }, 600));
        frames(30);
        tapNode(close);
    }

    // Drags a ball onto its neighbour with the finger: the first legal swap the board knows.
    static bool swapOnce(PlayScene* play) {
        PlayStageNode* board = play->getStageNode();
        std::vector<PlayStageNode::CanSwapBall> moves;
        board->gatherCanSwapBalls(moves);
        if (moves.empty()) return false;
        const PlayStageNode::CanSwapBall& move = moves.front();
        swapBall(board, board->cellOf(move.ball), move.direction);
        return true;
    }
    static void swapBall(PlayStageNode* board, Cell cell, kDirection::Type direction) {
        const engine::Vec2 from =
            board->toWorldSpace(board->getBallPosition(cell.row, cell.column));
        const engine::Vec2 step(kDirection::columnStep(direction) * 40.0f,
                                kDirection::rowStep(direction) * 40.0f);
        touch(engine::TouchPhase::Began, from);
        touch(engine::TouchPhase::Moved, from + step);
        touch(engine::TouchPhase::Ended, from + step);
    }

    int coins() const { return Zeno::ZenoUserData::getInstance()->getTotalPoint(); }
    void setCoins(int coins) {
        Zeno::ZenoUserData::getInstance()->setFreePoint(coins);
        Zeno::ZenoUserData::getInstance()->setPaidPoint(0);
    }
    server::BackendStore& store() { return server_->store(); }

    int worldMapVisits_ = 0;
};

}  // namespace playtest
