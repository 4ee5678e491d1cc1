/*
 * Plays a headless stage to its end the way a player with items would, leaving the moves to
 * LookAheadPlayer and deciding only when an item is worth using. playToEnd() asks stepIn() before
 * each move; stepIn() looks at the danger and at what is left of the play, and tryItem() uses the
 * item and pays for it from stock or coins. What was used and spent gathers in use_.
 */
#include "commands/sim/ItemPlayer.h"

#include <algorithm>

#include "board/HeadlessPlay.h"
#include "board/LookAheadPlayer.h"
#include "board/StageTileBackNode.h"
#include "stage/PlayingDataManager.h"

namespace {

bool conditionOpen(const HeadlessPlay& play) {
    // A score stage is open until the first score is reached, or for the whole play when it lists
    // no scores.
    if (PlayJudge::isScoreStage(play.stage()))
        return play.stage().scores.empty() ||
               PlayingDataManager::getInstance()->getScoreCurrent() < play.stage().scores[0];
    for (const ConditionCounter::Entry& entry : play.conditions().entries())
        if (entry.currentValue > 0) return true;
    return false;
}

// Steps (or, on a time stage, seconds) the play has left.
int left(const HeadlessPlay& play) {
    const PlayingDataManager& record = *PlayingDataManager::getInstance();
    // A step limit of at least 1 marks a step stage; otherwise the time limit counts.
    if (play.stage().stepLimit >= 1) return play.stage().stepLimit - record.getStepCurrent();
    return play.stage().timeLimit - record.getTimeCurrent();
}

int soonestBakudan(const PlayStageNode& board) {
    // Stands for a board without such a ball, far above the 2 that stepIn() reacts to.
    int soonest = 1000;
    for (int row = 0; row < board.rows(); ++row)
        for (int column = 0; column < board.columns(); ++column)
            if (const BallNode* ball = board.getBallFromColumn(row, column);
                ball && ball->isBakudan())
                soonest = std::min(soonest, ball->getCountBakudan());
    return soonest;
}

// The ball a Fork does most for: under jelly, of a colour still asked for, or under a drop.
bool bestForkCell(const HeadlessPlay& play, int* bestRow, int* bestColumn) {
    const PlayStageNode& board = *play.board();
    std::array<bool, 6> wanted = {};
    for (const ConditionCounter::Entry& entry : play.conditions().entries())
        if (entry.currentValue > 0 && entry.clearType >= kClear::Ball1 &&
            entry.clearType <= kClear::Ball6)
            wanted[entry.clearType - kClear::Ball1] = true;
    double best = 0.0;
    for (int row = 0; row < board.rows(); ++row) {
        for (int column = 0; column < board.columns(); ++column) {
            const BallNode* ball = board.getBallFromColumn(row, column);
            if (!ball || ball->isDrop() || ball->isGimmick()) continue;
            const StageTileBackNode* back = board.backTile(row, column);
            // Every eligible ball starts above zero, so one is found even when nothing special
            // applies. A wanted colour under single jelly gives 0.1 + 1.5 + 1.0 = 2.6 and beats
            // plain double jelly at 2.1.
            double value = 0.1;
            if (back->getGimmickBack() == kGimmickBack::DoubleJelly)
                value += 2.0;
            else if (back->isJelly())
                value += 1.5;
            const kBall::Type type = kBall::Util::convertNormalBallIfBakudan(ball->getBallType());
            if (type >= 0 && type < 6 && wanted[type]) value += 1.0;
            if (ball->isBakudan()) value += 3.0;
            if (row + 1 < board.rows())
                if (const BallNode* above = board.getBallFromColumn(row + 1, column);
                    above && above->isDrop())
                    value += 2.0;
            // On a tie the ball met first stays.
            if (value > best) {
                best = value;
                *bestRow = row;
                *bestColumn = column;
            }
        }
    }
    return best > 0.0;
}

}  // namespace

ItemPlayer::ItemPlayer(const ItemPolicy& policy)
    : policy_(policy), stock_(policy.stock), coins_(policy.coins) {}

// Boosters count as used and spent, but leave stock_ and coins_ as they are.
void ItemPlayer::buyBoosters() {
    for (kItem::Type booster : policy_.boosters) {
        ++use_.used[booster];
        use_.coinsSpent += policy_.prices[booster];
    }
}

// Stock goes before coins. With one in stock, 1000 coins and a price of 900, the first call uses
// the stock, the second leaves 100 coins and the third fails.
bool ItemPlayer::take(kItem::Type item) {
    if (stock_[item] > 0) {
        --stock_[item];
        return true;
    }
    if (coins_ < policy_.prices[item]) return false;
    coins_ -= policy_.prices[item];
    use_.coinsSpent += policy_.prices[item];
    return true;
}

bool ItemPlayer::tryItem(HeadlessPlay& play, kItem::Type item) {
    // The same check as in take(), made before the board is touched, so the payment below cannot
    // fail. An item the play refuses costs nothing.
    if (stock_[item] <= 0 && coins_ < policy_.prices[item]) return false;
    bool used = false;
    if (item == kItem::Extend) {
        used = play.useExtend();
    } else if (item == kItem::Fairy) {
        used = play.useFairy();
    } else if (item == kItem::Fork) {
        int row = -1, column = -1;
        used = bestForkCell(play, &row, &column) && play.useItemAt(item, row, column);
    }
    if (!used) return false;
    take(item);
    ++use_.used[item];
    // The board works the item off before the player moves again.
    for (int frame = 0; frame < 3600 && !play.hasEnded() && !play.isWaitingForPlayer(); ++frame)
        play.step();
    return true;
}

bool ItemPlayer::stepIn(HeadlessPlay& play) {
    if (!play.isWaitingForPlayer() || !conditionOpen(play)) return false;
    const bool timeStage = play.stage().stepLimit < 1;
    // The order is the priority, and one call uses at most one item. With one step left Fairy is
    // tried first, and Fork only if Fairy could not be used.
    if (soonestBakudan(*play.board()) <= 2 && tryItem(play, kItem::Extend)) return true;
    const int rest = left(play);
    if (rest <= (timeStage ? 10 : 2) && tryItem(play, kItem::Fairy)) return true;
    if (rest <= (timeStage ? 5 : 1) && tryItem(play, kItem::Fork)) return true;
    return false;
}

bool ItemPlayer::playToEnd(HeadlessPlay& play, double maxSeconds) {
    const double end = play.time() + maxSeconds;
    for (;;) {
        // Checked before the time, so a play that ends right at the limit still counts as
        // finished.
        if (play.hasEnded()) return true;
        if (play.time() >= end) return false;
        // Items are used while the player would otherwise think about the next move.
        while (stepIn(play)) {
            if (play.hasEnded()) return true;
        }
        // When no move can be made the play advances one step, which keeps the loop moving towards
        // the end or the time limit.
        if (!play.isWaitingForPlayer() || !LookAheadPlayer::makeMove(play)) play.step();
    }
}
