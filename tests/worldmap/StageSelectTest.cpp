// The world map scene and its map chooser: warps between areas, where a new area scrolls to, and
// which areas the chooser offers.
#include <gtest/gtest.h>

#include "Scenes/StageSelectScene.h"
#include "Utils/UtilLocalize.h"
#include "WorldMapTestSupport.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Widget.h"
#include "modals/SelectMapModalLayer.h"
#include "modals/StageModalLayer.h"
#include "nodes/map/MapNode.h"
#include "nodes/map/MapStageNode.h"
#include "nodes/map/MapWarpNode.h"

namespace {

using worldmaptest::WorldMapTest;

// Asks the director anew on each call, because a warp replaces the scene and a pointer from before
// it then belongs to the old one. Null if nothing is running or the scene has no such child.
StageSelectScene* runningMap() {
    engine::Scene* scene = engine::Director::shared().runningScene();
    if (!scene) return nullptr;
    for (engine::Node* child : scene->children())
        if (auto* map = dynamic_cast<StageSelectScene*>(child)) return map;
    return nullptr;
}

class StageSelectTest : public WorldMapTest {
protected:
    // Fetches the map through the director and not from the scene it made, so success also means
    // that the scene is really running. Null after a failure, so callers have to assert.
    StageSelectScene* open(int mapNo) {
        engine::Scene* scene = StageSelectScene::createScene(mapNo);
        EXPECT_NE(scene, nullptr);
        if (!scene) return nullptr;
        engine::Director::shared().runWithScene(scene);
        frames(2);
        return runningMap();
    }
};

TEST_F(StageSelectTest, LeavingAreaThreeByItsStartGateOpensAreaTwoAtStageOneHundred) {
    installStages(400);
    setProgress(150);
    StageSelectScene* map = open(3);
    ASSERT_NE(map, nullptr);
    ASSERT_NE(map->mapNode(), nullptr);
    auto* gate = map->mapNode()->layout()->childByName("warps")->childByName<MapWarpNode>("start");
    ASSERT_NE(gate, nullptr);
    ASSERT_TRUE(gate->isEnabled());
    // The gate sits at the bottom of the area, where a fresh visit to the area starts.
    tap(gate->childByName<engine::Widget>("btn")->worldPosition());
    frames(90);  // the fade through black

    StageSelectScene* previous = runningMap();
    ASSERT_NE(previous, nullptr);
    EXPECT_EQ(previous->getMapNo(), 2);
    EXPECT_EQ(UserDataManager::getInstance()->getLastSelectedMapNo(), 2);
    EXPECT_EQ(UserDataManager::getInstance()->getLastSelectedStageNo(), -1) << "used once";
    MapStageNode* hundred = nullptr;
    for (MapStageNode* node : previous->mapNode()->stageNodes())
        if (node->getStageNo() == 100) hundred = node;
    ASSERT_NE(hundred, nullptr);
    const float y = hundred->worldPosition().y;
    EXPECT_GT(y, 150.0f) << "stage 100 is on screen";
    EXPECT_LT(y, 1136.0f - 150.0f) << "stage 100 is on screen";
    EXPECT_LT(previous->scrollView()->innerContainerPosition().y, 0.0f)
        << "scrolled up from the bottom";
}

TEST_F(StageSelectTest, AFreshAreaStartsAtItsBottomAndTheCloudsFollowTheScroll) {
    installStages(400);
    setProgress(0);
    StageSelectScene* map = open(1);
    ASSERT_NE(map, nullptr);
    engine::ScrollView* view = map->scrollView();
    ASSERT_NE(view, nullptr);
    EXPECT_FLOAT_EQ(view->innerContainerPosition().y, 0.0f);
    engine::Node* front = map->findDescendant("front");
    engine::Node* bottom = map->findDescendant("cloud_bottom");
    engine::Node* top = map->findDescendant("cloud_top");
    // Taken before scrolling, since the foreground and the bottom cloud are checked as offsets
    // from where they began.
    const float frontStart = front->position().y, bottomStart = bottom->position().y;
    const float height = view->innerContainerSize().height;
    // The top cloud waits 736 below the top of the content, but never lower than 950. A height of
    // 5120 would give 4384.
    EXPECT_FLOAT_EQ(top->position().y, std::max(950.0f, height - 736));

    // At the very top of the area the foreground has slid 464 down and the top cloud come in.
    view->setInnerContainerPosition({0, 1136 - height});
    // Called directly because no frame is stepped after the position is set.
    map->parallax();
    EXPECT_NEAR(front->position().y, frontStart - 464, 0.01);
    // The bottom cloud moves at half the speed of the scroll and is held at 245 or lower.
    EXPECT_NEAR(bottom->position().y, std::min(245.0f, bottomStart + 0.5f * (1136 - height)), 0.01);
    // The top cloud moves at 0.8 of the scroll. For a height of 5120 the offset is -3984, which
    // gives 5120 - 3187.2 - 736 = 1196.8, above the floor of 950.
    EXPECT_NEAR(top->position().y, std::max(950.0f, height + 0.8f * (1136 - height) - 736), 0.01);
}

TEST_F(StageSelectTest, TheChooserLocksTheAreasBeyondTheNextStage) {
    installStages(400);
    setProgress(120);  // the next stage, 121, is on area 3
    UserDataManager::getInstance()->setLastSelectedMapNo(2);
    auto* chooser = SelectMapModalLayer::create({72, 960});
    ASSERT_NE(chooser, nullptr);
    std::vector<int> chosen;
    chooser->setOnSelectMap([&](SelectMapModalLayer*, int mapNo) { chosen.push_back(mapNo); });
    scene_->addChild(chooser, 999);
    chooser->show(nullptr);
    frames(60);

    engine::ListView* list = chooser->listView();
    // Two rows of its own, the eight areas from the last down, and the closing space.
    ASSERT_EQ(list->items().size(), 2u + 8u + 1u);
    for (long index = 2; index < 10; ++index) {
        const int mapNo = chooser->mapNoOfItem(index);
        EXPECT_EQ(mapNo, 8 - static_cast<int>(index) + 2);
        auto* row = dynamic_cast<engine::Widget*>(list->item(index));
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->isEnabled(), mapNo <= 3) << mapNo;
        auto* level = row->findDescendant<engine::Text>("text_level");
        ASSERT_NE(level, nullptr);
        // The range is named as the play scene names stages, and both texts are the language's.
        EXPECT_EQ(level->string(),
                  "STAGE " + std::to_string(50 * mapNo - 49) + "-" + std::to_string(50 * mapNo));
        EXPECT_EQ(row->findDescendant<engine::Text>("text_name")->string(),
                  UtilLocalize::getString("map_name_" + std::to_string(mapNo)));
        EXPECT_NE(row->findDescendant<engine::Text>("text_name")->string(),
                  "map_name_" + std::to_string(mapNo));
        EXPECT_EQ(row->opacity(), mapNo == 2 ? 200 : 255) << mapNo;
    }
    EXPECT_EQ(chooser->mapNoOfItem(0), 0);
    EXPECT_EQ(chooser->mapNoOfItem(1), 0);
    EXPECT_EQ(chooser->mapNoOfItem(10), 0);

    // A locked area is never chosen; an open one is, by a tap on its row.
    chooser->onSelectItem(2);  // area 8
    chooser->onSelectItem(5);  // area 5
    EXPECT_TRUE(chosen.empty());
    auto* areaTwo = list->item(8);
    list->jumpToItem(8, {0, 0.5f}, {0, 0.5f});
    frames(1);
    const engine::Rect box = areaTwo->boundingBox();
    const engine::Vec2 middle = list->innerContainer()->toWorldSpace(
        {box.origin.x + box.size.width / 2, box.origin.y + box.size.height / 2});
    tap(middle);
    EXPECT_EQ(chosen, std::vector<int>{2});
}

}  // namespace

namespace {

using worldmaptest::WorldMapTest;

// Adds nothing to the base; it only gives these tests a suite name of their own.
class NextStageTest : public WorldMapTest {};

TEST_F(NextStageTest, AfterAClearTheNextStagesDialogOpensByItselfWhenNoBonusIsDue) {
    installStages(400);
    setProgress(7);
    auto* profile = UserDataManager::getInstance();
    // Set before the scene is created, so that it is already there when the map starts.
    profile->setNeedShowNextStageModal(true);
    engine::Scene* scene = StageSelectScene::createScene(1);
    ASSERT_NE(scene, nullptr);
    engine::Director::shared().runWithScene(scene);
    StageSelectScene* map = nullptr;
    for (engine::Node* child : scene->children())
        if (auto* found = dynamic_cast<StageSelectScene*>(child)) map = found;
    ASSERT_NE(map, nullptr);
    // Searches afresh on every call, because the dialog appears only later as a child of the map.
    // Null while there is none.
    auto dialog = [&]() -> StageModalLayer* {
        for (engine::Node* child : map->children())
            if (auto* found = dynamic_cast<StageModalLayer*>(child)) return found;
        return nullptr;
    };
    frames(2);
    // The mark waits to appear; nothing takes touches meanwhile and no dialog is there yet.
    EXPECT_EQ(dialog(), nullptr);
    // Stage 8 is the current one, yet its open look is held back until the mark has appeared.
    EXPECT_FALSE(map->mapNode()->getCurrentStageNode()->childByName("on")->isVisible());
    frames(40);
    // The flag is cleared well before the dialog is checked for, so it cannot be used as a sign
    // that the dialog is open.
    EXPECT_FALSE(profile->getNeedShowNextStageModal()) << "the flag is used once";
    frames(100);
    ASSERT_NE(dialog(), nullptr);
    // Stage 7 was the last one cleared, so the dialog has to be for stage 8.
    EXPECT_EQ(dialog()->getStageNo(), 8);
    EXPECT_TRUE(map->mapNode()->getCurrentStageNode()->childByName("on")->isVisible());
}

}  // namespace
