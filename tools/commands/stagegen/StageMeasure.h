#pragma once

// The balancing table's measure of a stage file: `sim play --check` of the file with the table's
// plays and seeds. The table writes its rows from it, and the balancer confirms the limit it
// chooses with it, so a stage `stagegen make` puts on the curve is on the curve in the table,
// not only on the balancer's own plays.

#include <picojson.h>

#include <optional>
#include <string>
#include <vector>

// One player's figures from `sim play`.
struct Measured {
    double clearRate = 0.0;
    double meanMoves = 0.0;
    double meanScore = 0.0;
    std::vector<int> stars = {0, 0, 0, 0};
    int plays = 0;
    int unfinished = 0;
    int faults = 0;
    double meanCoins = 0.0;  // with items
    std::string firstFault;
    bool ok = false;
};

// The plays of the table: how many per stage and player, and the seed its first stage's plays
// start from (each stage's plays start from `seed` plus its number).
struct TableMeasure {
    static constexpr int kPlays = 500;
    static constexpr int kSeed = 7;
    int plays = kPlays;
    int seed = kSeed;

    // `player` is "lookahead" or "auto"; `options` more of `sim play`'s (items).
    Measured play(const std::string& path, int stageNo, const std::string& player,
                  const std::string& options = "") const;

    // The look-ahead player's clear rate (the rate the curve is drawn for) of a stage file's
    // text as if it were DIR/stage_N.json: nothing when the plays cannot run.
    std::optional<double> lookAheadRate(const std::string& text, int stageNo,
                                        std::string* fault) const;
};

picojson::value measuredJson(const Measured& measured);
