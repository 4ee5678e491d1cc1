#pragma once

// A play of one stage without a window: the board in a scene of its own, driven at fixed 1/60 s
// frames, with a delegate that does what the play scene does with the board's reports — it
// counts the conditions, keeps the score and steps, runs the one-second timer of time stages,
// judges each settled turn, starts the closing bonus and answers the shuffle and the Fairy at
// once. The simulator, the tests, the soak run and the benchmarks play through it.

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "board/BoardTypes.h"
#include "board/PlayStageNode.h"
#include "board/PlayStageNodeDelegate.h"
#include "engine/core/RefPtr.h"
#include "engine/core/Scene.h"
#include "stage/PlayRules.h"
#include "stage/StageData.h"

class HeadlessPlay : public PlayStageNodeDelegate {
public:
    // The scene's own state, as far as the end of a play needs it.
    enum class SceneStatus {
        Playing,
        Clear,            // cleared; the closing bonus is about to run or running
        Congrats,         // cleared and the bonus is over: the play has ended
        NoMoreStep,       // failed: out of steps
        NoMoreTime,       // failed: out of time
        ExplodedBakudan,  // failed: a countdown bomb went off
        GameOver,         // failed: no move and no shuffle can help
    };

    // One report of the board, for transcripts.
    struct Report {
        double time = 0.0;
        std::string call;
        std::vector<double> args;
        bool hasResult = false;
        int result = 0;
    };

    static constexpr float FrameSeconds = 1.0f / 60.0f;

    HeadlessPlay() = default;
    ~HeadlessPlay() override;
    HeadlessPlay(const HeadlessPlay&) = delete;
    HeadlessPlay& operator=(const HeadlessPlay&) = delete;

    // Starts a play of the stage file (its number is taken from the name "stage_N.json").
    // Resets the director; the caller seeds engine::Random first for a reproducible play.
    // False with a message when the stage is refused.
    bool open(const std::string& stagePath, const std::vector<kItem::Type>& items, bool autoPlay,
              std::string* error);
    // The same from rules and grids already at hand.
    bool open(const StageData& rules, const PlayStageRecords& records,
              const std::vector<kItem::Type>& items, bool autoPlay, std::string* error);
    // Starts play as the scene does once the condition dialog is closed.
    void startPlay();

    // One frame.
    void step();
    // Frames until the board waits for the player or the play has ended, at most `maxSeconds`
    // of play time; false when the limit was reached.
    bool runUntilWaiting(double maxSeconds);
    // Frames until the play has ended; false when the limit was reached.
    bool runUntilEnded(double maxSeconds);
    // The two runs above jump over frames in which only pictures move, to the frame before the
    // next one in which the rules can see something happen (an action ends, a timed callback or
    // the play's second fires, the board has work), and step from there as before: every frame
    // the rules see comes at the same time with the same state, so reports and results are the
    // same to the bit. Nor does the board make the effects that are only looks. Exact frames
    // steps every frame and makes every effect, as in a window (to check the jumps against).
    // Frames are never jumped while an onFrame callback is set, since it looks at every frame.
    void setExactFrames(bool exact);
    bool exactFrames() const { return exactFrames_; }

    // The player's moves, as touches on the board. False when the board does not take them now.
    bool swap(int row, int column, kDirection::Type direction);
    bool useItemAt(kItem::Type item, int row, int column);
    bool useFairy();
    bool useExtend();

    // The same for the inputs of a play record: an item taken into use (its target, when it
    // has one, comes by tapAt), the pick of the item's ball, the item put back, and the continue
    // the scene's dialog gives after the steps, the time or a countdown ran out.
    bool useItem(kItem::Type item);
    bool tapAt(int row, int column);
    bool cancelItem();
    bool continuePlay();
    // Frames until `frame` (counted from open), jumping as the runs above do; false when the
    // play ended first.
    bool runUntilFrame(std::uint64_t frame);

    bool isWaitingForPlayer() const;
    bool hasEnded() const;
    bool isCleared() const { return sceneStatus_ == SceneStatus::Congrats; }
    SceneStatus sceneStatus() const { return sceneStatus_; }
    // "playing", "clear", "cleared", "noMoreStep", "noMoreTime", "explodedBakudan", "gameOver".
    static const char* statusName(SceneStatus status);
    double time() const;
    std::uint64_t frames() const { return frames_; }
    int stars() const;

    PlayStageNode* board() const { return board_.get(); }
    const StageData& stage() const { return stage_; }
    const ConditionCounter& conditions() const { return conditions_; }

    // Receives every report as it is made.
    void setOnReport(std::function<void(const Report&)> onReport) {
        onReport_ = std::move(onReport);
    }
    // Called after every frame (the soak run checks the board there).
    void setOnFrame(std::function<void()> onFrame) { onFrame_ = std::move(onFrame); }
    // The remote setting "soon_last_bonus" being "on".
    void setSoonLastBonus(bool on) { soonLastBonus_ = on; }

    // Every live ball on one existing cell, no two on one cell, each in the ball container;
    // empty when all holds, else what is wrong.
    std::string checkInvariants() const;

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

private:
    // Nothing is made for a report nobody receives.
    void report(const char* call, std::initializer_list<double> args = {});
    void setSceneStatus(SceneStatus status);
    void startTimer();
    void stopTimer();
    void onSecond();
    // Jumps over the quiet frames ahead, never up to `limit` (the frame count a run stops at).
    void skipQuietFrames(std::uint64_t limit);
    bool touch(engine::Vec2 boardPoint, engine::Vec2 dragPoint);

    StageData stage_;
    ConditionCounter conditions_;
    engine::RefPtr<engine::Scene> scene_;
    engine::RefPtr<PlayStageNode> board_;
    SceneStatus sceneStatus_ = SceneStatus::Playing;
    bool timerRunning_ = false;
    int timerPhase_ = 0;
    bool bonusAsked_ = false;
    bool soonLastBonus_ = false;
    std::uint64_t frames_ = 0;
    bool exactFrames_ = false;
    std::function<void(const Report&)> onReport_;
    std::function<void()> onFrame_;
};
