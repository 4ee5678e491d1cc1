// Stage files on disk: paths, counting, area names, install times, the manifest and its update
// rule, and what the loaders give for refused files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>

#include "StageFileBuilder.h"
#include "StageTestSupport.h"
#include "engine/io/Log.h"
#include "stage/StageDataManager.h"
#include "stage/StageTileManager.h"

using stagetest::ContentServer;
using stagetest::drainUntil;
using stagetest::ScratchDirectory;
using stagetest::StageFileBuilder;

namespace {

// Both ends of the range are included. The files hold only "{}", which is enough for checks that
// ask whether a file exists but carries no stage data.
void touchStages(const ScratchDirectory& scratch, int from, int to) {
    std::filesystem::create_directories(scratch.stages());
    for (int stageNo = from; stageNo <= to; ++stageNo)
        std::ofstream(scratch.stages() + StageDataManager::getFileName(stageNo)) << "{}";
}

// Runs the manifest check and returns its entries; fails the test on onFailure.
std::vector<StageDataManifest> checkManifest(bool* failed = nullptr) {
    std::vector<StageDataManifest> entries;
    bool done = false, failure = false;
    // The callbacks write to this function's locals by reference, so the wait below has to see one
    // of them run before the locals go away. A failure sets both flags, which ends the wait just
    // as a list does and leaves the entries empty.
    StageDataManager::loadManifest(
        [&](std::vector<StageDataManifest> list) {
            entries = std::move(list);
            done = true;
        },
        [&] { done = failure = true; });
    EXPECT_TRUE(drainUntil([&] { return done; }));
    // A caller that passes a pointer gets the outcome written either way, false as well as true,
    // so one flag can serve several calls in a row. Without a pointer, a failure fails the test.
    if (failed)
        *failed = failure;
    else
        EXPECT_FALSE(failure);
    return entries;
}

// Runs the test body with the local time zone set to the given one.
class TimeZone {
public:
    explicit TimeZone(const char* zone) {
        // The old value is copied into a string before setenv runs, because the pointer from
        // getenv may no longer be valid afterwards. hadOld_ keeps a variable that was unset apart
        // from one that was set to an empty text.
        if (const char* old = std::getenv("TZ")) old_ = old, hadOld_ = true;
        setenv("TZ", zone, 1);
        // Changing the variable is not enough by itself: some conversions, such as localtime_r,
        // need not look at it again until tzset has been called.
        tzset();
    }
    ~TimeZone() {
        if (hadOld_)
            setenv("TZ", old_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::string old_;
    bool hadOld_ = false;
};

}  // namespace

TEST(StageDataManagerTest, PathsLieInTheWritableStagesDirectory) {
    ScratchDirectory scratch;
    EXPECT_EQ(StageDataManager::getFileName(12), "stage_12.json");
    EXPECT_EQ(StageTileManager::getFileName(12), "stage_12.json");
    // Asking for file names must not touch the disk. The directory appears through getDirPath on
    // the next line, so this check has to come before it.
    EXPECT_FALSE(std::filesystem::exists(scratch.stages()));
    EXPECT_EQ(StageDataManager::getDirPath(), scratch.stages());
    EXPECT_TRUE(std::filesystem::is_directory(scratch.stages()));
    EXPECT_EQ(StageDataManager::getFileFullPath(3), scratch.stages() + "stage_3.json");
    EXPECT_EQ(StageTileManager::getFileFullPath(3), scratch.stages() + "stage_3.json");
    EXPECT_FALSE(StageDataManager::isExistStageData(3));
    touchStages(scratch, 3, 3);
    EXPECT_TRUE(StageDataManager::isExistStageData(3));
}

TEST(StageDataManagerTest, CountingStopsAtTheFirstGap) {
    ScratchDirectory scratch;
    EXPECT_EQ(StageDataManager::getCountAllStage(), 0);
    EXPECT_EQ(StageDataManager::getCountAllMap(), 0);
    // Stage 101 is left out, so stage 102 is on disk but lies behind the gap and is not counted.
    touchStages(scratch, 1, 100);
    touchStages(scratch, 102, 102);
    EXPECT_EQ(StageDataManager::getCountAllStage(), 100);
    EXPECT_EQ(StageDataManager::getCountAllMap(), 2);
    // An area holds 50 stages, so 50 is the last of area 1 and 51 the first of area 2. Stage 120
    // would fall in area 3 by that division, but with 100 stages counted there are two areas and
    // the answer stays at 2.
    const std::pair<int, int> areas[] = {{1, 1}, {50, 1}, {51, 2}, {75, 2}, {100, 2}, {120, 2}};
    for (auto [stageNo, mapNo] : areas)
        EXPECT_EQ(StageDataManager::getMapNoFromStageNo(stageNo), mapNo) << stageNo;
    // Filling the gap brings in both 101 and 102. Two stages beyond 100 are enough for a third
    // area, so a partly filled area counts as one.
    touchStages(scratch, 101, 101);
    EXPECT_EQ(StageDataManager::getCountAllStage(), 102);
    EXPECT_EQ(StageDataManager::getCountAllMap(), 3);
}

TEST(StageDataManagerTest, AreaNames) {
    // Eight areas have names; 9 shows what a number past them gives.
    const std::pair<int, const char*> names[] = {
        {1, "sweets grassland"}, {2, "milky forest"}, {3, "jui-sea"},
        {4, "caramel desert"},   {5, "candy cave"},   {6, "snow marshmallow"},
        {7, "honey beach"},      {8, "jelly jungle"}, {9, "COMING SOON"},
    };
    for (auto [mapNo, name] : names) EXPECT_EQ(StageDataManager::getMapName(mapNo), name);
}

TEST(StageDataManagerTest, InstallTimesLiveInThePlainSettingsStore) {
    ScratchDirectory scratch;
    // An area with no stored time reads as 0, the same value parseManifestDate gives for a date it
    // refuses.
    EXPECT_EQ(StageDataManager::getLastUpdate(2), 0);
    StageDataManager::saveLastUpdate(2, 1714521600L);
    EXPECT_EQ(StageDataManager::getLastUpdate(2), 1714521600);
    EXPECT_EQ(StageDataManager::getLastUpdate(3), 0);
    // Stored as a floating-point number under the area's key, and flushed at once.
    engine::UserSettings reopened(engine::UserSettings::shared().path());
    // A second store opened on the same path knows only what reached the file, so this fails if
    // saveLastUpdate leaves the value in memory.
    EXPECT_DOUBLE_EQ(reopened.getDouble("last_update_stage_2"), 1714521600.0);
    // Read back truncated to an int.
    engine::UserSettings::shared().setDouble("last_update_stage_4", 99.75);
    EXPECT_EQ(StageDataManager::getLastUpdate(4), 99);
}

TEST(StageDataManagerTest, ManifestDatesAreLocalTime) {
    // The numbers below are UTC times, so the zone is pinned to keep the machine's own setting out
    // of the results.
    TimeZone zone("UTC");
    // 1714521600 is midnight on 2024-05-01, and 1:2:3 adds 3600 + 120 + 3 = 3723 seconds. Text
    // after the seconds is ignored, but mixed separators, a month of 13, a "T" before the time and
    // numbers too large to hold all give 0.
    const std::pair<const char*, long> cases[] = {
        {"2024-05-01", 1714521600L},
        {"2024-05-01 00:00:00", 1714521600L},
        {"2024/05/01 10:00:00", 1714521600L + 36000},
        {"2024-5-1 1:2:3", 1714521600L + 3723},
        {"2024-05-01 10:00:00 JST", 1714521600L + 36000},
        {"01.05.2024", 0},
        {"", 0},
        {"2024-05/01", 0},
        {"2024-13-01", 0},
        {"2024-05-01T10:00:00", 0},
        {"tomorrow", 0},
        {"99999999999-01-01", 0},
        {"2024-05-01 5777777777777777777777:00:00", 0},
    };
    for (auto [text, time] : cases)
        EXPECT_EQ(StageDataManager::parseManifestDate(text), time) << text;
    // Nine in the morning in Tokyo is midnight UTC, hence the same number as the first case.
    // Locals are destroyed in reverse order, so this one puts UTC back before the outer one
    // restores the zone the test started in.
    TimeZone tokyo("Asia/Tokyo");
    EXPECT_EQ(StageDataManager::parseManifestDate("2024-05-01 09:00:00"), 1714521600L);
}

TEST(StageDataManagerTest, ManifestFormat) {
    struct Case {
        const char* what;
        const char* text;
        bool ok;
        // Text the log must contain when the manifest is refused; it is not looked at for accepted
        // cases.
        const char* log;
    };
    const Case cases[] = {
        {"two areas",
         R"([{"map_no":1,"url":"http://h/1.zip","date":"2024-05-01"},
             {"map_no":2,"url":"http://h/2.zip","date":"2024/06/01 10:00:00"}])",
         true, ""},
        {"empty list", "[]", true, ""},
        {"syntax error", "[{\"map_no\":1,", false, "ERROR:"},
        {"number beyond a double", R"([{"map_no":1e999,"url":"u","date":"2024-05-01"}])", false,
         "ERROR:"},
        {"not a list", R"({"map_no":1,"url":"u","date":"2024-05-01"})", false,
         "Failed to parse picojson::object"},
        {"element not an object", "[1]", false, "Failed to parse picojson::object"},
        {"no date", R"([{"map_no":1,"url":"u"}])", false, "Failed to parse picojson::object"},
        {"number as text", R"([{"map_no":"1","url":"u","date":"2024-05-01"}])", false,
         "Failed to parse picojson::object"},
        {"url not text", R"([{"map_no":1,"url":5,"date":"2024-05-01"}])", false,
         "Failed to parse picojson::object"},
        {"date not text", R"([{"map_no":1,"url":"u","date":20240501}])", false,
         "Failed to parse picojson::object"},
        {"one bad entry fails all",
         R"([{"map_no":1,"url":"u","date":"2024-05-01"},{"map_no":2,"url":"u"}])", false,
         "Failed to parse picojson::object"},
        {"area number not whole", R"([{"map_no":1.5,"url":"u","date":"2024-05-01"}])", false,
         "Failed to parse picojson::object"},
        {"area number out of range", R"([{"map_no":1e300,"url":"u","date":"2024-05-01"}])", false,
         "Failed to parse picojson::object"},
    };
    for (const Case& c : cases) {
        // A new capture for each case keeps a message logged for one from satisfying the next.
        engine::LogCapture log;
        std::vector<StageDataManifest> entries;
        EXPECT_EQ(StageDataManager::parseManifest(c.text, entries), c.ok) << c.what;
        if (!c.ok) {
            // A refused manifest gives no entries at all, even where a good entry came before the
            // bad one, so a caller cannot act on half a list.
            EXPECT_TRUE(entries.empty()) << c.what;
            EXPECT_TRUE(log.contains(c.log)) << c.what;
        }
    }
    std::vector<StageDataManifest> entries;
    // The first table row is used again for its values, so it must stay the one with two areas.
    ASSERT_TRUE(StageDataManager::parseManifest(cases[0].text, entries));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].mapNo, 1);
    EXPECT_EQ(entries[0].url, "http://h/1.zip");
    EXPECT_EQ(entries[0].date, StageDataManager::parseManifestDate("2024-05-01"));
    EXPECT_EQ(entries[1].mapNo, 2);
    // Parsing leaves needUpdate false; the flag is decided in loadManifest, where the area is
    // compared with the disk.
    EXPECT_FALSE(entries[1].needUpdate);
}

TEST(StageDataManagerTest, AnAreaIsDownloadedWhenAFileIsMissingOrItsPackageIsNewer) {
    ScratchDirectory scratch;
    ContentServer server;
    // Install times and manifest dates go through the same parser, so equal texts give equal times
    // in whatever zone the test runs.
    const long date = StageDataManager::parseManifestDate("2024-05-01 12:00:00");
    const long dayLater = date + 24 * 60 * 60;
    touchStages(scratch, 1, 50);     // area 1 complete
    touchStages(scratch, 51, 99);    // area 2 lacks stage 100
    // With no file missing here, the newer date in the manifest is the one reason left for
    // updating area 3.
    touchStages(scratch, 101, 150);  // area 3 complete
    StageDataManager::saveLastUpdate(1, date);
    // Area 2 was installed a day after its package was published, so its date gives no reason to
    // update and the missing file has to.
    StageDataManager::saveLastUpdate(2, dayLater);
    StageDataManager::saveLastUpdate(3, date);
    server.serve("/pomvale/map/manifest.json", R"([
        {"map_no":1,"url":"http://x/1.zip","date":"2024-05-01 12:00:00"},
        {"map_no":2,"url":"http://x/2.zip","date":"2024-05-01 12:00:00"},
        {"map_no":3,"url":"http://x/3.zip","date":"2024-05-02 12:00:00"},
        {"map_no":4,"url":"http://x/4.zip","date":"2024-05-01"},
        {"map_no":5,"url":"http://x/5.zip","date":"someday"}])");

    const std::vector<StageDataManifest> entries = checkManifest();
    ASSERT_EQ(entries.size(), 5u);
    const std::pair<int, bool> expected[] = {
        {1, false},  // every file there, installed at the manifest's date
        {2, true},   // a file is missing, however recent the install
        {3, true},   // published a day after the install
        {4, true},   // never installed
        {5, true},   // never installed; its date reads as 0
    };
    for (size_t index = 0; index < entries.size(); ++index) {
        EXPECT_EQ(entries[index].mapNo, expected[index].first);
        EXPECT_EQ(entries[index].needUpdate, expected[index].second) << entries[index].mapNo;
    }
    EXPECT_EQ(entries[2].date, dayLater);
    // With the install time also 0, the date is not newer than the install, so it is the missing
    // files that mark area 5.
    EXPECT_EQ(entries[4].date, 0);
}

TEST(StageDataManagerTest, ManifestFailures) {
    ScratchDirectory scratch;
    bool failed = false;
    std::string closedBaseUrl;
    {
        ContentServer server;  // serves nothing: 404
        // Kept for the last case, which needs the address after the server is gone.
        closedBaseUrl = server.baseUrl();
        checkManifest(&failed);
        EXPECT_TRUE(failed);
        // A successful reply whose body is cut-off JSON must end in onFailure too, this time with
        // a logged error.
        server.serve("/pomvale/map/manifest.json", "[{", 200);
        engine::LogCapture log;
        checkManifest(&failed);
        EXPECT_TRUE(failed);
        EXPECT_TRUE(log.contains("ERROR:"));
    }
    // No server any more: the connection is refused.
    DeploymentSettings::set(DeploymentSettingsKey::ContentBaseUrl, closedBaseUrl);
    checkManifest(&failed);
    // Reset before the check, so that the dead address does not stay behind for later tests.
    DeploymentSettings::reset();
    EXPECT_TRUE(failed);
}

TEST(StageDataManagerTest, RefusedStagesGiveAFaultAndEmptyGrids) {
    ScratchDirectory scratch;
    std::filesystem::create_directories(scratch.stages());
    StageFileBuilder good;
    good.write(scratch.stages() + "stage_1.json");
    StageFileBuilder broken;
    broken.removeLayer("gim_front");
    broken.write(scratch.stages() + "stage_2.json");
    std::ofstream(scratch.stages() + "stage_3.json") << "{ not json";

    EXPECT_TRUE(StageDataManager::readStageData(1).isValid());
    // One entry per row: the builder's grid is nine cells high unless told otherwise.
    EXPECT_EQ(StageTileManager::loadStageTileBackData(1).size(), 9u);

    struct Case {
        int stageNo;
        const char* fault;
    };
    for (const Case& c :
         {Case{2, "no layer \"gim_front\""}, Case{3, "not JSON"}, Case{4, "missing"}}) {
        engine::LogCapture log;
        const StageData data = StageDataManager::readStageData(c.stageNo);
        EXPECT_FALSE(data.isValid());
        // The number and the path are filled in even for a refused stage, so a caller can tell
        // which file was at fault.
        EXPECT_EQ(data.stageNo, c.stageNo);
        EXPECT_EQ(data.fault.file, StageDataManager::getFileFullPath(c.stageNo));
        EXPECT_NE(data.fault.fault.find(c.fault), std::string::npos) << data.fault.message();
        EXPECT_TRUE(data.conditions.empty());
        EXPECT_TRUE(log.contains(StageDataManager::getFileName(c.stageNo)));

        // Both managers must report the same fault for a file. The fault pointer is optional, and
        // the loaders called without it still answer with empty results.
        StageFault fault;
        EXPECT_TRUE(StageTileManager::loadStageTileBackData(c.stageNo, &fault).empty());
        EXPECT_EQ(fault, data.fault);
        EXPECT_TRUE(StageTileManager::loadStageTileFrontData(c.stageNo).empty());
        EXPECT_TRUE(StageTileManager::loadStageBallType(c.stageNo).empty());
        EXPECT_TRUE(StageTileManager::loadStageFrameData(c.stageNo).empty());
        EXPECT_EQ(StageTileManager::loadStageJellyCount(c.stageNo), 0);
        EXPECT_EQ(StageTileManager::getTileData(c.stageNo), StageTileData{});
    }
}

TEST(StageDataManagerTest, EveryCallReadsTheFileAgain) {
    ScratchDirectory scratch;
    std::filesystem::create_directories(scratch.stages());
    StageFileBuilder builder;
    builder.property("step_limit", "10").back(0, 0, 1);
    builder.write(scratch.stages() + "stage_5.json");
    EXPECT_EQ(StageDataManager::readStageData(5).stepLimit, 10);
    EXPECT_EQ(StageTileManager::loadStageJellyCount(5), 1);
    // The builder keeps its state between writes, so the second file still has the cell set at row
    // 0, column 0. The step limit is now quoted text and must still be read as a number.
    builder.property("step_limit", "\"15\"").back(0, 1, 2).conditions({{"jelly", "0"}});
    builder.write(scratch.stages() + "stage_5.json");
    const StageData data = StageDataManager::readStageData(5);
    EXPECT_EQ(data.stepLimit, 15);
    // The file gives the jelly condition as 0, and the number of jelly cells takes its place. That
    // is 2 here: a cell of kind 2 counts once, just like one of kind 1.
    EXPECT_EQ(data.conditions, (std::vector<ClearCondition>{{kClear::Jelly, 2}}));
    EXPECT_EQ(StageTileManager::loadStageJellyCount(5), 2);
}
