#include "commands/stagegen/StageBalancer.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>

#include "board/HeadlessPlay.h"
#include "board/LookAheadPlayer.h"
#include "engine/core/Clock.h"
#include "engine/core/Random.h"
#include "stage/PlayRules.h"
#include "stage/PlayingDataManager.h"
#include "stage/StageReader.h"

namespace {

// The clock every simulated play starts from, as in `sim play`.
constexpr double kFixedClock = 1'700'000'000.0;
constexpr double kPlayTimeLimit = 3600.0;
// Room to spare while finding out how much a stage needs.
constexpr int kStepCap = 120;
constexpr int kTimeCap = 420;
// Even an opening stage leaves room to learn in.
constexpr int kMinSteps = 10;
constexpr int kMaxSteps = 99;
constexpr int kMinTime = 30;
constexpr int kMaxTime = 600;
// A measured clear rate this close to the target ends the search for the limit; the table
// holds every stage to 0.10, and its own plays differ from these by their chance.
constexpr double kCloseEnough = 0.03;
// How far off a stage's goal must be before its counts are scaled, or noted.
constexpr double kTolerance = 0.05;
constexpr int kNever = std::numeric_limits<int>::max();

struct Outcome {
    bool cleared = false;
    int needed = kNever;    // steps or seconds at which the conditions were met
    int scoreAtClear = -1;  // the score when the clear was judged, before the closing bonus
    int finalScore = 0;
};

struct Decoded {
    StageData rules;
    PlayStageRecords records;
};

bool decode(const GeneratedStage& stage, Decoded* out, std::string* fault) {
    const std::string text = StageFileWriter::write(stage.layout);
    const std::string file = "stage_" + std::to_string(stage.stageNo) + ".json";
    rapidjson::Document document;
    StageFault refused = StageReader::parse(text, file, document);
    if (!refused) refused = StageReader::check(document, file);
    if (refused) {
        *fault = refused.message();
        return false;
    }
    out->rules = StageReader::readStageData(
        document, stage.stageNo, [&] { return StageReader::loadStageJellyCount(document); });
    if (!out->rules.isValid()) {
        *fault = out->rules.fault.message();
        return false;
    }
    out->records.back = StageReader::loadStageTileBackData(document);
    out->records.front = StageReader::loadStageTileFrontData(document);
    out->records.balls = StageReader::loadStageBallType(document);
    out->records.frames = StageReader::loadStageFrameData(document, out->records.back);
    return true;
}

// One play of the look-ahead player. With `untilMet` it stops as soon as the conditions are met
// (or the clear is judged), which is all a search for the limit needs.
Outcome playOnce(const Decoded& stage, std::uint64_t seed, bool untilMet) {
    Outcome outcome;
    engine::Random::seed(seed);
    engine::Clock::fix(kFixedClock);
    HeadlessPlay play;
    std::string error;
    if (!play.open(stage.rules, stage.records, {}, false, &error)) return outcome;
    const PlayingDataManager& record = *PlayingDataManager::getInstance();
    const bool scoreStage = PlayJudge::isScoreStage(stage.rules);
    const bool timeStage = stage.rules.stepLimit < 1;
    bool clearSeen = false;
    auto stop = [&] {
        if (!scoreStage && outcome.needed == kNever && play.conditions().isClear()) {
            outcome.needed = timeStage ? record.getTimeCurrent() : record.getStepCurrent();
            if (untilMet) return true;
        }
        // The clear is judged once the turn settles; without a closing bonus the play ends in
        // the same frame, so any status past playing counts.
        if (!clearSeen && play.sceneStatus() != HeadlessPlay::SceneStatus::Playing) {
            clearSeen = play.sceneStatus() == HeadlessPlay::SceneStatus::Clear ||
                        play.sceneStatus() == HeadlessPlay::SceneStatus::Congrats;
            if (!clearSeen) return untilMet;
            outcome.scoreAtClear = record.getScoreCurrent();
            if (untilMet) return true;
        }
        return false;
    };
    play.startPlay();
    LookAheadPlayer::playToEnd(play, kPlayTimeLimit, stop);
    outcome.cleared = clearSeen;
    outcome.finalScore = record.getScoreCurrent();
    return outcome;
}

std::uint64_t seedOf(int stageNo, int round, int index) {
    std::uint64_t value = 0x9E3779B97F4A7C15ull * static_cast<std::uint64_t>(stageNo) +
                          0xBF58476D1CE4E5B9ull * static_cast<std::uint64_t>(round * 1000 + index) +
                          1;
    value ^= value >> 29;
    return value;
}

std::vector<Outcome> playRound(const Decoded& stage, int stageNo, int round, int plays,
                               bool untilMet) {
    std::vector<Outcome> outcomes;
    for (int index = 0; index < plays; ++index)
        outcomes.push_back(playOnce(stage, seedOf(stageNo, round, index), untilMet));
    return outcomes;
}

double clearRate(const std::vector<Outcome>& outcomes) {
    if (outcomes.empty()) return 0.0;
    const auto clears = std::count_if(outcomes.begin(), outcomes.end(),
                                      [](const Outcome& outcome) { return outcome.cleared; });
    return static_cast<double>(clears) / outcomes.size();
}

// The value that a share `rate` of the list reaches or beats, from the top.
int reachedBy(std::vector<int> values, double rate) {
    std::sort(values.begin(), values.end(), std::greater<int>());
    const int index = std::clamp(static_cast<int>(std::ceil(rate * values.size())) - 1, 0,
                                 static_cast<int>(values.size()) - 1);
    return values[index];
}

int roundDown(int value, int unit) {
    return std::max(unit, value / unit * unit);
}

// Second and third thresholds from the final scores of cleared plays, above the first.
std::vector<int> thresholds(int first, const std::vector<Outcome>& outcomes) {
    std::vector<int> finals;
    for (const Outcome& outcome : outcomes)
        if (outcome.cleared) finals.push_back(outcome.finalScore);
    int second = first + 1000;
    int third = first + 2500;
    if (!finals.empty()) {
        second = roundDown(reachedBy(finals, 0.5), 100);
        third = roundDown(reachedBy(finals, 0.2), 100);
    }
    second = std::max(second, first + 100);
    third = std::max(third, second + 100);
    return {first, second, third};
}

void setLimit(Decoded& stage, bool timeStage, int limit) {
    if (timeStage) {
        stage.rules.timeLimit = limit;
    } else {
        stage.rules.stepLimit = limit;
    }
}

// A value the clear rate rises (or falls) with: a limit, or the first threshold of a score stage.
struct Knob {
    int start = 0;
    int unit = 1;
    int low = 0;
    int high = 0;
    bool rising = true;  // the rate rises with the value
};

// The table's measure of the stage at one value of the knob; nothing when the plays fail.
using Measure = std::function<std::optional<double>(int value)>;

struct Confirmed {
    int value = 0;
    double rate = 0.0;
    // The bounds were measured: a stage off at both ends of the search has said all a limit
    // can say, even when chance put a neighbour of the bound a little closer.
    bool lowSeen = false;
    bool highSeen = false;
};

// Moves the knob from its start until the table's plays find the stage within kTolerance of its
// target; when no value gets there, the closest of those measured, with both its neighbours
// measured (or at a bound). The search brackets the target and halves the bracket, so even a
// long time limit takes a handful of measures.
constexpr int kMostMeasures = 8;

std::optional<Confirmed> confirm(const Knob& knob, double target, const Measure& measure) {
    std::vector<std::pair<int, double>> seen;
    auto at = [&](int value) {
        const std::optional<double> rate = measure(value);
        if (rate) seen.push_back({value, *rate});
        return rate.has_value();
    };
    int value = knob.start;
    if (!at(value)) return std::nullopt;
    while (static_cast<int>(seen.size()) < kMostMeasures) {
        const double rate = seen.back().second;
        if (std::fabs(rate - target) <= kTolerance) break;
        const bool wantMore = rate < target;
        const int direction = wantMore == knob.rising ? 1 : -1;
        // The nearest value measured on the far side of the target, in the direction to go.
        std::optional<int> across;
        for (const auto& [other, otherRate] : seen)
            if ((other - value) * direction > 0 && (otherRate < target) != wantMore &&
                (!across || std::abs(other - value) < std::abs(*across - value)))
                across = other;
        int next;
        if (across) {
            if (std::abs(*across - value) <= knob.unit) break;
            next = value + (*across - value) / 2 / knob.unit * knob.unit;
        } else {
            const int change = std::max(
                knob.unit, static_cast<int>(std::lround(std::abs(value) * std::fabs(rate - target) *
                                                        0.8 / knob.unit)) *
                               knob.unit);
            next = std::clamp(value + direction * change, knob.low, knob.high);
        }
        const bool measured = std::any_of(seen.begin(), seen.end(),
                                          [&](const auto& entry) { return entry.first == next; });
        if (next == value || measured) break;
        if (!at(next)) return std::nullopt;
        value = next;
    }
    auto closest = [&] {
        Confirmed best{seen.front().first, seen.front().second};
        for (const auto& [other, rate] : seen)
            if (std::fabs(rate - target) < std::fabs(best.rate - target)) {
                best.value = other;
                best.rate = rate;
            }
        return best;
    };
    // Still off: both neighbours of the closest are measured too, so none of them is closer by
    // the table's plays, whatever chance did to the rates between them.
    Confirmed best = closest();
    if (std::fabs(best.rate - target) > kTolerance) {
        for (int neighbour : {best.value - knob.unit, best.value + knob.unit}) {
            const bool measured = std::any_of(seen.begin(), seen.end(), [&](const auto& entry) {
                return entry.first == neighbour;
            });
            if (neighbour < knob.low || neighbour > knob.high || measured) continue;
            if (!at(neighbour)) return std::nullopt;
        }
        best = closest();
    }
    for (const auto& entry : seen) {
        best.lowSeen = best.lowSeen || entry.first == knob.low;
        best.highSeen = best.highSeen || entry.first == knob.high;
    }
    return best;
}

}  // namespace

bool StageBalancer::balance(GeneratedStage& stage, const Settings& settings, BalanceResult* result,
                            std::string* fault) {
    Decoded decoded;
    if (!decode(stage, &decoded, fault)) return false;
    const bool timeStage = stage.timeStage;
    const int minLimit = timeStage ? kMinTime : kMinSteps;
    const int maxLimit = timeStage ? kMaxTime : kMaxSteps;
    // The table's clear rate of the file as it would be written with this limit and these scores.
    auto tableRate = [&](int limit, const std::vector<int>& scores) -> std::optional<double> {
        ++result->confirms;
        std::string text;
        if (settings.render) {
            text = settings.render(limit, scores);
        } else {
            StageLayout layout = stage.layout;
            layout.setProperty(timeStage ? "time_limit" : "step_limit", limit);
            for (int index = 0; index < 3; ++index)
                layout.setProperty("score_" + std::to_string(index), scores[index]);
            text = StageFileWriter::write(layout);
        }
        return settings.table->lookAheadRate(text, stage.stageNo, fault);
    };

    if (stage.scoreStage) {
        // The limit is the plan's; the first threshold is what the wanted share reaches.
        result->limit = timeStage ? decoded.rules.timeLimit : decoded.rules.stepLimit;
        decoded.rules.scores = {1, 2, 3};
        std::vector<Outcome> plays = playRound(decoded, stage.stageNo, 0, settings.plays, false);
        std::vector<int> reached;
        for (const Outcome& outcome : plays) reached.push_back(outcome.scoreAtClear);
        // The thresholds with this first one, and the plays that it clears.
        auto withFirst = [&](int first, std::vector<Outcome>* cleared) {
            *cleared = plays;
            for (Outcome& outcome : *cleared) outcome.cleared = outcome.scoreAtClear >= first;
            return thresholds(first, *cleared);
        };
        int first = roundDown(reachedBy(reached, stage.target), 100);
        std::vector<Outcome> chosen;
        result->scores = withFirst(first, &chosen);
        result->calibratedRate = clearRate(chosen);
        result->rounds = 1;
        if (reachedBy(reached, stage.target) < 100)
            result->note = "too few plays reach any score at this limit";
        if (settings.table) {
            std::vector<Outcome> unused;
            const std::optional<Confirmed> confirmed = confirm(
                {first, 100, 100, std::max(100, *std::max_element(reached.begin(), reached.end())),
                 false},
                stage.target,
                [&](int value) { return tableRate(result->limit, withFirst(value, &unused)); });
            if (!confirmed) return false;
            first = confirmed->value;
            result->scores = withFirst(first, &chosen);
            result->calibratedRate = confirmed->rate;
        }
    } else {
        // How much each play needs, with room to spare.
        setLimit(decoded, timeStage, timeStage ? kTimeCap : kStepCap);
        std::vector<int> needed;
        for (const Outcome& outcome : playRound(decoded, stage.stageNo, 0, settings.plays, true))
            needed.push_back(outcome.needed == kNever ? kNever : outcome.needed);
        // Fewest needed reached by the wanted share: sort ascending and read from the bottom.
        std::sort(needed.begin(), needed.end());
        const int at = std::clamp(static_cast<int>(std::ceil(stage.target * needed.size())) - 1, 0,
                                  static_cast<int>(needed.size()) - 1);
        int limit = needed[at] == kNever ? maxLimit : needed[at];
        if (timeStage) limit = (limit + 4) / 5 * 5;
        limit = std::clamp(limit, minLimit, maxLimit);

        // Then correct it with plays at the limit itself: drops and spawned gimmicks come at a
        // pace set by the limit, so room to spare is not the same stage.
        std::map<int, std::vector<Outcome>> playsAt;
        double bestGap = 2.0;
        int bestLimit = limit;
        for (int round = 1; round <= settings.rounds; ++round) {
            setLimit(decoded, timeStage, limit);
            std::vector<Outcome>& outcomes = playsAt[limit] =
                playRound(decoded, stage.stageNo, round, settings.plays, false);
            const double rate = clearRate(outcomes);
            result->rounds = round;
            const double gap = std::fabs(rate - stage.target);
            if (gap < bestGap) {
                bestGap = gap;
                bestLimit = limit;
                result->calibratedRate = rate;
            }
            if (gap <= kCloseEnough) break;
            // Whole steps, and whole seconds: on a short time stage five seconds can move the
            // rate by more than the table allows.
            const int change = std::max(
                1, static_cast<int>(std::lround(limit * std::fabs(rate - stage.target) * 0.8)));
            int next = std::clamp(rate < stage.target ? limit + change : limit - change, minLimit,
                                  maxLimit);
            if (next == limit || playsAt.count(next)) break;
            limit = next;
        }
        // Every cleared play earns a star; the other two need better than average play. The
        // balancer's own plays at the limit give them (a star never decides a clear here).
        constexpr int kThresholdRound = 100;
        auto scoresAt = [&](int value) {
            if (!playsAt.count(value)) {
                setLimit(decoded, timeStage, value);
                playsAt[value] =
                    playRound(decoded, stage.stageNo, kThresholdRound, settings.plays, false);
            }
            std::vector<int> finals;
            for (const Outcome& outcome : playsAt[value])
                if (outcome.cleared) finals.push_back(outcome.finalScore);
            const int lowest =
                finals.empty() ? 1000 : *std::min_element(finals.begin(), finals.end());
            return thresholds(roundDown(lowest * 6 / 10, 100), playsAt[value]);
        };
        bool shortestSeen = bestLimit == minLimit, longestSeen = bestLimit == maxLimit;
        if (settings.table) {
            const std::optional<Confirmed> confirmed =
                confirm({bestLimit, 1, minLimit, maxLimit, true}, stage.target,
                        [&](int value) { return tableRate(value, scoresAt(value)); });
            if (!confirmed) return false;
            bestLimit = confirmed->value;
            result->calibratedRate = confirmed->rate;
            shortestSeen = shortestSeen || confirmed->lowSeen;
            longestSeen = longestSeen || confirmed->highSeen;
        }
        result->limit = bestLimit;
        result->scores = scoresAt(bestLimit);
        if (result->calibratedRate + kTolerance < stage.target && longestSeen)
            result->note = "even the longest limit does not reach the target";
        // Beyond these the table would find the stage off its curve.
        constexpr double kOffCurve = 0.08;
        if (result->calibratedRate > stage.target + kOffCurve && shortestSeen) {
            result->note = "even the shortest limit is more than the target asks";
            result->tooEasy = true;
        }
        result->tooHard = result->calibratedRate + kOffCurve < stage.target && longestSeen;
    }

    StageLayout& layout = stage.layout;
    layout.setProperty(timeStage ? "time_limit" : "step_limit", result->limit);
    for (int index = 0; index < 3; ++index)
        layout.setProperty("score_" + std::to_string(index), result->scores[index]);
    return true;
}
