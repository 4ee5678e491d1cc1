#pragma once

#include <algorithm>
#include <climits>
#include <cstddef>

#include "model/Ball.h"
#include "model/BoardKinds.h"
#include "model/Cell.h"

// What the runs a match pass found make of their balls: a ball in two runs (the crossing of an
// L, T or cross) becomes a Circle, a run of four a line across it, five or more a Miracle; the
// others vanish as marked. The ball that becomes the bomb is the swapped one, or else the middle
// one, or else the first that can carry one (no bomb already, no waiting Circle).
//
// `runs` is a list of runs, each with `align` (kAlign) and `balls`; `ball(member)` gives a
// member's Ball and `cell(member)` its cell. The runs' bombs must have gone off already.
namespace MatchRules {

template <class Runs, class BallOf, class CellOf>
void planRunBombs(Runs& runs, BallOf ball, CellOf cell) {
    for (auto& run : runs) {
        if (run.balls.size() >= 5) continue;
        for (auto& member : run.balls) {
            Ball& rules = ball(member);
            rules.setCountVanish(rules.countVanish() + 1);
        }
    }
    for (auto& run : runs) {
        for (auto& member : run.balls) {
            Ball& rules = ball(member);
            if (rules.countVanish() < 2) continue;
            if (!rules.isCircleWait()) {
                rules.resetVanish();
                rules.setChangeBomb(kBomb::Circle);
            }
            break;
        }
    }
    for (auto& run : runs) {
        const std::size_t size = run.balls.size();
        if (size == 3) continue;
        if (std::any_of(run.balls.begin(), run.balls.end(),
                        [&](auto& member) { return ball(member).countVanish() > 1; })) {
            continue;
        }
        auto excluded = [](const Ball& rules) { return rules.isBomb() || rules.isCircleWait(); };
        Ball* chosen = nullptr;
        for (auto& member : run.balls) {
            Ball& rules = ball(member);
            if (rules.isSwaping() && !excluded(rules)) chosen = &rules;
        }
        if (!chosen) {
            int low = INT_MAX;
            int high = INT_MIN;
            auto along = [&](auto& member) {
                const Cell at = cell(member);
                return run.align == kAlign::Vertical ? at.row : at.column;
            };
            for (auto& member : run.balls) {
                low = std::min(low, along(member));
                high = std::max(high, along(member));
            }
            const int middle = low + (high - low) / 2;
            for (auto& member : run.balls) {
                if (along(member) != middle) continue;
                if (!excluded(ball(member))) chosen = &ball(member);
                break;
            }
            if (!chosen) {
                for (auto& member : run.balls) {
                    if (!excluded(ball(member))) {
                        chosen = &ball(member);
                        break;
                    }
                }
            }
        }
        if (!chosen) continue;
        chosen->resetVanish();
        if (size < 5) {
            chosen->setChangeBomb(run.align == kAlign::Vertical ? kBomb::LineHorizontal
                                                                : kBomb::LineVertical);
        } else {
            chosen->setChangeBomb(kBomb::Miracle);
        }
    }
}

}  // namespace MatchRules
