/*
 * Holds the rules of a play as plain data and functions, with no widgets involved.
 * ConditionCounter turns board reports into condition types and counts the first matching entry
 * down; its isClear result is handed to PlayJudge::judge, which weighs it against the steps, time
 * and score in the play record. The remaining functions work out the closing bonus, the stars and
 * the coins from the values passed in and store nothing.
 */
#include "stage/PlayRules.h"

#include <algorithm>

#include "Libs/Const.h"
#include "stage/PlayingDataManager.h"

ConditionCounter::ConditionCounter(const std::vector<ClearCondition>& conditions) {
    for (const ClearCondition& condition : conditions) {
        // No board report maps to Score, so an entry with a positive value would stay above zero
        // and isClear could not become true.
        if (condition.type == kClear::Score) continue;
        entries_.push_back({condition.type, condition.value, condition.value});
    }
}

void ConditionCounter::minusConditionValue(int n, kClear::Type type) {
    for (Entry& entry : entries_) {
        if (entry.clearType != type) continue;
        // Reports may overshoot: 3 left and 5 vanished gives 0, not -2.
        entry.currentValue = std::max(0, entry.currentValue - n);
        return;
    }
}

void ConditionCounter::setJellyConditionValue(int n) {
    for (Entry& entry : entries_) {
        if (entry.clearType != kClear::Jelly) continue;
        // The number may also go up, so a clear counter can become unclear again.
        entry.currentValue = n;
        return;
    }
}

bool ConditionCounter::isClear() const {
    return std::none_of(entries_.begin(), entries_.end(),
                        [](const Entry& entry) { return entry.currentValue > 0; });
}

void ConditionCounter::countVanishBall(kBall::Type type, int count) {
    if (auto condition = conditionOfBall(type)) minusConditionValue(count, *condition);
}

void ConditionCounter::countVanishBomb(kBomb::Type type) {
    if (auto condition = conditionOfBomb(type)) minusConditionValue(1, *condition);
}

void ConditionCounter::countVanishMix(kBomb::Type a, kBomb::Type b) {
    if (auto condition = conditionOfMix(a, b)) minusConditionValue(1, *condition);
}

std::optional<kClear::Type> ConditionCounter::conditionOfBall(kBall::Type type) {
    // A bakudan ball counts as its normal colour. The colour's number is then added to Ball1, so
    // the colours must stand in the same order in kBall and kClear, with the colour numbered 0
    // matching Ball1.
    kBall::Type colour = kBall::Util::convertNormalBallIfBakudan(type);
    if (kBall::Util::isColor(colour))
        return static_cast<kClear::Type>(static_cast<int>(kClear::Ball1) +
                                         static_cast<int>(colour));
    if (type == kBall::DropA) return kClear::Drop1;
    if (type == kBall::DropB) return kClear::Drop2;
    return std::nullopt;
}

std::optional<kClear::Type> ConditionCounter::conditionOfBomb(kBomb::Type type) {
    switch (type) {
        case kBomb::LineHorizontal:
        case kBomb::LineVertical:
            return kClear::BombLine;
        case kBomb::Circle:
            return kClear::BombCircle;
        case kBomb::Miracle:
            return kClear::BombMiracle;
        default:
            return std::nullopt;
    }
}

std::optional<kClear::Type> ConditionCounter::conditionOfMix(kBomb::Type a, kBomb::Type b) {
    // Sorted into line < circle < miracle so the order of the swap does not matter.
    auto rank = [](kBomb::Type type) {
        if (kBomb::isLine(type)) return 0;
        if (type == kBomb::Circle) return 1;
        if (type == kBomb::Miracle) return 2;
        return -1;
    };
    int first = rank(a);
    int second = rank(b);
    // A bomb without a rank makes the whole mix count for nothing, and must be caught before -1 is
    // used as a table index.
    if (first < 0 || second < 0) return std::nullopt;
    // A miracle swapped with a line ranks 2 and 0, becomes 0 and 2, and reads MixMiracleLine, the
    // same as a line swapped with a miracle.
    if (first > second) std::swap(first, second);
    static constexpr kClear::Type table[3][3] = {
        {kClear::MixLineLine, kClear::MixLineCircle, kClear::MixMiracleLine},
        {kClear::MixLineCircle, kClear::MixCircleCircle, kClear::MixMiracleCircle},
        {kClear::MixMiracleLine, kClear::MixMiracleCircle, kClear::MixMiracleMiracle},
    };
    return table[first][second];
}

namespace PlayJudge {

bool isScoreStage(const StageData& stage) {
    // The first condition alone decides; a score condition further down does not make it a score
    // stage.
    return stage.conditions.empty() || stage.conditions.front().type == kClear::Score;
}

int scoreThreshold(const StageData& stage) {
    return stage.scores.empty() ? 0 : stage.scores.front();
}

// With a limit of 20 steps and a threshold of 1000, a score of 1200 at step 15 gives Continue, or
// Cleared when soonLastBonus is set; at step 20 it is Cleared either way. A score of 900 at step
// 20 is Failed with NoMoreStep.
Verdict judge(const StageData& stage, const PlayingDataManager& record, bool conditionsClear,
              bool soonLastBonus) {
    const bool scoreStage = isScoreStage(stage);
    const int score = record.getScoreCurrent();
    bool cleared = false;
    if (record.getStepLimit() > 0) {
        // Other conditions clear a step stage as soon as they are met, while a score stage
        // normally plays on to its last step.
        if (!scoreStage) {
            cleared = conditionsClear;
        } else if (score >= scoreThreshold(stage)) {
            cleared = record.getStepCurrent() >= record.getStepLimit() || soonLastBonus;
        }
    } else if (record.getTimeCurrent() >= stage.timeLimit) {
        // Without a positive step limit the clock rules, and nothing is cleared before the time is
        // up, even when the conditions are already met.
        cleared = scoreStage ? score >= scoreThreshold(stage) : conditionsClear;
    }
    // Tested before the limits, so a goal reached on the very last step or second is a clear and
    // not a failure.
    if (cleared) return {Cleared, Cause::None};

    if (record.getStepLimit() > 0) {
        if (record.getStepCurrent() >= record.getStepLimit()) return {Failed, Cause::NoMoreStep};
    } else if (record.getTimeCurrent() >= stage.timeLimit) {
        return {Failed, Cause::NoMoreTime};
    }
    return {Continue, Cause::None};
}

bool hasClosingBonus(const StageData& stage, const PlayingDataManager& record, bool bombsOnBoard) {
    // A timed stage has no steps to turn into a bonus, so there the bombs alone decide.
    const bool stepsLeft =
        stage.stepLimit >= 1 && record.getStepLimit() - record.getStepCurrent() > 0;
    return stepsLeft || bombsOnBoard;
}

int starCount(const std::vector<int>& scores, int score) {
    for (int stars = 3; stars >= 1; --stars) {
        // Tried from the top: with thresholds 1000, 2000 and 3000, a score of 2500 gives 2. The
        // size test comes first so a shorter list is not read past its end; two thresholds allow
        // at most 2 stars. The list is expected to rise, since lower thresholds are not checked
        // once a higher one is reached.
        if (static_cast<int>(scores.size()) >= stars && score >= scores[stars - 1]) return stars;
    }
    return 0;
}

int coinsForNewStars(int storedStars, int newStars) {
    // Going from 1 stored star to 3 pays for 2; an equal or lower result pays 0, never a negative
    // amount.
    return newStars > storedStars ? (newStars - storedStars) * Const::EarnCoinFromStar : 0;
}

}  // namespace PlayJudge
