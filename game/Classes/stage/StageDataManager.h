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

#include <functional>
#include <string>
#include <vector>

#include "stage/StageData.h"
#include "stage/StageDataManifest.h"
#include "stage/StageFault.h"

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

    // The stage file parsed; a null document when it cannot be read or is not JSON.
    static rapidjson::Document getJson(int stageNo, StageFault* fault = nullptr);
    // The stage's rules; a record with `fault` set when the file is refused.
    static StageData readStageData(int stageNo);
};
