#include "stage/StageLint.h"

#include <algorithm>
#include <filesystem>
#include <map>

#include "stage/StageReader.h"
#include "stage/StageTypes.h"

namespace {

std::string cellName(size_t row, size_t column) {
    return "(" + std::to_string(row) + ", " + std::to_string(column) + ")";
}

// Where the reader stops reading conditions, and what else the file names that it never reads.
void lintConditionList(const rapidjson::Value& document, std::vector<std::string>& faults) {
    rapidjson::Document scratch;
    const rapidjson::Value* bag = StageReader::propertyObject(document, scratch);
    if (!bag) return;
    auto has = [&](const std::string& key) { return bag->HasMember(key.c_str()); };
    // The reader looks at indexes 0 to `stop`; whatever lies beyond is never read.
    int stop = 0;
    for (;; ++stop) {
        const std::string index = std::to_string(stop);
        const std::string typeKey = "clear_type_" + index, valueKey = "clear_value_" + index;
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
        const std::string text = name.IsString() ? name.GetString() : "";
        const auto type = kClear::fromName(text);
        if (!type) {
            faults.push_back(typeKey + " \"" + text +
                             "\" is no clear condition name; the condition list ends there");
            break;
        }
        if (*type == kClear::Score) {
            if (stop > 0)
                faults.push_back(typeKey +
                                 " is \"score\", which replaces the conditions before it");
            break;
        }
    }
    for (const auto& member : bag->GetObject()) {
        const std::string key = member.name.GetString();
        for (const std::string prefix : {"clear_type_", "clear_value_"}) {
            if (key.rfind(prefix, 0) != 0) continue;
            const std::string digits = key.substr(prefix.size());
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
                    std::vector<std::string>& faults) {
    const StageTileFrontGrid front = StageReader::loadStageTileFrontData(document);
    const StageBallGrid balls = StageReader::loadStageBallType(document);
    auto unknown = [&](const char* layer, size_t row, size_t column, int id, const char* known) {
        faults.push_back(std::string("the \"") + layer + "\" value at " + cellName(row, column) +
                         " is gimmick " + std::to_string(id) + ", which the game does not know (" +
                         known + ")");
    };
    for (size_t row = 0; row < back.size(); ++row) {
        for (size_t column = 0; column < back[row].size(); ++column) {
            const int backId = back[row][column].gimmickBack;
            if (backId < kGimmickBack::None || backId > kGimmickBack::DoubleJelly)
                unknown("gim_back", row, column, backId, "1 or 2");
            if (row < front.size() && column < front[row].size()) {
                const int frontId = front[row][column].gimmickFront;
                if (frontId < kGimmickFront::None || frontId == 8 ||
                    frontId > kGimmickFront::WaffleTile)
                    unknown("gim_front", row, column, frontId, "1 to 7, 9 to 13");
            }
            if (row < balls.size() && column < balls[row].size()) {
                const int ballId = balls[row][column];
                if (ballId < kGimmickBall::None || ballId > kGimmickBall::RandomWallChoco)
                    unknown("gim_ball", row, column, ballId, "1 to 47");
            }
        }
    }
}

std::vector<std::string> lintRules(const rapidjson::Value& document, int stageNo) {
    std::vector<std::string> faults;
    const StageData data = StageReader::readStageData(
        document, stageNo, [&] { return StageReader::loadStageJellyCount(document); });
    const StageTileBackGrid back = StageReader::loadStageTileBackData(document);

    if (data.width != 9 || data.height != 9)
        faults.push_back("the board is " + std::to_string(data.width) + " x " +
                         std::to_string(data.height) + "; the game plays 9 x 9 boards");
    if (data.stepLimit < 1 && data.timeLimit < 1)
        faults.push_back("no step limit and no time limit (\"step_limit\" or \"time_limit\")");
    if (data.stepLimit >= 1 && data.timeLimit >= 1)
        faults.push_back("both a step limit and a time limit; only the step limit is played");
    if (data.scores.size() < 3)
        faults.push_back(std::to_string(data.scores.size()) +
                         " of the three score thresholds (\"score_0\" to \"score_2\")");
    else if (!(data.scores[0] < data.scores[1] && data.scores[1] < data.scores[2]))
        faults.push_back("the score thresholds do not increase");

    lintConditionList(document, faults);
    lintGimmickIds(document, back, faults);

    bool hasDropExit = false, hasSpawner = false;
    for (const auto& row : back) {
        for (const StageTileBack& cell : row) {
            hasDropExit = hasDropExit || (cell.bg != 0 && cell.fallType == 1);
            hasSpawner = hasSpawner || (cell.bg != 0 && cell.fallType == 2);
        }
    }
    if (!hasSpawner)
        faults.push_back("no spawner (\"gim_fall\" kind 2): no new ball ever enters the board");
    for (size_t index = 0; index < data.conditions.size(); ++index) {
        const ClearCondition& condition = data.conditions[index];
        const std::string name = "\"" + std::string(kClear::getName(condition.type)) + "\"";
        if (condition.type == kClear::Jelly) {
            if (condition.value == 0)
                faults.push_back("a " + name + " condition but no jelly on the board");
            continue;
        }
        if (condition.type == kClear::Score) continue;
        if (condition.value <= 0)
            faults.push_back("the " + name + " condition's target is " +
                             std::to_string(condition.value) + "; it is met before the first move");
        if ((condition.type == kClear::Drop1 || condition.type == kClear::Drop2) && !hasDropExit)
            faults.push_back("a " + name + " condition but no drop exit on the board");
        const int colour = kClear::getBallType(condition.type);
        if (colour >= 0 && colour <= 5 && colour >= data.ballTypeCount)
            faults.push_back("a " + name + " condition counts a colour not in play " +
                             "(\"ball_type_count\" is " + std::to_string(data.ballTypeCount) + ")");
    }

    for (size_t row = 0; row < back.size(); ++row) {
        for (size_t column = 0; column < back[row].size(); ++column) {
            const StageTileBack& cell = back[row][column];
            if (cell.fallType == 0 && cell.warpId != 0)
                faults.push_back("the warp entrance " + std::to_string(cell.warpId) + " at " +
                                 cellName(row, column) + " has no exit");
            if (cell.fallType == 8 && cell.warpEnterRow < 0)
                faults.push_back("the warp exit " + std::to_string(cell.warpId) + " at " +
                                 cellName(row, column) + " has no entrance");
            if (cell.bg < 0)
                faults.push_back("the \"bg\" value at " + cellName(row, column) + " is negative");
        }
    }
    return faults;
}

}  // namespace

int StageLint::stageNoFromFileName(std::string_view name) {
    constexpr std::string_view prefix = "stage_", suffix = ".json";
    if (name.size() <= prefix.size() + suffix.size() || name.substr(0, prefix.size()) != prefix ||
        name.substr(name.size() - suffix.size()) != suffix)
        return 0;
    const std::string_view digits =
        name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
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
    if (fault) return {fault};
    return lintDocument(document, path, stageNo);
}

std::vector<StageFault> StageLint::lintDocument(const rapidjson::Value& document,
                                                const std::string& file, int stageNo) {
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
    if (!fs::is_directory(dirPath, error)) {
        report.faults.push_back({dirPath, "not a directory"});
        return report;
    }
    std::map<int, std::string> stages;
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(dirPath, error))
        if (entry.path().extension() == ".json") names.push_back(entry.path().filename().string());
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
    if (stages.empty() && names.empty()) report.faults.push_back({dirPath, "no stage files"});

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
