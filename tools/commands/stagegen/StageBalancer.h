#pragma once

// Sets a generated stage's limit and score thresholds from simulated plays of the look-ahead
// player, the stand-in for a good human player:
//   - a stage with conditions gets the step (or time) limit at which the wanted share of plays
//     has met them: first from plays with room to spare, then checked and corrected by plays at
//     the limit itself;
//   - a score stage keeps its limit and gets the first threshold that the wanted share of plays
//     reaches;
//   - the second and third thresholds are the median and the upper fifth of the final scores of
//     cleared plays, so stars need better than average play; the first is under every cleared
//     play's score on a stage with conditions, so a clear always earns a star.

#include <string>
#include <vector>

#include "commands/stagegen/StageGenerator.h"

struct BalanceResult {
    int limit = 0;
    std::vector<int> scores;
    double calibratedRate = 0.0;  // the look-ahead player's clear rate at the limit chosen
    int rounds = 0;               // measuring rounds the limit took
    std::string note;             // e.g. the limit could not reach the target
    // The goal does not fit the limits: met well above the target at the shortest limit, or far
    // below it at the longest.
    bool tooEasy = false;
    bool tooHard = false;
};

class StageBalancer {
public:
    struct Settings {
        int plays = 240;  // plays per measuring round
        int rounds = 6;   // rounds to correct the limit
    };

    // Writes the limit and thresholds into the stage's layout; false with the fault when the
    // stage cannot be played at all.
    static bool balance(GeneratedStage& stage, const Settings& settings, BalanceResult* result,
                        std::string* fault);
};
