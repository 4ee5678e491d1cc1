#pragma once

#include <optional>
#include <vector>

#include "board/BoardTypes.h"
#include "stage/StageData.h"

class PlayingDataManager;

// The remaining count of each clear condition of a stage, one entry per condition in stage
// order (the score condition has none: it is judged against the first threshold). The condition
// widgets show these numbers; the headless player keeps them without widgets.
class ConditionCounter {
public:
    struct Entry {
        kClear::Type clearType;
        int startValue;
        int currentValue;
    };

    ConditionCounter() = default;
    explicit ConditionCounter(const std::vector<ClearCondition>& conditions);

    // The first entry of the type counts n down, not below 0; no entry of the type: nothing.
    void minusConditionValue(int n, kClear::Type type);
    // The first Jelly entry is set to n (the jelly cells the board still has).
    void setJellyConditionValue(int n);
    // True when nothing is left to do (also with no entries).
    bool isClear() const;
    const std::vector<Entry>& entries() const { return entries_; }

    // The board's reports, turned into count-downs.
    void countVanishBall(kBall::Type type, int count);
    void countVanishBomb(kBomb::Type type);
    void countVanishMix(kBomb::Type a, kBomb::Type b);

    // Which condition a report counts toward, if any.
    static std::optional<kClear::Type> conditionOfBall(kBall::Type type);
    static std::optional<kClear::Type> conditionOfBomb(kBomb::Type type);
    static std::optional<kClear::Type> conditionOfMix(kBomb::Type a, kBomb::Type b);

private:
    std::vector<Entry> entries_;
};

// The end-of-turn judgement, the stars of a score and the coins for new stars. Written once:
// the play scene and the simulator both ask here.
namespace PlayJudge {

enum Result : int {
    Continue = 0,
    Failed = 1,
    Cleared = 2,
};

// Why a failed judgement failed: the play scene shows a different continue offer for each.
enum class Cause {
    None,
    NoMoreStep,
    NoMoreTime,
};

struct Verdict {
    Result result = Continue;
    Cause cause = Cause::None;
};

// A stage whose first condition is the score, or one without any condition (it then plays to
// its limit for score alone).
bool isScoreStage(const StageData& stage);
// The first threshold, or 0 when the stage has none (any score reaches it).
int scoreThreshold(const StageData& stage);

// stepCurrent, timeCurrent and the score come from the play record; conditionsClear from the
// counter; soonLastBonus is the remote setting "soon_last_bonus" being "on".
Verdict judge(const StageData& stage, const PlayingDataManager& record, bool conditionsClear,
              bool soonLastBonus);

// Whether a cleared play runs the closing bonus: a step stage with steps left, or bombs still
// on the board; otherwise the play ends at once.
bool hasClosingBonus(const StageData& stage, const PlayingDataManager& record, bool bombsOnBoard);

// 0 to 3: the thresholds reached (>=).
int starCount(const std::vector<int>& scores, int score);

// Coins for stars above the stored count; none when the new count is not higher.
int coinsForNewStars(int storedStars, int newStars);

}  // namespace PlayJudge
