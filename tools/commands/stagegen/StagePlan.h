#pragma once

// The plan of one area: what each of its fifty stages is made of and how hard it should be.
// Stages the plan spells out (tutorials, introductions, bosses) are built as written; the
// others draw their shape, goal and gimmicks from the area's pools with the area's seed, so the
// same plan always gives the same stages.
//
// Plan file (JSON):
//   {"area": 1, "seed": 101, "tiles": [3, 4], "colours": 5,
//    "shapes": ["full", "corners@9", ...],        pool; "@N" = not before stage N
//    "goals": ["jelly@11", "ball:28", ...],       pool; a goal is conditions joined by "+"
//    "gimmicks": ["net:6@64", "jelly:8@11", ...], pool; each mixed stage takes a few
//    "targets": [0.97, ...],                      clear rate wanted of each stage, in order
//    "stages": [{"no": 1, ...}, ...]}             stages spelt out; fields below
//
// Stage fields: "no"; "mode" ("steps" or "time"); "limit" (steps or seconds: kept as written
// on score stages, where the first threshold is balanced, and the first guess elsewhere);
// "colours"; "shape"; "goal" ("score", "jelly", "ball_2:30+bomb_line:3" ...); "gimmicks"
// ("jelly:12 net:4 block2:6 choco:4 chocospan:5 bakudan:2 countdown:12 bakudanspan:6
// waffle:2 maker:1 line:1 circle:1 stick:1 miracle:1 miraclepair:1 wheel:1 jelly2:8 lock:4
// exits:3");
// "layout" (nine rows of nine cells, the top row first, for stages made by hand; see
// StageGenerator.h); "note" (what the stage is for); "file" (a designer's stage file, made in
// the Tiled editor, relative to the plan's folder: the generator keeps it byte for byte and
// makes nothing for the stage) and "balance" (true: the designer's file gets its limit and star
// scores from simulated plays, as generated stages do; nothing else of it changes); "boosters"
// (the pre-play items the curve assumes a player buys for the stage, "5,6"; the balancing table's
// play with items takes them). The plan's "bossBoosters" (default "5") are assumed on every
// 25th stage that gives none of its own. "plays" (the balancer's own plays per round for
// this stage, where the default searches a steep stage's limit too coarsely; the limit is
// confirmed with the table's plays either way).

#include <string>
#include <vector>

struct StagePlanEntry {
    int stageNo = 0;
    double target = 0.8;
    std::string mode = "steps";
    int limit = 0;    // 0: the generator's default for the mode
    int colours = 0;  // 0: the area's
    std::string shape;
    std::string goal;
    std::string gimmicks;
    std::vector<std::string> layout;
    std::string note;
    std::string file;           // the designer's stage file, as a path from the working folder
    bool balance = false;       // the designer's file gets its limit and thresholds balanced
    std::vector<int> boosters;  // pre-play items (5 to 8) the curve assumes
    int plays = 0;              // the balancer's plays per round; 0: the default
    // Which of shape, goal and gimmicks the plan gives; the others are drawn from the pools
    // (a hand-made layout draws nothing).
    bool hasShape = false;
    bool hasGoal = false;
    bool hasGimmicks = false;
};

struct StagePlan {
    std::string path;
    int area = 0;
    unsigned seed = 0;
    std::vector<int> tiles;
    int colours = 5;
    std::vector<std::string> shapes;
    std::vector<std::string> goals;
    std::vector<std::string> gimmicks;
    std::vector<double> targets;
    std::vector<StagePlanEntry> stages;  // all fifty, in order, once read

    // False with the fault when the file cannot be read or is not a plan.
    static bool read(const std::string& path, StagePlan* plan, std::string* fault);
    // The entry of a stage of this area; null when the stage is not in it.
    const StagePlanEntry* entry(int stageNo) const;
};

// "name@N" → ("name", N); without "@" N is 0.
std::pair<std::string, int> splitFrom(const std::string& text);
