// `bonbon-tool stagegen make`: the same plan gives the same stage files, byte for byte, and a plan
// that asks for something that cannot be built is refused with one line naming the plan.
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;
const std::string kTool = std::string(BONBON_BINARY_DIR) + "/tools/bonbon-tool";

// The exit code stays -1 when the pipe cannot be opened or the tool ends without exiting normally,
// so it matches neither the 0 nor the 2 the tests expect.
struct ToolRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs the tool through the shell and waits for it. popen hands back only standard output, so
// standard error goes to a file in the folder, overwritten by the next run. The arguments are
// pasted into the command as they are, so the caller must pass them in a form the shell splits
// correctly.
ToolRun tool(const std::string& arguments, const fs::path& folder) {
    const fs::path err = folder / "stderr.txt";
    const std::string command = kTool + " " + arguments + " 2>" + err.string();
    ToolRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    // Standard output is drained before pclose, since a tool with more to say than the pipe holds
    // would otherwise block. pclose then waits for the tool to end, so the error file is complete
    // when it is read below.
    for (std::size_t count; (count = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        run.out.append(buffer, count);
    const int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(err);
    std::stringstream text;
    text << in.rdbuf();
    run.err = text.str();
    return run;
}

// A file that is missing reads as an empty string. Callers must check for that before comparing
// two files, or two missing ones would count as equal.
std::string readFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Builds a plan that is valid apart from what the caller puts in. The stages are JSON objects
// joined by commas; the extra text lands between two keys, so if given it must be whole "key":
// value pairs and end with a comma.
std::string plan(const std::string& stages, const std::string& extra = "") {
    std::string targets;
    for (int index = 0; index < 50; ++index) targets += index ? ", 0.8" : "0.8";
    return "{\"area\": 1, \"seed\": 7, \"colours\": 5, \"shapes\": [\"full\", \"corners\"], "
           "\"goals\": [\"jelly\", \"ball:20\"], \"gimmicks\": [\"net:4\", \"jelly:8\"], " +
           extra + "\"targets\": [" + targets + "], \"stages\": [" + stages + "]}";
}

class StagegenCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The skip returns before the folder has a name. TearDown still runs, and removing an
        // empty path deletes nothing.
        if (!fs::exists(kTool)) GTEST_SKIP() << "bonbon-tool is not built";
        // The process id and the test's name keep tests that run at the same time out of each
        // other's folders.
        folder_ = fs::temp_directory_path() /
                  ("stagegen_test_" + std::to_string(getpid()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        // Two output folders, for comparing two runs. The plan and the error file stay in the
        // folder above them, so what lies in "a" or "b" was put there as stage output.
        fs::create_directories(folder_ / "a");
        fs::create_directories(folder_ / "b");
    }
    void TearDown() override { fs::remove_all(folder_); }
    fs::path writePlan(const std::string& text) {
        const fs::path path = folder_ / "area_1.json";
        // The stream is a temporary, closed at the end of this statement, so the plan is fully on
        // disk before the tool opens it.
        std::ofstream(path) << text;
        return path;
    }
    fs::path folder_;
};

// The plan has no entry for stage 2, yet --only 2-4 asks for it, so that one comes from the plan's
// pools. Stage 3 names its shape, goal and gimmicks, and stage 4 brings its own layout.
TEST_F(StagegenCommandTest, TheSamePlanMakesTheSameStages) {
    // A stage drawn from the pools, one spelt out, and one laid out by hand.
    const fs::path path = writePlan(plan(
        "{\"no\": 3, \"shape\": \"diamond\", \"goal\": \"ball_2:15\", \"gimmicks\": \"lock:2\"},"
        "{\"no\": 4, \"goal\": \"score\", \"limit\": 12, \"layout\": ["
        "\"* * * * * * * * *\", \"* * * * * * * * *\", \"* * * * * * * * *\","
        "\"* * * * * * * * *\", \"* * r r b r * * *\", \"* * * * * * * * *\","
        "\"* * * * * * * * *\", \"* * * * * * * * *\", \"* * * * * * * * *\"]}"));
    for (const char* out : {"a", "b"}) {
        const ToolRun run = tool("stagegen make " + path.string() + " --out " +
                                     (folder_ / out).string() + " --only 2-4 --plays 4",
                                 folder_);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.out.find("\"stage\":3"), std::string::npos) << run.out;
    }
    for (int stageNo = 2; stageNo <= 4; ++stageNo) {
        const std::string name = "stage_" + std::to_string(stageNo) + ".json";
        const std::string first = readFile(folder_ / "a" / name);
        ASSERT_FALSE(first.empty()) << name;
        EXPECT_EQ(first, readFile(folder_ / "b" / name)) << name;
    }
    // Only the stages asked for, and the game's checks pass on each.
    EXPECT_FALSE(fs::exists(folder_ / "a" / "stage_1.json"));
    // Fills the number that --only left out, so the linted folder runs from 1 to 4 without a gap.
    // It has to come after the check that stage_1.json was not made.
    fs::copy_file(folder_ / "a" / "stage_2.json", folder_ / "a" / "stage_1.json");
    const ToolRun lint = tool("stage lint " + (folder_ / "a").string(), folder_);
    EXPECT_EQ(lint.exitCode, 0) << lint.out << lint.err;
    // The hand-made cells stay as drawn (row 4 reads red, red, blue, red from column 2), the
    // cells left to the generator get fixed colours, and a score stage keeps its limit.
    const ToolRun decode =
        tool("stage decode " + (folder_ / "a" / "stage_4.json").string(), folder_);
    ASSERT_EQ(decode.exitCode, 0) << decode.err;
    rapidjson::Document json;
    json.Parse(decode.out.c_str());
    ASSERT_TRUE(json.IsObject()) << decode.out;
    // The drawn row is the fifth of nine, so it has index 4 counted from either end. Its "r" cells
    // decode to 1 and its "b" cell to 7.
    const rapidjson::Value& row = json["balls"][4];
    EXPECT_EQ(row[2].GetInt(), 1);
    EXPECT_EQ(row[3].GetInt(), 1);
    EXPECT_EQ(row[4].GetInt(), 7);
    EXPECT_EQ(row[5].GetInt(), 1);
    for (const auto& cells : json["balls"].GetArray())
        for (const auto& code : cells.GetArray())
            EXPECT_TRUE(code.GetInt() >= 1 && code.GetInt() <= 36);
    EXPECT_EQ(json["stage"]["stepLimit"].GetInt(), 12);
}

TEST_F(StagegenCommandTest, APlanThatCannotBeBuiltIsRefusedNamingIt) {
    struct Case {
        std::string plan;
        std::string fault;
    };
    // The first five plans go through the helper, so only the stage entry is at fault. The last
    // two are raw text: one with a single target, one cut off in the middle of an array.
    const Case cases[] = {
        {plan("{\"no\": 2, \"shape\": \"moon\"}"), "stage 2: no shape \"moon\""},
        {plan("{\"no\": 2, \"goal\": \"ball_9:20\"}"), "no clear condition \"ball_9\""},
        {plan("{\"no\": 2, \"gimmicks\": \"glue:3\"}"), "no gimmick \"glue\""},
        {plan("{\"no\": 70}"), "stage 70 is not in area 1"},
        {plan("{\"no\": 2, \"layout\": [\"* *\"]}"), "a layout has nine rows"},
        {"{\"area\": 1, \"targets\": [0.5]}", "\"targets\" must list"},
        {"[1, 2", "not JSON"},
    };
    // The cases share one plan path and one output folder. The plan is overwritten on each pass,
    // and the folder must still be empty after it, so a file written for one case would fail the
    // later ones too.
    for (const Case& each : cases) {
        const fs::path path = writePlan(each.plan);
        const ToolRun run =
            tool("stagegen make " + path.string() + " --out " + (folder_ / "a").string(), folder_);
        EXPECT_EQ(run.exitCode, 2) << each.fault;
        EXPECT_NE(run.err.find(path.string()), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(each.fault), std::string::npos) << run.err;
        EXPECT_TRUE(fs::is_empty(folder_ / "a")) << "nothing is written for a refused plan";
    }
}

}  // namespace
