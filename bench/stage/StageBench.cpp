// Opening a stage as the play scene and the board do, and installing a 50-stage area package
// against the raw work it contains. The install benchmark also steps a 1 kHz main loop and
// reports the longest gap between two main-thread drains while the package installs.
//
//   build/bench/bench_stage --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "engine/core/MainThreadQueue.h"
#include "engine/io/FileUtils.h"
#include "engine/io/HttpClient.h"
#include "engine/io/TaskPool.h"
#include "stage/StageDataManager.h"
#include "stage/StagePackage.h"
#include "stage/StageReader.h"
#include "stage/StageTileManager.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// A scratch writable directory for the whole run.
class Scratch {
public:
    Scratch() {
        std::string pattern = (fs::temp_directory_path() / "bonbon-stage-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        path_ = pattern + "/";
        engine::FileUtils::shared().setWritablePath(path_);
    }
    ~Scratch() {
        engine::FileUtils::shared().setWritablePath("");
        std::error_code error;
        fs::remove_all(path_, error);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

Scratch& scratch() {
    static Scratch instance;
    return instance;
}

std::string contentStage(int stageNo) {
    return readFile(std::string(BONBON_SOURCE_DIR) + "/content/stages/stage_" +
                    std::to_string(stageNo) + ".json");
}

// Stages 1 to 50 made of the first area's ten stages, as a served package would hold them.
const std::vector<StagePackage::File>& areaFiles() {
    static const std::vector<StagePackage::File> files = [] {
        std::vector<StagePackage::File> list;
        for (int stageNo = 1; stageNo <= 50; ++stageNo)
            list.push_back({"stage_" + std::to_string(stageNo) + ".json",
                            contentStage((stageNo - 1) % 10 + 1)});
        return list;
    }();
    return files;
}

const std::string& areaZip() {
    static const std::string zip = StagePackage::makeZip(areaFiles());
    return zip;
}

void BM_OpenStage(benchmark::State& state) {
    scratch();
    const std::string dir = StageDataManager::getDirPath();
    std::ofstream(dir + "stage_10.json") << contentStage(10);
    for (auto _ : state) {
        // The play record's rules, then the board's four grid loaders: each parses the file.
        StageData rules = StageDataManager::readStageData(10);
        auto back = StageTileManager::loadStageTileBackData(10);
        auto front = StageTileManager::loadStageTileFrontData(10);
        auto balls = StageTileManager::loadStageBallType(10);
        auto frames = StageTileManager::loadStageFrameData(10);
        benchmark::DoNotOptimize(rules);
        benchmark::DoNotOptimize(back);
        benchmark::DoNotOptimize(front);
        benchmark::DoNotOptimize(balls);
        benchmark::DoNotOptimize(frames);
    }
}
BENCHMARK(BM_OpenStage)->Unit(benchmark::kMicrosecond);

void BM_ParseStageText(benchmark::State& state) {
    const std::string text = contentStage(10);
    for (auto _ : state) {
        rapidjson::Document document;
        benchmark::DoNotOptimize(StageReader::parse(text, "stage_10.json", document));
        benchmark::DoNotOptimize(StageReader::check(document, "stage_10.json"));
    }
}
BENCHMARK(BM_ParseStageText)->Unit(benchmark::kMicrosecond);

// The install, as the loading scene runs it from a downloaded reply, with the main thread
// stepping frames at 1 kHz until the completion arrives.
void BM_InstallPackage(benchmark::State& state) {
    scratch();
    const std::string dir = scratch().path() + "install/";
    engine::FileUtils::shared().createDirectory(dir);
    auto reply = std::make_shared<engine::HttpResponse>();
    reply->succeeded = true;
    reply->statusCode = 200;
    reply->body = areaZip();
    double longestGap = 0, longestDrain = 0;
    int failures = 0;
    for (auto _ : state) {
        bool done = false, installed = false;
        StageDataManager::pushToUnzip(
            [&](bool ok) {
                installed = ok;
                done = true;
            },
            dir, reply);
        auto previous = Clock::now();
        auto nextFrame = previous;
        while (!done) {
            nextFrame += std::chrono::milliseconds(1);
            std::this_thread::sleep_until(nextFrame);
            const auto start = Clock::now();
            longestGap = std::max(
                longestGap, std::chrono::duration<double, std::milli>(start - previous).count());
            previous = start;
            engine::MainThreadQueue::shared().drain();
            longestDrain =
                std::max(longestDrain,
                         std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            if (Clock::now() > nextFrame + std::chrono::milliseconds(1)) nextFrame = Clock::now();
        }
        if (!installed) ++failures;
    }
    state.counters["maxMainGapMs"] = longestGap;
    state.counters["maxDrainMs"] = longestDrain;
    state.counters["failures"] = failures;
    state.counters["files"] = static_cast<double>(areaFiles().size());
}
BENCHMARK(BM_InstallPackage)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same work done directly on one thread: unpack every entry from memory and write it with
// the same atomic file write.
void BM_RawUnzipAndWrite(benchmark::State& state) {
    scratch();
    const std::string dir = scratch().path() + "raw/";
    engine::FileUtils::shared().createDirectory(dir);
    const std::string& zip = areaZip();
    for (auto _ : state) {
        StagePackage::Reader reader(zip.data(), zip.size());
        StagePackage::Entry entry;
        std::vector<std::uint8_t> bytes;
        for (bool more = reader.first(entry); more; more = reader.next(entry)) {
            if (!reader.read(bytes)) state.SkipWithError("unzip failed");
            if (!engine::FileUtils::shared().writeBytes(dir + entry.name, bytes))
                state.SkipWithError("write failed");
        }
    }
}
BENCHMARK(BM_RawUnzipAndWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

// For scale: the same files written without the atomic, flushed write.
void BM_RawUnzipAndPlainWrite(benchmark::State& state) {
    scratch();
    const std::string dir = scratch().path() + "plain/";
    engine::FileUtils::shared().createDirectory(dir);
    const std::string& zip = areaZip();
    for (auto _ : state) {
        StagePackage::Reader reader(zip.data(), zip.size());
        StagePackage::Entry entry;
        std::vector<std::uint8_t> bytes;
        for (bool more = reader.first(entry); more; more = reader.next(entry)) {
            reader.read(bytes);
            FILE* file = std::fopen((dir + entry.name).c_str(), "wb");
            if (!file) state.SkipWithError("open failed");
            std::fwrite(bytes.data(), 1, bytes.size(), file);
            std::fclose(file);
        }
    }
}
BENCHMARK(BM_RawUnzipAndPlainWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
