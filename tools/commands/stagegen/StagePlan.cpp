/*
 * Reads an area's plan from JSON into fifty stage entries and looks entries up by stage number.
 * Reading first checks the settings of the whole area, then creates an entry for every stage with
 * its target and default boosters, and last lays the stages spelt out in the plan over those
 * entries. The small helpers decide how lenient each field is: some wrong types quietly become a
 * default, others stop the reading with a fault. The caller's plan is replaced only once
 * everything has passed.
 */
#include "commands/stagegen/StagePlan.h"

#include <picojson.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "engine/core/JsonReader.h"
#include "engine/io/FileUtils.h"

namespace {

// A missing key counts as success and leaves `out` as it was, which makes these lists optional.
// Items are appended, so those before a bad one stay in `out` on failure.
bool stringList(const picojson::object& object, const char* key, std::vector<std::string>* out,
                std::string* fault) {
    const auto found = object.find(key);
    if (found == object.end()) return true;
    if (!found->second.is<picojson::array>()) {
        *fault = std::string("\"") + key + "\" is not a list";
        return false;
    }
    for (const picojson::value& item : found->second.get<picojson::array>()) {
        if (!item.is<std::string>()) {
            *fault = std::string("\"") + key + "\" holds something that is not a text";
            return false;
        }
        out->push_back(item.get<std::string>());
    }
    return true;
}

// A value of the wrong type is treated like a missing one: "limit": "30" gives the fallback, not
// 30. Fractions are cut off towards zero.
int integer(const picojson::object& object, const char* key, int fallback) {
    const auto found = object.find(key);
    if (found == object.end() || !found->second.is<double>()) return fallback;
    return static_cast<int>(found->second.get<double>());
}

// Missing, empty and non-text values all come back as "", so a caller that must tell them apart
// has to look for the key itself.
std::string text(const picojson::object& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->second.is<std::string>()) return "";
    return found->second.get<std::string>();
}

}  // namespace

namespace {

// "5,6" → {5, 6}; false unless every number is a pre-play item.
bool boosterList(const std::string& text, std::vector<int>* out) {
    std::stringstream in(text);
    for (std::string word; std::getline(in, word, ',');) {
        // Empty pieces are skipped, so "5,,6" gives {5, 6} and an empty text gives an empty list
        // and still succeeds.
        if (word.empty()) continue;
        const int item = std::atoi(word.c_str());
        // atoi stops at the first character that is not a digit and would take "5x" as 5, hence
        // the check of the characters. Blanks are allowed so that "5, 6" works.
        if (item < 5 || item > 8 || word.find_first_not_of("0123456789 ") != std::string::npos)
            return false;
        out->push_back(item);
    }
    return true;
}

}  // namespace

std::pair<std::string, int> splitFrom(const std::string& text) {
    const auto at = text.find('@');
    if (at == std::string::npos) return {text, 0};
    // "corners@9" gives ("corners", 9). With nothing after the "@", atoi sees an empty text and N
    // is 0.
    return {text.substr(0, at), std::atoi(text.c_str() + at + 1)};
}

bool StagePlan::read(const std::string& path, StagePlan* plan, std::string* fault) {
    const auto source = engine::FileUtils::shared().tryReadText(path);
    if (!source) {
        *fault = "cannot be read";
        return false;
    }
    picojson::value root;
    const std::string error = engine::json::parse(root, *source);
    if (!error.empty()) {
        *fault = "not JSON: " + error;
        return false;
    }
    if (!root.is<picojson::object>()) {
        *fault = "a plan is a JSON object";
        return false;
    }
    const picojson::object& object = root.get<picojson::object>();
    // Everything is gathered in this local plan and moved to `*plan` at the end, so a failed read
    // leaves the caller's plan untouched.
    StagePlan result;
    result.path = path;
    // The fallback of 0 makes a missing area fail the same test as an area that is too small.
    result.area = integer(object, "area", 0);
    if (result.area < 1) {
        *fault = "\"area\" must be 1 or more";
        return false;
    }
    // Without a seed the area's number is used, so areas still differ from each other.
    result.seed = static_cast<unsigned>(integer(object, "seed", result.area));
    result.colours = integer(object, "colours", 5);
    if (object.count("tiles") && object.at("tiles").is<picojson::array>()) {
        for (const picojson::value& tile : object.at("tiles").get<picojson::array>())
            if (tile.is<double>()) result.tiles.push_back(static_cast<int>(tile.get<double>()));
    }
    // Entries that are not numbers were skipped above, so a list holding none ends up with this
    // default as well.
    if (result.tiles.empty()) result.tiles = {1, 2};
    // `stringList` has already filled in the fault, and the first failure stops the chain.
    if (!stringList(object, "shapes", &result.shapes, fault) ||
        !stringList(object, "goals", &result.goals, fault) ||
        !stringList(object, "gimmicks", &result.gimmicks, fault))
        return false;
    // The exact size matters: the loop that creates the entries indexes `targets` from 0 to 49.
    if (!object.count("targets") || !object.at("targets").is<picojson::array>() ||
        object.at("targets").get<picojson::array>().size() != 50) {
        *fault = "\"targets\" must list the clear rate wanted of each of the 50 stages";
        return false;
    }
    for (const picojson::value& target : object.at("targets").get<picojson::array>()) {
        if (!target.is<double>() || target.get<double>() <= 0.0 || target.get<double>() > 1.0) {
            *fault = "every target is a clear rate above 0 and at most 1";
            return false;
        }
        result.targets.push_back(target.get<double>());
    }
    std::vector<int> bossBoosters = {5};
    if (object.count("bossBoosters")) {
        // The plan's list replaces the default of item 5 instead of adding to it.
        bossBoosters.clear();
        if (!boosterList(text(object, "bossBoosters"), &bossBoosters)) {
            *fault = "\"bossBoosters\" lists pre-play items 5 to 8: \"5,6\"";
            return false;
        }
    }
    // Area 1 starts at stage 1 and area 3 at 3 * 50 - 49 = 101, which makes its last stage 150.
    const int first = result.area * 50 - 49;
    for (int index = 0; index < 50; ++index) {
        StagePlanEntry entry;
        entry.stageNo = first + index;
        entry.target = result.targets[index];
        // This picks the middle and the last stage of an area, such as 75 and 100 in area 2.
        if (entry.stageNo % 25 == 0) entry.boosters = bossBoosters;
        result.stages.push_back(entry);
    }
    if (object.count("stages")) {
        if (!object.at("stages").is<picojson::array>()) {
            *fault = "\"stages\" is not a list";
            return false;
        }
        for (const picojson::value& item : object.at("stages").get<picojson::array>()) {
            if (!item.is<picojson::object>()) {
                *fault = "a stage of \"stages\" is not an object";
                return false;
            }
            const picojson::object& stage = item.get<picojson::object>();
            const int stageNo = integer(stage, "no", 0);
            // A missing "no" reads as 0 and is refused here, as `first` is at least 1. The check
            // also keeps the index into `stages` below within 0 to 49.
            if (stageNo < first || stageNo >= first + 50) {
                *fault = "stage " + std::to_string(stageNo) + " is not in area " +
                         std::to_string(result.area);
                return false;
            }
            // The entry is changed in place, so its target, and its default boosters unless the
            // stage gives its own, carry over from the loop above.
            StagePlanEntry& entry = result.stages[stageNo - first];
            // The presence of the key counts, not its content: "gimmicks": "" is a given, empty
            // choice and not a request to draw from the pool.
            entry.hasShape = stage.count("shape") > 0;
            entry.hasGoal = stage.count("goal") > 0;
            entry.hasGimmicks = stage.count("gimmicks") > 0;
            // An absent or empty mode keeps the entry's present one, "steps" by default.
            if (!text(stage, "mode").empty()) entry.mode = text(stage, "mode");
            if (entry.mode != "steps" && entry.mode != "time") {
                *fault = "stage " + std::to_string(stageNo) + ": \"mode\" is steps or time";
                return false;
            }
            entry.limit = integer(stage, "limit", 0);
            entry.plays = integer(stage, "plays", 0);
            if (entry.plays < 0) {
                *fault = "stage " + std::to_string(stageNo) + ": \"plays\" is a count of plays";
                return false;
            }
            entry.colours = integer(stage, "colours", 0);
            entry.shape = text(stage, "shape");
            entry.goal = text(stage, "goal");
            entry.gimmicks = text(stage, "gimmicks");
            entry.note = text(stage, "note");
            if (!stringList(stage, "layout", &entry.layout, fault)) return false;
            if (stage.count("file")) {
                const std::string file = text(stage, "file");
                if (file.empty()) {
                    *fault = "stage " + std::to_string(stageNo) + ": \"file\" names no file";
                    return false;
                }
                // The flags are tested instead of the texts, so even an empty "goal" beside a file
                // is refused.
                if (!entry.layout.empty() || entry.hasShape || entry.hasGimmicks || entry.hasGoal) {
                    *fault = "stage " + std::to_string(stageNo) +
                             ": a designer's \"file\" is the whole stage; give no layout, shape, "
                             "goal or gimmicks beside it";
                    return false;
                }
                // The path is resolved against the plan's folder: "../art/s5.json" in
                // "plans/area1.json" becomes "art/s5.json".
                entry.file =
                    (std::filesystem::path(path).parent_path() / file).lexically_normal().string();
            }
            if (stage.count("boosters")) {
                // Clearing first lets a stage replace the default boosters, or drop them
                // altogether with an empty text.
                entry.boosters.clear();
                if (!boosterList(text(stage, "boosters"), &entry.boosters)) {
                    *fault = "stage " + std::to_string(stageNo) +
                             ": \"boosters\" lists pre-play items 5 to 8: \"5,6\"";
                    return false;
                }
            }
            if (stage.count("balance")) {
                // This relies on "file" having been read above; without a file even "balance":
                // false is refused.
                if (!stage.at("balance").is<bool>() || entry.file.empty()) {
                    *fault = "stage " + std::to_string(stageNo) +
                             ": \"balance\" is true or false, beside a \"file\"";
                    return false;
                }
                entry.balance = stage.at("balance").get<bool>();
            }
            // An empty layout means that none was given. Only the number of rows is checked here,
            // not their cells.
            if (!entry.layout.empty() && entry.layout.size() != 9) {
                *fault = "stage " + std::to_string(stageNo) + ": a layout has nine rows";
                return false;
            }
        }
    }
    *plan = std::move(result);
    return true;
}

const StagePlanEntry* StagePlan::entry(int stageNo) const {
    // The same first stage number as in `read`: in area 2, stage 51 has index 0 and stage 100
    // index 49. A plan that was never read has no stages, so every lookup gives null.
    const int index = stageNo - (area * 50 - 49);
    if (index < 0 || index >= static_cast<int>(stages.size())) return nullptr;
    // The pointer leads into the plan's own vector, so it must not be used after the plan is
    // destroyed or read again.
    return &stages[index];
}
