// The condition widgets: where they stand, what they count and what they show.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "engine/core/Director.h"
#include "engine/core/Random.h"
#include "engine/core/Scene.h"
#include "engine/io/FileUtils.h"
#include "engine/render/TextureCache.h"
#include "engine/ui/Label.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/Widget.h"
#include "stage/ConditionsContainerNode.h"

namespace {

namespace fs = std::filesystem;

// Gives each test a fresh director with a running scene, and a writable folder of its own, so that
// nothing is written among the sources. The search paths lead to the built assets and to the
// layouts in the source tree; without the layouts a widget has no text or icon to check.
class ConditionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto& files = engine::FileUtils::shared();
        files.addSearchPath(BONBON_BINARY_DIR "/assets/");
        files.addSearchPath(BONBON_BINARY_DIR "/assets/localizable/");
        files.addSearchPath(BONBON_SOURCE_DIR "/content/layouts/");
        data_ =
            fs::temp_directory_path() / ("bonbon-conditions-test-" + std::to_string(::getpid()));
        fs::create_directories(data_);
        files.setWritablePath(data_.string());
        engine::Director::shared().reset();
        scene_ = engine::Scene::create();
        engine::Director::shared().runWithScene(scene_);
    }
    void TearDown() override {
        // The director lets go of the scene and its widgets before the folder is deleted.
        engine::Director::shared().reset();
        // With an error code remove_all reports a failure there and does not throw, so a folder
        // that cannot be deleted does not fail the test.
        std::error_code ignored;
        fs::remove_all(data_, ignored);
    }
    // The container joins the running scene at once, so that stepping the director reaches its
    // widgets. The caller gets a plain pointer and does not own it. Containers made earlier in the
    // same test stay in the scene.
    ConditionsContainerNode* make(std::vector<ClearCondition> conditions,
                                  engine::Size box = {230, 55}) {
        auto* node = ConditionsContainerNode::create(std::move(conditions), box);
        scene_->addChild(node);
        return node;
    }
    static void step(float seconds) {
        // Whole frames are stepped until the time is reached, so the last one may go a little past
        // it.
        for (float t = 0; t < seconds; t += 1.0f / 60.0f)
            engine::Director::shared().step(1.0f / 60.0f);
    }
    static std::string shownText(const ConditionNode& node) {
        auto* text = dynamic_cast<engine::Text*>(node.text());
        // A text that is missing or of another type gives an empty string here, so tests that need
        // the widget check for it on their own.
        return text ? text->string() : "";
    }

    fs::path data_;
    engine::Scene* scene_ = nullptr;
};

TEST_F(ConditionsTest, WidgetsAreSpacedAndScaledToTheBox) {
    struct Case {
        int count;
        std::vector<float> expected;  // centres relative to the box's centre
    };
    // Box 230 wide, 55 high: scale 55 / 94, a widget 55 wide; four share the width with gaps of 2.
    const std::vector<Case> cases = {
        {1, {0}},
        {2, {-230.0f / 6, 230.0f / 6}},
        {3, {-57.5f, 0, 57.5f}},
        {4, {-85.5f, -28.5f, 28.5f, 85.5f}},
    };
    for (const Case& c : cases) {
        std::vector<ClearCondition> conditions;
        for (int index = 0; index < c.count; ++index) {
            // Adding to the enumerator gives an int, hence the cast. This relies on the ball
            // conditions having consecutive values.
            conditions.push_back({static_cast<kClear::Type>(kClear::Ball1 + index), 10});
        }
        ConditionsContainerNode* container = make(conditions);
        ASSERT_EQ(container->getConditionNodes().size(), static_cast<std::size_t>(c.count));
        for (int index = 0; index < c.count; ++index) {
            const ConditionNode* node = container->getConditionNodes()[index];
            // Positions count from the box's corner, so half its width, 115, is taken off to
            // compare with the table. The height 27.5 is half of 55.
            EXPECT_NEAR(node->position().x - 115.0f, c.expected[index], 0.01f)
                << c.count << " #" << index;
            EXPECT_NEAR(node->position().y, 27.5f, 0.01f);
            EXPECT_NEAR(node->scale(), 55.0f / 94.0f, 0.0001f);
        }
    }
    // A box at least as high as a widget keeps them at their own size.
    EXPECT_FLOAT_EQ(make({{kClear::Jelly, 5}}, {400, 94})->getConditionNodes()[0]->scale(), 1.0f);
}

TEST_F(ConditionsTest, TheScoreConditionIsALineOfTextTakingItsPlace) {
    // The score makes no widget but still takes up a place: of the two places at 38.3 to either
    // side of the centre, the text gets the left one and the widget the right.
    ConditionsContainerNode* container = make({{kClear::Score, 1500}, {kClear::Ball2, 20}});
    ASSERT_EQ(container->getConditionNodes().size(), 1u);
    EXPECT_NEAR(container->getConditionNodes()[0]->position().x - 115.0f, 230.0f / 6, 0.01f);
    const engine::Label* label = nullptr;
    // The label is not among the condition nodes, so it is looked for by type among the
    // container's children.
    for (engine::Node* child : container->children()) {
        if (auto* found = dynamic_cast<engine::Label*>(child)) label = found;
    }
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->string(), "Score 1500 points!");
    EXPECT_NEAR(label->position().x - 115.0f, -230.0f / 6, 0.01f);
    EXPECT_NEAR(label->position().y, 27.5f - 2.0f, 0.01f);
    // The 20 balls are still to do here. With the score alone there is no widget left to wait for,
    // and the container counts as clear.
    EXPECT_FALSE(container->isClear());
    EXPECT_TRUE(make({{kClear::Score, 1500}})->isClear())
        << "the score is judged apart, not by a widget";
}

TEST_F(ConditionsTest, ReportsCountDownTheFirstWidgetOfTheirCondition) {
    // Two widgets share one condition on purpose. The nodes keep the order of this list, so the
    // indexes below follow it.
    ConditionsContainerNode* container = make(
        {{kClear::Ball3, 6}, {kClear::Ball3, 4}, {kClear::MixMiracleLine, 1}, {kClear::Drop2, 2}});
    const auto& nodes = container->getConditionNodes();
    container->countVanishBall(kBall::BakudanYellow,
                               5);  // a yellow countdown bomb counts as yellow
    EXPECT_EQ(nodes[0]->getCurrentValue(), 1);
    EXPECT_EQ(nodes[1]->getCurrentValue(), 4);
    // The first widget has 1 left and 5 are reported. The surplus of 4 is dropped, although it
    // would just finish the second widget.
    container->countVanishBall(kBall::Yellow, 5);  // never below 0, and never the second widget
    EXPECT_EQ(nodes[0]->getCurrentValue(), 0);
    EXPECT_EQ(nodes[1]->getCurrentValue(), 4);
    container->countVanishMix(kBomb::Miracle, kBomb::LineHorizontal);  // either order
    EXPECT_EQ(nodes[2]->getCurrentValue(), 0);
    container->countVanishBall(kBall::DropB, 2);
    // Reports that match no widget are allowed, so the board can report what vanishes without
    // knowing the stage's conditions.
    container->countVanishBall(kBall::Red, 9);  // no such condition: nothing
    container->countVanishBomb(kBomb::Stick);
    EXPECT_EQ(nodes[3]->getCurrentValue(), 0);
    // The second yellow widget can never be done: the stage is not clear by its conditions.
    EXPECT_FALSE(container->isClear());
    // The start value stays as given, apart from the current one.
    EXPECT_EQ(nodes[1]->getStartValue(), 4);
}

TEST_F(ConditionsTest, JellyShowsWhatIsLeftAndTheTickReplacesTheNumberAtZero) {
    ConditionsContainerNode* container = make({{kClear::Jelly, 12}, {kClear::BombLine, 2}});
    ConditionNode* jelly = container->getConditionNodes()[0];
    ConditionNode* lines = container->getConditionNodes()[1];
    // The lines below use the text directly, so a layout that did not load has to end the test
    // here.
    ASSERT_NE(jelly->text(), nullptr) << "the widget layout was not found";
    EXPECT_EQ(shownText(*jelly), "12");
    EXPECT_TRUE(jelly->text()->isVisible());
    EXPECT_FALSE(jelly->check()->isVisible());
    // Jelly is set to the amount left, while the other conditions are counted down by what is
    // reported.
    container->setJellyConditionValue(7);
    EXPECT_EQ(jelly->getCurrentValue(), 7);
    EXPECT_EQ(shownText(*jelly), "7");
    // Both directions count for the one line condition: 2 - 1 - 1 = 0. The container is clear once
    // the jelly is at 0 as well.
    container->countVanishBomb(kBomb::LineVertical);
    container->countVanishBomb(kBomb::LineHorizontal);
    EXPECT_FALSE(lines->text()->isVisible());
    EXPECT_TRUE(lines->check()->isVisible());
    container->setJellyConditionValue(0);
    EXPECT_TRUE(container->isClear());
}

TEST_F(ConditionsTest, EachConditionShowsItsOwnPicture) {
    const std::vector<std::pair<kClear::Type, std::string>> cases = {
        {kClear::Jelly, "images/play_stage/gimmick_back/1.png"},
        {kClear::Drop1, "images/ball/block_5.png"},
        {kClear::Drop2, "images/ball/block_6.png"},
        {kClear::Ball1, "images/ball/red/ball.png"},
        {kClear::Ball6, "images/ball/purple/ball.png"},
        {kClear::BombLine, "images/ball/bomb_line.png"},
        {kClear::BombCircle, "images/ball/bomb_circle.png"},
        {kClear::BombMiracle, "images/ball/bomb_miracle.png"},
        {kClear::MixLineLine, "images/ball/bomb_ll.png"},
        {kClear::MixLineCircle, "images/ball/bomb_lc.png"},
        {kClear::MixCircleCircle, "images/ball/bomb_cc.png"},
        {kClear::MixMiracleLine, "images/ball/bomb_ml.png"},
        {kClear::MixMiracleCircle, "images/ball/bomb_mc.png"},
        {kClear::MixMiracleMiracle, "images/ball/bomb_mm.png"},
    };
    for (const auto& [type, picture] : cases) {
        EXPECT_EQ(ConditionNode::getIconPicture(type), picture) << type;
        ConditionNode* node = make({{type, 3}})->getConditionNodes()[0];
        ASSERT_NE(node->icon(), nullptr);
        // The cache hands out one texture per path, so comparing pointers is enough to tell that
        // the icon shows this picture.
        EXPECT_EQ(node->icon()->texture(), engine::TextureCache::shared().get(picture)) << type;
    }
}

TEST_F(ConditionsTest, ACountDownPlaysMinusThenTheWidgetGoesBackToIdling) {
    // The pause before idling is random. The fixed seed makes the run repeatable, and unseed at
    // the end keeps it from reaching later tests.
    engine::Random::seed(5);
    ConditionNode* node = make({{kClear::Ball1, 10}})->getConditionNodes()[0];
    ASSERT_NE(node->timeline(), nullptr);
    node->minusCurrentValue(3);
    EXPECT_EQ(node->lastAnimation(), "minus");
    EXPECT_TRUE(node->timeline()->isPlaying());
    step(0.9f);
    EXPECT_EQ(node->lastAnimation(), "minus") << "idling waits a second after a count-down";
    // Idling resumes after 1 s and plays within a further 0.5 to 1.5 s.
    step(1.7f);
    EXPECT_EQ(node->lastAnimation(), "idel");
    engine::Random::unseed();
}

}  // namespace
