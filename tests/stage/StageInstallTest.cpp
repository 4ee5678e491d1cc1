// Installing area packages from a real HTTP server on 127.0.0.1: the good path, hostile entry
// names and packages that fail.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "StageFileBuilder.h"
#include "StageTestSupport.h"
#include "engine/io/Log.h"
#include "stage/StageDataManager.h"
#include "stage/StagePackage.h"

namespace fs = std::filesystem;
using stagetest::ContentServer;
using stagetest::drainUntil;
using stagetest::ScratchDirectory;
using stagetest::StageFileBuilder;

namespace {

constexpr const char* kManifestPath = "/pomvale/map/manifest.json";

// The first score threshold is the stage number times 100, so stage 7 carries 700 and a test can
// tell whose file it read. The step limit tells one package of an area from the next.
std::string stageText(int stageNo, int stepLimit) {
    StageFileBuilder builder;
    builder.property("step_limit", std::to_string(stepLimit));
    builder.property("score_0", std::to_string(stageNo * 100));
    return builder.json();
}

// An area holds 50 consecutive stages: map 1 gives stages 1 to 50, map 2 gives 51 to 100. The
// names come from StageDataManager, so the entries match what the manager looks for when it reads
// a stage back.
std::vector<StagePackage::File> areaFiles(int mapNo, int stepLimit = 20) {
    std::vector<StagePackage::File> files;
    for (int stageNo = mapNo * 50 - 49; stageNo <= mapNo * 50; ++stageNo)
        files.push_back({StageDataManager::getFileName(stageNo), stageText(stageNo, stepLimit)});
    return files;
}

// A file that cannot be opened gives an empty string, so a comparison with non-empty text also
// fails when the file is missing.
std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Installs the entry and reports whether onSuccess (true) or onFailure (false) came.
bool install(const StageDataManifest& entry) {
    // -1 means that neither callback has come. If the wait ends like that, the test is marked as
    // failed and install returns false, just as it does after onFailure.
    int outcome = -1;
    // Both callbacks must arrive on the thread that called load. That is why they can set outcome
    // without a lock.
    const auto mainThread = std::this_thread::get_id();
    StageDataManager::load(
        entry,
        [&] {
            EXPECT_EQ(std::this_thread::get_id(), mainThread);
            outcome = 1;
        },
        [&] {
            EXPECT_EQ(std::this_thread::get_id(), mainThread);
            outcome = 0;
        });
    // The callbacks refer to locals of this function, so it has to wait for one of them before it
    // returns.
    EXPECT_TRUE(drainUntil([&] { return outcome >= 0; }));
    return outcome == 1;
}

// Success and failure both set done, so a failed fetch ends the wait too and shows up as an empty
// list.
std::vector<StageDataManifest> checkManifest() {
    std::vector<StageDataManifest> entries;
    bool done = false;
    StageDataManager::loadManifest(
        [&](std::vector<StageDataManifest> list) {
            entries = std::move(list);
            done = true;
        },
        [&] { done = true; });
    EXPECT_TRUE(drainUntil([&] { return done; }));
    return entries;
}

// A zip whose entry name holds bytes minizip's writer cannot take (a NUL): written with a
// stand-in name of the same length, then patched in the local header and the directory.
std::string zipWithRawName(std::vector<StagePackage::File> files, const std::string& standIn,
                           const std::string& raw) {
    // The new name is written over the old one in place, so the length fields and offsets stored
    // in the zip stay right only if both have the same size.
    EXPECT_EQ(standIn.size(), raw.size());
    std::string zip = StagePackage::makeZip(files);
    for (size_t at = zip.find(standIn); at != std::string::npos; at = zip.find(standIn, at))
        zip.replace(at, standIn.size(), raw);
    return zip;
}

}  // namespace

// Runs two rounds against one server: a first install, then a newer package under the same URL.
// After each round the manifest is fetched again, because needUpdate must turn false once the
// installed date equals the listed one.
TEST(StageInstallTest, InstallsAnAreaAndRemembersItsPublicationTime) {
    ScratchDirectory scratch;
    ContentServer server;
    std::vector<StagePackage::File> files = areaFiles(1);
    // Folders, with and without their own directory entry.
    files.push_back({"extra/", ""});
    files.push_back({"extra/readme.txt", "notes"});
    files.push_back({"deep/er/notes.txt", "more notes"});
    server.serve("/pomvale/map/stage_1.zip", StagePackage::makeZip(files));
    // The server's address is known only at run time, so the manifest is joined together around
    // it.
    server.serve(kManifestPath, R"([{"map_no":1,"url":")" + server.url("/pomvale/map/stage_1.zip") +
                                    R"(","date":"2024-05-01 12:00:00"}])");

    std::vector<StageDataManifest> entries = checkManifest();
    ASSERT_EQ(entries.size(), 1u);
    ASSERT_TRUE(entries[0].needUpdate);

    // The completion means every file is on disk already.
    bool allThere = false;
    // Both callbacks set done, but only success can set allThere. A failed install therefore ends
    // the wait and is caught by the check of allThere.
    bool done = false;
    StageDataManager::load(
        entries[0],
        [&] {
            allThere = true;
            // Names ending in '/' are folders and have no bytes to compare. The other 52 entries
            // must match byte for byte, including deep/er/notes.txt, whose folders have no entry
            // of their own.
            for (const StagePackage::File& file : files)
                if (file.name.back() != '/')
                    allThere = allThere && readFile(scratch.stages() + file.name) == file.bytes;
            done = true;
        },
        [&] { done = true; });
    ASSERT_TRUE(drainUntil([&] { return done; }));
    EXPECT_TRUE(allThere);
    EXPECT_EQ(StageDataManager::getLastUpdate(1), entries[0].date);
    // The package has 53 entries, but the folder and the two text files do not count as stages.
    EXPECT_EQ(StageDataManager::getCountAllStage(), 50);
    EXPECT_EQ(StageDataManager::readStageData(7).scores.front(), 700);
    EXPECT_FALSE(checkManifest()[0].needUpdate);

    // A newer package replaces the files in place.
    server.serve("/pomvale/map/stage_1.zip", StagePackage::makeZip(areaFiles(1, 33)));
    // The same map and URL with a date one day later: the date alone makes the entry due again.
    server.serve(kManifestPath, R"([{"map_no":1,"url":")" + server.url("/pomvale/map/stage_1.zip") +
                                    R"(","date":"2024-05-02 12:00:00"}])");
    entries = checkManifest();
    ASSERT_TRUE(entries[0].needUpdate);
    EXPECT_TRUE(install(entries[0]));
    // The first package had a step limit of 20, so 33 proves that the old file was replaced and
    // that no earlier reading of stage 7 is returned.
    EXPECT_EQ(StageDataManager::readStageData(7).stepLimit, 33);
    EXPECT_EQ(StageDataManager::getLastUpdate(1), entries[0].date);
    EXPECT_FALSE(checkManifest()[0].needUpdate);
}

// Each case puts one bad entry behind three good ones. An installer that checked names while
// writing would already have left stage_1.json and sub behind, so the whole list has to be checked
// before the first write.
TEST(StageInstallTest, HostileEntryNamesRefuseThePackageAndWriteNothing) {
    struct Case {
        const char* what;
        std::string name;  // the hostile entry, after three good ones
        // When set, it is patched over name in the finished zip. It is built with an explicit
        // length, 12 + 1 + 9 = 22 bytes, because a plain C string would end at the NUL.
        std::string raw;   // the name's bytes when they differ (NUL)
    };
    const Case cases[] = {
        {"parent directory", "../escape.json", ""},
        {"parent directory further in", "sub/../../escape.json", ""},
        {"absolute path", "/tmp/bonbon-escape.json", ""},
        {"backslash path", "..\\escape.json", ""},
        {"drive letter", "C:/escape.json", ""},
        {"NUL byte", "stage_9.jsonQ../escape", std::string("stage_9.json\0../escape", 22)},
        {"through a linked folder", "away/escape.json", ""},
        {"onto a linked file", "stage_8.json", ""},
    };
    for (const Case& c : cases) {
        ScratchDirectory scratch;
        ContentServer server;
        const std::string outside = scratch.path() + "outside/";
        fs::create_directories(outside);
        fs::create_directories(scratch.stages());
        // Both links lead into the outside folder. The target of stage_8.json does not exist, so a
        // write through that link would create it, and the check for an empty folder would notice.
        fs::create_directory_symlink(outside, scratch.stages() + "away");
        fs::create_symlink(outside + "target.json", scratch.stages() + "stage_8.json");
        // The recorded time is older than the 2000 of the entry below, so an install time saved in
        // spite of the refusal would show.
        StageDataManager::saveLastUpdate(1, 1000);

        std::vector<StagePackage::File> files = {{"stage_1.json", stageText(1, 20)},
                                                 {"stage_2.json", stageText(2, 20)},
                                                 {"sub/", ""},
                                                 {c.name, "{\"escaped\":true}"}};
        server.serve("/a.zip", c.raw.empty() ? StagePackage::makeZip(files)
                                             : zipWithRawName(files, c.name, c.raw));
        // The capture has to exist before install runs, since the refusal is logged during that
        // call.
        engine::LogCapture log;
        EXPECT_FALSE(install({1, server.url("/a.zip"), 2000, true})) << c.what;
        EXPECT_TRUE(log.contains("refused")) << c.what;
        EXPECT_EQ(StageDataManager::getLastUpdate(1), 1000) << c.what;
        EXPECT_TRUE(fs::is_empty(outside)) << c.what;
        EXPECT_FALSE(fs::exists("/tmp/bonbon-escape.json")) << c.what;
        EXPECT_FALSE(fs::exists(scratch.path() + "writable/escape.json")) << c.what;
        EXPECT_FALSE(fs::exists(scratch.path() + "escape.json")) << c.what;
        // Nothing of the package was written, not even its good entries.
        EXPECT_FALSE(fs::exists(scratch.stages() + "stage_1.json")) << c.what;
        EXPECT_FALSE(fs::exists(scratch.stages() + "sub")) << c.what;
        // A regular file in place of the link would mean that the entry had been written over it,
        // even with the outside folder still empty.
        EXPECT_TRUE(fs::is_symlink(scratch.stages() + "stage_8.json")) << c.what;
    }
}

// Covers failures of the download, of the archive and of the disk. They share one rule: onFailure
// comes and the recorded time stays at 1000, so the area still counts as not updated.
TEST(StageInstallTest, FailingPackagesCallOnFailureAndKeepTheInstallTime) {
    struct Case {
        const char* what;
        int status;
        std::string body;
        bool blockStage2;  // a directory stands where stage_2.json must be written
    };
    // The same valid zip serves several cases, so the status, the changed byte or the blocked path
    // is the sole cause of the failure.
    const std::string zip = StagePackage::makeZip(areaFiles(1));
    std::string damaged = zip;
    // A local zip header has 30 fixed bytes, followed here by the 12 bytes of the name, so this is
    // the byte at offset 10 of the data, offset 52 in the file.
    damaged[30 + 12 + 10] ^= 0x33;  // inside stage_1.json's compressed data
    const Case cases[] = {
        {"not found", 404, "", false},
        {"server error with a package body", 500, zip, false},
        {"a success other than 200", 204, "", false},
        {"not a zip", 200, "<html>maintenance</html>", false},
        {"empty body", 200, "", false},
        {"damaged entry", 200, damaged, false},
        {"a file cannot be written", 200, zip, true},
    };
    for (const Case& c : cases) {
        ScratchDirectory scratch;
        ContentServer server;
        StageDataManager::saveLastUpdate(1, 1000);
        if (c.blockStage2) {
            // The folder has content, so it can neither be opened as a file nor removed as an
            // empty directory.
            fs::create_directories(scratch.stages() + "stage_2.json/inside");
        }
        // For the 404 case nothing is registered, and the server answers for an unknown path.
        if (c.status != 404) server.serve("/a.zip", c.body, c.status);
        EXPECT_FALSE(install({1, server.url("/a.zip"), 2000, true})) << c.what;
        EXPECT_EQ(StageDataManager::getLastUpdate(1), 1000) << c.what;
        // Not checked for status 200, because a package that fails at one blocked file still
        // writes others.
        if (c.status != 200) {
            EXPECT_FALSE(fs::exists(scratch.stages() + "stage_1.json")) << c.what;
        }
        if (c.blockStage2) {
            // The files that could be written are; the package as a whole failed.
            EXPECT_TRUE(fs::exists(scratch.stages() + "stage_50.json"));
            EXPECT_TRUE(fs::is_directory(scratch.stages() + "stage_2.json"));
        }
    }

    // Nobody listening.
    ScratchDirectory scratch;
    // Taken from a server that is gone again when the block ends, so the URL is well formed but
    // its port no longer answers.
    std::string closedUrl;
    {
        ContentServer server;
        closedUrl = server.url("/a.zip");
    }
    StageDataManager::saveLastUpdate(1, 1000);
    EXPECT_FALSE(install({1, closedUrl, 2000, true}));
    EXPECT_EQ(StageDataManager::getLastUpdate(1), 1000);
}

// Queues three writes directly, without a package. The failure in the middle must neither stop the
// third task nor change the result of its neighbours.
TEST(StageInstallTest, WriteTasksReportTheirOwnResult) {
    ScratchDirectory scratch;
    fs::create_directories(scratch.stages() + "taken/inside");
    // The buffer has no terminating zero; its length is passed separately, which is the 3 in the
    // calls below. Ownership goes to the write task.
    auto bytes = [](const std::string& text) {
        auto buffer = std::make_unique<unsigned char[]>(text.size());
        std::memcpy(buffer.get(), text.data(), text.size());
        return buffer;
    };
    std::vector<int> results;
    StageDataManager::pushToWriteFile([&](bool ok) { results.push_back(ok); },
                                      scratch.stages() + "one.json", bytes("one"), 3);
    StageDataManager::pushToWriteFile([&](bool ok) { results.push_back(ok); },
                                      scratch.stages() + "taken", bytes("two"), 3);
    // An empty path with no data writes nothing and still reports success.
    StageDataManager::pushToWriteFile([&](bool ok) { results.push_back(ok); }, "", nullptr, 0);
    ASSERT_TRUE(drainUntil([&] { return results.size() == 3; }));
    // The results also have to come in the order in which the tasks were pushed.
    EXPECT_EQ(results, (std::vector<int>{1, 0, 1}));
    EXPECT_EQ(readFile(scratch.stages() + "one.json"), "one");
}
