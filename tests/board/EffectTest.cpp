// The board's effects on screen: how long they stay, what they show when, and the waits the
// swap effects hand back to the board.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "board/BoardArt.h"
#include "board/BoardPicture.h"
#include "board/EffectNodes.h"
#include "engine/core/Director.h"
#include "engine/core/Random.h"
#include "engine/core/Ref.h"
#include "engine/core/Scene.h"
#include "engine/io/FileUtils.h"
#include "engine/ui/ParticleSystem.h"

namespace {

// One step of the simulated clock. Times are checked to within two of these, about 0.033 s, since
// an event can only be seen at the end of a frame.
constexpr float kFrame = 1.0f / 60.0f;

// Runs each effect in a scene of its own, without a board. File lookup, board art, random numbers
// and the director are shared by the whole process, so what SetUp changes in them TearDown resets
// or puts back for the next test.
class EffectTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto& files = engine::FileUtils::shared();
        // Must be read before the two paths are added, because TearDown puts back this exact list.
        savedPaths_ = files.searchPaths();
        files.addSearchPath(BONBON_BINARY_DIR "/assets/");
        files.addSearchPath(BONBON_SOURCE_DIR "/content/layouts/");
        BoardArt::forget();
        BoardArt::setShown(true);
        // A fixed seed gives the random draws of an effect the same values on every run.
        engine::Random::seed(3);
        engine::Director::shared().reset();
        scene_ = engine::Scene::create();
        engine::Director::shared().runWithScene(scene_);
    }
    void TearDown() override {
        engine::Director::shared().reset();
        engine::Random::unseed();
        BoardArt::setShown(false);
        BoardArt::forget();
        engine::FileUtils::shared().setSearchPaths(savedPaths_);
    }
    // Adds the effect to the scene, steps frames until it has removed itself and gives the
    // seconds it stayed (capped at `limit`).
    float lifetime(engine::Node* effect, float limit = 5.0f,
                   const std::function<void(engine::Node*, float)>& watch = nullptr) {
        // The effect takes itself off its parent during a step, so this reference keeps it alive
        // for the parent() test that follows. It ends with the function: a caller that looks at
        // the effect afterwards must hold its own.
        engine::RefPtr<engine::Node> held(effect);
        scene_->addChild(effect);
        float time = 0.0f;
        while (effect->parent() && time < limit) {
            engine::Director::shared().step(kFrame);
            time += kFrame;
            // Skipped on the frame that removes the effect, so a watcher sees only an attached
            // node and its last sample is one frame before the end.
            if (watch && effect->parent()) watch(effect, time);
        }
        return time;
    }
    // Walks the tree depth first and appends to `out` without clearing it; the root itself is not
    // tested. The pointers are plain ones, so collect again after each step instead of keeping
    // them.
    static void collectSystems(engine::Node* root, std::vector<engine::ParticleSystem*>& out) {
        for (engine::Node* child : root->children()) {
            if (auto* system = dynamic_cast<engine::ParticleSystem*>(child)) out.push_back(system);
            collectSystems(child, out);
        }
    }
    static int countPictures(engine::Node* root, const std::string& picture) {
        int count = 0;
        for (engine::Node* child : root->children()) {
            if (auto* shown = dynamic_cast<BoardPicture*>(child);
                shown && shown->picture() == picture)
                ++count;
            count += countPictures(child, picture);
        }
        return count;
    }

    std::vector<std::string> savedPaths_;
    engine::Scene* scene_ = nullptr;
};

TEST_F(EffectTest, BreakEffectsStayUntilTheirParticlesHaveRunOut) {
    struct Case {
        const char* name;
        std::function<engine::Node*()> make;
    };
    const std::vector<Case> cases = {
        {"block", [] { return EffectBlockBreakNode::create(true); }},
        {"waffle", [] { return EffectWaffleBreakNode::create(); }},
        {"net", [] { return EffectAmiBreakNode::create(); }},
        {"jelly", [] { return EffectJellyBreakNode::create(); }},
        {"change bomb", [] { return EffectChangeBombNode::create(); }},
        {"circle", [] { return EffectCircleNode::create(); }},
        {"ball", [] { return EffectBallBreakNode::create(kBall::Green); }},
        {"chocolate wall", [] { return EffectBallBreakNode::create(kBall::WallChoco); }},
    };
    for (const Case& c : cases) {
        engine::RefPtr<engine::Node> effect(c.make());
        // Without this check an effect that loaded no particles would pass, as the loop over its
        // systems would have nothing to test.
        std::vector<engine::ParticleSystem*> systems;
        collectSystems(effect.get(), systems);
        ASSERT_FALSE(systems.empty()) << c.name << ": its particle files were not found";
        float firstEnd = 0.0f;  // the first moment no particle of the effect was left
        const float stayed = lifetime(effect.get(), 5.0f, [&](engine::Node* node, float time) {
            std::vector<engine::ParticleSystem*> now;
            collectSystems(node, now);
            bool alive = false;
            for (engine::ParticleSystem* system : now) alive = alive || system->particleCount() > 0;
            // Zero stands for "not seen yet", which works because the first watched time is
            // already one frame.
            if (!alive && firstEnd == 0.0f) firstEnd = time;
        });
        // What the effect still holds when it goes must have run out.
        std::vector<engine::ParticleSystem*> left;
        collectSystems(effect.get(), left);
        for (engine::ParticleSystem* system : left) {
            EXPECT_EQ(system->particleCount(), 0u)
                << c.name << ": removed at " << stayed << " s while particles still flew";
        }
        // Zero here means particles were alive on every watched frame, so there was no lingering
        // to measure. Otherwise particles gone at 1.0 s allow the effect to stay until 1.3 s.
        if (firstEnd > 0.0f) {
            EXPECT_LE(stayed, firstEnd + 0.3f) << c.name << ": stays long after its particles";
        }
    }
}

// The wait is shorter than the sequence: after 0.6 s the board may go on while the effect still
// fades until 0.9 s. BombTest measures the same 0.6 s and 0.1 s between the Effect and Vanishing
// statuses.
TEST_F(EffectTest, TheSwapEffectsTellTheBoardHowLongToWaitAndRunTheirWholeSequence) {
    struct Case {
        const char* name;
        std::function<EffectSwapedNode*()> make;
        float wait;
        float sequence;  // the show-and-fade sequence, end to end
    };
    const std::vector<Case> cases = {
        {"circle + circle", [] { return EffectSwapedCCNode::create(); }, 0.6f, 0.9f},
        {"line + circle", [] { return EffectSwapedLCNode::create(); }, 0.6f, 0.9f},
        {"miracle + miracle", [] { return EffectSwapedMMNode::create(); }, 0.1f, 2.4f},
    };
    for (const Case& c : cases) {
        EffectSwapedNode* effect = c.make();
        EXPECT_FLOAT_EQ(effect->play(), c.wait) << c.name;
        EXPECT_NEAR(lifetime(effect), c.sequence, 2 * kFrame) << c.name;
    }
}

TEST_F(EffectTest, TheMiracleBeamStretchesBeforeItsTrailStartsAndCallsBackAfterLingering) {
    auto* beam = EffectMiracleNode::create();
    beam->setPosition(100.0f, 100.0f);
    bool called = false;
    float calledAt = -1.0f;
    float trailAt = -1.0f;
    beam->move({300.0f, 100.0f}, [&] { called = true; });
    EXPECT_FLOAT_EQ(beam->rotation(), 90.0f) << "turned towards a target straight to the right";
    const float stayed = lifetime(beam, 5.0f, [&](engine::Node* node, float time) {
        // The trail is recognised by its picture appearing among the descendants, and only the
        // first time counts. At 60 frames a second 0.2 s is frame 12.
        if (trailAt < 0 && countPictures(node, "particles/miracle/colorbomb_2.plist") > 0)
            trailAt = time;
        if (called && calledAt < 0) calledAt = time;
    });
    EXPECT_NEAR(trailAt, 0.2f, 2 * kFrame) << "the trail starts when the stretch is done";
    // Checked after the run, so a callback made on the removing frame counts too.
    EXPECT_TRUE(called);
    EXPECT_NEAR(stayed, EffectMiracleNode::Duration, 2 * kFrame);
}

TEST_F(EffectTest, TheDecorationHopsThreeTimesLowerEachTime) {
    auto* effect = EffectDecorationNode::create();
    std::vector<float> peaks;
    float previous = 0.0f;
    bool rising = false;
    bool called = false;
    effect->play([&] { called = true; });
    const float stayed = lifetime(effect, 5.0f, [&](engine::Node* node, float) {
        const float height = node->position().y;
        if (height > previous) rising = true;
        // A peak is noted on the first lower frame. Heights 40, 70, 65 record 70, and clearing
        // `rising` keeps the rest of the descent from adding more. The top may fall between two
        // frames, hence the tolerance of 1.
        if (rising && height < previous) {
            peaks.push_back(previous);
            rising = false;
        }
        previous = height;
    });
    ASSERT_EQ(peaks.size(), 3u);
    EXPECT_NEAR(peaks[0], 70.0f, 1.0f);
    EXPECT_NEAR(peaks[1], 30.0f, 1.0f);
    EXPECT_NEAR(peaks[2], 10.0f, 1.0f);
    // `previous` now holds the height on the last frame before the effect was removed.
    EXPECT_NEAR(previous, 0.0f, 0.01f) << "it comes back down onto its ball";
    EXPECT_TRUE(called);
    EXPECT_NEAR(stayed, EffectDecorationNode::Duration, 2 * kFrame);
}

}  // namespace
