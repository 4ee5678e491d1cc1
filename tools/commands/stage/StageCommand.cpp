// bonbon-tool stage: decode, lint, pack and install stage files.
#include <picojson.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <map>
#include <thread>

#include "ToolCommand.h"
#include "commands/play/StagePlayCommand.h"
#include "engine/core/Clock.h"
#include "engine/core/MainThreadQueue.h"
#include "engine/io/FileUtils.h"
#include "engine/io/Log.h"
#include "platform/DeploymentSettings.h"
#include "stage/StageDataManager.h"
#include "stage/StageJson.h"
#include "stage/StageLint.h"
#include "stage/StagePackage.h"

namespace {

using namespace tool;
namespace fs = std::filesystem;

constexpr const char* kUsage =
    "stage decode PATH | lint DIR | pack DIR --out OUT --base-url URL [--date DATE] | "
    "install BASE_URL --dir DIR | play PATH [--auto] [--seed S]";


// Runs the main thread's queue, as the frame loop would, until the condition holds.
template <class Condition>
void runUntil(Condition done) {
    while (!done()) {
        engine::MainThreadQueue::shared().drain();
        if (done()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Keeps the engine's log lines off stderr (the tool's errors are one line each) and remembers
// the last error, to name the cause in that line.
class QuietLog {
public:
    QuietLog() {
        previous_ = engine::Log::setSink([this](engine::LogLevel level, std::string_view line) {
            if (level >= engine::LogLevel::Error) lastError_ = std::string(line);
        });
    }
    ~QuietLog() { engine::Log::setSink(previous_); }
    std::string takeLastError() { return std::exchange(lastError_, std::string()); }

private:
    engine::Log::Sink previous_;
    std::string lastError_;
};

bool onlyPositional(const ToolOptions& options, size_t count, std::string& fault) {
    if (!options.error().empty()) {
        fault = options.error();
        return false;
    }
    if (options.positional().size() != count) {
        fault = "usage: bonbon-tool " + std::string(kUsage);
        return false;
    }
    return true;
}

int decode(const std::vector<std::string>& args) {
    ToolOptions options(args, {});
    std::string fault;
    if (!onlyPositional(options, 1, fault)) return fail(kExitBadInput, "stage decode", fault);
    const std::string path = options.positional()[0];
    const int stageNo = StageLint::stageNoFromFileName(fs::path(path).filename().string());
    if (stageNo == 0) return fail(kExitBadInput, path, "not a stage file name (stage_N.json)");
    StageDecoding decoding;
    StageFault refused;
    if (!StageJson::decode(path, stageNo, decoding, &refused))
        return fail(kExitBadInput, refused.file, refused.fault);
    std::cout << StageJson::write(decoding) << "\n";
    return kExitOk;
}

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

int lint(const std::vector<std::string>& args) {
    ToolOptions options(args, {});
    std::string fault;
    if (!onlyPositional(options, 1, fault)) return fail(kExitBadInput, "stage lint", fault);
    const std::string dir = options.positional()[0];
    const StageLint::Report report = StageLint::lintDirectory(dir);
    picojson::object out;
    out["dir"] = picojson::value(dir);
    out["files"] = picojson::value(static_cast<double>(report.files));
    out["faults"] = faultList(report.faults);
    out["ok"] = picojson::value(report.faults.empty());
    std::cout << picojson::value(out).serialize() << "\n";
    for (const StageFault& problem : report.faults)
        fail(kExitBadInput, problem.file, problem.fault);
    return report.faults.empty() ? kExitOk : kExitBadInput;
}

std::string localTimeText(std::int64_t time) {
    const std::time_t seconds = static_cast<std::time_t>(time);
    std::tm fields{};
    localtime_r(&seconds, &fields);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &fields);
    return text;
}

int pack(const std::vector<std::string>& args) {
    ToolOptions options(args, {"out", "base-url", "date"});
    std::string fault;
    if (!onlyPositional(options, 1, fault)) return fail(kExitBadInput, "stage pack", fault);
    if (!options.has("out") || !options.has("base-url"))
        return fail(kExitBadInput, "stage pack", "--out and --base-url are required");
    const std::string dir = options.positional()[0];
    const std::string outDir = options.get("out");
    std::string baseUrl = options.get("base-url");
    if (baseUrl.rfind("http://", 0) != 0 && baseUrl.rfind("https://", 0) != 0)
        return fail(kExitBadInput, baseUrl, "not an http or https address");
    if (baseUrl.back() != '/') baseUrl += '/';
    std::string date =
        options.has("date") ? options.get("date") : localTimeText(engine::Clock::time());
    if (StageDataManager::parseManifestDate(date) == 0)
        return fail(kExitBadInput, date, "not a date (YYYY-MM-DD or YYYY-MM-DD HH:MM:SS)");

    const StageLint::Report report = StageLint::lintDirectory(dir);
    if (!report.faults.empty()) {
        for (const StageFault& problem : report.faults)
            fail(kExitBadInput, problem.file, problem.fault);
        return kExitBadInput;
    }

    std::map<int, std::vector<int>> areas;
    for (int stageNo : report.stageNos)
        areas[(stageNo + StageDataManager::StageCountPerMap - 1) /
              StageDataManager::StageCountPerMap]
            .push_back(stageNo);

    engine::FileUtils& files = engine::FileUtils::shared();
    const std::string mapDir = (fs::path(outDir) / "pomvale" / "map").string() + "/";
    if (!files.createDirectory(mapDir)) return fail(kExitFailure, mapDir, "cannot be created");
    const std::string source = dir.back() == '/' ? dir : dir + "/";

    picojson::array manifest, areaList, warnings;
    for (const auto& [mapNo, stageNos] : areas) {
        std::vector<StagePackage::File> entries;
        for (int stageNo : stageNos) {
            const std::string name = StageDataManager::getFileName(stageNo);
            auto bytes = files.tryReadText(source + name);
            if (!bytes) return fail(kExitFailure, source + name, "cannot be read");
            entries.push_back({name, std::move(*bytes)});
        }
        std::string error;
        const std::string zip = StagePackage::makeZip(entries, &error);
        if (zip.empty()) return fail(kExitFailure, "area " + std::to_string(mapNo), error);
        const std::string fileName = "stage_" + std::to_string(mapNo) + ".zip";
        if (!files.writeBytes(mapDir + fileName, zip.data(), zip.size()))
            return fail(kExitFailure, mapDir + fileName, "cannot be written");
        const std::string url = baseUrl + "pomvale/map/" + fileName;

        picojson::object entry;
        entry["map_no"] = picojson::value(static_cast<double>(mapNo));
        entry["url"] = picojson::value(url);
        entry["date"] = picojson::value(date);
        manifest.emplace_back(entry);

        picojson::object area;
        area["mapNo"] = picojson::value(static_cast<double>(mapNo));
        area["file"] = picojson::value(mapDir + fileName);
        area["url"] = picojson::value(url);
        area["stages"] = picojson::value(static_cast<double>(stageNos.size()));
        areaList.emplace_back(area);
        if (stageNos.size() < static_cast<size_t>(StageDataManager::StageCountPerMap))
            warnings.emplace_back("area " + std::to_string(mapNo) + " has " +
                                  std::to_string(stageNos.size()) + " of " +
                                  std::to_string(StageDataManager::StageCountPerMap) +
                                  " stages: the game downloads it again at every start");
    }
    const std::string manifestPath = mapDir + "manifest.json";
    if (!files.writeText(manifestPath, picojson::value(manifest).serialize(true)))
        return fail(kExitFailure, manifestPath, "cannot be written");

    picojson::object out;
    out["manifest"] = picojson::value(manifestPath);
    out["date"] = picojson::value(date);
    out["areas"] = picojson::value(areaList);
    out["warnings"] = picojson::value(warnings);
    std::cout << picojson::value(out).serialize() << "\n";
    return kExitOk;
}

int install(const std::vector<std::string>& args) {
    ToolOptions options(args, {"dir"});
    std::string fault;
    if (!onlyPositional(options, 1, fault)) return fail(kExitBadInput, "stage install", fault);
    if (!options.has("dir")) return fail(kExitBadInput, "stage install", "--dir is required");
    const std::string baseUrl = options.positional()[0];
    if (baseUrl.rfind("http://", 0) != 0 && baseUrl.rfind("https://", 0) != 0)
        return fail(kExitBadInput, baseUrl, "not an http or https address");
    engine::FileUtils::shared().setWritablePath(options.get("dir"));
    if (!engine::FileUtils::shared().isDirectoryExist(engine::FileUtils::shared().writablePath()))
        return fail(kExitFailure, options.get("dir"), "cannot be created");
    DeploymentSettings::set(DeploymentSettingsKey::ContentBaseUrl, baseUrl);

    QuietLog log;
    bool done = false, loaded = false;
    std::vector<StageDataManifest> entries;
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

    bool allInstalled = true;
    for (const StageDataManifest& entry : entries) {
        bool installed = false;
        if (entry.needUpdate) {
            bool finished = false;
            StageDataManager::load(
                entry,
                [&] {
                    installed = true;
                    finished = true;
                },
                [&] { finished = true; });
            runUntil([&] { return finished; });
        }
        // Written by hand to keep the members in the order the tool's users read them.
        std::cout << "{\"mapNo\":" << entry.mapNo
                  << ",\"needUpdate\":" << (entry.needUpdate ? "true" : "false")
                  << ",\"installed\":" << (installed ? "true" : "false") << "}" << std::endl;
        if (entry.needUpdate && !installed) {
            allInstalled = false;
            const std::string cause = log.takeLastError();
            fail(kExitFailure, entry.url,
                 "area " + std::to_string(entry.mapNo) + " was not installed" +
                     (cause.empty() ? "" : ": " + cause));
        }
    }
    return allInstalled ? kExitOk : kExitFailure;
}

int run(const std::vector<std::string>& args) {
    if (args.empty())
        return fail(kExitBadInput, "stage", std::string("usage: bonbon-tool ") + kUsage);
    const std::string& command = args[0];
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (command == "decode") return decode(rest);
    if (command == "lint") return lint(rest);
    if (command == "pack") return pack(rest);
    if (command == "install") return install(rest);
    if (command == "play") return stageplay::runStagePlay(rest);
    return fail(kExitBadInput, "stage " + command,
                std::string("unknown; usage: bonbon-tool ") + kUsage);
}

const ToolRegistration registration({"stage", kUsage, run});

}  // namespace
