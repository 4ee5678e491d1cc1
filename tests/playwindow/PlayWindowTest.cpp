// The game's play scene in a real window through the designers' launcher: what the board draws
// where, the mouse playing it, and a whole stage played through its dialogs (with screenshots in
// build/screenshots/play).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "LocalBackend.h"
#include "PlayPaths.h"
#include "PlaySession.h"
#include "Scenes/PlayScene.h"
#include "board/BallNode.h"
#include "board/BoardStillNode.h"
#include "board/PlayStageNode.h"
#include "board/StageTileBackNode.h"
#include "data/UserDataManager.h"
#include "engine/audio/AudioEngine.h"
#include "engine/core/Director.h"
#include "engine/core/Random.h"
#include "engine/core/RefPtr.h"
#include "engine/core/Scene.h"
#include "engine/io/FileUtils.h"
#include "engine/render/Window.h"
#include "modals/ClearModalLayer.h"
#include "modals/ConditionModalLayer.h"
#include "modals/CongratsModalLayer.h"
#include "modals/StageModalLayer.h"
#include "nodes/StillBackdropNode.h"
#include "stage/PlayRecordFiles.h"
#include "stage/PlayingDataManager.h"
#include "stage/TutorialManager.h"

namespace {

using engine::Vec2;
namespace fs = std::filesystem;

const std::string kFixtureStage = std::string(BONBON_FIXTURES) + "/play/stage_1.json";

enum class Look { Red, Blue, Yellow, Green, Pale, Other };

const char* name(Look look) {
    switch (look) {
        case Look::Red:
            return "red";
        case Look::Blue:
            return "blue";
        case Look::Yellow:
            return "yellow";
        case Look::Green:
            return "green";
        case Look::Pale:
            return "pale";
        default:
            return "other";
    }
}

// The colour family of an average pixel: the candies are strongly coloured, the board's tiles,
// tray and sky are pale.
Look classify(double r, double g, double b) {
    const double high = std::max({r, g, b}), low = std::min({r, g, b});
    const double saturation = high <= 0 ? 0 : (high - low) / high;
    if (saturation < 0.3) return Look::Pale;
    double hue = 0;
    const double span = high - low;
    if (high == r) {
        hue = 60 * std::fmod((g - b) / span, 6.0);
    } else if (high == g) {
        hue = 60 * ((b - r) / span + 2);
    } else {
        hue = 60 * ((r - g) / span + 4);
    }
    if (hue < 0) hue += 360;
    if (hue < 20 || hue >= 330) return Look::Red;
    if (hue >= 35 && hue < 70) return Look::Yellow;
    if (hue >= 80 && hue < 160) return Look::Green;
    if (hue >= 190 && hue < 250) return Look::Blue;
    return Look::Other;
}

// What a stage file's initial-ball code shows.
Look lookOfCode(int code) {
    switch (code) {
        case 1:
            return Look::Red;
        case 7:
            return Look::Blue;
        case 13:
            return Look::Yellow;
        case 19:
            return Look::Green;
        default:
            return Look::Other;
    }
}

class PlayWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!engine::Window::displayAvailable()) GTEST_SKIP() << "no display (run under xvfb-run)";
        stageplay::usePaths({BONBON_BINARY_DIR "/assets/", BONBON_SOURCE_DIR "/content/"});
        data_ = fs::temp_directory_path() / ("bonbon-play-window-" + std::to_string(::getpid()));
        fs::remove_all(data_);
        fs::create_directories(data_);
        engine::FileUtils::shared().setWritablePath(data_.string() + "/");
        engine::Random::seed(11);
        std::string error;
        ASSERT_TRUE(backend_.start(data_.string(), &error)) << error;
        // The fixture stages play as stages 1 to 4; their lessons are taken as read.
        for (int tutorial = 1; tutorial <= 4; ++tutorial)
            TutorialManager::setClear(static_cast<kTutorial::Type>(tutorial));
        UserDataManager::getInstance()->setAlready(UserDataManagerAlreadyKey::Review);
        UserDataManager::getInstance()->setAlready(UserDataManagerAlreadyKey::InviteFacebookLogin);
        records_ = PlayStageRecords::loadFile(kFixtureStage);
    }
    void TearDown() override {
        session_.reset();
        backend_.stop();
        std::error_code ignored;
        fs::remove_all(data_, ignored);
        engine::Random::unseed();
    }
    // Opens the window on a fixture stage; with the intro the stage dialog comes first.
    bool openWindow(const std::string& fixture, int stageNo, bool intro, bool autoPlay = false) {
        stageplay::PlaySession::Settings settings;
        settings.autoPlay = autoPlay;
        settings.stagePath = std::string(BONBON_FIXTURES) + "/play/" + fixture;
        settings.stageNo = stageNo;
        settings.skipIntro = !intro;
        // 400 x 710 shows the design area at 0.625: everything goes through the show-all scaling.
        settings.width = 400;
        settings.height = 710;
        session_ = std::make_unique<stageplay::PlaySession>();
        std::string error;
        if (!session_->open(settings, &error)) {
            ADD_FAILURE() << error;
            return false;
        }
        frames(3);
        return true;
    }
    // The mission dialog comes first in every play; a click closes it once it is in.
    void closeMission() {
        framesUntil([] {
            return dialog<ConditionModalLayer>() && dialog<ConditionModalLayer>()->isReady();
        });
        session_->click({320, 200});
        framesUntil([this] {
            return session_->playScene()->getStatus() == PlayScene::Playing &&
                   board()->getStatus() == PlayStageNode::Idle;
        });
    }
    void openOnBoard() {
        ASSERT_TRUE(openWindow("stage_1.json", 1, false));
        closeMission();
        ASSERT_EQ(board()->getStatus(), PlayStageNode::Idle);
    }
    PlayStageNode* board() const { return session_->playScene()->getStageNode(); }
    template <class Dialog>
    static Dialog* dialog() {
        engine::Scene* scene = engine::Director::shared().runningScene();
        if (!scene) return nullptr;
        for (engine::Node* layer : scene->children())
            for (engine::Node* child : layer->children())
                if (auto* found = dynamic_cast<Dialog*>(child)) return found;
        return nullptr;
    }

    void frames(int count) {
        for (int index = 0; index < count; ++index) session_->frame();
        redraw();
    }
    // Frames until the condition holds (at most a minute of play).
    bool framesUntil(const std::function<bool()>& done, int limit = 3600) {
        for (int frame = 0; frame < limit && !done(); ++frame) session_->frame();
        redraw();
        return done();
    }
    // The frame as it stands, drawn into the back buffer and read back.
    void redraw() {
        session_->window().draw(engine::Director::shared().sceneOnScreen());
        ASSERT_TRUE(session_->window().readPixels(&pixels_, &width_, &height_));
    }
    // The average colour of a small square around a design point.
    Look lookAt(Vec2 design, int radius = 3) const {
        const Vec2 pixel = session_->window().designToWindow(design);
        double r = 0, g = 0, b = 0;
        int count = 0;
        for (int dy = -radius; dy <= radius; ++dy) {
            for (int dx = -radius; dx <= radius; ++dx) {
                const int x = static_cast<int>(pixel.x) + dx, y = static_cast<int>(pixel.y) + dy;
                if (x < 0 || y < 0 || x >= width_ || y >= height_) continue;
                const std::uint8_t* at = &pixels_[(static_cast<std::size_t>(y) * width_ + x) * 4];
                r += at[0];
                g += at[1];
                b += at[2];
                ++count;
            }
        }
        return count ? classify(r / count, g / count, b / count) : Look::Other;
    }
    // A cell's ball is sampled a little below its middle, clear of the candies' highlights.
    Look ballAt(int row, int column) const {
        return lookAt(session_->cellPoint(row, column) + Vec2(0, -8));
    }
    Look fixtureLook(int row, int column) const { return lookOfCode(records_.balls[row][column]); }
    // Saves the window as it stands under build/screenshots/play.
    void shot(const std::string& name) {
        const fs::path folder = fs::path(BONBON_BINARY_DIR) / "screenshots" / "play";
        fs::create_directories(folder);
        EXPECT_TRUE(session_->saveShot((folder / (name + ".png")).string())) << name;
    }
    // Clicks the centre of a node of a dialog.
    void clickNode(engine::Node* node) {
        ASSERT_NE(node, nullptr);
        session_->click(node->worldPosition());
        frames(2);
    }

    fs::path data_;
    stageplay::LocalBackend backend_;
    std::unique_ptr<stageplay::PlaySession> session_;
    PlayStageRecords records_;
    std::vector<std::uint8_t> pixels_;
    int width_ = 0;
    int height_ = 0;
};

TEST_F(PlayWindowTest, EveryCellShowsItsBallsColourAndTheHoleStaysEmpty) {
    openOnBoard();
    // What is checked below is drawn from the baked pictures of the still parts.
    StillBackdropNode* backdrop = nullptr;
    for (engine::Node* child : session_->playScene()->children())
        if (auto* found = dynamic_cast<StillBackdropNode*>(child)) backdrop = found;
    ASSERT_NE(backdrop, nullptr);
    EXPECT_TRUE(backdrop->isBaked());
    BoardStillNode* still = nullptr;
    for (engine::Node* child : board()->children())
        if (auto* found = dynamic_cast<BoardStillNode*>(child)) still = found;
    ASSERT_NE(still, nullptr);
    EXPECT_TRUE(still->isBaked());
    int checked = 0;
    for (int row = 0; row < 9; ++row) {
        for (int column = 0; column < 9; ++column) {
            const bool hole = records_.back[row][column].bg == 0;
            if (hole) {
                // Nothing stands there, and the ball above it did not fall into it.
                EXPECT_NE(ballAt(row, column), fixtureLook(row + 1, column))
                    << row << "," << column;
                EXPECT_EQ(board()->getBallFromColumn(row, column), nullptr);
                continue;
            }
            EXPECT_EQ(ballAt(row, column), fixtureLook(row, column))
                << "cell " << row << "," << column << " shows " << name(ballAt(row, column));
            ++checked;
        }
    }
    EXPECT_EQ(checked, 80);
}

TEST_F(PlayWindowTest, AMouseSwapThatMakesNoRunMovesBothBallsAndBringsThemBack) {
    openOnBoard();
    const Look left = fixtureLook(8, 0), right = fixtureLook(8, 1);
    ASSERT_NE(left, right);
    session_->dragCell(8, 0, kDirection::Right);
    // The balls cross in 0.1 s; the swap is undone once it is found to make no run.
    frames(8);
    EXPECT_EQ(ballAt(8, 0), right);
    EXPECT_EQ(ballAt(8, 1), left);
    frames(30);
    EXPECT_EQ(ballAt(8, 0), left);
    EXPECT_EQ(ballAt(8, 1), right);
    EXPECT_EQ(PlayingDataManager::getInstance()->getStepCurrent(), 0);
    EXPECT_EQ(board()->getStatus(), PlayStageNode::Idle);
}

TEST_F(PlayWindowTest, AMouseSwapThatMakesARunCountsAStepAndItsSoundsAreHeard) {
    openOnBoard();
    engine::SilentAudioBackend& audio = engine::AudioEngine::shared().useSilentBackend();
    audio.clearEvents();
    ASSERT_EQ(fixtureLook(0, 0), Look::Green);
    ASSERT_EQ(fixtureLook(1, 2), Look::Green);
    // Held, so that a ball made later cannot take its address and pass for it.
    const engine::RefPtr<BallNode> green(board()->getBallFromColumn(1, 2));
    session_->dragCell(1, 2, kDirection::Down);
    frames(8);
    EXPECT_EQ(ballAt(0, 2), Look::Green) << "the dragged ball arrived";
    // Above the top row, between the board's edge and its tray's, a ball entering from a
    // spawner must never show: the container clips it to the cells.
    const Look aboveBefore = lookAt(session_->cellPoint(8, 4) + Vec2(0, 50), 2);
    int refills = 0;
    for (int frame = 0; frame < 300 && board()->getStatus() != PlayStageNode::Idle; ++frame) {
        frames(1);
        for (int column = 0; column < 9; ++column) {
            const Look above = lookAt(session_->cellPoint(8, column) + Vec2(0, 50), 2);
            EXPECT_EQ(above, aboveBefore)
                << "a ball shows above the board at column " << column << " frame " << frame;
            BallNode* top = board()->getBallFromColumn(8, column);
            if (top && top->position().y > board()->getBallPosition(8, column).y + 1) ++refills;
        }
    }
    EXPECT_GT(refills, 0) << "no ball was seen entering from above";
    EXPECT_EQ(PlayingDataManager::getInstance()->getStepCurrent(), 1);
    EXPECT_GT(PlayingDataManager::getInstance()->getScoreCurrent(), 0);
    for (int column = 0; column < 3; ++column)
        EXPECT_NE(board()->getBallFromColumn(0, column), nullptr);
    EXPECT_EQ(std::count(board()->getBalls().begin(), board()->getBalls().end(), green.get()), 0);
    auto played = [&](const std::string& file) {
        return std::any_of(audio.events().begin(), audio.events().end(),
                           [&](const engine::AudioEvent& event) {
                               return event.action == "playEffect" && event.path.ends_with(file);
                           });
    };
    EXPECT_TRUE(played("sound/move_ball.mp3")) << "the swap";
    EXPECT_TRUE(played("sound/vanish_ball_0.mp3")) << "the run of a first chain";
}

TEST_F(PlayWindowTest, NAndPMoveBetweenTheStagesOfTheFolderAndRRestarts) {
    openOnBoard();
    EXPECT_EQ(session_->playScene()->getStageNo(), 1);
    EXPECT_FALSE(session_->pressKey('P')) << "there is no stage 0";
    EXPECT_EQ(session_->missedStageChanges(), 1);
    EXPECT_TRUE(session_->pressKey('N'));
    frames(2);
    ASSERT_NE(session_->playScene(), nullptr);
    EXPECT_EQ(session_->playScene()->getStageNo(), 2);
    EXPECT_EQ(PlayingDataManager::getInstance()->getStepLimit(), 99);
    EXPECT_TRUE(session_->pressKey('R'));
    frames(2);
    EXPECT_EQ(session_->playScene()->getStageNo(), 2);
    EXPECT_EQ(PlayingDataManager::getInstance()->getStepCurrent(), 0);
}

TEST_F(PlayWindowTest, AutoPlayGoesThroughTheDialogsUnattended) {
    // No click at all: the START button and the MISSION card are passed by themselves.
    ASSERT_TRUE(openWindow("stage_4.json", 4, true, true));
    ASSERT_TRUE(framesUntil([] { return dialog<StageModalLayer>() != nullptr; }));
    bool sawMission = false;
    const bool playing = framesUntil([&] {
        sawMission = sawMission || dialog<ConditionModalLayer>() != nullptr;
        PlayScene* play = session_->playScene();
        return play && play->getStatus() == PlayScene::Playing && sawMission;
    });
    ASSERT_TRUE(playing) << "stuck at a dialog";
    PlayScene* play = session_->playScene();
    // The auto player plays the stage's one move: the stage clears without a hand on the mouse.
    EXPECT_TRUE(framesUntil([&] { return play->getStatus() == PlayScene::Clear; }, 1200))
        << "status " << play->getStatus();
}

TEST_F(PlayWindowTest, AStagePlayedThroughItsDialogsWithTheMouse) {
    // Stage 4 asks for the three greens that the board's only move lines up.
    ASSERT_TRUE(openWindow("stage_4.json", 4, true));
    StageModalLayer* stage = nullptr;
    ASSERT_TRUE(
        framesUntil([&] { return (stage = dialog<StageModalLayer>()) && !stage->isBusy(); }));
    frames(20);
    shot("01_stage_dialog");
    clickNode(stage->contents()->findDescendant("btn_start"));
    ASSERT_TRUE(framesUntil(
        [] { return dialog<ConditionModalLayer>() && dialog<ConditionModalLayer>()->isReady(); }));
    shot("02_mission");
    session_->click({320, 200});
    ASSERT_TRUE(framesUntil([this] {
        return session_->playScene()->getStatus() == PlayScene::Playing &&
               board()->getStatus() == PlayStageNode::Idle;
    }));
    shot("03_board");
    session_->dragCell(1, 2, kDirection::Down);
    frames(6);
    shot("04_swap");
    PlayScene* play = session_->playScene();
    ASSERT_TRUE(framesUntil([&] { return play->getStatus() == PlayScene::Clear; }, 600));

    // The closing bonus plays three times faster while the mouse is held.
    ASSERT_TRUE(framesUntil([&] { return board()->isBonus(); }, 600));
    auto& scheduler = engine::Director::shared().scheduler();
    session_->mouseDown(session_->cellPoint(4, 0));
    frames(1);
    EXPECT_FLOAT_EQ(scheduler.timeScale(), 3.0f);
    frames(20);
    shot("05_bonus");
    session_->mouseUp(session_->cellPoint(4, 0));
    frames(1);
    EXPECT_FLOAT_EQ(scheduler.timeScale(), 1.0f);

    ASSERT_TRUE(framesUntil(
        [] { return dialog<CongratsModalLayer>() && dialog<CongratsModalLayer>()->isReady(); }));
    frames(30);
    shot("06_congratulation");
    session_->click({320, 300});
    ClearModalLayer* result = nullptr;
    const bool cleared = framesUntil([&] {
        result = dialog<ClearModalLayer>();
        return result && result->contents()->findDescendant("btn_next")->isVisible();
    });
    if (!cleared) shot("failed_before_clear");
    ASSERT_TRUE(cleared) << "status " << play->getStatus();
    frames(30);
    shot("07_clear");
    EXPECT_EQ(play->getStatus(), PlayScene::ClearResult);
    EXPECT_GE(UserDataManager::getInstance()->getStageStar(4), 2);
    EXPECT_EQ(UserDataManager::getInstance()->getProgress(UserDataManagerKey::ProgressStageName),
              4);

    // The play was recorded beside the player data, and the tool plays it back headless to the
    // same end: the bonus sped up by the mouse and the dialogs' frames change nothing in it.
    const std::vector<std::string> records = PlayRecordFiles::list();
    ASSERT_EQ(records.size(), 1u);
    std::ifstream in(records.front());
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    PlayRecord recorded;
    std::string error;
    ASSERT_TRUE(PlayRecord::fromJson(text, &recorded, &error)) << error;
    ASSERT_EQ(recorded.inputs.size(), 1u);
    EXPECT_EQ(recorded.inputs[0].kind, PlayRecord::Input::Swap);
    EXPECT_EQ(recorded.inputs[0].row, 1);
    EXPECT_EQ(recorded.inputs[0].direction, kDirection::Down);
    EXPECT_EQ(recorded.end.result, "cleared");
    EXPECT_EQ(recorded.end.score, PlayingDataManager::getInstance()->getScoreCurrent());
    const std::string tool = BONBON_BINARY_DIR "/tools/bonbon-tool";
    if (fs::exists(tool)) {
        const std::string command = tool + " sim replay --record " + records.front() + " " +
                                    BONBON_FIXTURES "/play/stage_4.json 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string out;
        char buffer[4096];
        for (std::size_t count; (count = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            out.append(buffer, count);
        EXPECT_EQ(pclose(pipe), 0) << out;
        EXPECT_NE(out.find("\"matches\":true"), std::string::npos) << out;
    }

    // Close leads back to the launcher's stage dialog.
    clickNode(result->contents()->findDescendant("btn_close"));
    EXPECT_TRUE(framesUntil([] { return dialog<StageModalLayer>() != nullptr; }));
}

}  // namespace
