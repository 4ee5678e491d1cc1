// Where the game itself plays skeletons: the all-clear burst of two miracles swapped together,
// and the cheering monster of the congratulation dialog.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/GameApp.h"
#include "board/BoardArt.h"
#include "board/EffectNodes.h"
#include "engine/audio/AudioEngine.h"
#include "engine/core/Director.h"
#include "engine/core/RefPtr.h"
#include "engine/core/Scene.h"
#include "engine/io/FileUtils.h"
#include "engine/render/BuildAssets.h"
#include "engine/render/TextureCache.h"
#include "engine/ui/SkeletonAnimation.h"
#include "modals/CongratsModalLayer.h"

namespace {

// Goes depth first, each child before its own descendants, and returns the first match or null.
// The root itself is not tested, only what lies below it.
template <class T>
T* findOfType(engine::Node* root) {
    for (engine::Node* child : root->children()) {
        if (auto* found = dynamic_cast<T*>(child)) return found;
        if (auto* below = findOfType<T>(child)) return below;
    }
    return nullptr;
}

// Gives each test a running scene over the built assets, with sound silenced. Director, FileUtils
// and BoardArt are shared by the whole process, so TearDown resets them for the next test.
class SkeletonInGameTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto& files = engine::FileUtils::shared();
        saved_ = files.searchPaths();
        const std::string root = engine::buildAssetsPath();
        std::vector<std::string> paths = {root, BONBON_SOURCE_DIR "/content/layouts/"};
        for (const std::string& folder : GameApp::launchSearchPaths())
            paths.push_back(root + folder);
        files.setSearchPaths(paths);
        engine::TextureCache::shared().clear();
        engine::AudioEngine::shared().useSilentBackend();
        // The reset comes before runWithScene, as it would otherwise act on the scene just
        // started.
        engine::Director::shared().reset();
        scene_ = engine::Scene::create();
        engine::Director::shared().runWithScene(scene_);
    }
    void TearDown() override {
        // The director lets go of the scene before the board art is forgotten and the paths
        // change. scene_ must not be used after this.
        engine::Director::shared().reset();
        BoardArt::setShown(false);
        BoardArt::forget();
        engine::FileUtils::shared().setSearchPaths(saved_);
    }

    std::vector<std::string> saved_;
    engine::Scene* scene_ = nullptr;
};

TEST_F(SkeletonInGameTest, TheAllClearBurstPlaysOnScreenAndCostsNothingHeadless) {
    BoardArt::forget();
    BoardArt::setShown(false);
    // Whether the burst is added is settled in create(), so setShown has to be called before it,
    // here and below.
    engine::RefPtr<EffectSwapedMMNode> headless = EffectSwapedMMNode::create();
    EXPECT_FALSE(findOfType<engine::SkeletonAnimation>(headless.get()));

    BoardArt::setShown(true);
    EffectSwapedMMNode* effect = EffectSwapedMMNode::create();
    scene_->addChild(effect);
    auto* burst = findOfType<engine::SkeletonAnimation>(effect);
    ASSERT_TRUE(burst);
    EXPECT_EQ(burst->currentAnimation(0), "animation");
    effect->play();
    // Sixty steps of 1/60 s make the 1.0 of track time expected below; the tolerance takes up
    // float rounding. The director drives the burst, so the effect must already be in the running
    // scene.
    for (int frame = 0; frame < 60; ++frame) engine::Director::shared().step(1 / 60.0f);
    EXPECT_NEAR(burst->trackTime(0), 1.0f, 1e-3);
    // It fades in with the effect: the effect's opacity reaches the burst's drawing.
    EXPECT_EQ(burst->displayedOpacity(), effect->displayedOpacity());
    // Two opacities of 0 would also be equal, so this checks that the fade has really brought the
    // burst up.
    EXPECT_GT(burst->displayedOpacity(), 200);
}

TEST_F(SkeletonInGameTest, TheCongratulationMonsterTakesThePlaceOfTheSample) {
    CongratsModalLayer* dialog = CongratsModalLayer::create();
    ASSERT_TRUE(dialog);
    scene_->addChild(dialog);
    engine::Node* holder = dialog->findDescendant("contents_monster");
    ASSERT_TRUE(holder);
    // The layout's placeholder must be gone, not just covered by the monster.
    EXPECT_FALSE(holder->childByName("sample"));
    auto* monster = holder->childByName<engine::SkeletonAnimation>("monster");
    ASSERT_TRUE(monster);
    // The test never starts an animation, so the dialog must have done so itself.
    EXPECT_EQ(monster->currentAnimation(0), "animation");
    for (int frame = 0; frame < 90; ++frame) engine::Director::shared().step(1 / 60.0f);
    EXPECT_NEAR(monster->trackTime(0), 1.5f, 1e-3);  // it loops on
}

}  // namespace
