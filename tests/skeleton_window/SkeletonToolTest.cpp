// bonbon-tool skeleton, run as a designer runs it.
#include <gtest/gtest.h>

#include <SDL2/SDL_image.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/render/Window.h"
#include "tools/ProgramRun.h"

namespace {

namespace fs = std::filesystem;
// Runs the built bonbon-tool with a designer's arguments and judges it by its exit code, its
// output and error text, and the picture it writes. The first test reads a skeleton's info and
// provokes two errors; the second has the tool draw a sheet of snapshots, so it is skipped where
// no display is available.
const std::string kTool = BONBON_BINARY_DIR "/tools/bonbon-tool";

TEST(SkeletonToolTest, InfoListsWhatTheFilesHold) {
    const auto run = toolstest::runProgram(kTool, {"skeleton", "info", "boss_4"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("\"skeleton\": \"boss_4\""), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\"events\": [\"bite\"]"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("{\"name\": \"bite\", \"duration\": 0.7, \"events\": [{\"time\": 0.3, "
                           "\"name\": \"bite\"}]}"),
              std::string::npos)
        << run.out;

    // Both mistakes must end with status 2. The missing skeleton's message is compared whole, so
    // rewording it breaks this test, while the unknown animation's message need only contain the
    // quoted part.
    const auto missing = toolstest::runProgram(kTool, {"skeleton", "info", "boss_9"});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_EQ(missing.err, "bonbon-tool: skeleton atlas boss_9.atlas: no such file\n");
    const auto unknown = toolstest::runProgram(
        kTool, {"skeleton", "view", "fairy", "--animation", "dance", "--snapshot", "x.png"});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_NE(unknown.err.find("no animation \"dance\""), std::string::npos) << unknown.err;
}

TEST(SkeletonToolTest, SnapshotDrawsEveryAnimationAtFiveMoments) {
    if (!engine::Window::displayAvailable()) GTEST_SKIP() << "no display (run under xvfb-run)";
    // The process id keeps test runs going on at the same time from overwriting each other's
    // sheet.
    const fs::path sheet =
        fs::temp_directory_path() / ("bonbon-skeleton-sheet-" + std::to_string(getpid()) + ".png");
    const auto run =
        toolstest::runProgram(kTool, {"skeleton", "view", "boss_1", "--snapshot", sheet.string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    SDL_Surface* picture = IMG_Load(sheet.c_str());
    ASSERT_TRUE(picture) << IMG_GetError();
    // Two animations ("animation", "bite"): two rows of five 240-pixel cells.
    EXPECT_EQ(picture->w, 5 * 240);
    EXPECT_EQ(picture->h, 2 * 240);
    SDL_FreeSurface(picture);
    fs::remove(sheet);
}

}  // namespace
