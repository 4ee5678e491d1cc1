// The play screen of the preview: the board of one stage with its header, played with the mouse.
#pragma once

#include <functional>
#include <string>

#include "board/BoardTypes.h"
#include "board/PlayStageNode.h"
#include "board/PlayStageNodeDelegate.h"
#include "engine/core/Scene.h"
#include "engine/ui/Label.h"
#include "engine/ui/ProgressTimer.h"
#include "engine/ui/Sprite.h"
#include "stage/ConditionsContainerNode.h"
#include "stage/StageData.h"

namespace preview {

class PreviewBackdrop;

// What the play scene of the game does with the board, without the dialogs around it: the header
// (steps or time left, the score, the gauge with its stars and the condition widgets), the
// messages, the in-play items, the closing bonus and a plain end card with the score and stars.
// The counting and the judgement are the play rules' own (ConditionsContainerNode, PlayJudge).
class PreviewPlayScene : public engine::Scene, public PlayStageNodeDelegate {
public:
    enum class Status {
        None,
        ShowCondition,  // the stage card is shown before play
        Playing,
        Clear,     // cleared; the closing bonus is about to run or running
        Congrats,  // cleared and the bonus is over
        NoMoreStep,
        NoMoreTime,
        ExplodedBakudan,
        GameOver,  // no move and no shuffle can help
    };

    struct Options {
        bool autoPlay = false;
        // Play starts at once instead of after the stage card.
        bool skipIntro = false;
    };

    // The stage file's number comes from its name ("stage_N.json"). Null with the reason when the
    // stage is refused.
    static PreviewPlayScene* create(const std::string& stagePath, const Options& options,
                                    std::string* error);
    bool init(const std::string& stagePath, const Options& options, std::string* error);

    // The keys of the preview.
    void pressItem(kItem::Type item);
    void toggleAutoPlay();
    // The intro card goes at once (a click does the same).
    void skipIntro();

    Status status() const { return status_; }
    bool hasEnded() const;
    bool isCleared() const { return status_ == Status::Congrats; }
    int stars() const;
    int score() const;
    const std::string& stagePath() const { return stagePath_; }
    const StageData& stage() const { return stage_; }
    PlayStageNode* board() const { return board_; }
    ConditionsContainerNode* conditions() const { return conditions_; }
    // Where the board's centre cell is on screen.
    static engine::Vec2 boardCentre();

    void update(float dt) override;
    void onEnter() override;
    void onExit() override;

    // PlayStageNodeDelegate.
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

protected:
    ~PreviewPlayScene() override;

private:
    // The banners of the play scene, by their picture.
    enum class Message { Nice, Juicy, Amazing, LastBonus, Shuffle };

    void buildBackground();
    void buildHeader();
    void buildBoard();
    void buildFooter();
    void showIntro();
    void startPlay();
    void setStatus(Status status);
    void drawScore();
    void drawRestLimit(int rest);
    void startTimer();
    void stopTimer();
    void onSecond();
    void showMessage(Message message, std::function<void()> done);
    void showItemMask(kItem::Type item);
    void hideItemMask();
    void showEndCard();
    void showFairy(std::function<void()> done);
    void refreshAutoBadge();

    std::string stagePath_;
    Options options_;
    StageData stage_;
    Status status_ = Status::None;
    PreviewBackdrop* backdrop_ = nullptr;  // children of the scene and its nodes
    PlayStageNode* board_ = nullptr;
    ConditionsContainerNode* conditions_ = nullptr;
    engine::ProgressTimer* gauge_ = nullptr;
    engine::Node* stars_[3] = {nullptr, nullptr, nullptr};
    bool starShown_[3] = {false, false, false};
    engine::Label* limitTitle_ = nullptr;
    engine::Label* limitText_ = nullptr;
    engine::Label* scoreText_ = nullptr;
    engine::Node* itemSlots_[4] = {nullptr, nullptr, nullptr, nullptr};
    engine::Node* itemMask_ = nullptr;
    engine::Node* intro_ = nullptr;
    engine::Node* autoBadge_ = nullptr;
    engine::Node* messageLayer_ = nullptr;
    bool timerRunning_ = false;
    bool bonusAsked_ = false;
    bool ownsTimeScale_ = false;
};

}  // namespace preview
