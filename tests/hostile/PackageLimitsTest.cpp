// Hostile area packages served by a real HTTP server on 127.0.0.1: entries the reader cannot
// unpack or whose checksum is wrong, zip bombs, overlapping entries and oversized replies all
// fail the install cleanly, record no install time and write nothing.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>

#include "../stage/StageTestSupport.h"
#include "HostileSupport.h"
#include "engine/io/HttpClient.h"
#include "engine/io/Log.h"
#include "stage/StageDataManager.h"
#include "stage/StagePackage.h"

namespace {

using hostiletest::compressed;
using stagetest::ContentServer;
using stagetest::drainUntil;
using stagetest::ScratchDirectory;

// Builds zip archives byte by byte, so that a test can say what every header holds.
class RawZip {
public:
    // Tests fill this by position (name, data, method, crc, size), so the order of the fields
    // matters. build() copies the values into the headers unchecked, which is how a test makes an
    // archive that contradicts itself.
    struct Entry {
        std::string name;
        std::string data;  // as stored in the archive (already deflated for method 8)
        std::uint16_t method = 8;
        // Checksum of the unpacked bytes, whatever the method.
        std::uint32_t crc = 0;
        std::uint32_t size = 0;  // unpacked
        // An index into the list given to build(), or -1 for an entry with data of its own. It
        // must be lower than the entry's own index, because build() looks up an offset it has
        // already recorded.
        int sharesDataOf = -1;   // points its directory entry at an earlier entry's data
    };

    static std::string deflated(const std::string& bytes) { return compressed(bytes, -15); }
    static std::uint32_t crcOf(const std::string& bytes) {
        return static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()),
                                                static_cast<uInt>(bytes.size())));
    }
    // A well-formed deflated entry of these bytes.
    static Entry file(const std::string& name, const std::string& bytes) {
        // Checksum and size describe the bytes before deflating; header() takes the packed size
        // from the data itself.
        return {name, deflated(bytes), 8, crcOf(bytes), static_cast<std::uint32_t>(bytes.size())};
    }

    // Writes the local headers with their data, then the central directory, then the end record.
    // The offsets gathered in the first pass are what the directory entries point to in the
    // second.
    static std::string build(const std::vector<Entry>& entries) {
        std::string zip;
        std::vector<std::uint32_t> offsets;
        for (const Entry& entry : entries) {
            if (entry.sharesDataOf >= 0) {
                // A sharing entry adds nothing to the data part and repeats the earlier offset. If
                // entry 0 starts at 0 and entry 1 shares its data, the offsets are 0 and 0.
                offsets.push_back(offsets[static_cast<std::size_t>(entry.sharesDataOf)]);
                continue;
            }
            // Taken before the signature is written, since the directory must point at the start
            // of the local header.
            offsets.push_back(static_cast<std::uint32_t>(zip.size()));
            put32(zip, 0x04034b50);
            header(zip, entry);
            zip += entry.name;
            zip += entry.data;
        }
        const auto directoryStart = static_cast<std::uint32_t>(zip.size());
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const Entry& entry = entries[i];
            // A sharing entry describes the data it points at, so its method, checksum and sizes
            // come from the earlier entry while its name stays its own.
            const Entry& data = entry.sharesDataOf >= 0
                                    ? entries[static_cast<std::size_t>(entry.sharesDataOf)]
                                    : entry;
            put32(zip, 0x02014b50);
            put16(zip, 20);  // made by
            // The name length is passed separately because header() would otherwise use the name
            // of the entry that owns the data. If the two lengths differed, a reader would lose
            // its place in the directory.
            header(zip, data, entry.name.size());
            put16(zip, 0);  // comment length
            put16(zip, 0);  // disk
            put16(zip, 0);  // internal attributes
            put32(zip, 0);  // external attributes
            put32(zip, offsets[i]);
            zip += entry.name;
        }
        const auto directorySize = static_cast<std::uint32_t>(zip.size()) - directoryStart;
        // The end record, by which a reader finds the directory. The two zeros are disk numbers,
        // and the entry count appears twice: for this disk and for the whole archive.
        put32(zip, 0x06054b50);
        put16(zip, 0);
        put16(zip, 0);
        put16(zip, static_cast<std::uint16_t>(entries.size()));
        put16(zip, static_cast<std::uint16_t>(entries.size()));
        put32(zip, directorySize);
        put32(zip, directoryStart);
        put16(zip, 0);
        return zip;
    }

private:
    // Zip numbers are little-endian, so the low byte goes first.
    static void put16(std::string& out, std::uint16_t value) {
        out += static_cast<char>(value & 0xff);
        out += static_cast<char>(value >> 8);
    }
    // Low half first: 0x04034b50 becomes the bytes 50 4b 03 04, which start with the letters PK.
    static void put32(std::string& out, std::uint32_t value) {
        put16(out, static_cast<std::uint16_t>(value & 0xffff));
        put16(out, static_cast<std::uint16_t>(value >> 16));
    }
    // The fields the local header and the directory entry share, from "version needed" on.
    static void header(std::string& out, const Entry& entry, std::size_t nameLength = 0) {
        put16(out, 20);  // version needed
        // With no flag set, the checksum and sizes stand here in the header and not in a record
        // after the data.
        put16(out, 0);   // flags
        put16(out, entry.method);
        put16(out, 0);     // time
        // The DOS form of 1 January 1980: day 1 in the low five bits, month 1 above them (1 * 32 +
        // 1 = 0x21), year 0. A plain zero would mean month 0 and day 0.
        put16(out, 0x21);  // date
        put32(out, entry.crc);
        // Measured from the real data, so this field is right even in the broken archives; the
        // unpacked size below is whatever the entry claims.
        put32(out, static_cast<std::uint32_t>(entry.data.size()));
        put32(out, entry.size);
        put16(out, static_cast<std::uint16_t>(nameLength ? nameLength : entry.name.size()));
        put16(out, 0);  // extra length
    }
};

// The step limit depends on the number, "21" for stage 1 and "70" for stage 50, so no two stages
// have the same bytes.
std::string stageBytes(int stageNo) {
    return "{\"width\":9,\"height\":9,\"properties\":{\"step_limit\":\"" +
           std::to_string(20 + stageNo) + "\"},\"tilesets\":[],\"layers\":[]}";
}

class PackageLimitsTest : public ::testing::Test {
protected:
    // Serves the package and its manifest, installs area 1 and reports whether it succeeded.
    bool install(const std::string& package) {
        server.serve("/pomvale/map/stage_1.zip", package);
        StageDataManifest entry;
        entry.mapNo = 1;
        entry.url = server.url("/pomvale/map/stage_1.zip");
        entry.date = 1700000000;
        entry.needUpdate = true;
        // -1 means no callback has run yet. A load that calls neither one within 20 seconds fails
        // the expectation below, so a hang does not pass for a clean refusal.
        int outcome = -1;
        StageDataManager::load(
            entry, [&] { outcome = 1; }, [&] { outcome = 0; });
        EXPECT_TRUE(drainUntil([&] { return outcome >= 0; }, std::chrono::seconds(20)));
        return outcome == 1;
    }
    std::size_t filesWritten() const {
        // If the directory does not exist, the iterator made with an error code equals the end
        // iterator and the count stays 0.
        std::size_t count = 0;
        std::error_code ignored;
        for (auto it = std::filesystem::recursive_directory_iterator(scratch.stages(), ignored);
             it != std::filesystem::recursive_directory_iterator(); ++it)
            count += it->is_regular_file();
        return count;
    }

    // Declared before the server, so the directory is removed after the server is gone.
    ScratchDirectory scratch;
    ContentServer server;
};

// Shows that archives from RawZip are readable, so the refusals in the next test come from what
// each case alters.
TEST_F(PackageLimitsTest, AGoodPackageBuiltByHandInstalls) {
    std::vector<RawZip::Entry> entries;
    for (int stageNo = 1; stageNo <= 50; ++stageNo)
        entries.push_back(
            RawZip::file("stage_" + std::to_string(stageNo) + ".json", stageBytes(stageNo)));
    // Method 0 is stored: the data are the plain bytes, and packed and unpacked size are both 5.
    // It is not a stage, yet it counts among the 51 files written.
    entries.push_back({"notes.txt", "plain", 0, RawZip::crcOf("plain"), 5});
    EXPECT_TRUE(install(RawZip::build(entries)));
    EXPECT_EQ(filesWritten(), 51u);
    EXPECT_EQ(StageDataManager::getLastUpdate(1), 1700000000);
}

TEST_F(PackageLimitsTest, EntriesThatCannotBeUnpackedExactlyFailTheInstall) {
    const std::string stage = stageBytes(1);
    RawZip::Entry bzip2 = RawZip::file("stage_1.json", stage);
    // Just the label changes; the data are still deflated.
    bzip2.method = 12;
    RawZip::Entry unknownMethod = RawZip::file("stage_1.json", stage);
    unknownMethod.method = 99;
    RawZip::Entry storedBadCrc{"stage_1.json", stage, 0, RawZip::crcOf(stage) ^ 1,
                               static_cast<std::uint32_t>(stage.size())};
    RawZip::Entry deflatedBadCrc = RawZip::file("stage_1.json", stage);
    // Flips the highest bit, where the stored case flips the lowest, so a comparison of part of
    // the checksum would miss one of them.
    deflatedBadCrc.crc ^= 0x80000000u;
    RawZip::Entry shortSize = RawZip::file("stage_1.json", stage);
    shortSize.size = 10;  // the data holds more than the directory says

    // A zip bomb: 64 MiB of zeros in some 64 KB.
    const std::string zeros(64 * 1024 * 1024, '\0');
    // Its checksum and size are true, so a check for mismatches alone would let it through.
    const RawZip::Entry bomb = RawZip::file("stage_2.json", zeros);

    std::vector<RawZip::Entry> overlapping{RawZip::file("stage_1.json", stage)};
    for (int stageNo = 2; stageNo <= 9; ++stageNo) {
        // The copies keep the true checksum and sizes; all nine names lead to one local header,
        // and that sharing is the fault.
        RawZip::Entry copy = overlapping.front();
        copy.name = "stage_" + std::to_string(stageNo) + ".json";
        copy.sharesDataOf = 0;
        overlapping.push_back(copy);
    }
    std::vector<RawZip::Entry> tooMany;
    // Empty stored entries, for which a checksum of 0 is correct, so their number is what gets the
    // archive refused.
    for (int i = 0; i < 1001; ++i) tooMany.push_back({"f" + std::to_string(i), "", 0, 0, 0});

    struct Case {
        const char* what;
        std::string package;
    };
    // The bzip2 and bomb archives start with a good stage_3.json. Expecting no files at all shows
    // that a bad entry also keeps the good one before it from being written.
    const Case cases[] = {
        {"bzip2", RawZip::build({RawZip::file("stage_3.json", stage), bzip2})},
        {"an unknown method", RawZip::build({unknownMethod})},
        {"a stored entry with a wrong CRC", RawZip::build({storedBadCrc})},
        {"a deflated entry with a wrong CRC", RawZip::build({deflatedBadCrc})},
        {"an entry longer than its directory says", RawZip::build({shortSize})},
        {"a zip bomb", RawZip::build({RawZip::file("stage_3.json", stage), bomb})},
        {"overlapping entries", RawZip::build(overlapping)},
        {"1001 entries", RawZip::build(tooMany)},
    };
    // The cases share one scratch directory, so a file left behind by one would also fail those
    // after it.
    for (const Case& c : cases) {
        EXPECT_FALSE(install(c.package)) << c.what;
        EXPECT_EQ(filesWritten(), 0u) << c.what;
        EXPECT_EQ(StageDataManager::getLastUpdate(1), 0) << c.what << ": no install time";
    }
}

// Replies larger than the client takes, also when they arrive compressed, end as failures
// before they fill the memory.
TEST(DownloadLimit, RepliesOverTheLimitFailEvenWhenTheyArriveCompressed) {
    hostiletest::ScriptedServer server;
    const std::string zeros(32 * 1024 * 1024, '\0');
    // Small on the wire, so the limit has to be applied to the unpacked bytes for this reply to be
    // refused.
    const std::string gzipped = compressed(zeros, 15 + 16);
    server.routes().Get("/plain", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content(zeros, "application/zip");
    });
    server.routes().Get("/gzip", [&](const httplib::Request&, httplib::Response& response) {
        response.set_header("Content-Encoding", "gzip");
        response.set_content(gzipped, "application/zip");
    });
    // The control case: 1,000 bytes under the same limit must arrive whole.
    server.routes().Get("/small", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content(zeros.substr(0, 1000), "application/zip");
    });
    server.start();
    // No leading slash, because baseUrl() already ends in one.
    for (const char* path : {"plain", "gzip", "small"}) {
        engine::HttpRequest request = engine::HttpRequest::get(server.baseUrl() + path);
        request.maxBodyBytes = StagePackage::kMaxDownloadBytes;
        const engine::HttpResponse reply = engine::HttpClient::shared().sendAndWait(request);
        if (std::string(path) == "small") {
            EXPECT_TRUE(reply.succeeded) << reply.errorText;
            EXPECT_EQ(reply.body.size(), 1000u);
        } else {
            EXPECT_FALSE(reply.succeeded) << path;
            EXPECT_EQ(reply.errorText, "the reply is larger than " +
                                           std::to_string(StagePackage::kMaxDownloadBytes) +
                                           " bytes")
                << path;
            // No part of the body is handed on, so a caller cannot mistake a cut-off download for
            // a package.
            EXPECT_TRUE(reply.body.empty()) << path;
        }
    }
}

}  // namespace
