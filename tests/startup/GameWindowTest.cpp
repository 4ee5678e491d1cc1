// The game in a real window from a fresh profile, played with the mouse: the language, the terms,
// the title, Start, the loading against a real backend, stage 1 with its tutorial, a clear, the
// world map with the day's login bonus and then stage 2's dialog. (The dialog opening by itself
// after a clear, when no bonus is due, is tested on the map scene alone.) Each screen is saved as
// a picture.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Libs/PluralClippingNode.h"
#include "Scenes/LoadingScene.h"
#include "Scenes/PlayScene.h"
#include "Scenes/StageSelectScene.h"
#include "Scenes/TitleScene.h"
#include "StartupTestSupport.h"
#include "app/GameApp.h"
#include "board/BallNode.h"
#include "board/PlayStageNode.h"
#include "data/UserDataManager.h"
#include "data/UserDataManagerKey.h"
#include "engine/core/RefPtr.h"
#include "engine/render/FrameLoop.h"
#include "engine/render/Window.h"
#include "engine/ui/Widget.h"
#include "modals/BuyHeartModalLayer.h"
#include "modals/ClearModalLayer.h"
#include "modals/ConditionModalLayer.h"
#include "modals/CongratsModalLayer.h"
#include "modals/ContinueModalLayer.h"
#include "modals/GameOverModalLayer.h"
#include "modals/LanguageModalLayer.h"
#include "modals/RuleModalLayer.h"
#include "modals/ScratchModalLayer.h"
#include "modals/ScratchNode.h"
#include "modals/ScratchResultLayer.h"
#include "modals/StageModalLayer.h"
#include "modals/TutorialModalLayer.h"
#include "nodes/map/MapNode.h"
#include "nodes/map/MapStageNode.h"
#include "platform/DesktopAds.h"
#include "platform/DesktopLauncher.h"

namespace {

namespace fs = std::filesystem;
using startuptest::GameWorld;

template <class T>
T* findIn(engine::Node* node) {
    if (!node) return nullptr;
    if (auto* found = dynamic_cast<T*>(node)) return found;
    for (engine::Node* child : node->children())
        if (auto* found = findIn<T>(child)) return found;
    return nullptr;
}

class GameWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!engine::Window::displayAvailable()) GTEST_SKIP() << "no display (run under xvfb-run)";
        ::setenv("BONBON_AUDIO", "silent", 1);
        engine::AudioEngine::shared().useSilentBackend();
        ASSERT_TRUE(world_.ready());
        shots_ = fs::path(BONBON_BINARY_DIR) / "screenshots" / "startup";
        fs::create_directories(shots_);
        engine::WindowOptions options;
        options.width = 450;
        options.height = 800;
        options.hidden = true;
        std::string error;
        window_ = engine::Window::open(options, &error);
        if (!window_) GTEST_SKIP() << error;
        loop_ = std::make_unique<engine::FrameLoop>(*window_);
        DesktopLauncher::setProgramStarter([](const std::vector<std::string>&) { return true; });
        // The same refills every run, so the play below is the same every run.
        engine::Random::seed(20261224);
    }
    void TearDown() override {
        loop_.reset();
        engine::Director::shared().reset();
        DesktopAds::unregisterJavaMethods();
        DesktopLauncher::setProgramStarter(nullptr);
        engine::Random::unseed();
        window_.reset();
    }

    void frame() { loop_->runFrame(1 / 60.0f); }
    void frames(int count) {
        for (int i = 0; i < count; ++i) frame();
    }
    // Runs frames (real time passes for the network) until the condition holds.
    bool until(const std::function<bool()>& done, double seconds = 30) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            frame();
        }
        return true;
    }
    engine::Scene* scene() { return engine::Director::shared().runningScene(); }
    template <class T>
    T* find() {
        return findIn<T>(scene());
    }
    void shot(const std::string& name) {
        loop_->advanceFrame(1 / 60.0f);
        EXPECT_TRUE(window_->savePng((shots_ / name).string())) << name;
        window_->present();
    }

    // The mouse, in design units, as SDL reports it in window coordinates.
    void mouse(std::uint32_t type, engine::Vec2 design) {
        const engine::Vec2 output = window_->designToWindow(design);
        int width = 1, height = 1, outputWidth = 1, outputHeight = 1;
        window_->size(&width, &height);
        window_->outputSize(&outputWidth, &outputHeight);
        SDL_Event event{};
        event.type = type;
        const int x = static_cast<int>(output.x * width / std::max(1, outputWidth));
        const int y = static_cast<int>(output.y * height / std::max(1, outputHeight));
        if (type == SDL_MOUSEMOTION) {
            event.motion.windowID = SDL_GetWindowID(window_->sdlWindow());
            event.motion.x = x;
            event.motion.y = y;
            event.motion.state = SDL_BUTTON_LMASK;
        } else {
            event.button.windowID = SDL_GetWindowID(window_->sdlWindow());
            event.button.button = SDL_BUTTON_LEFT;
            event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            event.button.clicks = 1;
            event.button.x = x;
            event.button.y = y;
        }
        SDL_PushEvent(&event);
        frame();
    }
    void click(engine::Vec2 design) {
        mouse(SDL_MOUSEBUTTONDOWN, design);
        mouse(SDL_MOUSEBUTTONUP, design);
        frame();
    }
    void clickNode(engine::Node* node, const std::string& name) {
        ASSERT_NE(node, nullptr);
        engine::Node* target = node->findDescendant(name);
        ASSERT_NE(target, nullptr) << name;
        click(target->worldPosition());
    }
    void drag(engine::Vec2 from, engine::Vec2 to) {
        mouse(SDL_MOUSEBUTTONDOWN, from);
        mouse(SDL_MOUSEMOTION, from + (to - from) * 0.5f);
        mouse(SDL_MOUSEMOTION, to);
        mouse(SDL_MOUSEBUTTONUP, to);
    }

    // One step of playing stage 1 as a player would: follow the tutorial, else make a match.
    void playOneStep(PlayScene* play) {
        // The mission and the congratulation go away with a tap anywhere once they have landed.
        engine::Node* tapAway = find<ConditionModalLayer>();
        if (!tapAway) tapAway = find<CongratsModalLayer>();
        if (tapAway) {
            frames(60);
            engine::RefPtr<engine::Node> keep(tapAway);
            click({320, 200});
            until([&keep] { return keep->parent() == nullptr; }, 5);
            return;
        }
        // Out of moves: the player declines the continue, and tries the stage again.
        if (auto* offer = find<ContinueModalLayer>()) {
            frames(60);
            engine::RefPtr<engine::Node> keep(offer);
            clickNode(offer, "btn_close");
            until([&keep] { return keep->parent() == nullptr; }, 5);
            return;
        }
        if (auto* over = find<GameOverModalLayer>()) {
            frames(90);
            engine::RefPtr<engine::Node> keep(over);
            clickNode(over, "btn_retry");
            until([&keep] { return keep->parent() == nullptr; }, 5);
            return;
        }
        // Out of lives after a run of failed tries: the player waits for them to come back
        // (the test's seeded boards still differ with the network's timing, so a try may fail).
        if (auto* noLives = find<BuyHeartModalLayer>()) {
            frames(60);
            UserDataManager::getInstance()->fullRecoverHasHeart();
            engine::RefPtr<engine::Node> keep(noLives);
            clickNode(noLives, "btn_close");
            until([&keep] { return keep->parent() == nullptr; }, 5);
            return;
        }
        if (auto* again = find<StageModalLayer>()) {
            frames(60);
            engine::RefPtr<engine::Node> keep(again);
            clickNode(again, "btn_start");
            until([&keep] { return keep->parent() == nullptr; }, 5);
            return;
        }
        if (auto* lesson = find<TutorialModalLayer>()) {
            frames(40);
            engine::RefPtr<engine::Node> keep(lesson);
            if (engine::Node* ok = lesson->findDescendant("btn")) click(ok->worldPosition());
            until([&keep] { return keep->parent() == nullptr; }, 5);
            return;
        }
        if (auto* cover = play->findDescendant(PlayScene::TutorialCoverName)) {
            auto* clipper = dynamic_cast<PluralClippingNode*>(
                cover->findDescendant(PlayScene::BlackClipperName));
            if (clipper && clipper->stencils().size() >= 2) {
                const auto& holes = clipper->stencils();
                drag(holes[0]->worldPosition(), holes[1]->worldPosition());
                return;
            }
        }
        PlayStageNode* board = play->getStageNode();
        if (!board || board->getStatus() != PlayStageNode::Idle || find<BaseModalLayer>()) {
            frame();
            return;
        }
        std::vector<PlayStageNode::CanSwapBall> moves;
        board->gatherCanSwapBallsWithHighPriority(moves);
        if (moves.empty()) {
            frame();
            return;
        }
        std::sort(moves.begin(), moves.end());
        const PlayStageNode::CanSwapBall& move = moves.front();
        const Cell cell = move.ball->boardCell();
        const engine::Vec2 from =
            board->toWorldSpace(board->getBallPosition(cell.row, cell.column));
        const engine::Vec2 to = board->toWorldSpace(
            board->getBallPosition(cell.row + kDirection::rowStep(move.direction),
                                   cell.column + kDirection::columnStep(move.direction)));
        drag(from, to);
    }

    // Plays the stage on screen until the world map runs, saving the clear dialog's picture.
    bool playUntilMap(const std::string& clearShot) {
        bool shotTaken = false;
        int debugFrames = 0;
        return until(
            [&] {
                if (find<StageSelectScene>()) return true;
                if (auto* clear = find<ClearModalLayer>()) {
                    if (!shotTaken) {
                        frames(120);
                        shot(clearShot);
                        shotTaken = true;
                    }
                    clickNode(clear, "btn_next");
                    return false;
                }
                if (auto* play = find<PlayScene>()) playOneStep(play);
                if (std::getenv("BONBON_DEBUG_SHOTS") && ++debugFrames % 200 == 0)
                    shot("debug_" + std::to_string(debugFrames / 200) + ".png");
                return false;
            },
            400);
    }

    GameWorld world_;
    std::unique_ptr<engine::Window> window_;
    std::unique_ptr<engine::FrameLoop> loop_;
    fs::path shots_;
};

TEST_F(GameWindowTest, AFreshPlayerGoesFromTheTitleThroughStageOneToTheMap) {
    GameApp app;
    ASSERT_TRUE(app.run());
    // Launch pointed the backend at the settings; the test's world is what they name.
    ASSERT_NE(find<TitleScene>(), nullptr);

    // First run: the language must be chosen (no close button), then the terms agreed to.
    ASSERT_TRUE(until([this] { return find<LanguageModalLayer>() != nullptr; }));
    frames(60);
    auto* language = find<LanguageModalLayer>();
    EXPECT_FALSE(language->contents()->findDescendant("btn_close")->isVisible());
    shot("01_language.png");
    clickNode(language->contents(), "btn_english");
    EXPECT_EQ(UtilLocalize::getLanguage(), UtilLocalize::English);

    ASSERT_TRUE(until([this] { return find<RuleModalLayer>() != nullptr; }));
    frames(60);
    EXPECT_FALSE(find<TitleScene>()->isStarted()) << "no button works before the intro";
    shot("02_terms.png");
    clickNode(find<RuleModalLayer>()->contents(), "btn_agree");

    ASSERT_TRUE(until([this] { return find<TitleScene>() && find<TitleScene>()->isStarted(); }));
    frames(30);
    shot("03_title.png");
    clickNode(find<TitleScene>(), "btn_play");

    ASSERT_TRUE(until([this] { return find<LoadingScene>() != nullptr; }));
    frames(40);
    shot("04_loading.png");

    ASSERT_TRUE(until([this] { return find<PlayScene>() != nullptr; }, 60));
    frames(90);
    shot("05_stage1_tutorial.png");

    // Stage 1 is played to its clear with the mouse, following the tutorial's finger first.
    ASSERT_TRUE(playUntilMap("06_stage1_clear.png"));

    // Back on the map. The first visit of the day brings the daily scratch card before anything
    // else; the player's mark has moved on to stage 2 meanwhile.
    frames(150);
    auto* map = find<StageSelectScene>();
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->getMapNo(), 1);
    EXPECT_EQ(UserDataManager::getInstance()->getProgress(UserDataManagerKey::ProgressStageName),
              1);
    auto* card = find<ScratchModalLayer>();
    ASSERT_NE(card, nullptr) << "the first map visit of the day shows the login bonus";
    shot("07_map_login_bonus.png");
    ASSERT_FALSE(card->getCards().empty());
    clickNode(card->getCards().front(), "btn");
    ASSERT_TRUE(until([this] { return find<ScratchResultLayer>() != nullptr; }, 10));
    frames(60);
    shot("08_login_bonus_prize.png");
    clickNode(find<ScratchResultLayer>(), "btn_get");
    ASSERT_TRUE(until([this] { return find<ScratchResultLayer>() == nullptr; }, 10));
    frames(120);
    clickNode(find<ScratchModalLayer>(), "btn_close");
    ASSERT_TRUE(until([this] { return find<ScratchModalLayer>() == nullptr; }, 10));
    frames(30);
    MapStageNode* current = map->mapNode()->getCurrentStageNode();
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->getStageNo(), 2);
    EXPECT_TRUE(current->childByName("player")->isVisible());
    EXPECT_EQ(find<StageModalLayer>(), nullptr)
        << "the bonus came first, so no dialog opens by itself";
    shot("09_map.png");

    // Stage 2's dialog, by a tap on its button.
    clickNode(current, "btn");
    ASSERT_TRUE(until([this] { return find<StageModalLayer>() != nullptr; }, 10));
    frames(60);
    EXPECT_EQ(find<StageModalLayer>()->getStageNo(), 2);
    shot("10_stage2_dialog.png");
}

}  // namespace
