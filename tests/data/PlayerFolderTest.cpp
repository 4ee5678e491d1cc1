// One data folder for the installed game and scripts/play: the files an earlier installed game
// kept in the folder itself move to its "game" folder, and no profile is ever overwritten.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/PlayerFolder.h"

namespace {

namespace fs = std::filesystem;

// Each migration test lays out a small folder tree under a temporary root, runs the migration on
// it and reads the files back to see which moved and which stayed. The note that migrate() returns
// is checked as well, being empty when there was nothing to report. The last test covers only how
// the folder is chosen.
std::string contentsOf(const fs::path& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

class PlayerFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A writable array, because mkdtemp replaces the X characters in place.
        char pattern[] = "/tmp/bonbon-player-folder-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = std::string(pattern) + "/";
    }
    void TearDown() override { fs::remove_all(root_); }
    void write(const std::string& name, const std::string& text) {
        fs::create_directories(fs::path(root_ + name).parent_path());
        // The temporary stream closes at the end of the statement, so the text is in the file
        // before migrate() runs.
        std::ofstream(root_ + name) << text;
    }
    std::string root_;
};

TEST_F(PlayerFolderTest, AnOlderInstalledProfileMovesIntoTheGameFolder) {
    write("pmud", "old profile");
    write("point_history", "coins");
    write("stages/stage_1.json", "{}");
    write("server/bonbon.sqlite", "records");

    const std::string note = PlayerFolder::migrate(root_);
    EXPECT_NE(note.find("moved"), std::string::npos) << note;
    EXPECT_EQ(contentsOf(root_ + "game/pmud"), "old profile");
    EXPECT_EQ(contentsOf(root_ + "game/point_history"), "coins");
    EXPECT_EQ(contentsOf(root_ + "game/stages/stage_1.json"), "{}");
    EXPECT_FALSE(fs::exists(root_ + "pmud"));
    // The server's folder is not the game's.
    EXPECT_EQ(contentsOf(root_ + "server/bonbon.sqlite"), "records");
    // Done once: nothing is left to move.
    EXPECT_EQ(PlayerFolder::migrate(root_), "");
}

TEST_F(PlayerFolderTest, AProfileInTheGameFolderIsKeptAndTheOlderOneLeftAlone) {
    const struct {
        const char* what;
        bool older;
        bool newer;
    } cases[] = {
        {"both", true, true}, {"only the game folder's", false, true}, {"none", false, false}};
    for (const auto& c : cases) {
        // Empties the root so that files of the previous case cannot affect this one.
        fs::remove_all(root_);
        fs::create_directories(root_);
        if (c.older) write("pmud", "older");
        if (c.newer) write("game/pmud", "newer");
        const std::string note = PlayerFolder::migrate(root_);
        // With both profiles present nothing moves, yet a note is still expected.
        EXPECT_EQ(note.empty(), !c.older) << c.what << ": " << note;
        if (c.older) EXPECT_EQ(contentsOf(root_ + "pmud"), "older") << c.what;
        if (c.newer) EXPECT_EQ(contentsOf(root_ + "game/pmud"), "newer") << c.what;
        // With no profile at all, the migration must not create an empty game folder.
        EXPECT_EQ(fs::exists(root_ + "game"), c.newer) << c.what;
    }
}

TEST_F(PlayerFolderTest, TheFolderIsTheOptionElseTheEnvironmentElseTheDefault) {
    setenv("BONBON_DATA_DIR", "/tmp/from-environment", 1);
    EXPECT_EQ(PlayerFolder::resolve("/tmp/given"), "/tmp/given/");
    EXPECT_EQ(PlayerFolder::resolve(""), "/tmp/from-environment/");
    unsetenv("BONBON_DATA_DIR");
    // The default depends on the machine, so only its closing slash is checked.
    EXPECT_EQ(PlayerFolder::resolve("").back(), '/');
}

}  // namespace
