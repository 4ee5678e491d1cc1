// Transcripts of `bonbon-tool sim replay` over the fixture stages, one per combination and
// gimmick, compared line by line with the stored ones. BONBON_UPDATE_GOLDEN=1 rewrites them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "board/HeadlessPlay.h"
#include "engine/core/Clock.h"
#include "engine/core/Random.h"

namespace {

// Both folders come from macros set by the build, so the tests do not depend on the working
// directory they are started in.
const std::filesystem::path kReplayFolder = std::filesystem::path(BONBON_FIXTURES) / "board/replay";
const std::filesystem::path kTool = std::filesystem::path(BONBON_BINARY_DIR) / "tools/bonbon-tool";

// A file that cannot be opened reads as an empty string, with no error. Callers that must tell a
// missing file from an empty one check for it first.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs the tool and gives its standard output and exit code.
std::pair<std::string, int> runTool(const std::string& arguments) {
    // The command passes through a shell, so an argument with special characters must bring its
    // own quotes, as the move lists do. Error output is dropped and takes no part in the
    // comparisons.
    const std::string command = kTool.string() + " " + arguments + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return {"", -1};
    std::string out;
    char buffer[4096];
    // A read may give less than a full buffer and adds no closing zero, so the byte count goes to
    // append.
    for (std::size_t count; (count = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, count);
    // pclose waits for the command and gives a wait status, from which the exit code must be
    // unpacked. The -1 stands for a command that did not start or did not exit normally, and it
    // matches none of the codes expected below.
    const int status = pclose(pipe);
    return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// getline drops the line breaks, so "a\nb\n" and "a\nb" both give two lines. A difference in the
// last line break alone goes unnoticed.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

class ReplayTest : public ::testing::TestWithParam<int> {
protected:
    // A skip in SetUp keeps the test body from running. The plain tests below have no fixture and
    // repeat the check themselves.
    void SetUp() override {
        if (!std::filesystem::exists(kTool)) GTEST_SKIP() << "bonbon-tool is not built";
    }
};

TEST_P(ReplayTest, MatchesTheStoredTranscript) {
    const std::string stage = "stage_" + std::to_string(GetParam());
    const std::filesystem::path stagePath = kReplayFolder / (stage + ".json");
    const std::string moves = readFile(kReplayFolder / (stage + ".moves"));
    const std::string arguments =
        "sim replay " + stagePath.string() + " --seed 1 --moves \"" + moves + "\"";
    const auto [out, code] = runTool(arguments);
    // The assertion ends the test here on a failed run, before the rewrite below could store its
    // output as the new transcript.
    ASSERT_EQ(code, 0) << arguments;
    // The same seed gives the same bytes.
    EXPECT_EQ(runTool(arguments).first, out);

    const std::filesystem::path goldenPath = kReplayFolder / (stage + ".jsonl");
    // Being set is enough, even to an empty value. The comparison is then left out.
    if (std::getenv("BONBON_UPDATE_GOLDEN")) {
        std::ofstream(goldenPath) << out;
        return;
    }
    ASSERT_TRUE(std::filesystem::exists(goldenPath)) << goldenPath;
    const std::vector<std::string> expected = lines(readFile(goldenPath));
    const std::vector<std::string> actual = lines(out);
    // Stops at the first differing line, since later ones often follow from it. The size check
    // afterwards catches a transcript that matches but is longer or shorter.
    for (std::size_t index = 0; index < std::min(expected.size(), actual.size()); ++index) {
        ASSERT_EQ(actual[index], expected[index]) << stage << " line " << index + 1;
    }
    EXPECT_EQ(actual.size(), expected.size());
}

// Range leaves out its end, so this runs stages 1 to 11. A new fixture stage needs a higher end.
INSTANTIATE_TEST_SUITE_P(Stages, ReplayTest, ::testing::Range(1, 12));

TEST(SimToolTest, RefusesBadInputWithExitCodeTwo) {
    if (!std::filesystem::exists(kTool)) GTEST_SKIP() << "bonbon-tool is not built";
    const std::string stage = (kReplayFolder / "stage_1.json").string();
    EXPECT_EQ(runTool("sim replay " + stage + " --seed 1 --moves \"4,4,X\"").second, 2);
    EXPECT_EQ(runTool("sim replay " + stage + " --seed x --moves \"4,4,R\"").second, 2);
    EXPECT_EQ(runTool("sim replay /no/such/stage_1.json --seed 1 --moves \"\"").second, 2);
    EXPECT_EQ(runTool("sim play " + stage + " --plays 0 --seed 1").second, 2);
    EXPECT_EQ(runTool("sim replay " + stage + " --items 3 --moves \"\"").second, 2);
}

// A play record written as the game writes it, played back by the tool: the same end, or one
// clear line and exit code 1 for a record changed after the play, 2 for a file that is no record.
TEST(SimToolTest, ReplaysAPlayRecordToItsEndAndRefusesAChangedOne) {
    if (!std::filesystem::exists(kTool)) GTEST_SKIP() << "bonbon-tool is not built";
    const std::string stages = std::string(BONBON_SOURCE_DIR) + "/content/stages";
    engine::Random::unseed();
    engine::Clock::fix(1'700'000'000.0);
    HeadlessPlay play;
    std::string error;
    ASSERT_TRUE(play.open(stages + "/stage_44.json", {}, true, &error)) << error;
    play.startPlay();
    ASSERT_TRUE(play.runUntilEnded(3600.0));
    PlayRecord record = play.board()->playRecord();
    record.end = play.board()->playEnd(HeadlessPlay::statusName(play.sceneStatus()), play.stars());

    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("bonbon_record_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    // Writes the record, or the given text in its place when that is not empty. The stream is a
    // temporary that closes at the end of its statement, so the file is complete before the tool
    // reads it.
    auto replay = [&](const PlayRecord& of, const std::string& text = "") {
        std::ofstream((folder / "play.json").string()) << (text.empty() ? of.toJson() : text);
        return runTool("sim replay --record " + (folder / "play.json").string() + " --stages " +
                       stages);
    };
    const auto [out, code] = replay(record);
    EXPECT_EQ(code, 0) << out;
    EXPECT_NE(out.find("\"matches\":true"), std::string::npos) << out;
    EXPECT_NE(out.find("\"score\":" + std::to_string(record.end.score)), std::string::npos);

    // The moves stay as played and just the claimed score differs, so the replay runs but ends
    // elsewhere: code 1, not 2.
    PlayRecord raised = record;
    raised.end.score += 500;
    EXPECT_EQ(replay(raised).second, 1);
    EXPECT_EQ(replay(record, "{\"version\":1}").second, 2);
    EXPECT_EQ(replay(record, "not json at all").second, 2);
    EXPECT_EQ(runTool("sim replay --record /no/such/play.json").second, 2);
    std::filesystem::remove_all(folder);
}

TEST(SimToolTest, PlayGivesTheSameFiguresForAnySplitIntoJobs) {
    if (!std::filesystem::exists(kTool)) GTEST_SKIP() << "bonbon-tool is not built";
    const std::string stage =
        (std::filesystem::path(BONBON_FIXTURES) / "board/soak/stage_1.json").string();
    // The wall time differs between runs, so the text is cut from that key on, and nothing after
    // it is compared. Without the key, find gives npos and the whole text stays.
    auto withoutWall = [](std::string text) {
        return text.substr(0, text.find(",\"wallSeconds\""));
    };
    const auto one = runTool("sim play " + stage + " --plays 6 --seed 5");
    const auto three = runTool("sim play " + stage + " --plays 6 --seed 5 --jobs 3");
    ASSERT_EQ(one.second, 0);
    ASSERT_EQ(three.second, 0);
    EXPECT_EQ(withoutWall(one.first), withoutWall(three.first));
    EXPECT_NE(one.first.find("\"plays\":6"), std::string::npos);
}

}  // namespace
