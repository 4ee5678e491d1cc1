/*
 * Picks one ball by trying countdown bomb, wall, drop and plain colour in that order, the first
 * that is due winning. It only reads the play's counts, so the caller must record what came before
 * asking again.
 */
#include "model/SpawnRules.h"

namespace SpawnRules {

Spawn next(const Play& play, bool withDrops, bool withWallChoco, bool withBakudan,
           BoardRandom& random) {
    Spawn spawn;
    const int rest = play.stepLimit - play.stepCurrent;
    // Without rest > 0 a bomb would also come at rest 0, as 0 divides by every span. With span 5
    // it comes at rest 10, not at 9.
    if (withBakudan && play.bakudanSpan > 0 && !play.bakudanAdded && rest > 0 &&
        rest % play.bakudanSpan == 0) {
        spawn.bakudan = play.bakudanCount;
        spawn.type = random.colour(play.colours);
        return spawn;
    }
    if (withWallChoco && play.wallSpan > 0 && !play.wallAdded && rest > 0 &&
        rest % play.wallSpan == 0) {
        spawn.wall = true;
        spawn.type = random.colour(play.colours);
        return spawn;
    }
    if (withDrops) {
        int total = 0;
        int added = 0;
        std::vector<kBall::Type> candidates;
        for (const Play::Drop& drop : play.drops) {
            total += drop.needed;
            added += drop.added;
            if (drop.added < drop.needed) candidates.push_back(drop.type);
        }
        if (total >= 1 && !candidates.empty()) {
            bool due = !play.dropOnBoard;
            if (!due) {
                const int interval = play.stepLimit / total;
                // With 30 steps and 3 drops the interval is 10: at step 10 a second drop is due (1
                // >= 1), a third is not. More drops than steps make the interval 0, which must be
                // ruled out before dividing.
                due = interval > 0 && play.stepCurrent / interval >= added && rest > 0 &&
                      rest % interval == 0;
            }
            if (due) {
                spawn.type = candidates[random.next32() % static_cast<unsigned>(candidates.size())];
                spawn.drop = true;
                return spawn;
            }
        }
    }
    spawn.type = random.colour(play.colours);
    return spawn;
}

}  // namespace SpawnRules
