// Files: writable directory, search paths, reads, atomic writes and directory operations.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

#include "IoTestSupport.h"
#include "engine/io/FileUtils.h"
#include "engine/io/Log.h"

using engine::FileUtils;
namespace fs = std::filesystem;

namespace {

// `files` is the one instance shared by the whole process, so search paths set by one test would
// reach the next; TearDown clears them. The scratch directory belongs to the fixture object, which
// is new for each test.
class FileUtilsTest : public ::testing::Test {
protected:
    void TearDown() override { files.setSearchPaths({}); }

    // Names in the directory that look like our temporary files.
    std::vector<std::string> leftovers(const std::string& directory) {
        std::vector<std::string> found;
        for (const auto& name : files.listDirectory(directory)) {
            // The marker may stand anywhere in the name. Names are returned without their
            // directory.
            if (name.find(".tmp-") != std::string::npos) found.push_back(name);
        }
        return found;
    }

    iotest::ScratchDirectory scratch;
    FileUtils& files = FileUtils::shared();
};

// Restores one environment variable when it goes out of scope.
class EnvironmentOverride {
public:
    // A null value unsets the variable. The old value is copied into a string, since setenv may
    // invalidate the pointer getenv gave. The name is kept as a bare pointer and must outlive this
    // object, as a literal does.
    EnvironmentOverride(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~EnvironmentOverride() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

private:
    const char* name_;
    // Empty when the variable was not set, which differs from set to "": the destructor then
    // unsets it again.
    std::optional<std::string> old_;
};

TEST_F(FileUtilsTest, WritableDirectoryDefaultsToTheUsersDataDirectoryAndIsCreated) {
    {
        EnvironmentOverride dataHome("XDG_DATA_HOME", (scratch / "data").c_str());
        // The default place depends on the environment, so the path is reset while the override is
        // still in force. Each block below does the same.
        files.setWritablePath("");
        EXPECT_EQ(files.writablePath(), scratch / "data/bonbon/");
        EXPECT_TRUE(fs::is_directory(scratch / "data/bonbon"));
    }
    {
        // Without XDG_DATA_HOME the default moves to .local/share under HOME.
        EnvironmentOverride dataHome("XDG_DATA_HOME", nullptr);
        EnvironmentOverride home("HOME", (scratch / "home").c_str());
        files.setWritablePath("");
        EXPECT_EQ(files.writablePath(), scratch / "home/.local/share/bonbon/");
        EXPECT_TRUE(fs::is_directory(scratch / "home/.local/share/bonbon"));
    }
    {
        // A relative XDG_DATA_HOME is to be ignored.
        EnvironmentOverride dataHome("XDG_DATA_HOME", "relative/place");
        EnvironmentOverride home("HOME", (scratch / "home2").c_str());
        files.setWritablePath("");
        EXPECT_EQ(files.writablePath(), scratch / "home2/.local/share/bonbon/");
    }
    // Given without a closing slash, the path comes back with one, and its missing parents are
    // created too.
    files.setWritablePath(scratch / "set/by/hand");
    EXPECT_EQ(files.writablePath(), scratch / "set/by/hand/");
    EXPECT_TRUE(fs::is_directory(scratch / "set/by/hand"));
}

TEST_F(FileUtilsTest, RelativeNamesAreFoundThroughTheSearchPathsInOrder) {
    ASSERT_TRUE(files.createDirectory(scratch / "first/images"));
    ASSERT_TRUE(files.createDirectory(scratch / "second/images"));
    // The same name in both directories shows which one is searched first; only.png exists in the
    // second alone and shows that the search goes on.
    ASSERT_TRUE(files.writeText(scratch / "first/both.txt", "first"));
    ASSERT_TRUE(files.writeText(scratch / "second/both.txt", "second"));
    ASSERT_TRUE(files.writeText(scratch / "second/images/only.png", "second only"));
    // One path has a closing slash and the other has none. Both must work, and the full path below
    // must not contain a double slash.
    files.setSearchPaths({scratch / "first", scratch / "second/"});

    EXPECT_EQ(files.readText("both.txt"), "first");
    EXPECT_EQ(files.readText("images/only.png"), "second only");
    EXPECT_EQ(files.fullPathFor("images/only.png"), scratch / "second/images/only.png");
    EXPECT_TRUE(files.isDirectoryExist("images"));
    EXPECT_FALSE(files.isFileExist("images"));
    // Found nowhere: the name comes back as given, so the caller's message shows what it asked.
    EXPECT_EQ(files.fullPathFor("missing.txt"), "missing.txt");
    EXPECT_FALSE(files.exists("missing.txt"));
    // An absolute name is never looked up.
    EXPECT_EQ(files.fullPathFor(scratch / "second/both.txt"), scratch / "second/both.txt");

    // The path was registered as "second/" and is now given without the slash, yet has to be
    // recognised as the same one, or the count below would be three.
    files.addSearchPath(scratch / "second", /*front=*/true);
    EXPECT_EQ(files.readText("both.txt"), "second");
    EXPECT_EQ(files.searchPaths().size(), 2u) << "adding a known path moves it, never doubles it";
}

TEST_F(FileUtilsTest, WholeFileReadsAndWritesKeepEveryByte) {
    std::string path = scratch / "bytes.bin";
    std::vector<std::uint8_t> bytes;
    // Since 7 is odd, i * 7 cut to a byte runs through all 256 values, zero and line ends among
    // them.
    for (int i = 0; i < 70000; ++i) bytes.push_back(static_cast<std::uint8_t>(i * 7));
    bytes[10] = 0;
    ASSERT_TRUE(files.writeBytes(path, bytes));
    EXPECT_EQ(files.readBytes(path), bytes);
    EXPECT_EQ(files.fileSize(path), 70000);

    // The length is given because a string built from a plain literal would end at the zero: 4
    // letters, the zero and 9 more characters make 14.
    ASSERT_TRUE(files.writeText(path, std::string("text\0with zero", 14)));
    EXPECT_EQ(files.readText(path), std::string("text\0with zero", 14));

    ASSERT_TRUE(files.writeText(path, ""));
    ASSERT_TRUE(files.tryReadText(path).has_value()) << "an empty file is not a missing file";
    EXPECT_EQ(*files.tryReadText(path), "");
    EXPECT_EQ(files.fileSize(path), 0);

    EXPECT_FALSE(files.tryReadText(scratch / "missing").has_value());
    EXPECT_FALSE(files.tryReadBytes(scratch.path()).has_value()) << "a directory reads as nothing";
    // readText gives "" for a missing file as well as an empty one; tryReadText and fileSize (-1
    // against 0) tell them apart.
    EXPECT_EQ(files.readText(scratch / "missing"), "");
    EXPECT_EQ(files.fileSize(scratch / "missing"), -1);
    EXPECT_EQ(files.fileSize(scratch.path()), -1);
}

// Each round rebuilds the directory with an old file, prepares one failure, tries the write,
// undoes the failure and then checks what is left.
TEST_F(FileUtilsTest, AFailedWriteLeavesTheOldFileAndNoTemporaryFile) {
    struct Case {
        const char* name;
        // Prepares the failure; returns the path to write to. May skip the test.
        std::function<std::string()> prepare;
        std::function<void()> undo = [] {};
    };
    std::string directory = scratch / "saves";
    std::string target = directory + "/pmud";
    rlimit oldLimit{};
    // The lambdas hold references to directory, target and oldLimit, so those must be declared
    // before the cases and outlive them.
    std::vector<Case> cases = {
        {"the target is a directory",
         [&] {
             files.createDirectory(directory + "/folder");
             files.writeText(directory + "/folder/inside", "old");
             return directory + "/folder";
         }},
        {"the directory is missing", [&] { return directory + "/no/such/dir/pmud"; }},
        {"the directory is read-only",
         [&] {
             ::chmod(directory.c_str(), 0555);
             return target;
         },
         [&] { ::chmod(directory.c_str(), 0755); }},
        {"the disk fills up during the write",
         [&] {
             // A file-size limit makes write() fail part-way, as a full disk would.
             std::signal(SIGXFSZ, SIG_IGN);
             ::getrlimit(RLIMIT_FSIZE, &oldLimit);
             // Lowers the soft limit and leaves the hard one, so that undo may raise it again
             // without privileges. With SIGXFSZ ignored, a write past 4096 bytes returns an error
             // instead of killing the process.
             rlimit small = oldLimit;
             small.rlim_cur = 4096;
             ::setrlimit(RLIMIT_FSIZE, &small);
             return target;
         },
         [&] { ::setrlimit(RLIMIT_FSIZE, &oldLimit); }},
    };
    // Far over the 4096-byte limit, so the write fails after part of the text has gone out.
    std::string big(100000, 'n');
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        files.removeDirectory(directory);
        ASSERT_TRUE(files.createDirectory(directory));
        ASSERT_TRUE(files.writeText(target, "old content"));
        std::string path = testCase.prepare();
        if (std::string(testCase.name) == "the directory is read-only" &&
            ::access(directory.c_str(), W_OK) == 0) {
            // Permission bits do not bind root; the other cases still run.
            testCase.undo();
            // The permissions were restored just before, so the next round can remove the
            // directory.
            continue;
        }
        engine::LogCapture log;
        bool written = files.writeText(path, big);
        // Undone before any check, so that neither the checks nor the next round run under the
        // lowered limit or the read-only mode.
        testCase.undo();
        EXPECT_FALSE(written);
        EXPECT_EQ(files.readText(target), "old content");
        EXPECT_TRUE(leftovers(directory).empty());
        // True for the first case alone, where the directory in the way must keep its content and
        // gain no temporary file.
        if (fs::is_directory(path)) {
            EXPECT_EQ(files.readText(path + "/inside"), "old");
            EXPECT_TRUE(leftovers(path).empty());
        }
        EXPECT_TRUE(log.contains(path)) << "the failure is logged with the path";
    }
}

TEST_F(FileUtilsTest, AWriteKeepsPermissionsAndWritesThroughLinks) {
    std::string path = scratch / "private";
    ASSERT_TRUE(files.writeText(path, "one"));
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    // A write that puts a new file in place of the old one would lose the 0600 set above unless it
    // carries the mode over.
    ASSERT_TRUE(files.writeText(path, "two"));
    struct stat info;
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The mask drops the file type bits that st_mode also holds.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    std::string link = scratch / "link";
    fs::create_symlink(path, link);
    // Replacing the name itself would turn the link into a plain file and leave the old text in
    // its target.
    ASSERT_TRUE(files.writeText(link, "three"));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(files.readText(path), "three");
}

TEST_F(FileUtilsTest, ConcurrentWritesOfOneFileNeverMix) {
    std::string path = scratch / "shared.txt";
    std::vector<std::string> texts;
    // Eight texts, each 50,000 times one letter from 'a' to 'h', so a mixed or shortened result
    // equals none of them.
    for (char c = 'a'; c < 'a' + 8; ++c) texts.push_back(std::string(50000, c));
    std::vector<std::thread> writers;
    for (const auto& text : texts) {
        // Each thread has its own copy of the text, while the path is shared by reference and
        // stays alive until the joins.
        writers.emplace_back([&, text] {
            for (int round = 0; round < 10; ++round) EXPECT_TRUE(files.writeText(path, text));
        });
    }
    for (auto& writer : writers) writer.join();
    std::string result = files.readText(path);
    // Which writer comes last is left open, so any of the eight texts will do.
    EXPECT_NE(std::find(texts.begin(), texts.end(), result), texts.end())
        << "the file holds one whole write";
    EXPECT_TRUE(leftovers(scratch.path()).empty());
}

TEST_F(FileUtilsTest, DirectoriesAreCreatedListedRenamedAndRemoved) {
    std::string root = scratch / "tree";
    ASSERT_TRUE(files.createDirectory(root + "/a/b/c"));
    EXPECT_TRUE(files.createDirectory(root + "/a/b/c")) << "an existing directory is fine";
    ASSERT_TRUE(files.writeText(root + "/a/b/c/deep.txt", "deep"));
    ASSERT_TRUE(files.writeText(root + "/z.txt", "z"));
    ASSERT_TRUE(files.writeText(root + "/m.txt", "m"));
    // The list is sorted, includes directories and stays on one level: deep.txt is not in it.
    EXPECT_EQ(files.listDirectory(root), (std::vector<std::string>{"a", "m.txt", "z.txt"}));
    EXPECT_TRUE(files.listDirectory(root + "/missing").empty());

    EXPECT_FALSE(files.createDirectory(root + "/z.txt/sub")) << "a file is in the way";

    ASSERT_TRUE(files.renameFile(root + "/m.txt", root + "/a/moved.txt"));
    EXPECT_EQ(files.readText(root + "/a/moved.txt"), "m");
    EXPECT_FALSE(files.exists(root + "/m.txt"));
    // The first rename took the source away, so a second one has nothing to move and must report
    // failure.
    EXPECT_FALSE(files.renameFile(root + "/m.txt", root + "/again.txt"));

    EXPECT_FALSE(files.removeFile(root + "/a")) << "removeFile does not remove directories";
    EXPECT_TRUE(files.removeFile(root + "/z.txt"));
    EXPECT_TRUE(files.removeFile(root + "/z.txt")) << "already gone counts as removed";

    // A link inside the tree is removed, never followed.
    std::string outside = scratch / "outside";
    ASSERT_TRUE(files.createDirectory(outside));
    ASSERT_TRUE(files.writeText(outside + "/keep.txt", "keep"));
    fs::create_directory_symlink(outside, root + "/a/link");

    EXPECT_FALSE(files.removeDirectory(root + "/a/moved.txt")) << "a file is no directory";
    EXPECT_TRUE(files.removeDirectory(root));
    EXPECT_FALSE(files.exists(root));
    // Had the removal gone through the link, this file outside the tree would be gone.
    EXPECT_EQ(files.readText(outside + "/keep.txt"), "keep");
    EXPECT_TRUE(files.removeDirectory(root)) << "already gone counts as removed";
}

}  // namespace
