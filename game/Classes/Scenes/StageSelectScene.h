// The world map between stages: one area at a time as a tall scrolling picture with parallax
// clouds and foreground, the header, the map chooser, the menu, presents, the scratch card and
// the next stage's dialog opening by itself after a clear.
#pragma once

#include "Scenes/BaseScene.h"
#include "engine/core/EventListener.h"
#include "engine/core/Geometry.h"
#include "engine/ui/LayoutLoader.h"
#include "nodes/map/MapNodeDelegate.h"

namespace engine {
class ScrollView;
class Sprite;
}  // namespace engine
class MapNode;
class PresentListModalLayer;

class StageSelectScene : public BaseScene, public MapNodeDelegate, public engine::LayoutOwner {
public:
    static constexpr const char* LayoutFile = "scenes/StageSelectScene";
    static constexpr const char* ReaderName = "StageSelectSceneReader";
    static constexpr const char* ExitImage = "images/menu/btn_exit.png";
    static constexpr const char* SettingImage = "images/stage_select/btn_setting.png";

    static engine::Scene* createScene(int mapNo);
    // The area the player looked at last.
    static engine::Scene* createScene();
    static StageSelectScene* create();
    ~StageSelectScene() override;

    void setMapNo(int mapNo);
    int getMapNo() const { return mapNo_; }

    void onEnter() override;
    void onEnterTransitionFinished() override;

    void onClickStage_MapNodeDelegate(int stageNo) override;
    void onClickWarpPrev_MapNodeDelegate() override;
    void onClickWarpNext_MapNodeDelegate() override;

    void onClickScratch();
    void onClickPresent();
    void onClickMap();
    void onClickSetting();

    // Shows the daily scratch card when it is due; whether it was.
    bool showLoginBonusIfNeed(bool afterTransition);
    void redrawScratchButton();
    // Moves the clouds and the foreground with the scroll position.
    void parallax();

    MapNode* mapNode() const { return mapNode_; }
    engine::ScrollView* scrollView() const { return scrollView_; }

private:
    void setupButtons();
    void scrollToInitialStage();
    void requestFriendsProgress();
    void removeProgressListeners();
    void removePresentListeners();
    void startScratchTimer();
    void watchMovieForScratch();
    void showNextStageAutomatically();
    void receivePresent(PresentListModalLayer* dialog, const std::string& presentId);

    int mapNo_ = 1;
    engine::ScrollView* scrollView_ = nullptr;
    engine::Node* cloudTop_ = nullptr;
    engine::Node* cloudBottom_ = nullptr;
    engine::Vec2 cloudBottomStart_;
    engine::Sprite* front_ = nullptr;
    engine::Vec2 frontStart_;
    MapNode* mapNode_ = nullptr;
    bool entered_ = false;
    bool transitionDone_ = false;
    engine::ListenerId progressSuccess_ = 0;
    engine::ListenerId progressFailure_ = 0;
    engine::ListenerId movieLoaded_ = 0;
    engine::ListenerId presentSuccess_ = 0;
    engine::ListenerId presentFailure_ = 0;
};
