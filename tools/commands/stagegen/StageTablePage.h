#pragma once

// The balancing table as the page a designer reads (docs/stages/stage_table.md): per area, per
// stage the target and the rates reached without and with items, the stages off the curve
// marked; and the totals of the same rows for stage_table.json.

#include <picojson.h>

#include <string>
#include <vector>

struct StageTableRun {
    int plays = 0;      // per stage and player
    int itemCoins = 0;  // the item player's budget per play
    int jobs = 1;
    double wallSeconds = 0.0;
};

// How far from its target a stage may be and still be on the curve.
constexpr double kOnCurve = 0.10;

// The page's text; `totals` receives the figures of the whole table (stages, plays, faults,
// unfinished plays, stages on the curve, per-area spread).
std::string stageTablePage(const std::vector<picojson::value>& rows, const StageTableRun& run,
                           picojson::object* totals);
