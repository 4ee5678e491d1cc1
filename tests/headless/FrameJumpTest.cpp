// Headless runs jump over frames in which only pictures move. These tests hold the jumps to the
// frame-by-frame path: the same reports at the same times, the same results and the same board,
// over every content stage, random stages with every gimmick, and a player who waits for the
// board between moves. BONBON_FRAME_JUMP_SEEDS=N plays N seeds of each stage (1 by default).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "board/HeadlessPlay.h"
#include "board/StressStage.h"
#include "engine/core/Actions.h"
#include "engine/core/Clock.h"
#include "engine/core/Director.h"
#include "engine/core/Node.h"
#include "engine/core/Random.h"
#include "engine/core/Scene.h"
#include "stage/PlayingDataManager.h"

namespace {

std::vector<std::string> contentStages() {
    std::vector<std::string> stages;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(BONBON_SOURCE_DIR) + "/content/stages")) {
        if (entry.path().extension() == ".json") stages.push_back(entry.path().string());
    }
    std::sort(stages.begin(), stages.end());
    return stages;
}

unsigned seedsPerStage() {
    const char* value = std::getenv("BONBON_FRAME_JUMP_SEEDS");
    const long seeds = value ? std::strtol(value, nullptr, 10) : 0;
    return seeds > 0 ? static_cast<unsigned>(seeds) : 1u;
}

std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// Every report with its time, then how the play ended and the board it left.
struct Transcript {
    std::string text;
    std::uint64_t frames = 0;

    void listen(HeadlessPlay& play) {
        play.setOnReport([this](const HeadlessPlay::Report& report) {
            text += number(report.time) + " " + report.call;
            for (double arg : report.args) text += " " + number(arg);
            if (report.hasResult) text += " = " + std::to_string(report.result);
            text += "\n";
        });
    }

    void finish(const HeadlessPlay& play, bool ended) {
        const PlayingDataManager& record = *PlayingDataManager::getInstance();
        frames = play.frames();
        text += "ended " + std::to_string(ended) + " status " +
                std::to_string(static_cast<int>(play.sceneStatus())) + " frames " +
                std::to_string(play.frames()) + " score " +
                std::to_string(record.getScoreCurrent()) + " steps " +
                std::to_string(record.getStepCurrent()) + " stars " + std::to_string(play.stars()) +
                " board " + std::to_string(play.board()->getStatus()) + "\n";
        for (const BallNode* ball : play.board()->getBalls()) {
            const Cell cell = play.board()->cellOf(ball);
            text += std::to_string(cell.row) + "," + std::to_string(cell.column) + ":" +
                    std::to_string(ball->getBallType()) + "/" +
                    std::to_string(ball->getBombType()) + " ";
        }
        // The next number drawn shows the generator went through the same draws.
        text += "\nnext " + std::to_string(engine::Random::next32()) + "\n";
    }
};

// Seeds the game, opens a play with `open`, lets `drive` play it (true when it ended) and writes
// down how it went.
template <class Open, class Drive>
Transcript recordPlay(std::uint64_t seed, bool exact, Open open, Drive drive) {
    engine::Random::seed(seed);
    engine::Clock::fix(1'700'000'000.0);
    Transcript transcript;
    HeadlessPlay play;
    play.setExactFrames(exact);
    std::string error;
    if (!open(play, &error)) {
        transcript.text = "refused: " + error;
        return transcript;
    }
    transcript.listen(play);
    play.startPlay();
    const bool ended = drive(play);
    transcript.finish(play, ended);
    return transcript;
}

bool runToTheEnd(HeadlessPlay& play) {
    return play.runUntilEnded(3600.0);
}

Transcript autoPlay(const std::string& stage, std::uint64_t seed, bool exact) {
    return recordPlay(
        seed, exact,
        [&](HeadlessPlay& play, std::string* error) { return play.open(stage, {}, true, error); },
        runToTheEnd);
}

TEST(FrameJumpTest, EveryContentStageEndsAsFrameByFrame) {
    const std::vector<std::string> stages = contentStages();
    ASSERT_FALSE(stages.empty());
    const unsigned seeds = seedsPerStage();
    std::uint64_t frames = 0;
    for (std::size_t index = 0; index < stages.size(); ++index) {
        for (unsigned round = 0; round < seeds; ++round) {
            const std::uint64_t seed = 1 + index * 7919 + round * 104729;
            const Transcript exact = autoPlay(stages[index], seed, true);
            const Transcript jumped = autoPlay(stages[index], seed, false);
            ASSERT_EQ(exact.text, jumped.text) << stages[index] << " seed " << seed;
            frames += exact.frames;
        }
    }
    // Plays that end at once would compare nothing.
    EXPECT_GT(frames, stages.size() * seeds * 600);
}

Transcript stressPlay(std::uint32_t seed, bool exact) {
    const StressStage stage = StressStage::make(seed);
    return recordPlay(
        seed, exact,
        [&](HeadlessPlay& play, std::string* error) {
            return play.open(
                stage.rules, stage.records,
                {kItem::StartBomb, kItem::StartStick, kItem::StartMiracle, kItem::StartWheel}, true,
                error);
        },
        runToTheEnd);
}

TEST(FrameJumpTest, RandomStagesWithEveryGimmickEndAsFrameByFrame) {
    const unsigned seeds = 20 * seedsPerStage();
    for (std::uint32_t seed = 1; seed <= seeds; ++seed) {
        const Transcript exact = stressPlay(seed, true);
        ASSERT_EQ(exact.text.rfind("refused", 0), std::string::npos) << exact.text;
        ASSERT_EQ(exact.text, stressPlay(seed, false).text) << "stress seed " << seed;
    }
}

// A player who waits for the board, then swaps the first move it finds, uses items now and
// then: the moves come between runs, with new actions and objects waiting for the pool.
Transcript waitingPlay(const std::string& stage, std::uint64_t seed, bool exact) {
    auto open = [&](HeadlessPlay& play, std::string* error) {
        return play.open(stage, {kItem::StartBomb}, false, error);
    };
    return recordPlay(seed, exact, open, [](HeadlessPlay& play) {
        for (int move = 0; move < 200; ++move) {
            if (!play.runUntilWaiting(600.0) || play.hasEnded()) break;
            std::vector<PlayStageNode::CanSwapBall> moves;
            play.board()->gatherCanSwapBalls(moves);
            if (moves.empty()) break;
            const PlayStageNode::CanSwapBall& pick =
                moves[static_cast<std::size_t>(move) % moves.size()];
            const Cell cell = play.board()->cellOf(pick.ball);
            if (move % 7 == 3) play.useItemAt(kItem::Fork, cell.row, cell.column);
            if (!play.swap(cell.row, cell.column, pick.direction)) play.step();
            // A few frames stepped one by one between runs, as a player's own loop would.
            for (int frame = 0; frame < move % 3; ++frame) play.step();
        }
        return play.hasEnded();
    });
}

TEST(FrameJumpTest, APlayerWaitingBetweenMovesSeesTheSamePlay) {
    const std::vector<std::string> stages = contentStages();
    ASSERT_FALSE(stages.empty());
    for (std::size_t index = 0; index < stages.size(); index += 9) {
        const std::uint64_t seed = 31 + index;
        const Transcript exact = waitingPlay(stages[index], seed, true);
        ASSERT_EQ(exact.text, waitingPlay(stages[index], seed, false).text)
            << stages[index] << " seed " << seed;
    }
}

// --- The engine's quiet frames -------------------------------------------------------------------

class QuietFramesTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Director::shared().reset();
        scene = engine::Scene::create();
        engine::Director::shared().runWithScene(scene);
        node = engine::Node::create();
        scene->addChild(node);
        engine::Director::shared().step(dt);  // the pool is drained
    }
    void TearDown() override { engine::Director::shared().reset(); }

    unsigned quiet(unsigned most = 1000) const {
        return engine::Director::shared().quietFrames(dt, most);
    }

    static constexpr float dt = 1.0f / 60.0f;
    engine::Scene* scene = nullptr;
    engine::Node* node = nullptr;
};

TEST_F(QuietFramesTest, FramesEndBeforeWhatTheRulesCouldSee) {
    engine::Director& director = engine::Director::shared();
    EXPECT_EQ(quiet(50), 50u) << "nothing runs: every frame is quiet";

    bool called = false;
    node->runAction(engine::Sequence::create({engine::MoveTo::create(0.5f, {100.0f, 0.0f}),
                                              engine::Call::create([&called] { called = true; })}));
    EXPECT_EQ(quiet(), 0u) << "a new action's first step starts its first child";
    director.step(dt);
    // 30 frames make the 0.5 s; the call comes in the 30th, so 28 ahead are quiet.
    EXPECT_EQ(quiet(), 28u);
    EXPECT_EQ(quiet(10), 10u);

    node->scheduleOnce("soon", 0.2f, [](float) {});
    EXPECT_EQ(quiet(), 11u) << "the timer is due in the 12th frame from its start";
    node->unschedule("soon");

    auto* looping = engine::Node::create();
    scene->addChild(looping);
    looping->runAction(engine::RepeatForever::create(engine::MoveBy::create(1.0f, {1.0f, 0.0f})));
    EXPECT_EQ(quiet(), 0u) << "a move adding up others' moves must see every frame";
    looping->stopAllActions();
    EXPECT_FALSE(called);
}

TEST_F(QuietFramesTest, SkippedFramesLeaveTheNodeAsSteppedOnes) {
    // Stopped halfway through the spawn, where every value is still on its way.
    constexpr std::uint64_t kStop = 55;
    struct State {
        engine::Vec2 position;
        float scale, rotation;
        double time;
        std::uint64_t jumped;
    };
    auto run = [this](bool jump) {
        engine::Director& director = engine::Director::shared();
        node->setPosition(5.0f, 5.0f);
        node->runAction(engine::Sequence::create(
            {engine::EaseSineIn::create(engine::MoveTo::create(0.7f, {70.0f, -30.0f})),
             engine::Spawn::create(
                 {engine::ScaleTo::create(0.3f, 2.0f), engine::RotateTo::create(0.4f, 90.0f)})}));
        node->runAction(engine::RepeatForever::create(engine::FadeTo::create(0.25f, 10)));
        std::uint64_t jumped = 0;
        const std::uint64_t start = director.frameCount();
        while (director.frameCount() - start < kStop) {
            const unsigned ahead =
                jump ? quiet(static_cast<unsigned>(kStop - (director.frameCount() - start))) : 0;
            if (ahead >= 2) {
                director.skipQuietFrames(dt, ahead - 1);
                jumped += ahead - 1;
            }
            director.step(dt);
        }
        return State{node->position(), node->scaleX(), node->rotation(), director.totalTime(),
                     jumped};
    };
    const State jumped = run(true);
    TearDown();
    SetUp();
    const State stepped = run(false);
    EXPECT_GT(jumped.jumped, 20u);
    EXPECT_EQ(jumped.position.x, stepped.position.x);
    EXPECT_EQ(jumped.position.y, stepped.position.y);
    EXPECT_EQ(jumped.scale, stepped.scale);
    EXPECT_EQ(jumped.rotation, stepped.rotation);
    EXPECT_EQ(jumped.time, stepped.time);
    EXPECT_NE(stepped.scale, 1.0f);
    EXPECT_NE(stepped.scale, 2.0f);
}

}  // namespace
