/*
 * Reads one stage document into rules and three layer grids, then walks the grids cell by cell in
 * a single pass, tallying holes, warps and named gimmicks. The tallies, the clear conditions and
 * the spawn settings are joined into one line with the separator " | ". The stage table page
 * searches for that same separator, so the two have to change together. Nothing is kept between
 * calls.
 */
#include "commands/stagegen/StageSummary.h"

#include <map>
#include <utility>
#include <vector>

#include "board/BoardTypes.h"
#include "stage/StageReader.h"
#include "stage/StageTypes.h"

std::string describeStage(const rapidjson::Value& document, int stageNo) {
    // The jelly count is handed over as a callable, so the reader decides whether the layers have
    // to be counted.
    const StageData rules = StageReader::readStageData(
        document, stageNo, [&] { return StageReader::loadStageJellyCount(document); });
    const StageTileBackGrid back = StageReader::loadStageTileBackData(document);
    const StageTileFrontGrid front = StageReader::loadStageTileFrontData(document);
    const StageBallGrid balls = StageReader::loadStageBallType(document);

    int holes = 0, warps = 0;
    // In the plans' words, in the order they are listed.
    std::vector<std::pair<std::string, int>> counts = {
        {"jelly", 0},   {"jelly2", 0},    {"net", 0},    {"lock", 0},   {"block1", 0},
        {"block2", 0},  {"block3", 0},    {"block4", 0}, {"maker", 0},  {"waffle", 0},
        {"choco", 0},   {"countdown", 0}, {"line", 0},   {"circle", 0}, {"stick", 0},
        {"miracle", 0}, {"wheel", 0},     {"drops", 0},  {"exits", 0}};
    // A name that is not in the list is ignored without a sign, so a new gimmick needs an entry in
    // counts as well as a call here.
    auto add = [&](const char* name) {
        for (auto& [key, count] : counts)
            if (key == name) ++count;
    };
    // The back grid alone sets the bounds; front and balls are indexed with the same row and
    // column and must be at least as large.
    for (std::size_t row = 0; row < back.size(); ++row) {
        for (std::size_t column = 0; column < back[row].size(); ++column) {
            const StageTileBack& cell = back[row][column];
            // A hole ends the cell here, so whatever the front or ball layer holds at this place
            // is not counted.
            if (cell.bg == 0) {
                ++holes;
                continue;
            }
            if (cell.gimmickBack == kGimmickBack::Jelly) add("jelly");
            if (cell.gimmickBack == kGimmickBack::DoubleJelly) add("jelly2");
            // Warps are counted by their entrance cells alone.
            if (cell.fallType == kGimmickFall::WarpEnter) ++warps;
            if (cell.fallType == kGimmickFall::DropExit) add("exits");
            switch (front[row][column].gimmickFront) {
                case kGimmickFront::Net:
                    add("net");
                    break;
                case kGimmickFront::Lock:
                    add("lock");
                    break;
                case kGimmickFront::WaffleMaker:
                    add("maker");
                    break;
                case kGimmickFront::BlockTile1:
                    add("block1");
                    break;
                case kGimmickFront::BlockTile2:
                    add("block2");
                    break;
                case kGimmickFront::BlockTile3:
                    add("block3");
                    break;
                case kGimmickFront::BlockTile4:
                    add("block4");
                    break;
                case kGimmickFront::WaffleTile:
                    add("waffle");
                    break;
                default:
                    break;
            }
            const int code = balls[row][column];
            // The remainder picks the kind within each run of six codes: code 8 gives (8 - 1) % 6
            // = 1, a line; code 6 gives 5, a countdown; code 7 gives 0, the null entry, and adds
            // nothing.
            if (code >= 1 && code <= 36) {
                static const char* const kinds[] = {nullptr,  "line",  "line",
                                                    "circle", "stick", "countdown"};
                if (const char* kind = kinds[(code - 1) % 6]) add(kind);
            }
            // These codes share the tallies used above, so "line:4" can mix both sorts and both
            // directions.
            switch (code) {
                case kGimmickBall::RandomLineVertical:
                case kGimmickBall::RandomLineHorizontal:
                    add("line");
                    break;
                case kGimmickBall::RandomCircle:
                    add("circle");
                    break;
                case kGimmickBall::RandomStick:
                    add("stick");
                    break;
                case kGimmickBall::RandomBakudan:
                    add("countdown");
                    break;
                case kGimmickBall::RandomMiracle:
                    add("miracle");
                    break;
                case kGimmickBall::RandomWheel:
                    add("wheel");
                    break;
                case kGimmickBall::RandomDropA:
                case kGimmickBall::RandomDropB:
                    add("drops");
                    break;
                case kGimmickBall::RandomWallChoco:
                    add("choco");
                    break;
                default:
                    break;
            }
        }
    }
    // No holes and two warps read "full, 2 warps"; without warps the second part is left out.
    std::string shape = holes == 0 ? "full" : std::to_string(holes) + " holes";
    if (warps > 0) shape += ", " + std::to_string(warps) + (warps == 1 ? " warp" : " warps");

    std::string goal;
    for (const ClearCondition& condition : rules.conditions) {
        goal += (goal.empty() ? "" : "+") + std::string(kClear::getName(condition.type));
        // Score and jelly goals appear by name alone; the other kinds carry their value.
        if (condition.type != kClear::Score && condition.type != kClear::Jelly)
            goal += ":" + std::to_string(condition.value);
    }

    std::string gimmicks;
    // The order is that of the list, not of the counts, which keeps the summaries of different
    // stages comparable.
    for (const auto& [name, count] : counts)
        if (count > 0)
            gimmicks += (gimmicks.empty() ? "" : " ") + name + ":" + std::to_string(count);
    // These come from the stage's rules, not from its cells, and follow the counted gimmicks in
    // the same field.
    const std::pair<const char*, int> rates[] = {{"chocospan", rules.spanAddWallChoco},
                                                 {"bakudan", rules.bakudanCount},
                                                 {"bakudanspan", rules.spanAddBakudan}};
    for (const auto& [name, value] : rates)
        if (value > 0)
            gimmicks +=
                (gimmicks.empty() ? "" : " ") + std::string(name) + ":" + std::to_string(value);
    return shape + " | " + (goal.empty() ? "no goal" : goal) +
           (gimmicks.empty() ? "" : " | " + gimmicks);
}
