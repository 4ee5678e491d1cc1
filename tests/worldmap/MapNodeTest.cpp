// The world map's area: which stages are open, the stars, the player's mark, friends, the warp
// gates, and taps that are really scrolls.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "WorldMapTestSupport.h"
#include "app/GameApp.h"
#include "engine/io/FileUtils.h"
#include "engine/ui/ParticleSystem.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/SkeletonAnimation.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/Widget.h"
#include "nodes/map/MapNode.h"
#include "nodes/map/MapStageNode.h"
#include "nodes/map/MapWarpNode.h"

namespace {

using worldmaptest::WorldMapTest;

// Stands in for the owner of the map and keeps what it is told: stage numbers in tap order, and a
// count for each gate. The tests can thus check that a tap reported nothing, as well as what it
// reported.
class RecordingDelegate : public MapNodeDelegate {
public:
    void onClickStage_MapNodeDelegate(int stageNo) override { stages.push_back(stageNo); }
    void onClickWarpPrev_MapNodeDelegate() override { ++previous; }
    void onClickWarpNext_MapNodeDelegate() override { ++next; }
    std::vector<int> stages;
    int previous = 0;
    int next = 0;
};

class MapNodeTest : public WorldMapTest {
protected:
    // Uses EXPECT_NE and a null return because gtest's fatal ASSERT macros compile only in
    // functions returning void. The caller repeats the check with ASSERT_NE, which is what ends
    // the test. The one frame runs with the map already in the scene, before any test looks at it
    // or taps it.
    MapNode* show(int mapNo) {
        MapNode* map = MapNode::create(mapNo);
        EXPECT_NE(map, nullptr);
        if (!map) return nullptr;
        map->setDelegate(&delegate_);
        scene_->addChild(map);
        frames(1);
        return map;
    }
    // Searches by number, not by index, since the list runs from the area's last stage down. A
    // stage of another area gives null, and most callers use the result unchecked, so ask for
    // stages of the shown area.
    static MapStageNode* stage(MapNode* map, int stageNo) {
        for (MapStageNode* node : map->stageNodes())
            if (node->getStageNo() == stageNo) return node;
        return nullptr;
    }
    // Null means either that the layout has no "warps" node or that this gate is not among its
    // children. The tests of the first and last areas count on null for the gate that is absent.
    static MapWarpNode* warp(MapNode* map, const std::string& name) {
        auto* warps = map->layout()->childByName("warps");
        return warps ? warps->childByName<MapWarpNode>(name) : nullptr;
    }
    // The button hangs under "on", which is hidden for a locked stage. It is still found there, so
    // a test can tap the very spot where a locked stage's button would be.
    static engine::Widget* button(MapStageNode* node) {
        return node->childByName("on")->childByName<engine::Widget>("btn");
    }
    // A missing child counts as hidden, so expecting false holds in both cases, while expecting
    // true also proves that the child exists.
    static bool shown(engine::Node* node, const char* name) {
        auto* child = node->childByName(name);
        return child && child->isVisible();
    }

    // The map is given this object's address, so it must outlive the map's use of it. As a fixture
    // member it is still there when TearDown resets the director, because gtest destroys the
    // fixture after TearDown.
    RecordingDelegate delegate_;
};

TEST_F(MapNodeTest, AFreshPlayerHasOnlyStageOneOpenAndTheWayOnShut) {
    installStages(400);
    setProgress(0);
    MapNode* map = show(1);
    ASSERT_NE(map, nullptr);

    const std::vector<MapStageNode*> stages = map->stageNodes();
    ASSERT_EQ(stages.size(), 50u);
    // The layout lists the area from its last stage down; the last child is stage 1.
    EXPECT_EQ(stages.back()->getStageNo(), 1);
    EXPECT_EQ(stages.front()->getStageNo(), 50);
    // Every node is held against the same flag: stage 1 must be open with "on" and "player"
    // showing, and stages 2 to 50 must be locked with "off" showing instead.
    for (MapStageNode* node : stages) {
        const bool first = node->getStageNo() == 1;
        EXPECT_EQ(node->isOpen(), first) << node->getStageNo();
        EXPECT_EQ(shown(node, "on"), first) << node->getStageNo();
        EXPECT_EQ(shown(node, "off"), !first) << node->getStageNo();
        EXPECT_EQ(shown(node, "player"), first) << node->getStageNo();
    }
    EXPECT_EQ(map->getCurrentStageNode(), stage(map, 1));
    EXPECT_EQ(stage(map, 1)->childByName("on")->findDescendant<engine::Text>("text")->string(),
              "1");
    EXPECT_TRUE(stage(map, 1)->childByName<engine::ParticleSystem>("particle")->isEmitting());

    // The two gates differ in kind: the way on exists but is disabled, while the way back is not
    // in the layout at all.
    ASSERT_NE(warp(map, "end"), nullptr);
    EXPECT_FALSE(warp(map, "end")->isEnabled());
    EXPECT_EQ(warp(map, "start"), nullptr) << "the first area has no way back";

    // Tapping the locked stage 2 does nothing; stage 1 opens.
    tap(button(stage(map, 2))->worldPosition());
    EXPECT_TRUE(delegate_.stages.empty());
    // The same kind of tap that did nothing on stage 2 works here, which shows that the empty list
    // above came from the lock and not from a tap that missed.
    tap(button(stage(map, 1))->worldPosition());
    EXPECT_EQ(delegate_.stages, std::vector<int>{1});
    tap(warp(map, "end")->childByName<engine::Widget>("btn")->worldPosition());
    EXPECT_EQ(delegate_.next, 0);
}

TEST_F(MapNodeTest, StarsShowAsManyIconsAsEarned) {
    installStages(400);
    // Four cleared stages make stage 5 the current one, and stages 1 to 4 then carry 0, 1, 2 and 3
    // stars in that order.
    setProgress(4);
    auto* profile = UserDataManager::getInstance();
    const int stars[] = {0, 1, 2, 3};
    for (int i = 0; i < 4; ++i) profile->setStageStar(i + 1, stars[i]);
    MapNode* map = show(1);
    ASSERT_NE(map, nullptr);
    for (int i = 0; i < 4; ++i) {
        engine::Node* star = stage(map, i + 1)->childByName("star");
        SCOPED_TRACE(stars[i]);
        EXPECT_EQ(star->isVisible(), stars[i] > 0);
        if (stars[i] == 0) continue;
        // The icons are named "0" to "2", and one shows when its number is below the star count:
        // two stars show "0" and "1" and hide "2".
        for (int icon = 0; icon < 3; ++icon)
            EXPECT_EQ(star->childByName(std::to_string(icon))->isVisible(), icon < stars[i])
                << icon;
        // Two stars move the whole group 15 to the right; one or three leave it at 0.
        EXPECT_EQ(star->position().x, stars[i] == 2 ? 15.0f : 0.0f);
    }
    EXPECT_EQ(map->getCurrentStageNode(), stage(map, 5));
    EXPECT_TRUE(stage(map, 5)->isOpen());
    EXPECT_FALSE(stage(map, 6)->isOpen());
}

TEST_F(MapNodeTest, WithEveryStageClearedTheLastStaysCurrentAndOpen) {
    installStages(400);
    // The next stage would be 401, for which no stage file is installed, so the mark stays on 400,
    // the last stage of area 8.
    setProgress(400);
    MapNode* map = show(8);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->getCurrentStageNode(), stage(map, 400));
    EXPECT_TRUE(stage(map, 400)->isOpen());
    EXPECT_TRUE(shown(stage(map, 400), "player"));
    for (MapStageNode* node : map->stageNodes()) EXPECT_TRUE(node->isOpen()) << node->getStageNo();
    EXPECT_EQ(warp(map, "end"), nullptr) << "the last area has no way on";
    ASSERT_NE(warp(map, "start"), nullptr);
    EXPECT_TRUE(warp(map, "start")->isEnabled());
    tap(warp(map, "start")->childByName<engine::Widget>("btn")->worldPosition());
    EXPECT_EQ(delegate_.previous, 1);
}

TEST_F(MapNodeTest, TheWayOnOpensOnceTheNextStageLiesBeyondTheArea) {
    installStages(400);
    // With 50 cleared the next stage is 51, just past area 1's last. That one step both enables
    // the gate and leaves this area without a current stage.
    setProgress(50);
    MapNode* map = show(1);
    ASSERT_NE(map, nullptr);
    EXPECT_TRUE(warp(map, "end")->isEnabled());
    tap(warp(map, "end")->childByName<engine::Widget>("btn")->worldPosition());
    EXPECT_EQ(delegate_.next, 1);
    EXPECT_EQ(map->getCurrentStageNode(), nullptr) << "stage 51 is on the next area";
}

TEST_F(MapNodeTest, ADragThatStartsOnAStageScrollsAndOpensNothing) {
    installStages(400);
    setProgress(0);
    auto* view = engine::ScrollView::create();
    view->setContentSize({640, 1136});
    view->setDirection(engine::ScrollView::Direction::Vertical);
    // Without bounce and inertia the map stays where the finger left it, so positions measured
    // after the drag hold for the touches that follow.
    view->setBounceEnabled(false);
    view->setInertiaScrollEnabled(false);
    MapNode* map = MapNode::create(1);
    ASSERT_NE(map, nullptr);
    map->setDelegate(&delegate_);
    // The inner container must be as large as the map: whatever exceeds the 1136 high view is the
    // room there is to scroll.
    view->setInnerContainerSize(map->contentSize());
    view->innerContainer()->addChild(map);
    scene_->addChild(view);
    view->setInnerContainerPosition({0, 0});
    frames(1);

    const engine::Vec2 start = button(stage(map, 1))->worldPosition();
    touch(engine::TouchPhase::Began, start);
    frames(1);
    // Eight moves of 5 points, a frame apart, add up to the 40 points at which the touch ends.
    for (int step = 1; step <= 8; ++step) {
        touch(engine::TouchPhase::Moved, start + engine::Vec2(0, -5.0f * step));
        frames(1);
    }
    touch(engine::TouchPhase::Ended, start + engine::Vec2(0, -40));
    frames(2);
    EXPECT_TRUE(delegate_.stages.empty());
    EXPECT_LT(view->innerContainerPosition().y, 0.0f) << "the drag scrolled the map";

    // Eleven points is too short for the view to take the touch over, but too far for a tap.
    const engine::Vec2 now = button(stage(map, 1))->worldPosition();
    touch(engine::TouchPhase::Began, now);
    frames(1);
    // The move goes sideways in a view that scrolls vertically, so the map stays put and the same
    // point serves for the next touch.
    touch(engine::TouchPhase::Moved, now + engine::Vec2(11, 0));
    frames(1);
    touch(engine::TouchPhase::Ended, now + engine::Vec2(11, 0));
    frames(1);
    EXPECT_TRUE(delegate_.stages.empty());

    // A touch that wanders less than 10 points is still a tap.
    touch(engine::TouchPhase::Began, now);
    frames(1);
    // A move of (4, 3) is 5 points long, half the limit.
    touch(engine::TouchPhase::Moved, now + engine::Vec2(4, 3));
    frames(1);
    touch(engine::TouchPhase::Ended, now + engine::Vec2(4, 3));
    frames(1);
    // The list was still empty before this touch, so a single entry shows that neither of the
    // first two touches was reported late.
    EXPECT_EQ(delegate_.stages, std::vector<int>{1});
}

TEST_F(MapNodeTest, AStageShowsTheFirstOfItsPlayersWhoIsASavedFriend) {
    installStages(400);
    setProgress(30);
    MapNode* map = MapNode::create(1);
    ASSERT_NE(map, nullptr);
    // Plays the part of the saved friends: an empty optional means the id is no friend. Ann and
    // Bob get different pictures so that the texture name tells which of them was chosen.
    map->setFriendFinder([](const std::string& id) -> std::optional<MapNode::FriendPicture> {
        if (id == "ann") return MapNode::FriendPicture{"", "images/stage_select/icon_friend.png"};
        if (id == "bob") return MapNode::FriendPicture{"", "images/stage_select/icon_player.png"};
        return std::nullopt;
    });
    scene_->addChild(map);
    frames(1);
    // Stage 7 must pass over the stranger and stop at bob, leaving ann unused. Stage 9 has players
    // but no friend among them, and stage 8 has no entry at all; both must keep their frames
    // hidden.
    map->drawFriends({{"7", {"stranger", "bob", "ann"}}, {"9", {"nobody"}}, {"12", {"ann"}}});

    // Returns an empty text for a hidden frame and "?" unless the icon holds exactly one child and
    // that child is a sprite, so a picture added twice fails the comparison.
    auto pictureOf = [&](int stageNo) -> std::string {
        engine::Node* frame = stage(map, stageNo)->childByName("friend");
        if (!frame->isVisible()) return "";
        auto* icon = frame->childByName("icon");
        if (icon->childCount() != 1) return "?";
        auto* sprite = dynamic_cast<engine::Sprite*>(icon->children().front());
        return sprite ? sprite->textureName() : "?";
    };
    EXPECT_EQ(pictureOf(7), "images/stage_select/icon_player.png");
    EXPECT_EQ(pictureOf(9), "");
    EXPECT_EQ(pictureOf(12), "images/stage_select/icon_friend.png");
    EXPECT_EQ(pictureOf(8), "");
    // The picture is sized to the frame's placeholder.
    engine::Node* frame = stage(map, 7)->childByName("friend");
    auto* sprite = frame->childByName("icon")->children().front();
    // The content size is the unscaled one, so it is multiplied by the scale to get the width seen
    // on screen.
    EXPECT_FLOAT_EQ(sprite->contentSize().width * sprite->scaleX(),
                    frame->childByName("dummy_icon")->contentSize().width);
}

TEST_F(MapNodeTest, TheAreaIsAsTallAsItsPiecesAndFindsItsStages) {
    installStages(400);
    setProgress(0);
    MapNode* map = show(3);
    ASSERT_NE(map, nullptr);
    EXPECT_FLOAT_EQ(map->contentSize().width, 640.0f);
    EXPECT_FLOAT_EQ(map->contentSize().height, 5 * 1024.0f);
    // Area 3 holds stages 101 to 150. Stage 100 belongs to the area before, and a stage that is
    // not here gives the zero position.
    const engine::Vec2 stage100 = map->getPositionFromStageNo(100);
    const engine::Vec2 stage101 = map->getPositionFromStageNo(101);
    EXPECT_EQ(stage100.x, 0.0f);
    EXPECT_EQ(stage100.y, 0.0f);
    EXPECT_GT(stage101.y, 0.0f);
    // Stage numbers climb with y: the first stage of the area lies below the last.
    EXPECT_LT(stage101.y, map->getPositionFromStageNo(150).y);
}

}  // namespace

namespace {

TEST_F(MapNodeTest, EachAreaShowsItsSkeletonMonsterWhereTheLayoutPutsIt) {
    // The skeletons' folders, as the game adds them at launch.
    for (const std::string& folder : GameApp::launchSearchPaths())
        engine::FileUtils::shared().addSearchPath(BONBON_BINARY_DIR "/assets/" + folder);
    installStages(400);
    setProgress(0);
    // The eight areas share the five monsters in turn.
    const std::pair<int, const char*> cases[] = {
        {1, "map_1_monster"}, {5, "map_5_monster"}, {6, "map_1_monster"}, {8, "map_3_monster"}};
    // With five monsters in turn, area 6 starts again at monster 1 and area 8 gets monster 3.
    for (const auto& [mapNo, monster] : cases) {
        MapNode* map = show(mapNo);
        ASSERT_NE(map, nullptr) << mapNo;
        engine::Node* spines = map->layout()->childByName("spines");
        ASSERT_NE(spines, nullptr) << mapNo;
        // Exactly one child means that the skeleton took the placeholder's place and was not added
        // beside it.
        ASSERT_EQ(spines->children().size(), 1u) << mapNo;
        auto* skeleton = dynamic_cast<engine::SkeletonAnimation*>(spines->children()[0]);
        ASSERT_NE(skeleton, nullptr) << "the placeholder of area " << mapNo << " was not replaced";
        EXPECT_EQ(skeleton->name(), monster);
        EXPECT_EQ(skeleton->currentAnimation(0), "animation");
        // Standing beside the road, inside the area.
        EXPECT_GT(skeleton->position().x, 0);
        EXPECT_LT(skeleton->position().x, map->contentSize().width);
        EXPECT_GT(skeleton->position().y, 0);
        EXPECT_LT(skeleton->position().y, map->contentSize().height);
        // Each area leaves the scene before the next is shown, so that they do not pile up in it.
        map->removeFromParent();
    }
}

}  // namespace
