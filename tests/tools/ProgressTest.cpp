// Long work shows a progress line on stderr when stderr is a terminal, and nothing in a pipe; the
// JSON on stdout is the same either way.
#include <gtest/gtest.h>

#include <regex>

#include "ProgramRun.h"

namespace {

using toolstest::runProgram;
using toolstest::runWithTerminalStderr;

const std::string kTool = BONBON_BINARY_DIR "/tools/bonbon-tool";
const std::string kStage = BONBON_SOURCE_DIR "/content/stages/stage_1.json";

TEST(Progress, SimPlayShowsProgressOnATerminalOnly) {
    const std::vector<std::string> words = {"sim", "play", kStage, "--plays", "40", "--seed", "2"};
    const auto piped = runProgram(kTool, words);
    const auto onTerminal = runWithTerminalStderr(kTool, words);
    ASSERT_EQ(piped.exitCode, 0) << piped.err;
    ASSERT_EQ(onTerminal.exitCode, 0) << onTerminal.err;
    EXPECT_EQ(piped.err, "");
    EXPECT_NE(onTerminal.err.find("sim play: 40/40 (100%)"), std::string::npos) << onTerminal.err;
    // The line is erased at the end, so that the terminal is left clean.
    EXPECT_NE(onTerminal.err.rfind("\r\033[K"), std::string::npos);
    const std::regex wall(R"("wallSeconds":[0-9.]+)");
    EXPECT_EQ(std::regex_replace(onTerminal.out, wall, ""),
              std::regex_replace(piped.out, wall, ""));
}

}  // namespace
