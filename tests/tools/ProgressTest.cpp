// Long work shows a progress line on stderr when stderr is a terminal, and nothing in a pipe; the
// JSON on stdout is the same either way.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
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
    toolstest::RunOptions terminal;
    terminal.setEnv["TERM"] = "xterm";
    const auto onTerminal = runWithTerminalStderr(kTool, words, terminal);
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

// A terminal that knows no escape codes gets the line drawn and cleared with carriage returns
// and blanks alone.
TEST(Progress, ADumbTerminalGetsNoEscapeCodes) {
    const std::vector<std::string> words = {"sim", "play", kStage, "--plays", "40", "--seed", "2"};
    for (const char* term : {"dumb", ""}) {
        toolstest::RunOptions options;
        if (*term)
            options.setEnv["TERM"] = term;
        else
            options.unsetEnv.push_back("TERM");
        const auto run = runWithTerminalStderr(kTool, words, options);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.err.find("sim play: 40/40 (100%)"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find('\033'), std::string::npos) << "TERM=" << term << ": " << run.err;
        // Cleared at the end: the last thing on the terminal is a carriage return.
        ASSERT_FALSE(run.err.empty());
        EXPECT_EQ(run.err.back(), '\r') << "TERM=" << term;
    }
}

TEST(Progress, StagegenShowsProgressOnATerminalOnly) {
    char pattern[] = "/tmp/bonbon-progress-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::filesystem::path folder = pattern;
    std::filesystem::create_directories(folder / "stages");
    std::filesystem::create_directories(folder / "docs");
    // The table then measures these two and the two the make writes.
    std::filesystem::copy_file(kStage, folder / "stages" / "stage_1.json");
    std::filesystem::copy_file(kStage, folder / "stages" / "stage_2.json");
    const std::string plan = BONBON_SOURCE_DIR "/content/stage_plans/area_1.json";
    struct Case {
        std::vector<std::string> words;
        const char* line;
    };
    const Case cases[] = {
        {{"stagegen", "make", plan, "--out", (folder / "stages").string(), "--only", "5-6",
          "--plays", "4", "--jobs", "2"},
         "stagegen make: 2/2 (100%)"},
        {{"stagegen", "table", (folder / "stages").string(), "--plans", plan, "--out",
          (folder / "docs").string(), "--plays", "2", "--jobs", "2"},
         "stagegen table: 4/4 (100%)"},
    };
    for (const Case& c : cases) {
        const auto piped = runProgram(kTool, c.words);
        const auto onTerminal = runWithTerminalStderr(kTool, c.words);
        EXPECT_EQ(piped.exitCode, onTerminal.exitCode) << onTerminal.err;
        EXPECT_EQ(piped.err.find(c.words[1] == "make" ? "stagegen make:" : "stagegen table:"),
                  std::string::npos)
            << piped.err;
        EXPECT_NE(onTerminal.err.find(c.line), std::string::npos) << onTerminal.err;
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
