/*
 * Builds one map area from its layout and fills it with the player's saved state. create loads the
 * layout and measures it, and the first onEnter runs build, which numbers the stage buttons, opens
 * or locks them, wires the warp gates and swaps the monster placeholders for skeletons. The source
 * of the player's picture is read during build, so it has to be set before the node is shown,
 * while the delegate is looked up at each tap and may come later. Lookups by stage number and
 * drawFriends rely on the numbers build hands out, so they belong after that first onEnter.
 */
#include "nodes/map/MapNode.h"

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <string>

#include "Libs/CSLoaderManager.h"
#include "data/UserDataManager.h"
#include "data/UserDataManagerKey.h"
#include "engine/core/RefPtr.h"
#include "engine/io/Log.h"
#include "engine/ui/LayoutLoader.h"
#include "engine/ui/SkeletonAnimation.h"
#include "nodes/map/MapMonsterNode.h"
#include "nodes/map/MapStageNode.h"
#include "nodes/map/MapWarpNode.h"
#include "online/FacebookManager.h"
#include "stage/StageDataManager.h"

// Returns null when the layout cannot be loaded, so callers have to check. The failed node is
// deleted directly because autorelease has not been called on it yet.
MapNode* MapNode::create(int mapNo) {
    auto* node = new MapNode();
    if (!node->init(mapNo)) {
        delete node;
        return nullptr;
    }
    node->autorelease();
    return node;
}

void MapNode::registerReaders() {
    MapStageNode::registerReader();
    MapWarpNode::registerReader();
    MapMonsterNode::registerReader();
}

bool MapNode::init(int mapNo) {
    if (!Node::init()) return false;
    mapNo_ = mapNo;
    // Must precede the load: the registered readers create the MapStageNode and MapWarpNode
    // objects that the casts in stageNodes and build look for.
    registerReaders();
    char file[64];
    std::snprintf(file, sizeof file, LayoutFormat, mapNo);
    layout_ = CSLoaderManager::loadCsb(file, true);
    if (!layout_) {
        engine::Log::error("map %d: the layout %s cannot be loaded", mapNo, file);
        return false;
    }
    // The area is as wide as its widest background piece and as tall as all pieces together.
    float width = 0, height = 0;
    // Pieces of 640x1000 and 600x800 give an area of 640x1800. Without a "bg" group the size stays
    // 0x0 and init still succeeds.
    if (auto* bg = layout_->childByName("bg")) {
        for (engine::Node* piece : bg->children()) {
            const engine::Rect box = piece->boundingBox();
            width = std::max(width, box.size.width);
            height += box.size.height;
        }
    }
    setContentSize({width, height});
    layout_->setPosition(0, 0);
    addChild(layout_);
    return true;
}

// Collects the buttons afresh on every call, skipping children of other types. The list is empty
// when there is no layout or no "stages" group.
std::vector<MapStageNode*> MapNode::stageNodes() const {
    std::vector<MapStageNode*> stages;
    if (auto* group = layout_ ? layout_->childByName("stages") : nullptr) {
        for (engine::Node* child : group->children()) {
            if (auto* stage = dynamic_cast<MapStageNode*>(child)) stages.push_back(stage);
        }
    }
    return stages;
}

engine::Vec2 MapNode::getPositionFromStageNo(int stageNo) const {
    // Before build every button still has number 0, so a real stage number finds nothing and gives
    // (0, 0).
    for (MapStageNode* stage : stageNodes()) {
        if (stage->getStageNo() == stageNo) return stage->position();
    }
    return {0, 0};
}

void MapNode::onEnter() {
    // The base call goes first: MapStageNode::onEnter hides the player and friend pictures, and
    // build then shows the player's mark again.
    Node::onEnter();
    // Entering again must not rebuild, since addSpines has already replaced its placeholders.
    // Progress saved after the first entry is therefore not picked up here.
    if (built_) return;
    built_ = true;
    build();
}

void MapNode::build() {
    auto* profile = UserDataManager::getInstance();
    const int progress = profile->getProgress(UserDataManagerKey::ProgressStageName);
    // The current stage is the one after the last cleared, capped at the last stage: with 100
    // stages, progress 41 gives 42 and progress 100 stays at 100.
    const int current = std::min(progress + 1, StageDataManager::getCountAllStage());

    // The layout lists the area's stages from the last to the first.
    std::vector<MapStageNode*> stages = stageNodes();
    // Number of the area's first stage: with 50 stages per map, map 3 starts at 150 - 49 = 101.
    int stageNo =
        StageDataManager::StageCountPerMap * mapNo_ - (StageDataManager::StageCountPerMap - 1);
    for (auto it = stages.rbegin(); it != stages.rend(); ++it, ++stageNo) {
        MapStageNode* stage = *it;
        const bool open = stageNo <= current;
        stage->setStageNo(stageNo, open);
        stage->setStar(profile->getStageStar(stageNo));
        if (open) {
            stage->setOnClick([this](int number) {
                if (delegate_) delegate_->onClickStage_MapNodeDelegate(number);
            });
        } else {
            stage->setOnClick({});
        }
        // At most one button matches; in an area without the current stage currentStage_ stays
        // null and animationAppearUserIcon does nothing.
        if (stageNo == current) {
            currentStage_ = stage;
            FriendPicture picture;
            if (playerPicture_) {
                picture = playerPicture_();
            } else {
                const FBUser player = FacebookManager::getSavedPlayer();
                picture = {player.pictureUrl,
                           player.image.empty() ? DefaultPlayerImage : player.image};
            }
            stage->setPlayerImage(picture.url, picture.image);
            // Has to follow setPlayerImage, which starts the particle: this stops it again and
            // shows the locked look until animationAppearUserIcon is called.
            if (profile->getNeedShowNextStageModal()) stage->prepareAnimationAppear();
        }
    }

    const int currentMap = StageDataManager::getMapNoFromStageNo(current);
    if (auto* warps = layout_->childByName("warps")) {
        for (engine::Node* child : warps->children()) {
            auto* warp = dynamic_cast<MapWarpNode*>(child);
            if (!warp) continue;
            // The way forward is open only on maps before the current one: when the current stage
            // lies on map 3, the "end" gates of maps 1 and 2 work and that of map 3 is shut.
            if (warp->name() == "end" && mapNo_ >= currentMap) {
                warp->disable();
                continue;
            }
            warp->enable();
            if (warp->name() == "start") {
                warp->setOnClick([this] {
                    if (delegate_) delegate_->onClickWarpPrev_MapNodeDelegate();
                });
            } else if (warp->name() == "end") {
                warp->setOnClick([this] {
                    if (delegate_) delegate_->onClickWarpNext_MapNodeDelegate();
                });
            } else {
                warp->setOnClick({});
            }
        }
    }
    addSpines();
}

void MapNode::addSpines() {
    engine::Node* group = layout_->childByName("spines");
    if (!group) return;
    // Reading skeleton data parses decimal numbers, which must not follow a locale that writes
    // them with a comma; whatever the process had is put back afterwards.
    const char* current = std::setlocale(LC_ALL, nullptr);
    // Copied into a string because the next setlocale call may overwrite the text the pointer
    // refers to.
    const std::string savedLocale = current ? current : "C";
    std::setlocale(LC_ALL, "C");
    // A copy of the list, as the loop adds to and removes from the group's children.
    const std::vector<engine::Node*> placeholders = group->children();
    for (engine::Node* placeholder : placeholders) {
        const std::string& name = placeholder->name();
        auto* skeleton =
            engine::SkeletonAnimation::createWithFile(name + ".json", name + ".atlas", 1);
        if (!skeleton) {
            engine::Log::error("map %d: the skeleton %s cannot be loaded", mapNo_, name.c_str());
            // The placeholder stays in place. Leaving the loop by continue rather than return also
            // makes sure the locale is restored below.
            continue;
        }
        skeleton->setName(name);
        skeleton->setPosition(placeholder->position());
        skeleton->setAnimation(0, "animation", true);
        group->addChild(skeleton, placeholder->zOrder());
        // Comes last, because removal may free the placeholder and with it the name that the
        // reference above points to.
        group->removeChild(placeholder);
    }
    std::setlocale(LC_ALL, savedLocale.c_str());
}

void MapNode::drawFriends(const std::map<std::string, std::vector<std::string>>& progressMap) {
    // The saved friends are read once, on the first call without a finder, and the finder keeps
    // its own copy for later calls.
    if (!friendFinder_) {
        // The friends (and neighbourhood players) saved by the last sign-in.
        const std::map<std::string, FBUser> friends = FacebookManager::getSavedFriends();
        friendFinder_ = [friends](const std::string& id) -> std::optional<FriendPicture> {
            const auto found = friends.find(id);
            if (found == friends.end()) return std::nullopt;
            return FriendPicture{found->second.pictureUrl, found->second.image.empty()
                                                               ? DefaultFriendImage
                                                               : found->second.image};
        };
    }
    for (MapStageNode* stage : stageNodes()) {
        // Keys are compared as text, so stage 7 matches "7" but not "07".
        const auto found = progressMap.find(std::to_string(stage->getStageNo()));
        if (found == progressMap.end()) continue;
        for (const std::string& id : found->second) {
            if (const auto picture = friendFinder_(id)) {
                stage->setFriendImage(picture->url, picture->image);
                // One picture per stage: the first id in the list that the finder knows wins, and
                // unknown ids before it are passed over.
                break;
            }
        }
    }
}

void MapNode::animationAppearUserIcon() {
    if (currentStage_) currentStage_->animationAppear();
}
