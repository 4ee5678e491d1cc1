// bonbon-tool stage: decode, lint, pack and install stage files.
#include <picojson.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <map>
#include <thread>

#include "StageFormat.h"
#include "StageTilesets.h"
#include "ToolCommand.h"
#include "cli/JsonText.h"
#include "cli/Progress.h"
#include "commands/play/StagePlayCommand.h"
#include "deployment/DeploymentSettings.h"
#include "engine/core/Clock.h"
#include "engine/core/MainThreadQueue.h"
#include "engine/io/FileUtils.h"
#include "engine/io/Log.h"
#include "stage/StageDataManager.h"
#include "stage/StageJson.h"
#include "stage/StageLint.h"
#include "stage/StagePackage.h"

namespace {

using namespace tool;
namespace fs = std::filesystem;

// Runs the main thread's queue, as the frame loop would, until the condition holds.
template <class Condition>
void runUntil(Condition done) {
    // The condition is tested before the first drain, so a callback that already ran inside the
    // starting call costs no wait. There is no time limit: a caller must pass a condition that
    // failure makes true as well as success.
    while (!done()) {
        engine::MainThreadQueue::shared().drain();
        // Tested again because the drained work is what usually makes the condition true; without
        // this the loop would sleep once more for nothing.
        if (done()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Keeps the engine's log lines off stderr (the tool's errors are one line each) and remembers
// the last error, to name the cause in that line.
class QuietLog {
public:
    // setSink hands back the sink it replaces, which is kept for the destructor. The new sink
    // captures this object, so the object must stay where it was built for as long as the sink is
    // set. Lines below Error are dropped, and a later error overwrites an earlier one.
    QuietLog() {
        previous_ = engine::Log::setSink([this](engine::LogLevel level, std::string_view line) {
            if (level >= engine::LogLevel::Error) lastError_ = std::string(line);
        });
    }
    // Puts the former sink back on every way out of the scope, early returns included, so the
    // engine never calls into a dead object.
    ~QuietLog() { engine::Log::setSink(previous_); }
    // Reading also empties the stored text, so an error told for one area is not told again as the
    // cause of the next one's failure.
    std::string takeLastError() { return std::exchange(lastError_, std::string()); }

private:
    engine::Log::Sink previous_;
    std::string lastError_;
};

// The stage number of a stage file: from --stage N when given, else from its name "stage_N.json",
// so a designer's draft under any name can be read as the stage it is meant to be.
int stageNoFor(const CommandLine& line, const std::string& path, int option) {
    // An option that was given wins even when the file name carries another number. The caller
    // must treat 0 as "no number found".
    if (line.given("--stage")) return option;
    return StageLint::stageNoFromFileName(fs::path(path).filename().string());
}

// Settles the stage number first, since StageJson::decode needs it beside the path, then prints
// either the decoded JSON on stdout or one error line. Nothing is written to disk.
int decode(const std::vector<std::string>& args) {
    CommandLine line("stage decode",
                     "Prints a stage file's rules and grids as the game reads them, as JSON.");
    std::string path;
    int stageOption = 0;
    line.app.add_option("PATH", path, "The stage file")->required();
    // The range starts at 1, which leaves 0 free to mean that no number was given.
    line.app
        .add_option("--stage", stageOption,
                    "The stage number, when the file name does not carry it")
        ->check(CLI::Range(1, 100000));
    // parse yields an exit code when the command should end here; the option variables are
    // meaningful only once it yields none.
    if (const auto exit = line.parse(args)) return *exit;
    const int stageNo = stageNoFor(line, path, stageOption);
    if (stageNo == 0)
        return fail(kExitBadInput, path,
                    "the name does not carry a stage number (stage_N.json): give --stage N");
    StageDecoding decoding;
    StageFault refused;
    if (!StageJson::decode(path, stageNo, decoding, &refused))
        return fail(kExitBadInput, refused.file, refused.fault);
    std::cout << StageJson::write(decoding) << "\n";
    return kExitOk;
}

// Keeps the order of the faults; no faults give an empty array, so the member is present in lint's
// output either way.
picojson::value faultList(const std::vector<StageFault>& faults) {
    picojson::array list;
    for (const StageFault& fault : faults) {
        picojson::object entry;
        entry["file"] = picojson::value(fault.file);
        entry["fault"] = picojson::value(fault.fault);
        list.emplace_back(entry);
    }
    return picojson::value(list);
}

// Reports each fault twice: in the JSON document for programs, and through fail as a line of its
// own for people. The exit code comes from the report alone, and a clean run still prints the
// document.
int lint(const std::vector<std::string>& args) {
    CommandLine line("stage lint",
                     "Checks one stage file, or every stage file of a folder, and lists every "
                     "fault; exit 2 if any. Places are given as the Tiled editor shows them (x "
                     "from the left, y from the top row) beside the game's own board rows, which "
                     "count from the bottom.");
    std::string dir;
    int stageOption = 0;
    line.app.add_option("PATH", dir, "The stages folder, or one stage file")->required();
    line.app
        .add_option("--stage", stageOption,
                    "For one file: the stage number, when the file name does not carry it")
        ->check(CLI::Range(1, 100000));
    if (const auto exit = line.parse(args)) return *exit;
    // The option is passed on as 0 when it was not given; lintPath itself tells a folder from a
    // single file.
    const StageLint::Report report = StageLint::lintPath(dir, stageOption);
    picojson::object out;
    out["dir"] = picojson::value(dir);
    out["files"] = picojson::value(static_cast<double>(report.files));
    out["faults"] = faultList(report.faults);
    out["ok"] = picojson::value(report.faults.empty());
    std::cout << cli::jsonText(picojson::value(out)) << "\n";
    // The value fail returns is ignored here on purpose of listing all faults; the return below
    // picks the code.
    for (const StageFault& problem : report.faults)
        fail(kExitBadInput, problem.file, problem.fault);
    return report.faults.empty() ? kExitOk : kExitBadInput;
}

// Gives the time in the machine's own time zone, in the longer of the two forms that pack accepts
// for --date, so the default date passes the same check as a typed one.
std::string localTimeText(std::int64_t time) {
    const std::time_t seconds = static_cast<std::time_t>(time);
    std::tm fields{};
    localtime_r(&seconds, &fields);
    // A four-digit year makes 19 characters and the closing null, well inside the 32.
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &fields);
    return text;
}

// The dates of the manifest already in the content folder, by area, with the address each
// was served at; empty when there is none (a first pack) or it cannot be read.
std::map<int, std::pair<std::string, std::string>> previousDates(const std::string& manifestPath) {
    // Area number to a pair of address (first) and date (second). pack depends on that order.
    std::map<int, std::pair<std::string, std::string>> dates;
    const auto text = engine::FileUtils::shared().tryReadText(manifestPath);
    picojson::value manifest;
    // picojson::parse returns its error text, so a non-empty result means the manifest is
    // malformed. A missing, malformed or non-array manifest gives the empty map, which pack
    // handles like a first pack.
    if (!text || !picojson::parse(manifest, *text).empty() || !manifest.is<picojson::array>())
        return dates;
    for (const auto& entry : manifest.get<picojson::array>()) {
        // A member the entry lacks reads as null and fails its type test, so an incomplete entry
        // is passed over while the others still count.
        if (!entry.get("map_no").is<double>() || !entry.get("url").is<std::string>() ||
            !entry.get("date").is<std::string>())
            continue;
        // Should an area be listed twice, the later entry replaces the earlier.
        dates[static_cast<int>(entry.get("map_no").get<double>())] = {
            entry.get("url").get<std::string>(), entry.get("date").get<std::string>()};
    }
    return dates;
}

// Works in three stages: check the address, the date and the whole stages folder; build each
// area's zip and compare it with the one in place to settle its date; then write the manifest and
// print a summary. The comparison needs both the old manifest and the old zips, so the output
// folder has to be the one used last time for dates to carry over.
int pack(const std::vector<std::string>& args) {
    CommandLine line("stage pack",
                     "Packs a stages folder into area packages and their manifest, as the content "
                     "server serves them.");
    std::string dir, outDir, baseUrl, dateOption;
    line.app.add_option("DIR", dir, "The stages folder")->required();
    line.app.add_option("--out", outDir, "The content folder to write into")->required();
    line.app
        .add_option("--base-url", baseUrl, "The content base address the packages are served from")
        ->required();
    line.app.add_option("--date", dateOption,
                        "The date of the packages that changed (YYYY-MM-DD [HH:MM:SS]); now by "
                        "default");
    bool redateAll = false;
    line.app.add_flag("--redate-all", redateAll,
                      "Give every package the date, changed or not: every player downloads "
                      "every area again");
    if (const auto exit = line.parse(args)) return *exit;
    // rfind with position 0 can match only at the start, so this is a prefix test. It also rules
    // out an empty address, which the call to back() below relies on.
    if (baseUrl.rfind("http://", 0) != 0 && baseUrl.rfind("https://", 0) != 0)
        return fail(kExitBadInput, baseUrl, "not an http or https address");
    // Makes the address come out the same with or without a final slash. That matters beyond
    // joining: the whole package address is compared with the previous manifest's, and a
    // difference there counts as a change.
    if (baseUrl.back() != '/') baseUrl += '/';
    // Typed or taken from the clock, the date is parsed before any file is touched; 0 is the
    // parser's answer for text that is no date.
    std::string date = line.given("--date") ? dateOption : localTimeText(engine::Clock::time());
    if (StageDataManager::parseManifestDate(date) == 0)
        return fail(kExitBadInput, date, "not a date (YYYY-MM-DD or YYYY-MM-DD HH:MM:SS)");

    // The whole folder is linted before the output folder is created, so one faulty stage stops
    // the pack with nothing written.
    const StageLint::Report report = StageLint::lintDirectory(dir);
    if (!report.faults.empty()) {
        for (const StageFault& problem : report.faults)
            fail(kExitBadInput, problem.file, problem.fault);
        return kExitBadInput;
    }

    // Adding the count less one before dividing rounds up, so areas are numbered from 1. If an
    // area held 20 stages, stage 1 would give 20 / 20 = 1, stage 20 would give 39 / 20 = 1 and
    // stage 21 would give 40 / 20 = 2. The map keeps areas in rising order, which becomes the
    // order of the manifest.
    std::map<int, std::vector<int>> areas;
    for (int stageNo : report.stageNos)
        areas[(stageNo + StageDataManager::StageCountPerMap - 1) /
              StageDataManager::StageCountPerMap]
            .push_back(stageNo);

    engine::FileUtils& files = engine::FileUtils::shared();
    // The same "pomvale/map/" path is spelled again in each package's address below; the two must
    // agree for the content server to find the files. The final slash lets file names be appended
    // directly.
    const std::string mapDir = (fs::path(outDir) / "pomvale" / "map").string() + "/";
    if (!files.createDirectory(mapDir)) return fail(kExitFailure, mapDir, "cannot be created");
    const std::string source = dir.back() == '/' ? dir : dir + "/";

    // A player downloads an area again when its date is later than the one installed, so an
    // area whose package comes out the same keeps its date: adding an area, or mending one,
    // must not send every player every area again. (The packages are made the same way each
    // time: no times are stored in them.)
    const std::string manifestPath = mapDir + "manifest.json";
    // With --redate-all the map is left empty, so no area finds a former entry and each keeps the
    // defaults set in the loop: changed, with this run's date. The decltype only gives both
    // branches the same type.
    const auto previous = redateAll ? decltype(previousDates("")){} : previousDates(manifestPath);
    picojson::array manifest, areaList, warnings;
    cli::Progress progress("stage pack", static_cast<long>(areas.size()));
    long packed = 0;
    for (const auto& [mapNo, stageNos] : areas) {
        // Shows the number of areas finished before this one, hence the increment after use.
        progress.update(packed++);
        std::vector<StagePackage::File> entries;
        for (int stageNo : stageNos) {
            const std::string name = StageDataManager::getFileName(stageNo);
            // Taken as raw text and stored unaltered; the byte comparison further down sees any
            // edit to a stage file, even one of spacing.
            auto bytes = files.tryReadText(source + name);
            if (!bytes) return fail(kExitFailure, source + name, "cannot be read");
            entries.push_back({name, std::move(*bytes)});
        }
        std::string error;
        // An empty result is the failure signal, with the reason in error.
        const std::string zip = StagePackage::makeZip(entries, &error);
        if (zip.empty()) return fail(kExitFailure, "area " + std::to_string(mapNo), error);
        const std::string fileName = "stage_" + std::to_string(mapNo) + ".zip";
        const std::string url = baseUrl + "pomvale/map/" + fileName;
        // These defaults stand for an area that is new to the manifest or whose address differs
        // from the one recorded; the block below can only soften them for an area served from the
        // same place.
        std::string areaDate = date;
        bool changed = true;
        // Both the number and the address must match. After a move to another base address an area
        // counts as changed even if its bytes are equal.
        if (const auto before = previous.find(mapNo);
            before != previous.end() && before->second.first == url) {
            const auto old = files.tryReadBytes(mapDir + fileName);
            // A zip that is gone from the folder counts as changed, so it is written again.
            changed = !old || std::string(old->begin(), old->end()) != zip;
            if (!changed) {
                // The recorded text is copied as it stands. When the bytes differ instead, the
                // branch after this one requires a strictly later date; an equal one is refused
                // too.
                areaDate = before->second.second;
            } else if (StageDataManager::parseManifestDate(date) <=
                       StageDataManager::parseManifestDate(before->second.second)) {
                // An earlier date would leave every player on the old package.
                return fail(kExitBadInput, date,
                            "area " + std::to_string(mapNo) +
                                " changed but this date is not "
                                "later than its previous one (" +
                                before->second.second + ")");
            }
        }
        // An unchanged zip is left alone on disk, but its entry still goes into the manifest
        // below.
        if (changed && !files.writeBytes(mapDir + fileName, zip.data(), zip.size()))
            return fail(kExitFailure, mapDir + fileName, "cannot be written");

        picojson::object entry;
        entry["map_no"] = picojson::value(static_cast<double>(mapNo));
        entry["url"] = picojson::value(url);
        entry["date"] = picojson::value(areaDate);
        // Every area is listed, changed or not, because the manifest is rewritten whole and not
        // patched.
        manifest.emplace_back(entry);

        picojson::object area;
        area["mapNo"] = picojson::value(static_cast<double>(mapNo));
        area["file"] = picojson::value(mapDir + fileName);
        area["url"] = picojson::value(url);
        area["stages"] = picojson::value(static_cast<double>(stageNos.size()));
        area["date"] = picojson::value(areaDate);
        area["changed"] = picojson::value(changed);
        areaList.emplace_back(area);
        // Having too few stages is a warning in the output, not a fault: the package is still made
        // and the exit code stays 0.
        if (stageNos.size() < static_cast<size_t>(StageDataManager::StageCountPerMap))
            warnings.emplace_back("area " + std::to_string(mapNo) + " has " +
                                  std::to_string(stageNos.size()) + " of " +
                                  std::to_string(StageDataManager::StageCountPerMap) +
                                  " stages: the game downloads it again at every start");
    }
    progress.clear();
    // Comes after the loop, when each package it lists has been written or found unchanged.
    if (!files.writeText(manifestPath, cli::jsonText(picojson::value(manifest), true)))
        return fail(kExitFailure, manifestPath, "cannot be written");

    picojson::object out;
    out["manifest"] = picojson::value(manifestPath);
    // This is the date of the run; areas that did not change show their own older date in the
    // list.
    out["date"] = picojson::value(date);
    out["areas"] = picojson::value(areaList);
    out["warnings"] = picojson::value(warnings);
    std::cout << cli::jsonText(picojson::value(out)) << "\n";
    return kExitOk;
}

// Drives the game's own StageDataManager: fetch the manifest, then load the areas marked as
// needing an update, one after another. The manager answers through callbacks, and runUntil turns
// each request into a blocking step. One JSON line is printed per area.
int install(const std::vector<std::string>& args) {
    CommandLine line("stage install",
                     "Installs the area packages a manifest lists into a writable folder, as the "
                     "loading screen does.");
    std::string baseUrl, dir;
    line.app.add_option("BASE_URL", baseUrl, "The content base address")->required();
    line.app.add_option("--dir", dir, "The writable folder (stages go to DIR/stages)")->required();
    if (const auto exit = line.parse(args)) return *exit;
    if (baseUrl.rfind("http://", 0) != 0 && baseUrl.rfind("https://", 0) != 0)
        return fail(kExitBadInput, baseUrl, "not an http or https address");
    // The folder has to be set first: the test that follows asks FileUtils for its writable path
    // instead of using the argument.
    engine::FileUtils::shared().setWritablePath(dir);
    if (!engine::FileUtils::shared().isDirectoryExist(engine::FileUtils::shared().writablePath()))
        return fail(kExitFailure, dir, "cannot be created");
    // Must come before loadManifest and getManifestUrl, neither of which is passed an address.
    DeploymentSettings::set(DeploymentSettingsKey::ContentBaseUrl, baseUrl);

    // Created after the argument checks and alive until the return, so it covers both the manifest
    // request and the area downloads.
    QuietLog log;
    // Two flags, because done must end the wait on failure too, while loaded tells success apart.
    // An empty manifest is thus a success with no areas.
    bool done = false, loaded = false;
    std::vector<StageDataManifest> entries;
    // The callbacks write to locals by reference, which holds because the wait below does not end
    // until one of them has run.
    StageDataManager::loadManifest(
        [&](std::vector<StageDataManifest> list) {
            entries = std::move(list);
            done = loaded = true;
        },
        [&] { done = true; });
    runUntil([&] { return done; });
    if (!loaded) {
        const std::string cause = log.takeLastError();
        return fail(kExitFailure, StageDataManager::getManifestUrl(),
                    "the manifest could not be loaded" + (cause.empty() ? "" : ": " + cause));
    }

    // One failed area does not stop the rest; it is remembered here for the exit code.
    bool allInstalled = true;
    cli::Progress progress("stage install", static_cast<long>(entries.size()));
    long looked = 0;
    for (const StageDataManifest& entry : entries) {
        progress.update(looked++);
        bool installed = false;
        // An area that is up to date is skipped and printed with "installed" false. That is no
        // failure: the test below also looks at needUpdate.
        if (entry.needUpdate) {
            bool finished = false;
            // The next load starts only after this one has finished, which is what lets the last
            // logged error be laid to this area.
            StageDataManager::load(
                entry,
                [&] {
                    installed = true;
                    finished = true;
                },
                [&] { finished = true; });
            runUntil([&] { return finished; });
        }
        // Takes the progress display away before the result line is printed.
        progress.clear();
        // Written by hand to keep the members in the order the tool's users read them.
        std::cout << "{\"mapNo\":" << entry.mapNo
                  << ",\"needUpdate\":" << (entry.needUpdate ? "true" : "false")
                  << ",\"installed\":" << (installed ? "true" : "false") << "}" << std::endl;
        if (entry.needUpdate && !installed) {
            allInstalled = false;
            // Taken only on failure, and emptied by the taking.
            const std::string cause = log.takeLastError();
            fail(kExitFailure, entry.url,
                 "area " + std::to_string(entry.mapNo) + " was not installed" +
                     (cause.empty() ? "" : ": " + cause));
        }
    }
    return allInstalled ? kExitOk : kExitFailure;
}

// Maps each subcommand's name to its help text and handler. The handlers share one signature,
// taking the argument words and returning the exit code, so a new subcommand needs just a row
// here.
int run(const std::vector<std::string>& args) {
    return dispatch(
        "stage", "Stage files: decode, check, format, pack, install and play them.", args,
        {
            {"decode", "Print a stage file as the game reads it", decode},
            {"lint", "Check a stage file or every stage file of a folder", lint},
            {"pack", "Pack a stages folder into area packages and a manifest", pack},
            {"install", "Install the area packages a manifest lists", install},
            {"tilesets", "Give stage files complete tilesets for the Tiled editor",
             runStageTilesets},
            {"format", "Bring Tiled-saved stage files back to the repository's form",
             runStageFormat},
            {"outline", "Draw the outline layers of stage files from their cells", runStageOutline},
            {"play", "Play a stage in a window", stageplay::runStagePlay},
        });
}

// A namespace-scope object: its constructor runs at program start and hands over the command's
// name, summary and entry point, so run needs no declaration in a header.
const ToolRegistration registration({"stage", "Decode, check, pack, install and play stage files",
                                     run});

}  // namespace
