// The generated skeletons, found the way the game finds them: every one the game names loads,
// plays the animations it is asked for, and fires "bite" where the game listens for it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/GameApp.h"
#include "engine/core/Director.h"
#include "engine/core/RefPtr.h"
#include "engine/io/FileUtils.h"
#include "engine/io/Log.h"
#include "engine/render/BuildAssets.h"
#include "engine/render/TextureCache.h"
#include "engine/ui/SkeletonAnimation.h"

namespace {

// Points the process-wide FileUtils at the built assets for one test and puts the earlier paths
// back afterwards. The static play() helper turns a run of an animation into a list of event
// names, which the tests compare whole.
class SkeletonAssetsTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Director::shared().reset();
        auto& files = engine::FileUtils::shared();
        // Must be read before setSearchPaths below, or TearDown would restore the test's own
        // paths. Root and folder are joined by plain concatenation, so the slash between them has
        // to come from one of the two strings.
        saved_ = files.searchPaths();
        const std::string root = engine::buildAssetsPath();
        std::vector<std::string> paths = {root};
        for (const std::string& folder : GameApp::launchSearchPaths())
            paths.push_back(root + folder);
        files.setSearchPaths(paths);
        engine::TextureCache::shared().clear();
    }
    void TearDown() override {
        engine::FileUtils::shared().setSearchPaths(saved_);
        engine::TextureCache::shared().clear();
    }

    // The skeleton, played from its start in 1/60 s frames; the names of the events it fired.
    static std::vector<std::string> play(engine::SkeletonAnimation* node, const std::string& name,
                                         float seconds) {
        // The listener holds this local by reference, so it has to be taken off the node before
        // the return; a later advance() would otherwise write into a dead vector.
        std::vector<std::string> heard;
        node->setEventListener(
            [&](int, const engine::SkeletonEvent& event) { heard.push_back(event.name); });
        // EXPECT rather than ASSERT, because gtest's fatal checks can only be used in functions
        // that return void.
        EXPECT_TRUE(node->setAnimation(0, name, false)) << name;
        // The cast drops a part frame: 0.51 s gives 30.6, so 30 frames are played and the last
        // 0.01 s is not.
        for (int frame = 0; frame < static_cast<int>(seconds * 60); ++frame)
            node->advance(1 / 60.0f);
        node->setEventListener(nullptr);
        return heard;
    }

    std::vector<std::string> saved_;
};

TEST_F(SkeletonAssetsTest, EveryNamedSkeletonLoadsWithItsAnimations) {
    std::vector<std::string> names = {"fairy", "clear_monster", "top_1_monster", "top_2_monster",
                                      "all_erase"};
    for (int i = 1; i <= 5; ++i) {
        names.push_back("boss_" + std::to_string(i));
        names.push_back("map_" + std::to_string(i) + "_monster");
    }
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        // Starts before the load and is new for each name, so the last line shown on failure
        // belongs to this skeleton.
        engine::LogCapture log;
        engine::RefPtr<engine::SkeletonAnimation> node =
            engine::SkeletonAnimation::createWithFile(name + ".json", name + ".atlas", 1);
        ASSERT_TRUE(node) << (log.lines().empty() ? "" : log.lines().back().text);
        EXPECT_TRUE(node->hasAnimation("animation"));
        EXPECT_GT(node->animationDuration("animation"), 0.5f);
        // Something shows, of a size that fits a phone screen of 640 x 1136.
        const engine::Rect bounds = node->localBounds();
        // No animation has been set yet, so this measures the pose straight after loading. The
        // lower limit also fails an empty rectangle.
        EXPECT_GT(bounds.size.width, 60);
        EXPECT_LT(bounds.size.width, 640);
        EXPECT_LT(bounds.size.height, 700);
    }
}

TEST_F(SkeletonAssetsTest, BossesBiteOnceAndTheFairyCastsOnce) {
    for (int i = 1; i <= 5; ++i) {
        const std::string name = "boss_" + std::to_string(i);
        SCOPED_TRACE(name);
        engine::RefPtr<engine::SkeletonAnimation> boss =
            engine::SkeletonAnimation::createWithFile(name + ".json", name + ".atlas", 1);
        ASSERT_TRUE(boss);
        // Comparing whole lists fails on a missing bite, a second bite or an event of another
        // name.
        EXPECT_EQ(play(boss.get(), "bite", boss->animationDuration("bite")),
                  std::vector<std::string>{"bite"});
        EXPECT_TRUE(play(boss.get(), "animation", 2).empty());
        // The play scene mixes the bite back into the idle loop: no jump at the change.
        boss->setMix("bite", "animation", 0.2f);
        // Track 0 still holds the idle from play() above. The bite goes on track 1 with the
        // looping idle queued behind it.
        boss->setAnimation(1, "bite", false);
        boss->addAnimation(1, "animation", true);
        const engine::Rect before = boss->localBounds();
        // One second in all, which must outlast the bite for the queued idle to be current below.
        for (int frame = 0; frame < 60; ++frame) boss->advance(1 / 60.0f);
        EXPECT_EQ(boss->currentAnimation(1), "animation");
        // A fifth either way is allowed: a boss 300 high may end between 240 and 360.
        EXPECT_NEAR(boss->localBounds().size.height, before.size.height, before.size.height * 0.2);
    }
    engine::RefPtr<engine::SkeletonAnimation> fairy =
        engine::SkeletonAnimation::createWithFile("fairy.json", "fairy.atlas", 1);
    ASSERT_TRUE(fairy);
    // The extra 0.1 s adds about six frames past the end. play() does not loop, so they cannot
    // start a second round and a second bite.
    EXPECT_EQ(play(fairy.get(), "animation", fairy->animationDuration("animation") + 0.1f),
              std::vector<std::string>{"bite"});
}

}  // namespace
