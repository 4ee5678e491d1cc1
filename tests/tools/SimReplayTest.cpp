// sim replay says which moves the board refused, and why, instead of passing over them.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include "ProgramRun.h"

namespace {

using toolstest::linesOf;
using toolstest::runProgram;

const std::string kTool = BONBON_BINARY_DIR "/tools/bonbon-tool";
const std::string kStage = BONBON_SOURCE_DIR "/content/stages/stage_1.json";

TEST(SimReplay, RefusedMovesAreReportedAndTheReplayGoesOn) {
    // Stage 1 starts from fixed sweets: "5,4,D" is its tutorial's run of three and "0,0,U" makes
    // no run.
    const std::string moves = "20,3,U; 0,0,L; 0,0,U; fork:30,1; 9,0,R; 5,4,D";
    const auto run = runProgram(kTool, {"sim", "replay", kStage, "--seed", "1", "--moves", moves});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    struct Expected {
        const char* move;
        const char* why;
    };
    const Expected refusals[] = {
        {"20,3,U", "off the board"},
        {"0,0,L", "the drag leads off the board"},
        {"0,0,U", "not a legal drag: no run forms, the sweets swap back"},
        {"fork:30,1", "off the board"},
        {"9,0,R", "off the board"},
    };
    std::vector<rapidjson::Document> refused;
    int boards = 0, lastStep = -1;
    for (const std::string& line : linesOf(run.out)) {
        rapidjson::Document document;
        document.Parse(line.c_str());
        ASSERT_TRUE(document.IsObject()) << line;
        const std::string call = document["call"].GetString();
        if (call == "refused") refused.push_back(std::move(document));
        if (call == "board") {
            ++boards;
            lastStep = document["step"].GetInt();
        }
    }
    ASSERT_EQ(refused.size(), std::size(refusals)) << run.out;
    for (std::size_t index = 0; index < refused.size(); ++index) {
        EXPECT_STREQ(refused[index]["move"].GetString(), refusals[index].move);
        EXPECT_STREQ(refused[index]["why"].GetString(), refusals[index].why);
    }
    // Only the legal move shows a board, and it is the first step of the play.
    EXPECT_EQ(boards, 1);
    EXPECT_EQ(lastStep, 1);
}

}  // namespace
