// The play record and the rules that turn the board's reports into results.
#include <gtest/gtest.h>

#include "stage/PlayRules.h"
#include "stage/PlayingDataManager.h"

namespace {

// One instance serves the whole test program, so what one test leaves in it is seen by the next.
// Tests that depend on starting values call startStage first.
PlayingDataManager& record() {
    return *PlayingDataManager::getInstance();
}

// A limit of -1 means that the stage has no such limit: a step stage passes (20, -1), a time stage
// (-1, 60).
StageData stageWith(int stepLimit, int timeLimit, std::vector<ClearCondition> conditions,
                    std::vector<int> scores = {1000, 3000, 5000}) {
    StageData stage;
    stage.stageNo = 7;
    stage.stepLimit = stepLimit;
    stage.timeLimit = timeLimit;
    stage.conditions = std::move(conditions);
    stage.scores = std::move(scores);
    // Reads stage.conditions because the parameter has been moved from. It counts drop conditions,
    // not drops: {Drop1, 2}, {Drop1, 3} and {Drop2, 1} give 3, not 6.
    for (const ClearCondition& condition : stage.conditions) {
        if (condition.type == kClear::Drop1 || condition.type == kClear::Drop2) {
            ++stage.dropConditionCount;
        }
    }
    return stage;
}

TEST(PlayingDataManagerTest, StartingAStageResetsTheRecordAndAddsUpTheDrops) {
    // The record is filled with values first; otherwise the zeros checked below could simply be
    // those of an unused record.
    record().addScore(500);
    record().incrementStep();
    record().setIsAutoPlay(true);
    record().addUsingItems(kItem::StartBomb);
    record().startStage(
        stageWith(20, -1, {{kClear::Drop1, 2}, {kClear::Drop1, 3}, {kClear::Drop2, 1}}));
    EXPECT_EQ(record().getStageNo(), 7);
    EXPECT_EQ(record().getScoreCurrent(), 0);
    EXPECT_EQ(record().getStepCurrent(), 0);
    EXPECT_FALSE(record().getIsAutoPlay());
    EXPECT_TRUE(record().getUsingItems().empty());
    // Two conditions on the same drop are summed, 2 + 3 = 5, and the other drop keeps its own
    // total. A missing key makes at() throw, which fails the test.
    EXPECT_EQ(record().getNeedAddStageDrops().at(kBall::DropA), 5);
    EXPECT_EQ(record().getNeedAddStageDrops().at(kBall::DropB), 1);
    // Drops already added are counted apart from the drops needed, and they start at 0 with the
    // stage.
    EXPECT_EQ(record().getAlreadyAddStageDrop(kBall::DropA), 0);
    record().incrementAlreadyAddStageDrop(kBall::DropA);
    EXPECT_EQ(record().getAlreadyAddStageDrop(kBall::DropA), 1);
}

TEST(PlayingDataManagerTest, CountersNeverGoBelowZeroAndItemsAreKeptOnce) {
    record().startStage(stageWith(20, -1, {{kClear::Score, 1000}}));
    for (int step = 0; step < 3; ++step) record().incrementStep();
    // Three steps less five would be -2; the counter stops at 0. The time below does the same with
    // 1 - 15.
    record().minusStep(5);
    EXPECT_EQ(record().getStepCurrent(), 0);
    record().incrementTime();
    record().minusTime(15);
    EXPECT_EQ(record().getTimeCurrent(), 0);
    record().addUsingItems(kItem::StartBomb);
    record().addUsingItems(kItem::StartStick);
    // The second StartBomb is ignored, and the list keeps the order in which items were first
    // added.
    record().addUsingItems(kItem::StartBomb);
    EXPECT_EQ(record().getUsingItems(),
              (std::vector<kItem::Type>{kItem::StartBomb, kItem::StartStick}));
    // One cancel removes the item completely, because the repeated add left no second entry
    // behind.
    record().cancelUsingItems(kItem::StartBomb);
    EXPECT_EQ(record().getUsingItems(), (std::vector<kItem::Type>{kItem::StartStick}));
}

// Every flag is set before endTurn, so each check sees a real change. The combo and the last swap
// direction belong to a single turn as well and must not reach the next one.
TEST(PlayingDataManagerTest, EndingATurnClearsTheTurnFlags) {
    record().setIsRemoveWaffle(true);
    record().setIsAddBakudanBall(true);
    record().setIsAddWallChoco(true);
    record().incrementCombo();
    record().setLastSwapDirection(kDirection::Left);
    record().endTurn();
    EXPECT_FALSE(record().getIsRemoveWaffle());
    EXPECT_FALSE(record().getIsAddBakudanBall());
    EXPECT_FALSE(record().getIsAddWallChoco());
    EXPECT_EQ(record().getCountCombo(), 0);
    EXPECT_FALSE(record().existLastSwapDirection());
}

TEST(ConditionCounterTest, ReportsCountTowardTheirConditions) {
    ConditionCounter counter({{kClear::Score, 100},
                              {kClear::Ball3, 5},
                              {kClear::Drop1, 1},
                              {kClear::BombLine, 2},
                              {kClear::MixMiracleLine, 1},
                              {kClear::Ball3, 4}});
    // Leaving out the score moves the indexes down by one: 0 is Ball3 with 5, 1 is Drop1, 2 is
    // BombLine, 3 is MixMiracleLine and 4 is the second Ball3.
    ASSERT_EQ(counter.entries().size(), 5u);  // the score has no entry
    counter.countVanishBall(kBall::BakudanYellow, 5);
    counter.countVanishBall(kBall::DropA, 1);
    // No condition asks for blocks, so this report must change nothing.
    counter.countVanishBall(kBall::Block1, 3);
    counter.countVanishBomb(kBomb::LineHorizontal);
    // A stick is not a line bomb. The horizontal and the vertical line together bring BombLine
    // from 2 to 0, whichever way they point.
    counter.countVanishBomb(kBomb::Stick);
    counter.countVanishBomb(kBomb::LineVertical);
    // The line is given first although the condition names the miracle first, as the order of the
    // pair must not matter.
    counter.countVanishMix(kBomb::LineVertical, kBomb::Miracle);
    EXPECT_EQ(counter.entries()[0].currentValue, 0);  // five yellow countdown bombs count as yellow
    EXPECT_EQ(counter.entries()[1].currentValue, 0);
    EXPECT_EQ(counter.entries()[2].currentValue, 0);
    EXPECT_EQ(counter.entries()[3].currentValue, 0);
    // Only the first of two conditions of one kind counts down: this stage cannot be cleared.
    EXPECT_EQ(counter.entries()[4].currentValue, 4);
    EXPECT_FALSE(counter.isClear());
}

TEST(ConditionCounterTest, MixesCountWhicheverBallWasSwapped) {
    struct Case {
        kBomb::Type a, b;
        // Empty when the pair belongs to no mix condition, as with a stick, a wheel or a ball
        // without a bomb.
        std::optional<kClear::Type> expected;
    };
    // Horizontal and vertical lines count as one kind, and pairs appear in both orders: circle
    // with line and line with circle both give MixLineCircle.
    const Case cases[] = {
        {kBomb::LineHorizontal, kBomb::LineVertical, kClear::MixLineLine},
        {kBomb::Circle, kBomb::LineVertical, kClear::MixLineCircle},
        {kBomb::LineHorizontal, kBomb::Circle, kClear::MixLineCircle},
        {kBomb::Circle, kBomb::Circle, kClear::MixCircleCircle},
        {kBomb::Miracle, kBomb::LineHorizontal, kClear::MixMiracleLine},
        {kBomb::LineVertical, kBomb::Miracle, kClear::MixMiracleLine},
        {kBomb::Circle, kBomb::Miracle, kClear::MixMiracleCircle},
        {kBomb::Miracle, kBomb::Miracle, kClear::MixMiracleMiracle},
        {kBomb::Stick, kBomb::Miracle, std::nullopt},
        {kBomb::None, kBomb::Miracle, std::nullopt},
        {kBomb::Wheel, kBomb::LineVertical, std::nullopt},
    };
    for (const Case& c : cases) {
        // EXPECT lets the remaining pairs run after a failure, and the message tells which pair it
        // was.
        EXPECT_EQ(ConditionCounter::conditionOfMix(c.a, c.b), c.expected) << c.a << "+" << c.b;
    }
}

TEST(ConditionCounterTest, JellyIsSetRatherThanCountedAndNoConditionsMeansClear) {
    ConditionCounter jelly({{kClear::Jelly, 12}});
    // The value is what remains and replaces the old one: 12 becomes 3, not 12 - 3 = 9.
    jelly.setJellyConditionValue(3);
    EXPECT_EQ(jelly.entries()[0].currentValue, 3);
    jelly.setJellyConditionValue(0);
    EXPECT_TRUE(jelly.isClear());
    // A score condition makes no entry, so a counter with nothing else is clear from the start.
    // Whether the score is enough is for PlayJudge to decide.
    EXPECT_TRUE(ConditionCounter({{kClear::Score, 10}}).isClear());
}

struct JudgeCase {
    const char* name;
    // One of the two limits is set in each case and the other is -1.
    int stepLimit, timeLimit;
    bool scoreStage;
    // What has been played when the turn is judged.
    int steps, seconds, score;
    // conditionsClear goes straight to the judge without a ConditionCounter. It is false in the
    // score stages, so those that clear do so by their score alone.
    bool conditionsClear, soonLastBonus;
    PlayJudge::Result result;
    PlayJudge::Cause cause;
};

class JudgeTest : public ::testing::TestWithParam<JudgeCase> {};

TEST_P(JudgeTest, JudgesTheSettledTurn) {
    const JudgeCase& c = GetParam();
    const StageData stage =
        stageWith(c.stepLimit, c.timeLimit,
                  c.scoreStage ? std::vector<ClearCondition>{{kClear::Score, 1000}}
                               : std::vector<ClearCondition>{{kClear::Ball1, 10}});
    // startStage sets the counters to zero, so it has to come before the steps, seconds and score
    // are added.
    record().startStage(stage);
    for (int step = 0; step < c.steps; ++step) record().incrementStep();
    for (int second = 0; second < c.seconds; ++second) record().incrementTime();
    record().addScore(c.score);
    const PlayJudge::Verdict verdict =
        PlayJudge::judge(stage, record(), c.conditionsClear, c.soonLastBonus);
    EXPECT_EQ(verdict.result, c.result);
    EXPECT_EQ(verdict.cause, c.cause);
}

// The cases sit at the edges. With a limit of 20, step 20 is the last one, and meeting the goal
// there still wins. A score of 1200 against 1000 waits at step 12 unless soonLastBonus is set, and
// 999 fails at step 20. A time stage continues at second 59 even with its conditions done and is
// decided at 60.
INSTANTIATE_TEST_SUITE_P(
    Cases, JudgeTest,
    ::testing::Values(JudgeCase{"StepStageClearsAsSoonAsConditionsAreDone", 20, -1, false, 3, 0, 0,
                                true, false, PlayJudge::Cleared, PlayJudge::Cause::None},
                      JudgeCase{"StepStagePlaysOn", 20, -1, false, 3, 0, 0, false, false,
                                PlayJudge::Continue, PlayJudge::Cause::None},
                      JudgeCase{"ClearOnTheLastStepBeatsRunningOut", 20, -1, false, 20, 0, 0, true,
                                false, PlayJudge::Cleared, PlayJudge::Cause::None},
                      JudgeCase{"StepsRunOut", 20, -1, false, 20, 0, 0, false, false,
                                PlayJudge::Failed, PlayJudge::Cause::NoMoreStep},
                      JudgeCase{"ScoreStageWaitsForTheLastStep", 20, -1, true, 12, 0, 1200, false,
                                false, PlayJudge::Continue, PlayJudge::Cause::None},
                      JudgeCase{"ScoreStageClearsAtOnceWithSoonLastBonus", 20, -1, true, 12, 0,
                                1200, false, true, PlayJudge::Cleared, PlayJudge::Cause::None},
                      JudgeCase{"ScoreStageClearsOnTheLastStep", 20, -1, true, 20, 0, 1200, false,
                                false, PlayJudge::Cleared, PlayJudge::Cause::None},
                      JudgeCase{"ScoreStageShortOfTheThreshold", 20, -1, true, 20, 0, 999, false,
                                true, PlayJudge::Failed, PlayJudge::Cause::NoMoreStep},
                      JudgeCase{"TimeStageKeepsPlayingWithConditionsDone", -1, 60, false, 5, 59, 0,
                                true, false, PlayJudge::Continue, PlayJudge::Cause::None},
                      JudgeCase{"TimeStageClearsWhenTheTimeIsUp", -1, 60, false, 5, 60, 0, true,
                                false, PlayJudge::Cleared, PlayJudge::Cause::None},
                      JudgeCase{"TimeStageRunsOut", -1, 60, false, 5, 60, 0, false, false,
                                PlayJudge::Failed, PlayJudge::Cause::NoMoreTime},
                      JudgeCase{"TimeScoreStage", -1, 60, true, 5, 60, 1000, false, false,
                                PlayJudge::Cleared, PlayJudge::Cause::None}),
    [](const ::testing::TestParamInfo<JudgeCase>& info) { return std::string(info.param.name); });

TEST(PlayJudgeTest, TheClosingBonusNeedsStepsLeftOrBombsOnTheBoard) {
    const StageData steps = stageWith(20, -1, {{kClear::Ball1, 10}});
    record().startStage(steps);
    // Twelve of 20 steps leave eight to spend, enough for a bonus without bombs.
    for (int step = 0; step < 12; ++step) record().incrementStep();
    EXPECT_TRUE(PlayJudge::hasClosingBonus(steps, record(), false));
    // Goes on from 12 and uses the last eight steps, so the next two checks differ only in whether
    // bombs are on the board.
    for (int step = 12; step < 20; ++step) record().incrementStep();
    EXPECT_FALSE(PlayJudge::hasClosingBonus(steps, record(), false));
    EXPECT_TRUE(PlayJudge::hasClosingBonus(steps, record(), true));

    // A time stage has no steps to spend: only bombs make a bonus.
    const StageData time = stageWith(-1, 60, {{kClear::Ball1, 10}});
    // Starting the second stage also clears the 20 steps counted for the first.
    record().startStage(time);
    for (int second = 0; second < 60; ++second) record().incrementTime();
    EXPECT_FALSE(PlayJudge::hasClosingBonus(time, record(), false));
    EXPECT_TRUE(PlayJudge::hasClosingBonus(time, record(), true));
}

TEST(PlayJudgeTest, StarsAndCoinsForNewStars) {
    const std::vector<int> scores = {1000, 3000, 5000};
    // Reaching a threshold earns its star: 999 gives none and 1000 gives one. 4999 is past 3000
    // but short of 5000, so it gives two.
    EXPECT_EQ(PlayJudge::starCount(scores, 999), 0);
    EXPECT_EQ(PlayJudge::starCount(scores, 1000), 1);
    EXPECT_EQ(PlayJudge::starCount(scores, 4999), 2);
    EXPECT_EQ(PlayJudge::starCount(scores, 5000), 3);
    // The arguments are the stars held before and the stars reached now. Going from 0 to 3 pays
    // for all three at once, 90.
    EXPECT_EQ(PlayJudge::coinsForNewStars(1, 2), 30);
    EXPECT_EQ(PlayJudge::coinsForNewStars(0, 3), 90);
    EXPECT_EQ(PlayJudge::coinsForNewStars(2, 2), 0);
    // Fewer stars than before pay 0 and never a negative amount.
    EXPECT_EQ(PlayJudge::coinsForNewStars(3, 1), 0);
}

}  // namespace
