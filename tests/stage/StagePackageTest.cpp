// Area packages: zips read from memory, and the checks that keep their entries inside "stages".
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "stage/StagePackage.h"

namespace {

// One entry for each shape the reader must handle: a small file, a folder, a file of 100000 equal
// bytes that shrinks a lot when packed, and an empty file.
std::vector<StagePackage::File> sampleFiles() {
    return {{"stage_1.json", "{\"width\":9}"},
            {"extra/", ""},
            {"extra/notes.txt", std::string(100000, 'x')},
            {"empty.json", ""}};
}

}  // namespace

// Walks the archive with first and next and reads each entry while it is the current one. The
// names and bytes must come back in the order in which they were packed.
TEST(StagePackageTest, ReadsBackWhatItWroteInArchiveOrder) {
    const std::string zip = StagePackage::makeZip(sampleFiles());
    ASSERT_FALSE(zip.empty());
    StagePackage::Reader reader(zip.data(), zip.size());
    ASSERT_TRUE(reader.isOpen());
    std::vector<StagePackage::File> found;
    StagePackage::Entry entry;
    for (bool more = reader.first(entry); more; more = reader.next(entry)) {
        std::vector<std::uint8_t> bytes;
        // read is called for the folder too and must succeed with no bytes, as it does for the
        // empty file.
        ASSERT_TRUE(reader.read(bytes)) << reader.error();
        EXPECT_EQ(entry.isDirectory, entry.name == "extra/");
        found.push_back({entry.name, std::string(bytes.begin(), bytes.end())});
    }
    // The loop ends whenever first or next returns false, so error() has to tell the end of the
    // archive from a failure on the way.
    EXPECT_TRUE(reader.error().empty()) << reader.error();
    // Stops here on a wrong count, because the loop below uses the same index for both lists.
    ASSERT_EQ(found.size(), 4u);
    for (size_t index = 0; index < found.size(); ++index) {
        EXPECT_EQ(found[index].name, sampleFiles()[index].name);
        EXPECT_EQ(found[index].bytes, sampleFiles()[index].bytes);
    }
}

// Damage shows at different moments: text and a shortened file fail on opening, while a changed
// data byte goes unnoticed until the entry is read.
TEST(StagePackageTest, DamagedArchivesAreReported) {
    const std::string zip = StagePackage::makeZip({{"stage_1.json", std::string(5000, 'a')}});
    {
        const std::string text = "this is no zip";
        StagePackage::Reader reader(text.data(), text.size());
        EXPECT_FALSE(reader.isOpen());
        EXPECT_EQ(reader.error(), "not a zip archive");
    }
    {
        // A zip keeps its directory at the end, so the first half has lost it.
        StagePackage::Reader reader(zip.data(), zip.size() / 2);  // cut short
        EXPECT_FALSE(reader.isOpen());
    }
    {
        // One byte of the compressed data changed: unpacking or the CRC check must notice.
        std::string damaged = zip;
        // 30 bytes of fixed header and 12 of name put the data at offset 42. The change hits
        // offset 45 and leaves the headers whole, so first still succeeds.
        const size_t dataStart = 30 + std::string("stage_1.json").size();
        damaged[dataStart + 3] ^= 0x5a;
        StagePackage::Reader reader(damaged.data(), damaged.size());
        StagePackage::Entry entry;
        ASSERT_TRUE(reader.first(entry));
        std::vector<std::uint8_t> bytes;
        EXPECT_FALSE(reader.read(bytes));
        EXPECT_FALSE(reader.error().empty());
    }
}

TEST(StagePackageTest, EntryNamesThatCouldLeaveTheDirectoryAreRefused) {
    // An empty reason means that the name is accepted. ".." is refused as a whole path part, also
    // at the end, while "stage..1.json" merely contains two dots and passes. The name with the NUL
    // needs its length of 21, or it would be cut to "stage_1.json" and pass.
    const std::pair<std::string, const char*> cases[] = {
        {"stage_1.json", ""},
        {"sub/stage_1.json", ""},
        {"sub/", ""},
        {"./stage_1.json", ""},
        {"stage..1.json", ""},
        {"", "empty name"},
        {"/etc/passwd", "absolute path"},
        {"/", "absolute path"},
        {"../stage_1.json", "\"..\" in the path"},
        {"sub/../../x", "\"..\" in the path"},
        {"sub/..", "\"..\" in the path"},
        {"..", "\"..\" in the path"},
        {"sub\\..\\x", "backslash in the name"},
        {"C:/Windows/x", "drive-letter path"},
        {"c:x", "drive-letter path"},
        {std::string("stage_1.json\0/../../x", 21), "NUL byte in the name"},
    };
    for (const auto& [name, reason] : cases)
        EXPECT_EQ(StagePackage::checkEntryName(name), reason) << name;
}

// The names here are harmless as text; what matters is what already exists on disk below the
// directory.
TEST(StagePackageTest, LinksBelowTheDirectoryAreNotFollowed) {
    namespace fs = std::filesystem;
    // The process id keeps test processes running at the same time out of each other's folder.
    const fs::path root = fs::temp_directory_path() / ("stage-links-" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "stages" / "real");
    fs::create_directories(root / "outside");
    fs::create_directory_symlink(root / "outside", root / "stages" / "away");
    // The target is never created. A check that follows links would take this path for a missing
    // file and let it through.
    fs::create_symlink(root / "outside" / "target.json", root / "stages" / "stage_9.json");
    const std::string dir = (root / "stages").string() + "/";

    EXPECT_EQ(StagePackage::checkLinks(dir, "stage_1.json"), "");
    EXPECT_EQ(StagePackage::checkLinks(dir, "real/stage_1.json"), "");
    // Path parts that do not exist yet are no obstacle, since they cannot be links.
    EXPECT_EQ(StagePackage::checkLinks(dir, "new/deeper/stage_1.json"), "");
    EXPECT_NE(StagePackage::checkLinks(dir, "away/stage_1.json"), "");
    // The link is refused even when it is itself the last part of the name, and a leading "./"
    // does not hide it.
    EXPECT_NE(StagePackage::checkLinks(dir, "away/"), "");
    EXPECT_NE(StagePackage::checkLinks(dir, "./away/x"), "");
    EXPECT_NE(StagePackage::checkLinks(dir, "stage_9.json"), "");
    // The checks above are EXPECTs, so this cleanup also runs after one of them fails. Removing
    // the tree deletes the links themselves and does not follow them.
    fs::remove_all(root);
}
