/*
 * Builds a pseudo-random 9 x 9 stage from a seed: first the cells, then up to two warp pairs laid
 * over finished cells, then the rules and clear conditions. All draws come from one generator in
 * sequence, so adding, removing or moving a draw changes what a seed gives from that point on. The
 * cells must be finished before the warps, which look for free ones, and before the jelly
 * condition, which counts them.
 */
#include "board/StressStage.h"

#include <random>
#include <vector>

namespace {

constexpr int kRows = 9;
constexpr int kColumns = 9;

}  // namespace

StressStage StressStage::make(std::uint32_t seed) {
    std::mt19937 random(seed);
    auto chance = [&](double probability) {
        return std::uniform_real_distribution<double>(0.0, 1.0)(random) < probability;
    };
    // Both ends are included: pick(0, 3) gives 0, 1, 2 or 3.
    auto pick = [&](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };

    StressStage stage;
    PlayStageRecords& records = stage.records;
    records.back.assign(kRows, std::vector<StageTileBack>(kColumns));
    records.front.assign(kRows, std::vector<StageTileFront>(kColumns));
    records.balls.assign(kRows, std::vector<kGimmickBall::Type>(kColumns, kGimmickBall::Random));
    records.frames.assign(kRows, std::vector<StageFrame>(kColumns));

    for (int row = 0; row < kRows; ++row) {
        for (int column = 0; column < kColumns; ++column) {
            StageTileBack& back = records.back[row][column];
            StageTileFront& front = records.front[row][column];
            kGimmickBall::Type& ball = records.balls[row][column];
            back.bg = chance(0.06) ? 0 : 1;
            // A hole gets no ball and skips the remaining draws for its cell, so its gimmicks and
            // fall type keep their defaults.
            if (back.bg == 0) {
                ball = kGimmickBall::Type(0);
                continue;
            }
            if (chance(0.25))
                back.gimmickBack = chance(0.5) ? kGimmickBack::Jelly : kGimmickBack::DoubleJelly;
            // The branches are tried in order and a cell takes at most one fall type. A top-row
            // cell that misses its 90 % chance still goes on to the last two branches; a cell in a
            // middle row becomes a fall stop in 2 % of cases and a spawner in 3 % of the rest.
            if (row == kRows - 1 && chance(0.9)) {
                back.fallType = kGimmickFall::Spawner;
            } else if (row == 0 && chance(0.2)) {
                back.fallType = kGimmickFall::DropExit;
            } else if (chance(0.02)) {
                back.fallType = kGimmickFall::FallStop;
            } else if (chance(0.03)) {
                back.fallType = kGimmickFall::Spawner;
            }
            // One draw serves the whole chain, so the gap between two neighbouring limits is the
            // chance of that kind: 0.13 to 0.15 makes 2 % waffle tiles. From 0.17 up, 83 % of
            // cells, the front stays as it was.
            const double kind = std::uniform_real_distribution<double>(0.0, 1.0)(random);
            if (kind < 0.05) {
                front.gimmickFront = kGimmickFront::Net;
            } else if (kind < 0.08) {
                front.gimmickFront = kGimmickFront::Lock;
            } else if (kind < 0.13) {
                front.gimmickFront = kGimmickFront::Type(kGimmickFront::BlockTile1 + pick(0, 3));
            } else if (kind < 0.15) {
                front.gimmickFront = kGimmickFront::WaffleTile;
            } else if (kind < 0.155) {
                front.gimmickFront = kGimmickFront::WaffleMaker;
                ball = kGimmickBall::Type(0);
            } else if (kind < 0.17) {
                front.gimmickFront = kGimmickFront::Type(kGimmickFront::Decoration4 + pick(0, 3));
            }
            // Again one draw for the chain: 4 %, 2 % and 1 % of cells change their ball here, and
            // the rest keep what was set before.
            const double code = std::uniform_real_distribution<double>(0.0, 1.0)(random);
            if (code < 0.04) {
                ball = kGimmickBall::Type(kGimmickBall::RandomLineVertical +
                                          pick(0, 9));  // bombs, drops, walls
            } else if (code < 0.06) {
                ball = kGimmickBall::Type(
                    pick(1, 36));  // a fixed colour, maybe with a bomb or a countdown
            } else if (code < 0.07) {
                ball = kGimmickBall::Type(0);
            }
        }
    }
    // Warp pairs between two existing cells whose entrance is not the top row.
    const int pairs = pick(0, 2);
    for (int pair = 0; pair < pairs; ++pair) {
        // Rows 1 to 7 for the entrance and 0 to 7 for the exit: neither end lies in the top row,
        // where most spawners are.
        const int enterRow = pick(1, kRows - 2), enterColumn = pick(0, kColumns - 1);
        const int exitRow = pick(0, kRows - 2), exitColumn = pick(0, kColumns - 1);
        StageTileBack& enter = records.back[enterRow][enterColumn];
        StageTileBack& exit = records.back[exitRow][exitColumn];
        // A pair that does not fit is dropped, not drawn again, so `pairs` is an upper limit.
        // Asking for fall type 0 also keeps the second pair off the cells of the first.
        if (&enter == &exit || enter.bg == 0 || exit.bg == 0 || enter.fallType != 0 ||
            exit.fallType != 0) {
            continue;
        }
        // The first pair gets 7 and the second 9, even when the first was dropped. Both ends carry
        // the same id and each stores the other's cell.
        const int id = 7 + 2 * pair;
        enter.fallType = kGimmickFall::WarpEnter;
        enter.warpId = id;
        enter.warpExitRow = exitRow;
        enter.warpExitLine = exitColumn;
        exit.fallType = kGimmickFall::WarpExit;
        exit.warpId = id;
        exit.warpEnterRow = enterRow;
        exit.warpEnterLine = enterColumn;
    }

    StageData& rules = stage.rules;
    rules.stageNo = 1;
    rules.width = kColumns;
    rules.height = kRows;
    rules.ballTypeCount = pick(4, 6);
    rules.bakudanCount = chance(0.4) ? pick(3, 15) : 0;
    rules.spanAddBakudan = rules.bakudanCount > 0 && chance(0.5) ? pick(3, 8) : 0;
    rules.spanAddWallChoco = chance(0.3) ? pick(3, 8) : 0;
    rules.scores = {1000, 3000, 6000};
    if (chance(0.2)) {
        rules.timeLimit = pick(20, 60);
    } else {
        rules.stepLimit = pick(10, 30);
    }
    static constexpr kClear::Type kinds[] = {
        kClear::Score,       kClear::Jelly,       kClear::Drop1,           kClear::Drop2,
        kClear::Ball1,       kClear::Ball4,       kClear::BombLine,        kClear::BombCircle,
        kClear::BombMiracle, kClear::MixLineLine, kClear::MixMiracleCircle};
    const int conditions = pick(1, 3);
    for (int index = 0; index < conditions; ++index) {
        const kClear::Type type = kinds[pick(0, static_cast<int>(std::size(kinds)) - 1)];
        // A score condition stands alone: it replaces the conditions drawn so far and ends the
        // loop.
        if (type == kClear::Score) {
            rules.conditions = {{kClear::Score, rules.scores.front()}};
            break;
        }
        if (type == kClear::Drop1 || type == kClear::Drop2) ++rules.dropConditionCount;
        int target = pick(1, 20);
        // The drawn target is replaced by the number of cells with jelly; a double jelly counts
        // once, like a single one.
        if (type == kClear::Jelly) {
            target = 0;
            for (const auto& row : records.back) {
                for (const StageTileBack& back : row) target += back.gimmickBack != 0 ? 1 : 0;
            }
        }
        rules.conditions.push_back({type, target});
    }
    return stage;
}
