/*
 * Measures a stage file by running this same program again as a child process and turning the JSON
 * it prints into figures. A stage that exists only as text is first written to a temporary file,
 * because the child takes a path. A failed run is reported through a flag in the figures, while
 * the look-ahead rate is stricter and also refuses runs with faults or unfinished plays. The
 * figures can then be turned back into JSON for output.
 */
#include "commands/stagegen/StageMeasure.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "engine/core/JsonReader.h"
#include "engine/io/FileUtils.h"
#include "stage/StageDataManager.h"

namespace fs = std::filesystem;

Measured TableMeasure::play(const std::string& path, int stageNo, const std::string& player,
                            const std::string& options) const {
    // `ok` is still false here, so both early returns below hand back a failed measurement with
    // zeros in it.
    Measured measured;
    // The tool runs itself: the plays are `sim play`'s own, whoever asks for them.
    const std::string command = "'" + fs::read_symlink("/proc/self/exe").string() + "' sim play '" +
                                path + "' --plays " + std::to_string(plays) + " --seed " +
                                std::to_string(seed + stageNo) + " --check --player " + player +
                                " " + options + " 2>/dev/null";
    // The child's error output is discarded, so a failed run shows only as text that does not
    // parse or as too few plays.
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return measured;
    std::string output;
    char buffer[4096];
    for (std::size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, got);
    pclose(pipe);
    picojson::value value;
    if (!engine::json::parse(value, output).empty() || !value.is<picojson::object>())
        return measured;
    const picojson::object& object = value.get<picojson::object>();
    // A missing key or one that is not a number reads as 0, so output without "plays" ends with
    // `ok` false for any nonzero request.
    auto number = [&](const char* key) {
        const auto found = object.find(key);
        return found != object.end() && found->second.is<double>() ? found->second.get<double>()
                                                                   : 0.0;
    };
    measured.clearRate = number("clearRate");
    measured.meanMoves = number("meanMoves");
    measured.meanScore = number("meanScore");
    measured.plays = static_cast<int>(number("plays"));
    measured.unfinished = static_cast<int>(number("unfinished"));
    measured.faults = static_cast<int>(number("faults"));
    measured.meanCoins = number("meanCoins");
    if (object.count("stars") && object.at("stars").is<picojson::array>()) {
        const auto& stars = object.at("stars").get<picojson::array>();
        // The field has four slots: further entries are dropped, and a shorter list leaves the
        // rest at 0.
        for (std::size_t index = 0; index < stars.size() && index < 4; ++index)
            measured.stars[index] = static_cast<int>(stars[index].get<double>());
    }
    if (object.count("firstFault") && object.at("firstFault").is<std::string>())
        measured.firstFault = object.at("firstFault").get<std::string>();
    // This says only that the requested number of plays was reported; faults and unfinished plays
    // have to be checked separately.
    measured.ok = measured.plays == plays;
    return measured;
}

std::optional<double> TableMeasure::lookAheadRate(const std::string& text, int stageNo,
                                                  std::string* fault) const {
    // The stage's number comes from its file's name, so the file is named as in the stages
    // folder, in a folder of this process's own.
    const fs::path folder =
        fs::temp_directory_path() / ("stagegen-measure-" + std::to_string(getpid()));
    // With an error code the call does not throw; if the folder cannot be made, the write below
    // fails and gives the fault.
    std::error_code error;
    fs::create_directories(folder, error);
    const std::string path = (folder / StageDataManager::getFileName(stageNo)).string();
    std::optional<double> rate;
    if (!engine::FileUtils::shared().writeText(path, text)) {
        *fault = "cannot write " + path;
    } else {
        const Measured measured = play(path, stageNo, "lookahead");
        // A single fault or unfinished play discards the whole rate, even if the other 499 of 500
        // went well.
        if (measured.ok && !measured.faults && !measured.unfinished) {
            rate = measured.clearRate;
        } else {
            *fault = "the table's plays of stage " + std::to_string(stageNo) + " failed" +
                     (measured.firstFault.empty() ? "" : ": " + measured.firstFault);
        }
    }
    // The folder may go only now, since the child reads the file while `play` runs; this line is
    // reached after failures too.
    fs::remove_all(folder, error);
    return rate;
}

picojson::value measuredJson(const Measured& measured) {
    picojson::object out;
    out["clearRate"] = picojson::value(measured.clearRate);
    out["meanMoves"] = picojson::value(measured.meanMoves);
    out["meanScore"] = picojson::value(measured.meanScore);
    picojson::array stars;
    for (int count : measured.stars) stars.emplace_back(static_cast<double>(count));
    out["stars"] = picojson::value(stars);
    out["unfinished"] = picojson::value(static_cast<double>(measured.unfinished));
    out["faults"] = picojson::value(static_cast<double>(measured.faults));
    out["meanCoins"] = picojson::value(measured.meanCoins);
    if (!measured.firstFault.empty()) out["firstFault"] = picojson::value(measured.firstFault);
    return picojson::value(out);
}
