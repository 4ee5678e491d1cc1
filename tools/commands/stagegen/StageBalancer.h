#pragma once

// Sets a generated stage's limit and score thresholds from simulated plays of the look-ahead
// player, the stand-in for a good human player:
//   - a stage with conditions gets the step (or time) limit at which the wanted share of plays
//     has met them: first from plays with room to spare, then corrected by plays at the limit
//     itself;
//   - a score stage keeps its limit and gets the first threshold that the wanted share of plays
//     reaches;
//   - given the balancing table's measure, the limit (or the first threshold) is then confirmed
//     with the table's very plays of the file as it will be written, and moved until those find
//     it close to the target: on a stage whose rate is steep in its limit, one step moves the
//     rate by more than the chance of two sets of plays, and the table's plays are the ones the
//     curve is judged by;
//   - the second and third thresholds are the median and the upper fifth of the final scores of
//     cleared plays, so stars need better than average play; the first is under every cleared
//     play's score on a stage with conditions, so a clear always earns a star.

#include <functional>
#include <string>
#include <vector>

#include "commands/stagegen/StageGenerator.h"
#include "commands/stagegen/StageMeasure.h"

struct BalanceResult {
    int limit = 0;
    std::vector<int> scores;
    // The look-ahead player's clear rate at the limit chosen: the table's measure when it was
    // given, else the balancer's own plays'.
    double calibratedRate = 0.0;
    int rounds = 0;    // measuring rounds the limit took
    int confirms = 0;  // the table's measures it took (0 without the table)
    std::string note;  // e.g. the limit could not reach the target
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
        // The table's measure to confirm with; none: the balancer's own plays decide.
        const TableMeasure* table = nullptr;
        // The file's text with this limit and these star scores; by default the stage's layout
        // as StageFileWriter writes it. A designer's file is written in its own form.
        std::function<std::string(int limit, const std::vector<int>& scores)> render;
    };

    // Writes the limit and thresholds into the stage's layout; false with the fault when the
    // stage cannot be played at all.
    static bool balance(GeneratedStage& stage, const Settings& settings, BalanceResult* result,
                        std::string* fault);
};
