// `sim play --check` tells a board that stops coming back to the player from a long play: the
// board's auto play on a ten-minute time stage makes hundreds of moves, none of them a fault.
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "board/BoardTypes.h"
#include "stage/StageFileWriter.h"

namespace {

namespace fs = std::filesystem;
const std::string kTool = std::string(BONBON_BINARY_DIR) + "/tools/bonbon-tool";

std::string runTool(const std::string& arguments) {
    FILE* pipe = popen((kTool + " " + arguments + " 2>/dev/null").c_str(), "r");
    if (!pipe) return "";
    std::string out;
    char buffer[4096];
    for (std::size_t count; (count = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, count);
    pclose(pipe);
    return out;
}

TEST(SimCheckTest, ALongTimeStageOfAutoPlayIsNoStuckBoard) {
    if (!fs::exists(kTool)) GTEST_SKIP() << "bonbon-tool is not built";
    const fs::path folder = fs::temp_directory_path() / ("sim_check_" + std::to_string(getpid()));
    fs::create_directories(folder);
    StageLayout layout;
    for (int column = 0; column < 9; ++column) layout.fall[8][column] = kGimmickFall::Spawner;
    layout.setProperty("ball_type_count", 5);
    layout.setProperty("time_limit", 700);
    layout.setProperty("score_0", 100);
    layout.setProperty("score_1", 200);
    layout.setProperty("score_2", 300);
    layout.setProperty("clear_type_0", "score");
    layout.setProperty("clear_value_0", 0);
    const fs::path stage = folder / "stage_1.json";
    ASSERT_TRUE(StageFileWriter::writeFile(layout, stage.string()));

    const std::string out =
        runTool("sim play " + stage.string() + " --plays 2 --seed 3 --check --player auto");
    fs::remove_all(folder);
    rapidjson::Document json;
    json.Parse(out.c_str());
    ASSERT_TRUE(json.IsObject()) << out;
    EXPECT_EQ(json["clears"].GetInt(), 2);
    EXPECT_GT(json["meanMoves"].GetDouble(), 100.0);
    EXPECT_EQ(json["faults"].GetInt(), 0) << out;
    EXPECT_EQ(json["unfinished"].GetInt(), 0);
    // A turn of auto play is seconds long, not the whole play.
    EXPECT_LT(json["longestTurnSeconds"].GetDouble(), 60.0) << out;
}

}  // namespace
