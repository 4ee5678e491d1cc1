// The scene in which one stage is played: the header (steps or time, score, gauge and stars,
// conditions), the board, the footer with pause and the in-play items, the boss of every 25th
// stage, the tutorials at the start of play, and the end of play: closing bonus, result,
// continues and game over.
//
// Sections of the sources: PlayScene.cpp (set-up, touches, status, timer, header, items, pause,
// the board's reports), PlaySceneEnd.cpp (clear, results, continues, game over, backend reports),
// PlaySceneTutorial.cpp (tutorial dialog and fingers), PlaySceneBoss.cpp (boss and fairy).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Scenes/BaseScene.h"
#include "board/PlayStageNodeDelegate.h"
#include "engine/ui/LayoutLoader.h"
#include "modals/ContinueModalLayer.h"
#include "modals/ScratchModalLayer.h"
#include "model/Cell.h"
#include "stage/StageData.h"
#include "stage/TutorialManager.h"

namespace engine {
class ProgressTimer;
class Scene;
}  // namespace engine
class ConditionsContainerNode;
class ItemSelectNode;
class PlayStageNode;
class ScoreStarNode;

class PlayScene : public BaseScene, public PlayStageNodeDelegate, public engine::LayoutOwner {
public:
    enum kStatus : int {
        None = 0,
        Playing = 1,
        ShowCondition = 3,
        Pause = 4,
        Clear = 5,
        Congrats = 6,
        ClearResult = 7,
        GameOver = 8,
        NoMoreStep = 10,
        NoMoreTime = 11,
        ExplodedBakudan = 12,
    };

    static constexpr const char* LayoutFile = "scenes/PlayScene";
    static constexpr const char* ReaderName = "PlaySceneReader";
    static constexpr const char* StageMaskName = "stage_mask";
    static constexpr const char* BlackClipperName = "black_clipper";
    static constexpr const char* TutorialCoverName = "tutorial_cover";

    // The caller has already started the play record (PlayingDataManager::setStageNo).
    static engine::Scene* createScene(int stageNo);
    static PlayScene* create();
    bool init() override;

    // The picture behind the board: the sky of the stage's area.
    static std::string getBackgroundPicture(int stageNo);
    // The boss of a boss stage (a multiple of 25): 1 to 5; 0 for any other stage.
    static int getBossNo(int stageNo);
    // How many game overs in a row on the stage after the progress offer the skip.
    static int getSkipCount(int stageNo, int remoteCount);

    void onEnter() override;
    void onEnterTransitionFinished() override;
    void onExit() override;

    // --- layout callbacks (the debug panel) -----------------------------------------------------
    engine::Widget::ClickCallback onLocateClickCallback(const std::string& callbackName) override;
    void onClickAutoPlay();
    void onClickNextStage();

    // --- play
    // -------------------------------------------------------------------------------------
    void setStatus(kStatus status);
    kStatus getStatus() const { return status_; }
    void startPlay();
    void drawScore(int score);
    void drawRestLimit(int rest);
    void startTimerToTimeLimit();
    void stopTimerToTimeLimit();
    void scheduleSecond(float dt);
    void onClickPause();
    void onClickSelectItemNode(ItemSelectNode* node);
    void showBuyItemModal(kItem::Type item);
    void showItemBakudanContainer(bool animated);
    void hideItemBakudanContainer(bool animated);
    void showConditionModal();
    void showBonusNode();

    // --- tutorials
    // --------------------------------------------------------------------------------
    void showTutorialCellFinger(Cell from, Cell to, std::function<void()> done);
    void showTutoriarlItemFinger(int slot, std::function<void()> done);

    // --- end of play
    // --------------------------------------------------------------------------------
    void showCongratModal();
    void showClearModal();
    void showContinueModal(const std::string& message,
                           const std::vector<ContinueModalLayer::BtnData>& buttons);
    void callBackContinueModal(ContinueModalLayer* layer, ContinueModalLayer::BtnData data);
    void showGameOverModal();
    void showNextStageModal();
    void requestZenoProgress();
    void didRequestZenoProgress();
    void failRequestZenoProgress();
    void requestZenoScore();
    void didRequestZenoScore();
    void failRequestZenoScore();
    bool needShowInterstitial();
    void showInterstitialIfNeed(std::function<void()> then);
    bool needShowReview();
    void showReviewModalIfNeed(std::function<void()> then);
    void didPurchase() override;

    // --- the board's reports
    // ------------------------------------------------------------------------
    void didSwapBall_PlayStageNodeDelegate() override;
    void drawRestStepFromBonus_PlayStageNodeDelegate(int rest) override;
    void endTurn_PlayStageNodeDelegate(int chain) override;
    void addScore_PlayStageNodeDelegate(int score) override;
    void shuffleBall_PlayStageNodeDelegate() override;
    void vanishBall_PlayStageNodeDelegate(kBall::Type type, int count) override;
    void vanishJelly_PlayStageNodeDelegate() override;
    void vanishBomb_PlayStageNodeDelegate(kBomb::Type type) override;
    void vanishMix_PlayStageNodeDelegate(kBomb::Type a, kBomb::Type b) override;
    int checkGameStatus_PlayStageNodeDelegate() override;
    void cannotMove_PlayStageNodeDelegate() override;
    void explodedBakudan_PlayStageNodeDelegate() override;
    void useItem_PlayStageNodeDelegate(kItem::Type item, std::function<void()> callback) override;
    void didUsedItem_PlayStageNodeDelegate(kItem::Type item) override;
    void didDecrementBakudanCount_PlayStageNodeDelegate(int count) override;
    void didBonus_PlayStageNodeDelegate() override;
    void flyBallToBoss_PlayStageNodeDelegate(const std::string& picture,
                                             engine::Vec2 position) override;

    // --- what the scene holds
    // -------------------------------------------------------------------------
    int getStageNo() const { return stageNo_; }
    void setStageNo(int stageNo) { stageNo_ = stageNo; }
    const StageData& getStageData() const { return stageData_; }
    int getEarnedCoins() const { return earnedCoins_; }
    PlayStageNode* getStageNode() const { return stageNode_; }
    ConditionsContainerNode* getConditionsNode() const { return conditionsNode_; }
    engine::ProgressTimer* getGauge() const { return gauge_; }
    const std::vector<ScoreStarNode*>& getScoreStars() const { return scoreStars_; }
    const std::vector<ItemSelectNode*>& getItemNodes() const { return itemNodes_; }
    engine::Node* getItemBakudanContainer() const { return itemBakudanContainer_; }
    engine::Node* getBoss() const { return boss_; }
    bool isTimerRunning() const { return isTimerRunning_; }
    // The debug panel of the layout (auto play, next stage) is for the designers' launcher.
    static void setShowsDebugPanel(bool shows);
    // Whether the player has swapped in this attempt (retire costs a life only then).
    bool hasSwapped() const;
    // The in-play items offered on the stage, in footer order.
    static std::vector<kItem::Type> offeredItems(int stageNo);

protected:
    ~PlayScene() override;

private:
    // The board's cells on screen (world space).
    engine::Rect boardArea() const;
    bool isOnBoard(engine::Vec2 worldPoint) const;
    void setUpStage();
    void bakeStillParts();
    void setUpHeader();
    void setUpFooter();
    void setUpBoss();
    void installTouchListener();
    void showMessage(int type, std::function<void()> didHide);
    void showStageMask(ItemSelectNode* node);
    void removeStageMask();
    void retire();
    void applyContinue();
    void endContinueOffer(ContinueModalLayer* layer);
    static kScratch::Type scratchKindOf(ContinueModalLayer::kBtnType type);
    bool canContinueForFree();
    void openContinueScratch(ContinueModalLayer* layer, ContinueModalLayer::kBtnType kind);
    void didWatchContinueMovie(ContinueModalLayer* layer, ContinueModalLayer::kBtnType kind,
                               bool rewarded);
    void recordClear();
    void startZenoReports();
    void finishZenoReports();
    void showFairy(std::function<void()> done);
    void resetTimeScale();
    void goToWorldMap();
    void listen(engine::ListenerId& id, const std::string& name, std::function<void()> then);
    void removeZenoListeners();
    engine::Node* layoutChild(const std::string& path) const;
    // The footer slot ("item_N") that shows the item of an item lesson; -1 when none does.
    int shownItemSlot(kTutorial::Type tutorial) const;
    void startPlayAfterTutorial();
    // The play's record as it ends (or stops for a continue), beside the player data.
    void writePlayRecord(const char* result);

    int stageNo_ = 0;
    StageData stageData_;
    kStatus status_ = None;
    int earnedCoins_ = 0;
    PlayStageNode* stageNode_ = nullptr;
    std::string playRecordPath_;
    std::string playRecordText_;  // the record as last written, sent with the ranking score
    ConditionsContainerNode* conditionsNode_ = nullptr;
    engine::ProgressTimer* gauge_ = nullptr;
    std::vector<ScoreStarNode*> scoreStars_;
    std::vector<ItemSelectNode*> itemNodes_;
    engine::Node* itemBakudanContainer_ = nullptr;
    engine::Node* boss_ = nullptr;
    bool isTimerRunning_ = false;
    engine::ListenerId coinListener_ = 0;
    engine::Node* cover_ = nullptr;
    engine::Node* layout_ = nullptr;

    bool enteredOnce_ = false;
    bool ownsTimeScale_ = false;
    bool judgingTimeLimit_ = false;
    // The continue dialog on screen, while it may still be paid for.
    ContinueModalLayer* continueModal_ = nullptr;
    bool continuePaid_ = false;
    // A scratch card (or the video before a free one) is out: the offer waits for it.
    bool scratchOpen_ = false;
    kStatus continueCause_ = None;
    engine::ListenerId zenoSuccess_ = 0;
    engine::ListenerId zenoFailure_ = 0;
    engine::ListenerId interstitialListener_ = 0;
};
