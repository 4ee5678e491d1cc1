// The preview in a real window: what the board draws where, and the mouse playing it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "PreviewPaths.h"
#include "PreviewSession.h"
#include "PreviewSound.h"
#include "board/BallNode.h"
#include "board/StageTileBackNode.h"
#include "engine/audio/AudioEngine.h"
#include "engine/core/Director.h"
#include "engine/core/Random.h"
#include "engine/io/FileUtils.h"
#include "engine/render/Window.h"
#include "stage/PlayingDataManager.h"

namespace {

using engine::Vec2;
namespace fs = std::filesystem;

const std::string kFixtureStage = std::string(BONBON_FIXTURES) + "/preview/stage_1.json";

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

class PreviewWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!engine::Window::displayAvailable()) GTEST_SKIP() << "no display (run under xvfb-run)";
        preview::usePaths({BONBON_BINARY_DIR "/assets/", BONBON_SOURCE_DIR "/content/"});
        data_ = fs::temp_directory_path() / ("bonbon-preview-test-" + std::to_string(::getpid()));
        fs::create_directories(data_);
        engine::FileUtils::shared().setWritablePath(data_.string());
        engine::Random::seed(11);
        preview::PreviewSession::Settings settings;
        settings.stagePath = kFixtureStage;
        settings.options.skipIntro = true;
        // 400 x 710 shows the design area at 0.625: everything goes through the show-all scaling.
        settings.width = 400;
        settings.height = 710;
        std::string error;
        if (!session_.open(settings, &error)) GTEST_SKIP() << error;
        records_ = PlayStageRecords::loadFile(kFixtureStage);
        frames(3);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(data_, ignored);
        engine::Random::unseed();
    }

    void frames(int count) {
        for (int index = 0; index < count; ++index) session_.frame();
        redraw();
    }
    // The frame as it stands, drawn into the back buffer and read back.
    void redraw() {
        session_.window().draw(engine::Director::shared().sceneOnScreen());
        ASSERT_TRUE(session_.window().readPixels(&pixels_, &width_, &height_));
    }
    // The average colour of a small square around a design point.
    Look lookAt(Vec2 design, int radius = 3) const {
        const Vec2 pixel = session_.window().designToWindow(design);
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
        return lookAt(session_.cellPoint(row, column) + Vec2(0, -8));
    }
    Look fixtureLook(int row, int column) const { return lookOfCode(records_.balls[row][column]); }

    fs::path data_;
    preview::PreviewSession session_;
    PlayStageRecords records_;
    std::vector<std::uint8_t> pixels_;
    int width_ = 0;
    int height_ = 0;
};

TEST_F(PreviewWindowTest, EveryCellShowsItsBallsColourAndTheHoleStaysEmpty) {
    int checked = 0;
    for (int row = 0; row < 9; ++row) {
        for (int column = 0; column < 9; ++column) {
            const bool hole = records_.back[row][column].bg == 0;
            if (hole) {
                // Nothing stands there, and the ball above it did not fall into it.
                EXPECT_EQ(lookAt(session_.cellPoint(row, column), 6), Look::Pale)
                    << row << "," << column;
                continue;
            }
            EXPECT_EQ(ballAt(row, column), fixtureLook(row, column))
                << "cell " << row << "," << column << " shows " << name(ballAt(row, column));
            ++checked;
        }
    }
    EXPECT_EQ(checked, 80);
}

TEST_F(PreviewWindowTest, AMouseSwapThatMakesNoRunMovesBothBallsAndBringsThemBack) {
    const Look left = fixtureLook(8, 0), right = fixtureLook(8, 1);
    ASSERT_NE(left, right);
    session_.dragCell(8, 0, kDirection::Right);
    // The balls cross in 0.1 s; the swap is undone once it is found to make no run.
    frames(8);
    EXPECT_EQ(ballAt(8, 0), right);
    EXPECT_EQ(ballAt(8, 1), left);
    frames(30);
    EXPECT_EQ(ballAt(8, 0), left);
    EXPECT_EQ(ballAt(8, 1), right);
    EXPECT_EQ(PlayingDataManager::getInstance()->getStepCurrent(), 0);
    EXPECT_EQ(session_.scene()->board()->getStatus(), PlayStageNode::Idle);
}

TEST_F(PreviewWindowTest, AMouseSwapThatMakesARunCountsAStepAndNewBallsComeInOnlyOverTheBoard) {
    ASSERT_EQ(fixtureLook(0, 0), Look::Green);
    ASSERT_EQ(fixtureLook(1, 2), Look::Green);
    PlayStageNode* board = session_.scene()->board();
    BallNode* green = board->getBallFromColumn(1, 2);
    session_.dragCell(1, 2, kDirection::Down);
    frames(8);
    EXPECT_EQ(ballAt(0, 2), Look::Green) << "the dragged ball arrived";
    // Above the top row, between the board's edge and its tray's, a ball entering from a
    // spawner must never show: the container clips it to the cells.
    int refills = 0;
    for (int frame = 0; frame < 120 && board->getStatus() != PlayStageNode::Idle; ++frame) {
        frames(1);
        for (int column = 0; column < 9; ++column) {
            const Look above = lookAt(session_.cellPoint(8, column) + Vec2(0, 50), 2);
            EXPECT_TRUE(above == Look::Pale || above == Look::Other)
                << "a ball shows above the board at column " << column << " frame " << frame;
            BallNode* top = board->getBallFromColumn(8, column);
            if (top && top->position().y > board->getBallPosition(8, column).y + 1) ++refills;
        }
    }
    EXPECT_GT(refills, 0) << "no ball was seen entering from above";
    EXPECT_EQ(board->getStatus(), PlayStageNode::Idle);
    EXPECT_EQ(PlayingDataManager::getInstance()->getStepCurrent(), 1);
    EXPECT_GT(session_.scene()->score(), 0);
    // The three greens went; the cells they left are full again.
    for (int column = 0; column < 3; ++column) {
        EXPECT_NE(board->getBallFromColumn(0, column), nullptr);
    }
    EXPECT_EQ(std::count(board->getBalls().begin(), board->getBalls().end(), green), 0);
}

TEST_F(PreviewWindowTest, TheBoardsSoundsAreHeardThroughTheSoundManager) {
    engine::SilentAudioBackend& audio = engine::AudioEngine::shared().useSilentBackend();
    preview::useSoundManagerForBoard();
    session_.dragCell(1, 2, kDirection::Down);
    frames(90);
    preview::silenceBoard();
    auto played = [&](const std::string& file) {
        return std::any_of(
            audio.events().begin(), audio.events().end(), [&](const engine::AudioEvent& event) {
                return event.action == "playEffect" && event.path.size() >= file.size() &&
                       event.path.compare(event.path.size() - file.size(), file.size(), file) == 0;
            });
    };
    EXPECT_TRUE(played("sound/move_ball.mp3")) << "the swap";
    EXPECT_TRUE(played("sound/vanish_ball_0.mp3")) << "the run of a first chain";
    const std::size_t before = audio.events().size();
    session_.dragCell(8, 0, kDirection::Right);
    frames(40);
    EXPECT_TRUE(
        std::none_of(audio.events().begin() + before, audio.events().end(),
                     [](const engine::AudioEvent& event) { return event.action == "playEffect"; }))
        << "once silenced, the board plays nothing";
}

TEST_F(PreviewWindowTest, NAndPMoveBetweenTheStagesOfTheFolder) {
    EXPECT_EQ(session_.scene()->stage().stageNo, 1);
    EXPECT_FALSE(session_.pressKey('P')) << "there is no stage 0";
    EXPECT_EQ(session_.missedStageChanges(), 1);
    EXPECT_TRUE(session_.pressKey('N'));
    frames(2);
    EXPECT_EQ(session_.scene()->stage().stageNo, 2);
    EXPECT_EQ(engine::Director::shared().runningScene(), session_.scene());
    EXPECT_TRUE(session_.pressKey('R'));
    frames(2);
    EXPECT_EQ(session_.scene()->stage().stageNo, 2);
    EXPECT_EQ(PlayingDataManager::getInstance()->getStepLimit(), 99);
}

TEST_F(PreviewWindowTest, TheClosingBonusRunsThreeTimesFasterWhileTheMouseIsHeldAndEndsOnTheCard) {
    // Stage 4 asks for the three greens that the board's only move lines up.
    ASSERT_TRUE(session_.pressKey('N'));
    ASSERT_TRUE(session_.pressKey('N'));
    ASSERT_TRUE(session_.pressKey('N'));
    frames(3);
    preview::PreviewPlayScene* scene = session_.scene();
    ASSERT_EQ(scene->stage().stageNo, 4);
    session_.dragCell(1, 2, kDirection::Down);
    for (int frame = 0; frame < 300 && scene->status() != preview::PreviewPlayScene::Status::Clear;
         ++frame) {
        session_.frame();
    }
    ASSERT_EQ(scene->status(), preview::PreviewPlayScene::Status::Clear);
    auto& scheduler = engine::Director::shared().scheduler();
    EXPECT_FLOAT_EQ(scheduler.timeScale(), 1.0f);
    session_.mouseDown(session_.cellPoint(4, 0));
    frames(1);
    EXPECT_FLOAT_EQ(scheduler.timeScale(), 3.0f);
    session_.mouseUp(session_.cellPoint(4, 0));
    frames(1);
    EXPECT_FLOAT_EQ(scheduler.timeScale(), 1.0f);
    session_.mouseDown(session_.cellPoint(4, 0));
    for (int frame = 0; frame < 3000 && !scene->hasEnded(); ++frame) session_.frame();
    EXPECT_TRUE(scene->isCleared());
    // The 19 steps left became bombs; the bonus is over, so the time runs at its own pace again.
    EXPECT_FLOAT_EQ(scheduler.timeScale(), 1.0f);
    EXPECT_GE(scene->stars(), 2);
    session_.mouseUp(session_.cellPoint(4, 0));
    frames(2);
}

}  // namespace
