#pragma once

// Stage files on disk and their download: names and paths, counting stages and areas, area
// names, the manifest check and the area package install, and the stage's rules.
//
// It keeps nothing in memory: the stage files live in the writable directory's "stages" folder
// and one install time per area lives in the plain settings store. Every operation is called on
// the main thread and every callback is called there.
//
// A refused stage: readStageData gives a record whose `fault` names the file and the fault
// (isValid() is false). Such a stage cannot be opened; the stage dialog and the play scene tell
// the player it is not available (it is fixed by installing its area again) and stay put.

#include <rapidjson/document.h>

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "stage/StageData.h"
#include "stage/StageDataManifest.h"
#include "stage/StageFault.h"

namespace engine {
struct HttpResponse;
}

// The outcome of one package install, shared by its unpack task and its write tasks: any failure
// (a refused entry name, a damaged archive, a file that cannot be written) makes the package's
// final completion report false.
struct StageInstallState {
    std::string dirPath;
    std::atomic<bool> failed{false};
    std::atomic<int> filesWritten{0};
};

class StageDataManager {
public:
    static constexpr int StageCountPerMap = 50;

    // "stage_%d.json".
    static std::string getFileName(int stageNo);
    // The writable directory + "stages/" + the file name; the directory is created when missing.
    static std::string getFileFullPath(int stageNo);
    // The writable directory + "stages/" (with the trailing slash), created when missing.
    static std::string getDirPath();
    static bool isExistStageData(int stageNo);

    // n such that stage files 1 to n all exist and n + 1 does not.
    static int getCountAllStage();
    // getCountAllStage() / 50, rounded up.
    static int getCountAllMap();
    // stageNo / 50 rounded up, but at most getCountAllMap().
    static int getMapNoFromStageNo(int stageNo);
    // "sweets grassland" ... "jelly jungle" for 1 to 8, "COMING SOON" for 9; "" otherwise.
    static std::string getMapName(int mapNo);

    // The stored publication time of the area's installed package; 0 when none.
    static int getLastUpdate(int mapNo);
    static void saveLastUpdate(int mapNo, long time);

    // The content base address + "pomvale/map/manifest.json".
    static std::string getManifestUrl();
    // Downloads the manifest and decides for each area whether its package must be installed.
    static void loadManifest(std::function<void(std::vector<StageDataManifest>)> onSuccess,
                             std::function<void()> onFailure);
    // Downloads and installs one area package; on success its install time is saved.
    static void load(StageDataManifest entry, std::function<void()> onSuccess,
                     std::function<void()> onFailure);

    // The steps of load(), each usable on its own.
    // HTTP GET of a package; a 200 reply goes to pushToUnzip, anything else is onDone(false).
    static void downloadZip(const std::string& url, const std::string& dirPath,
                            std::function<void(bool)> onDone);
    // Queues the unpacking of a downloaded package into dirPath on the unpack queue. The reply is
    // held until the unpack task has finished and let go on the main thread. Every entry name is
    // checked before anything is written: one that could land outside dirPath (absolute, "..",
    // backslash, drive letter, NUL byte, or through a link below dirPath) refuses the whole
    // package, and nothing of it is written. onDone(true) once every file of the package is on
    // disk; onDone(false) when anything failed.
    static void pushToUnzip(std::function<void(bool)> onDone, const std::string& dirPath,
                            std::shared_ptr<const engine::HttpResponse> response);
    // Queues the (atomic) writing of one file on the file queue, which runs its tasks one at a
    // time in order; the task owns the bytes and frees them once written. Without bytes the task
    // writes nothing: queued after a package's files it completes after all of them. onDone, when
    // given, is called on the main thread with whether the write (or, with `install`, every write
    // of that package so far) succeeded.
    static void pushToWriteFile(std::function<void(bool)> onDone, const std::string& path,
                                std::unique_ptr<unsigned char[]> bytes, std::size_t size,
                                std::shared_ptr<StageInstallState> install = nullptr);

    // Names of the two background queues.
    static constexpr const char* UnzipQueue = "stage_unzip";
    static constexpr const char* FileQueue = "stage_file";

    // "2024-05-01", "2024/05/01 10:00:00" in local time, as the manifest's "date"; 0 for a text
    // in neither form.
    static long parseManifestDate(const std::string& text);
    // The manifest's entries, needUpdate still false; false (with the reason logged) when the
    // text is no manifest.
    static bool parseManifest(const std::string& text, std::vector<StageDataManifest>& entries);

    // The stage file parsed; a null document when it cannot be read or is not JSON.
    static rapidjson::Document getJson(int stageNo, StageFault* fault = nullptr);
    // The stage's rules; a record with `fault` set when the file is refused.
    static StageData readStageData(int stageNo);
};
