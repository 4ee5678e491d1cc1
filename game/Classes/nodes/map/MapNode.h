// One area of the world map: its tall picture with the 50 stage buttons, the warp gates to the
// neighbouring areas and its monsters, built from the area's layout.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Geometry.h"
#include "engine/core/Node.h"
#include "nodes/map/MapNodeDelegate.h"

class MapStageNode;

class MapNode : public engine::Node {
public:
    // A saved friend's picture: its address (may be empty) and the local stand-in.
    struct FriendPicture {
        std::string url;
        std::string image;
    };
    // Answers for a Facebook id whether it is one of the saved friends, and with which picture.
    using FriendFinder = std::function<std::optional<FriendPicture>(const std::string& id)>;
    // The saved player's picture for the current stage's mark.
    using PlayerPicture = std::function<FriendPicture()>;

    static constexpr const char* LayoutFormat = "nodes/map/Map%dNode";
    // The player's own picture until the friends' service gives a better one.
    static constexpr const char* DefaultPlayerImage = "images/stage_select/icon_player.png";
    static constexpr const char* DefaultFriendImage = "images/stage_select/icon_friend.png";

    static MapNode* create(int mapNo);
    static void registerReaders();
    bool init(int mapNo);

    void setDelegate(MapNodeDelegate* delegate) { delegate_ = delegate; }
    MapNodeDelegate* getDelegate() const { return delegate_; }
    int getMapNo() const { return mapNo_; }

    // Where the stage's button stands within "stages"; (0, 0) when this area has no such stage.
    engine::Vec2 getPositionFromStageNo(int stageNo) const;
    // Friends' pictures: stage number (as text) to the ids of the people who reached it.
    void drawFriends(const std::map<std::string, std::vector<std::string>>& progressMap);
    void animationAppearUserIcon();
    void setFriendFinder(FriendFinder finder) { friendFinder_ = std::move(finder); }
    void setPlayerPicture(PlayerPicture picture) { playerPicture_ = std::move(picture); }

    // The stage buttons in layout order (the last is the area's first stage).
    std::vector<MapStageNode*> stageNodes() const;
    MapStageNode* getCurrentStageNode() const { return currentStage_; }
    engine::Node* layout() const { return layout_; }

    void onEnter() override;

private:
    void build();
    // The area's animated monsters: each placeholder of "spines" names its skeleton files.
    void addSpines();

    int mapNo_ = 0;
    engine::Node* layout_ = nullptr;
    MapNodeDelegate* delegate_ = nullptr;
    MapStageNode* currentStage_ = nullptr;
    bool built_ = false;
    FriendFinder friendFinder_;
    PlayerPicture playerPicture_;
};
