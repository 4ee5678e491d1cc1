/*
 * Checks stage files and reports in plain sentences what would keep a stage from playing as drawn.
 * A path leads to a directory or a single file, each file to a parsed document, and the document
 * first to the reader's own checks; only when those find nothing do the rule checks run, since
 * they load their grids through the same reader. Each rule check appends to one shared list, so a
 * stage can report many faults at once. Grids are indexed with row 0 at the bottom, and messages
 * turn positions and values back into what the map editor shows.
 */
#include "stage/StageLint.h"

#include <algorithm>
#include <filesystem>
#include <map>

#include "stage/StageOutline.h"
#include "stage/StageReader.h"
#include "stage/StageTileNames.h"
#include "stage/StageTypes.h"

namespace {

// Where a cell lies, as the map editor shows it (x from the left, y from the top row, both from
// 0) and as the game counts it (board rows from the bottom), so a message is found in either.
struct Place {
    // Set from the loaded grid, as the flip depends on it: with 9 rows, game row 0 is shown as y=8
    // and row 8 as y=0.
    int height = 9;
    std::string operator()(const char* layer, size_t row, size_t column) const {
        return std::string("layer \"") + layer + "\" at Tiled x=" + std::to_string(column) +
               ", y=" + std::to_string(height - 1 - static_cast<int>(row)) + " (the game's row " +
               std::to_string(row) + " counted from the bottom, column " + std::to_string(column) +
               ")";
    }
};

// A tile as the map editor names it (its number within the tileset and its gid) beside the
// value the game reads from it.
std::string tileText(const char* tileset, int firstGid, int tile) {
    // `tile` is the number within the tileset, counted from 0, so callers take 1 off a game value
    // first. A tile without a name is shown by its numbers alone.
    const std::string name = StageTileNames::name(tileset, tile);
    return "Tiled tile " + std::to_string(tile) + " of tileset \"" + tileset + "\" (gid " +
           std::to_string(firstGid + tile) + (name.empty() ? "" : ", " + name) + ")";
}

// Property keys the game reads; every other key is a slip the game would silently ignore.
bool isKnownKey(const std::string& key) {
    static const char* const plain[] = {
        "ball_type_count", "bakudan_count", "span_add_bakudan", "span_add_wall_choco",
        "step_limit",      "time_limit",    "score_0",          "score_1",
        "score_2"};
    for (const char* known : plain)
        if (key == known) return true;
    for (const std::string prefix : {"clear_type_", "clear_value_"}) {
        if (key.rfind(prefix, 0) != 0 || key.size() == prefix.size()) continue;
        const std::string digits = key.substr(prefix.size());
        // Leading zeros are refused because condition keys are looked up with plainly printed
        // numbers: "clear_type_1" can match, "clear_type_01" cannot.
        if (std::all_of(digits.begin(), digits.end(),
                        [](char c) { return c >= '0' && c <= '9'; }) &&
            (digits == "0" || digits.front() != '0'))
            return true;
    }
    return false;
}

// Counts the fewest single-character insertions, deletions and replacements that turn one text
// into the other: "step_limt" is 1 away from "step_limit". Only two rows of the table are kept,
// the finished one and the one being filled.
size_t editDistance(const std::string& a, const std::string& b) {
    std::vector<size_t> previous(b.size() + 1), current(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) previous[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        // Column 0 stands for an empty prefix of `b`, reached by deleting the first i characters
        // of `a`.
        current[0] = i;
        for (size_t j = 1; j <= b.size(); ++j)
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1,
                                   previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
        std::swap(previous, current);
    }
    // The last swap moved the finished row into `previous`. If `a` is empty the loop never ran,
    // and the first row already holds the answer, the length of `b`.
    return previous[b.size()];
}

// Returns the closest known key, or "" when none is within three edits. On a tie the earlier entry
// stays. Conditions are listed with index 0 only, so "clear_typ_3" is 2 edits from "clear_type_0"
// and gets that as its hint.
std::string nearestKey(const std::string& key) {
    static const char* const keys[] = {
        "ball_type_count", "bakudan_count", "span_add_bakudan", "span_add_wall_choco",
        "step_limit",      "time_limit",    "score_0",          "score_1",
        "score_2",         "clear_type_0",  "clear_value_0"};
    std::string best;
    size_t bestDistance = 4;  // further than three slips is no typing slip
    for (const char* known : keys) {
        const size_t distance = editDistance(key, known);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = known;
        }
    }
    return best;
}

void lintKeys(const rapidjson::Value& document, std::vector<std::string>& faults) {
    rapidjson::Document scratch;
    // `scratch` is handed to the call that yields `bag`, so keep it in scope for as long as `bag`
    // is read. A null result means there are no properties to check.
    const rapidjson::Value* bag = StageReader::propertyObject(document, scratch);
    if (!bag) return;
    for (const auto& member : bag->GetObject()) {
        const std::string key = member.name.GetString();
        if (isKnownKey(key)) continue;
        const std::string near = nearestKey(key);
        faults.push_back("the property \"" + key + "\" is no key the game reads, so it has no " +
                         "effect" + (near.empty() ? "" : " (did you mean \"" + near + "\"?)"));
    }
}

// Where the reader stops reading conditions, and what else the file names that it never reads.
void lintConditionList(const rapidjson::Value& document, std::vector<std::string>& faults) {
    // Works in two passes: the first follows the list from index 0 until something ends it and
    // leaves that index in `stop`, the second looks for condition keys with a higher index.
    rapidjson::Document scratch;
    const rapidjson::Value* bag = StageReader::propertyObject(document, scratch);
    if (!bag) return;
    auto has = [&](const std::string& key) { return bag->HasMember(key.c_str()); };
    // The reader looks at indexes 0 to `stop`; whatever lies beyond is never read.
    int stop = 0;
    for (;; ++stop) {
        const std::string index = std::to_string(stop);
        const std::string typeKey = "clear_type_" + index, valueKey = "clear_value_" + index;
        // A missing type is the normal end of the list and is no fault by itself; only a value
        // left without its type is reported.
        if (!has(typeKey)) {
            if (has(valueKey))
                faults.push_back(valueKey + " has no " + typeKey +
                                 "; the condition list ends there");
            break;
        }
        if (!has(valueKey)) {
            faults.push_back(typeKey + " has no " + valueKey + "; the condition list ends there");
            break;
        }
        const rapidjson::Value& name = (*bag)[typeKey.c_str()];
        // A type that is not a JSON string is looked up as empty text, because GetString may only
        // be called on a string.
        const std::string text = name.IsString() ? name.GetString() : "";
        const auto type = kClear::fromName(text);
        if (!type) {
            faults.push_back(typeKey + " \"" + text +
                             "\" is no clear condition name; the condition list ends there");
            break;
        }
        // Score closes the list wherever it stands. At index 0 there is nothing before it to
        // replace, so only a later position is reported.
        if (*type == kClear::Score) {
            if (stop > 0)
                faults.push_back(typeKey +
                                 " is \"score\", which replaces the conditions before it");
            break;
        }
    }
    // With type and value for 0 and 2 but none for 1, `stop` is 1 and both keys of index 2 are
    // reported. The key at `stop` itself is left out, as the first pass has already dealt with it.
    for (const auto& member : bag->GetObject()) {
        const std::string key = member.name.GetString();
        for (const std::string prefix : {"clear_type_", "clear_value_"}) {
            if (key.rfind(prefix, 0) != 0) continue;
            const std::string digits = key.substr(prefix.size());
            // Six digits at most keep std::stoi within range, so it cannot throw here; a longer
            // index is passed over.
            if (digits.empty() || digits.size() > 6 ||
                !std::all_of(digits.begin(), digits.end(),
                             [](char c) { return c >= '0' && c <= '9'; }))
                continue;
            if (std::stoi(digits) > stop)
                faults.push_back(key + " is never read: the condition list ends before it");
        }
    }
}

// A layer value the game has no gimmick for: it would play the cell as if it held something the
// designer never meant.
void lintGimmickIds(const rapidjson::Value& document, const StageTileBackGrid& back,
                    const Place& place, std::vector<std::string>& faults) {
    const StageTileData tiles = StageReader::getTileData(document);
    const StageTileFrontGrid front = StageReader::loadStageTileFrontData(document);
    const StageBallGrid balls = StageReader::loadStageBallType(document);
    // `id` is the game's value, one more than the tile number: a front value of 8 is shown as
    // Tiled tile 7. The `known` text spells out the accepted ranges by hand, so change it together
    // with the conditions below.
    auto unknown = [&](const char* layer, size_t row, size_t column, int firstGid, int id,
                       const char* known) {
        faults.push_back(place(layer, row, column) + ": " + tileText(layer, firstGid, id - 1) +
                         " is gimmick " + std::to_string(id) +
                         " to the game, which it does not know (" + known + ")");
    };
    for (size_t row = 0; row < back.size(); ++row) {
        for (size_t column = 0; column < back[row].size(); ++column) {
            const int backId = back[row][column].gimmickBack;
            if (backId < kGimmickBack::None || backId > kGimmickBack::DoubleJelly)
                unknown("gim_back", row, column, tiles.firstGidBack, backId,
                        "Tiled tiles 0 and 1, the game's 1 and 2");
            // The loops run over the back grid, so the front and ball grids are checked for size
            // before they are indexed.
            if (row < front.size() && column < front[row].size()) {
                const int frontId = front[row][column].gimmickFront;
                // The valid front values have a gap: 8 lies inside the range yet stands for no
                // gimmick, so it needs a test of its own.
                if (frontId < kGimmickFront::None || frontId == 8 ||
                    frontId > kGimmickFront::WaffleTile)
                    unknown("gim_front", row, column, tiles.firstGidFront, frontId,
                            "Tiled tiles 0 to 6 and 8 to 12, the game's 1 to 7 and 9 to 13");
            }
            if (row < balls.size() && column < balls[row].size()) {
                const int ballId = balls[row][column];
                if (ballId < kGimmickBall::None || ballId > kGimmickBall::RandomWallChoco)
                    unknown("gim_ball", row, column, tiles.firstGidBall, ballId,
                            "Tiled tiles 0 to 46, the game's 1 to 47");
            }
        }
    }
}

// Anything laid on a hole: the board has no cell there, so it never takes part in play; a
// jelly there still counts toward the jelly condition, which then can never be met.
void lintHoles(const rapidjson::Value& document, const StageTileBackGrid& back, const Place& place,
               std::vector<std::string>& faults) {
    const StageTileData tiles = StageReader::getTileData(document);
    const StageTileFrontGrid front = StageReader::loadStageTileFrontData(document);
    const StageBallGrid balls = StageReader::loadStageBallType(document);
    const char* const onHole = " lies on a hole (no \"bg\" tile there): the game never plays it";
    for (size_t row = 0; row < back.size(); ++row) {
        for (size_t column = 0; column < back[row].size(); ++column) {
            const StageTileBack& cell = back[row][column];
            if (cell.bg != 0) continue;
            // Only this message says that the stage cannot be cleared, since jelly on a hole
            // counts toward a goal no play can reach. Fronts, balls and fall tiles on a hole are
            // merely reported as unplayed.
            if (cell.gimmickBack > 0)
                faults.push_back(place("gim_back", row, column) + ": " +
                                 tileText("gim_back", tiles.firstGidBack, cell.gimmickBack - 1) +
                                 onHole + ", yet a jelly condition counts it, so the stage " +
                                 "cannot be cleared");
            if (row < front.size() && column < front[row].size() &&
                front[row][column].gimmickFront > 0)
                faults.push_back(place("gim_front", row, column) + ": " +
                                 tileText("gim_front", tiles.firstGidFront,
                                          front[row][column].gimmickFront - 1) +
                                 onHole);
            if (row < balls.size() && column < balls[row].size() && balls[row][column] > 0)
                faults.push_back(place("gim_ball", row, column) + ": " +
                                 tileText("gim_ball", tiles.firstGidBall, balls[row][column] - 1) +
                                 onHole);
            // The game's fall kind and warp id back to the tile: warps 7 and 8 carry their pair.
            const int fallTile = cell.fallType >= 1 && cell.fallType <= 6 ? cell.fallType - 1
                                 : cell.fallType == 7                     ? cell.warpId - 1
                                 : cell.fallType == 8                     ? cell.warpId
                                                                          : -1;
            // For warp id 9 the entrance gives tile 8 and the exit tile 9. -1 means the cell has
            // no fall kind; a warp entrance without an exit also ends here, as it has fall type 0,
            // and lintRules reports it.
            if (fallTile >= 0)
                faults.push_back(place("gim_fall", row, column) + ": " +
                                 tileText("gim_fall", tiles.firstGidFall, fallTile) + onHole);
        }
    }
}

// The two outline layers against the outline the cells give: drawn by hand, they are easily
// left behind when the shape changes (or not drawn at all).
void lintOutline(const rapidjson::Value& document, const StageTileBackGrid& back,
                 const Place& place, std::vector<std::string>& faults) {
    // Compares each drawn outline tile with the one StageOutline computes from the cells. Each
    // layer adds at most one fault, however many cells differ, so an outline left behind by a
    // change of shape does not bury the other messages.
    const StageTileData tiles = StageReader::getTileData(document);
    const StageFrameGrid frames = StageReader::loadStageFrameData(document, back);
    // Positions off the board count as missing cells. The row is tested before back[row] is
    // touched, so the order of the conditions matters.
    const auto exists = [&](int row, int column) {
        return row >= 0 && column >= 0 && row < static_cast<int>(back.size()) &&
               column < static_cast<int>(back[row].size()) && back[row][column].bg != 0;
    };
    for (const char* layer : {"frame_line_tate", "frame_line_yoko"}) {
        // "frame_line_" has 11 characters, so index 11 is the first letter after it: 't' for tate,
        // 'y' for yoko.
        const bool tate = layer[11] == 't';
        int wrong = 0;
        std::string first;
        for (size_t row = 0; row < frames.size() && row < back.size(); ++row) {
            for (size_t column = 0; column < frames[row].size(); ++column) {
                const int drawn = tate ? frames[row][column].tate : frames[row][column].yoko;
                const int wanted = tate ? StageOutline::tateOf(exists, row, column)
                                        : StageOutline::yokoOf(exists, row, column);
                if (drawn == wanted) continue;
                // Later mismatches are only counted; the text describes the first one, searching
                // from the bottom row up and from left to right.
                if (wrong++ > 0) continue;
                auto describe = [&](int tile) {
                    return tile < 0 ? std::string("no tile")
                                    : tileText("frame_line", tiles.firstGidFrameLine, tile);
                };
                first = place(layer, row, column) + " holds " + describe(drawn) +
                        " where the board's edge needs " + describe(wanted);
            }
        }
        if (wrong > 0)
            faults.push_back("the outline does not match the board at " + std::to_string(wrong) +
                             (wrong == 1 ? " cell" : " cells") + " of layer \"" + layer +
                             "\", first " + first +
                             " (\"bonbon-tool stage outline\" draws it from the board)");
    }
}

// Runs the checks on the rules as the game's reader delivers them, then on the raw properties and
// layers. It expects a document that StageReader::checkAll has passed, and returns an empty list
// when nothing was found.
std::vector<std::string> lintRules(const rapidjson::Value& document, int stageNo) {
    std::vector<std::string> faults;
    // The jelly count is given as a function, so the reader can ask for it instead of being handed
    // a number up front.
    const StageData data = StageReader::readStageData(
        document, stageNo, [&] { return StageReader::loadStageJellyCount(document); });
    const StageTileBackGrid back = StageReader::loadStageTileBackData(document);
    const Place place{static_cast<int>(back.size())};

    if (data.width != 9 || data.height != 9)
        faults.push_back("the board is " + std::to_string(data.width) + " x " +
                         std::to_string(data.height) + "; the game plays 9 x 9 boards");
    // A limit below 1 counts as not set, so zero and negative values are treated alike here and in
    // the checks that follow.
    if (data.stepLimit < 1 && data.timeLimit < 1)
        faults.push_back("no step limit and no time limit (\"step_limit\" or \"time_limit\")");
    if (data.stepLimit >= 1 && data.timeLimit >= 1)
        faults.push_back("both a step limit and a time limit; only the step limit is played");
    // A swap, its vanish and the fall after it take about a second; below these no play gets
    // anywhere, whatever the goal.
    constexpr int kFewestSteps = 5, kShortestTime = 15;
    // The bound itself is accepted: 4 steps are reported, 5 are not.
    if (data.stepLimit >= 1 && data.stepLimit < kFewestSteps)
        faults.push_back("a step limit of " + std::to_string(data.stepLimit) +
                         (data.stepLimit == 1 ? " step" : " steps") +
                         " leaves no room to play; give at least " + std::to_string(kFewestSteps));
    // The time is checked only when no step limit is set, because a step limit is the one that
    // gets played.
    if (data.stepLimit < 1 && data.timeLimit >= 1 && data.timeLimit < kShortestTime)
        faults.push_back("a time limit of " + std::to_string(data.timeLimit) +
                         " s is over before the first fall ends; give at least " +
                         std::to_string(kShortestTime) + " s");
    // The size test must come first, since the comparison after it reads three entries. Equal
    // neighbours also fail: 1000, 1000, 3000 does not increase.
    if (data.scores.size() < 3)
        faults.push_back(std::to_string(data.scores.size()) +
                         " of the three score thresholds (\"score_0\" to \"score_2\")");
    else if (!(data.scores[0] < data.scores[1] && data.scores[1] < data.scores[2]))
        faults.push_back("the score thresholds do not increase");

    lintKeys(document, faults);
    lintConditionList(document, faults);
    lintGimmickIds(document, back, place, faults);
    lintHoles(document, back, place, faults);
    lintOutline(document, back, place, faults);

    // Exits and spawners count only on existing cells; one that lies on a hole does not help the
    // stage and is reported by lintHoles.
    bool hasDropExit = false, hasSpawner = false;
    for (const auto& row : back) {
        for (const StageTileBack& cell : row) {
            hasDropExit = hasDropExit || (cell.bg != 0 && cell.fallType == 1);
            hasSpawner = hasSpawner || (cell.bg != 0 && cell.fallType == 2);
        }
    }
    if (!hasSpawner)
        faults.push_back(
            "no spawner (Tiled tile 1 of tileset \"gim_fall\", the game's fall kind "
            "2) on any cell: no new ball ever enters the board");
    for (size_t index = 0; index < data.conditions.size(); ++index) {
        const ClearCondition& condition = data.conditions[index];
        const std::string name = "\"" + std::string(kClear::getName(condition.type)) + "\"";
        // The value of a jelly condition is compared with 0 to find a board without jelly. The
        // `continue` keeps it from the target check below, which would report the same zero a
        // second time.
        if (condition.type == kClear::Jelly) {
            if (condition.value == 0)
                faults.push_back("a " + name + " condition but no jelly on the board");
            continue;
        }
        // The remaining checks are about counted targets, drops and colours, none of which apply
        // to a score goal.
        if (condition.type == kClear::Score) continue;
        if (condition.value <= 0)
            faults.push_back("the " + name + " condition's target is " +
                             std::to_string(condition.value) + "; it is met before the first move");
        if ((condition.type == kClear::Drop1 || condition.type == kClear::Drop2) && !hasDropExit)
            faults.push_back("a " + name + " condition but no drop exit on the board");
        // Colours count from 0, so with a ball_type_count of 4 the colours 0 to 3 are in play and
        // a condition on colour 4 is reported. Results outside 0 to 5 are not checked as colours.
        const int colour = kClear::getBallType(condition.type);
        if (colour >= 0 && colour <= 5 && colour >= data.ballTypeCount)
            faults.push_back("a " + name + " condition counts a colour not in play " +
                             "(\"ball_type_count\" is " + std::to_string(data.ballTypeCount) + ")");
    }

    const StageTileData tiles = StageReader::getTileData(document);
    for (size_t row = 0; row < back.size(); ++row) {
        for (size_t column = 0; column < back[row].size(); ++column) {
            const StageTileBack& cell = back[row][column];
            // An entrance whose exit was not found has fall type 0 but still carries its warp id,
            // which is how it is recognised. Id 9 is shown as warp (9 - 7) / 2 + 1 = 2, with its
            // entrance at tile 8 and the missing exit at tile 9.
            if (cell.fallType == 0 && cell.warpId != 0)
                faults.push_back(place("gim_fall", row, column) + ": the entrance of warp " +
                                 std::to_string((cell.warpId - 7) / 2 + 1) + " (" +
                                 tileText("gim_fall", tiles.firstGidFall, cell.warpId - 1) +
                                 ", the game's warp id " + std::to_string(cell.warpId) +
                                 ") has no exit (Tiled tile " + std::to_string(cell.warpId) +
                                 ") anywhere on the board");
            // A lone exit keeps its fall type, so it is the negative entrance row that gives it
            // away. Its own tile number equals the warp id, and the missing entrance is one lower.
            if (cell.fallType == 8 && cell.warpEnterRow < 0)
                faults.push_back(place("gim_fall", row, column) + ": the exit of warp " +
                                 std::to_string((cell.warpId - 7) / 2 + 1) + " (" +
                                 tileText("gim_fall", tiles.firstGidFall, cell.warpId) +
                                 ", the game's warp id " + std::to_string(cell.warpId) +
                                 ") has no entrance (Tiled tile " +
                                 std::to_string(cell.warpId - 1) + ") anywhere on the board");
            if (cell.bg < 0) faults.push_back(place("bg", row, column) + ": the value is negative");
        }
    }
    return faults;
}

}  // namespace

// Reads N from "stage_N.json", and returns 0 for a name of another form; callers take 0 as "no
// stage number".
int StageLint::stageNoFromFileName(std::string_view name) {
    constexpr std::string_view prefix = "stage_", suffix = ".json";
    // The name must be longer than prefix and suffix together, so at least one character is left
    // between them and digits.front() below is valid.
    if (name.size() <= prefix.size() + suffix.size() || name.substr(0, prefix.size()) != prefix ||
        name.substr(name.size() - suffix.size()) != suffix)
        return 0;
    const std::string_view digits =
        name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    // Nine digits at most fit an int, so the sum below cannot overflow. Refusing a leading zero
    // rules out "stage_0.json" and "stage_01.json", so no two names give the same number.
    if (digits.size() > 9 || digits.front() == '0') return 0;
    int number = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return 0;
        number = number * 10 + (c - '0');
    }
    return number;
}

std::vector<StageFault> StageLint::lintFile(const std::string& path, int stageNo) {
    StageFault fault;
    const rapidjson::Document document = StageReader::getJson(path, &fault);
    // A file that could not be loaded gives this one fault, and there is no document to check
    // further.
    if (fault) return {fault};
    return lintDocument(document, path, stageNo);
}

std::vector<StageFault> StageLint::lintDocument(const rapidjson::Value& document,
                                                const std::string& file, int stageNo) {
    // Faults found by the reader's checks are returned alone, because lintRules would load its
    // grids from a document that has just failed them.
    std::vector<StageFault> faults = StageReader::checkAll(document, file);
    if (!faults.empty()) return faults;
    for (std::string& text : lintRules(document, stageNo))
        faults.push_back({file, std::move(text)});
    return faults;
}

StageLint::Report StageLint::lintDirectory(const std::string& dirPath) {
    namespace fs = std::filesystem;
    Report report;
    std::error_code error;
    // The overload with an error code does not throw, so a missing path ends up as a fault in the
    // report.
    if (!fs::is_directory(dirPath, error)) {
        report.faults.push_back({dirPath, "not a directory"});
        return report;
    }
    std::map<int, std::string> stages;
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(dirPath, error))
        if (entry.path().extension() == ".json") names.push_back(entry.path().filename().string());
    // Directory entries come in no particular order; sorting keeps the faults about names in the
    // same order from run to run.
    std::sort(names.begin(), names.end());
    const std::string dir = dirPath.empty() || dirPath.back() == '/' ? dirPath : dirPath + "/";
    for (const std::string& name : names) {
        const int stageNo = stageNoFromFileName(name);
        if (stageNo == 0)
            report.faults.push_back(
                {dir + name, "not named stage_N.json: the game never reads it"});
        else
            stages[stageNo] = dir + name;
    }
    // Only a directory without a single .json file gets this message. If there are files but all
    // are misnamed, each already has its own fault.
    if (stages.empty() && names.empty()) report.faults.push_back({dirPath, "no stage files"});

    // The map yields stage numbers in rising order, so one counter finds the first gap: with
    // stages 1, 2 and 4, `expected` is 3 when 4 comes up, and stage_3.json is reported as missing.
    // Files after the gap are still linted in full.
    int expected = 1;
    for (const auto& [stageNo, path] : stages) {
        ++report.files;
        report.stageNos.push_back(stageNo);
        for (StageFault& fault : lintFile(path, stageNo)) report.faults.push_back(std::move(fault));
        if (stageNo != expected && expected > 0) {
            report.faults.push_back({path, "stage_" + std::to_string(expected) +
                                               ".json is missing: the game counts stages up to " +
                                               std::to_string(expected - 1) +
                                               " and never opens this one"});
            expected = -1;  // one report per directory is enough
        } else if (expected > 0) {
            ++expected;
        }
    }
    return report;
}

StageLint::Report StageLint::lintPath(const std::string& path, int stageNo) {
    std::error_code error;
    // A path that does not exist is no regular file either, so it goes to lintDirectory, which
    // reports it as not a directory.
    if (!std::filesystem::is_regular_file(path, error)) return lintDirectory(path);
    Report report;
    // A number given by the caller wins over the file name; 0 means none was given.
    if (stageNo == 0)
        stageNo = stageNoFromFileName(std::filesystem::path(path).filename().string());
    if (stageNo == 0) {
        report.faults.push_back(
            {path, "the name does not carry a stage number (stage_N.json): give --stage N"});
        return report;
    }
    report.files = 1;
    report.stageNos.push_back(stageNo);
    report.faults = lintFile(path, stageNo);
    return report;
}
