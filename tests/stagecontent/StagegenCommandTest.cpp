// `bonbon-tool stagegen make`: the same plan gives the same stage files, byte for byte, and a plan
// that asks for something that cannot be built is refused with one line naming the plan.
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;
// BONBON_BINARY_DIR is a string literal from the build, so it is made a std::string before
// anything is added to it.
const std::string kTool = std::string(BONBON_BINARY_DIR) + "/tools/bonbon-tool";

// One finished run of the tool. The exit code stays -1 when no process could be started or it did
// not exit normally, which matches neither the 0 nor the 2 that the tests expect.
struct ToolRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs the tool through the shell. popen hands back only one stream, so stdout comes through the
// pipe and stderr goes by way of a file in `folder`, which must exist already. Nothing is quoted,
// so the arguments and paths must hold no spaces or shell characters. Each run overwrites the
// stderr.txt of the run before.
ToolRun tool(const std::string& arguments, const fs::path& folder) {
    const fs::path err = folder / "stderr.txt";
    const std::string command = kTool + " " + arguments + " 2>" + err.string();
    ToolRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    // Reads until the pipe is closed at the other end. Stopping earlier could leave the tool
    // blocked on a full pipe or cut its output short. The count is passed to append because the
    // buffer has no terminator.
    for (std::size_t count; (count = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        run.out.append(buffer, count);
    // pclose waits for the process to end, so stderr.txt is complete by the time it is opened
    // below.
    const int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(err);
    std::stringstream text;
    text << in.rdbuf();
    run.err = text.str();
    return run;
}

// Gives the whole file as one string. A file that is missing gives an empty string and no failure,
// so a caller that compares two files must first check that one of them is not empty.
std::string readFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Builds the JSON of a plan for area 1. `stages` is a list of JSON objects joined by commas and
// may be empty. `extra` is pasted in front of "targets", so it must bring its own trailing comma.
// `target` is the text of one number, repeated for each of the area's fifty stages.
std::string plan(const std::string& stages, const std::string& extra = "",
                 const std::string& target = "0.8") {
    std::string targets;
    // The separator goes before each entry but the first: "0.8, 0.8, ..." with no comma at the
    // end, which JSON would not accept.
    for (int index = 0; index < 50; ++index) targets += (index ? ", " : "") + target;
    return "{\"area\": 1, \"seed\": 7, \"colours\": 5, \"shapes\": [\"full\", \"corners\"], "
           "\"goals\": [\"jelly\", \"ball:20\"], \"gimmicks\": [\"net:4\", \"jelly:8\"], " +
           extra + "\"targets\": [" + targets + "], \"stages\": [" + stages + "]}";
}

// A hand-made layout of red, blue and yellow columns with three cells given: row 5 column 1,
// row 2 column 7 and row 2 column 4 (rows from the bottom).
std::string layoutWith(const std::string& a, const std::string& b, const std::string& c) {
    std::string rows;
    for (int line = 0; line < 9; ++line) {
        const int row = 8 - line;
        std::string text;
        for (int column = 0; column < 9; ++column) {
            // A cell not given by the caller is "*", which leaves its colour to the generator.
            std::string cell = "*";
            if (row == 5 && column == 1) cell = a;
            if (row == 2 && column == 7) cell = b;
            if (row == 2 && column == 4) cell = c;
            text += (column ? " " : "") + cell;
        }
        // Each row becomes one quoted string of nine cells with spaces between them, and a comma
        // goes before each row but the first.
        rows += (line ? ", \"" : "\"") + text + "\"";
    }
    return "[" + rows + "]";
}

// The game's own stages in the source tree. The tests read them and copy from them, and do not
// write here.
const fs::path kContent = fs::path(BONBON_SOURCE_DIR) / "content" / "stages";

// Gives each test a scratch folder holding its plan, two empty output folders "a" and "b", and the
// stderr of its last run.
class StagegenCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The skip leaves SetUp before any folder is made and keeps the test body from running.
        if (!fs::exists(kTool)) GTEST_SKIP() << "bonbon-tool is not built";
        // The process id and the test's name make the folder unique, so tests that run at the same
        // time in separate processes do not share files.
        folder_ = fs::temp_directory_path() /
                  ("stagegen_test_" + std::to_string(getpid()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids come round again, so a folder left by an interrupted run could have this
        // name. Tests that expect an empty "a" would fail on its files.
        fs::remove_all(folder_);
        fs::create_directories(folder_ / "a");
        fs::create_directories(folder_ / "b");
    }
    void TearDown() override { fs::remove_all(folder_); }
    // Writes the plan under one fixed name, so a second call replaces the first plan. The stream
    // is a temporary that closes at the end of its statement, so the file is complete before the
    // tool reads it. A "file" named in the plan is looked for relative to this folder.
    fs::path writePlan(const std::string& text) {
        const fs::path path = folder_ / "area_1.json";
        std::ofstream(path) << text;
        return path;
    }
    fs::path folder_;
};

// Stage 2 has no entry in the plan and so takes the plan's defaults, which puts three ways of
// making a stage through the same comparison.
TEST_F(StagegenCommandTest, TheSamePlanMakesTheSameStages) {
    // A stage drawn from the pools, one spelt out, and one laid out by hand.
    const fs::path path = writePlan(plan(
        "{\"no\": 3, \"shape\": \"diamond\", \"goal\": \"ball_2:15\", \"gimmicks\": \"lock:2\"},"
        "{\"no\": 4, \"goal\": \"score\", \"limit\": 12, \"layout\": ["
        "\"* * * * * * * * *\", \"* * * * * * * * *\", \"* * * * * * * * *\","
        "\"* * * * * * * * *\", \"* * r r b r * * *\", \"* * * * * * * * *\","
        "\"* * * * * * * * *\", \"* * * * * * * * *\", \"* * * * * * * * *\"]}"));
    // Both runs get the same plan and options and differ only in the output folder, so a
    // difference between the files can come only from the generator.
    for (const char* out : {"a", "b"}) {
        const ToolRun run =
            tool("stagegen make " + path.string() + " --out " + (folder_ / out).string() +
                     " --only 2-4 --plays 4 --table-plays 8",
                 folder_);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        // The tool reports each stage on stdout as compact JSON, hence no space after the colon.
        EXPECT_NE(run.out.find("\"stage\":3"), std::string::npos) << run.out;
    }
    for (int stageNo = 2; stageNo <= 4; ++stageNo) {
        const std::string name = "stage_" + std::to_string(stageNo) + ".json";
        const std::string first = readFile(folder_ / "a" / name);
        // Without this check two missing files would both read as empty and pass as equal.
        ASSERT_FALSE(first.empty()) << name;
        EXPECT_EQ(first, readFile(folder_ / "b" / name)) << name;
    }
    // Only the stages asked for, and the game's checks pass on each.
    EXPECT_FALSE(fs::exists(folder_ / "a" / "stage_1.json"));
    // --only left stage 1 out, so a copy of stage 2 takes its number before the folder is linted
    // as a whole.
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
    // The drawn row is the fifth of nine strings, so it has index 4 counted from the top or from
    // the bottom. The codes below are those of its cells "r r b r": 1 for r and 7 for b.
    const rapidjson::Value& row = json["balls"][4];
    EXPECT_EQ(row[2].GetInt(), 1);
    EXPECT_EQ(row[3].GetInt(), 1);
    EXPECT_EQ(row[4].GetInt(), 7);
    EXPECT_EQ(row[5].GetInt(), 1);
    // Goes over the whole board, so a cell that the generator left without a colour would show up
    // wherever it is.
    for (const auto& cells : json["balls"].GetArray())
        for (const auto& code : cells.GetArray())
            EXPECT_TRUE(code.GetInt() >= 1 && code.GetInt() <= 36);
    EXPECT_EQ(json["stage"]["stepLimit"].GetInt(), 12);
}

// Each plan has one fault. The tool must leave with code 2, name the plan's path and the fault on
// stderr, and write no stage.
TEST_F(StagegenCommandTest, APlanThatCannotBeBuiltIsRefusedNamingIt) {
    // `fault` is a part of the expected message, not the whole line, so it is searched for in
    // stderr.
    struct Case {
        std::string plan;
        std::string fault;
    };
    // In the unpaired warp case, warp 2 has both its ends and only warp 1 lacks an exit, so the
    // message must single out warp 1. Stage 70 is out of range because the area has fifty stages.
    // The last two cases do without plan(): one lists a single target and the other is JSON cut
    // off in the middle.
    const Case cases[] = {
        {plan("{\"no\": 2, \"shape\": \"moon\"}"), "stage 2: no shape \"moon\""},
        {plan("{\"no\": 2, \"goal\": \"ball_9:20\"}"), "no clear condition \"ball_9\""},
        {plan("{\"no\": 2, \"gimmicks\": \"glue:3\"}"), "no gimmick \"glue\""},
        {plan("{\"no\": 70}"), "stage 70 is not in area 1"},
        {plan("{\"no\": 2, \"layout\": [\"* *\"]}"), "a layout has nine rows"},
        {plan("{\"no\": 2, \"layout\": " + layoutWith("*<1", "*<2", "*>2") + "}"),
         "warp 1 has 1 entrances (<1) and 0 exits (>1); it needs one of each"},
        {plan("{\"no\": 2, \"layout\": " + layoutWith("*<13", "*>13", "*") + "}"),
         "a warp mark is <N or >N, N 1 to 12"},
        {plan("{\"no\": 2, \"layout\": " + layoutWith("#<1", "*>1", "*") + "}"),
         "a hole carries no marks"},
        {plan("{\"no\": 2, \"file\": \"designs/none.json\"}"),
         "the designer's file " + (folder_ / "designs/none.json").string() + " cannot be read"},
        {plan("{\"no\": 2, \"file\": \"designs/x.json\", \"goal\": \"jelly\"}"),
         "a designer's \"file\" is the whole stage"},
        {plan("{\"no\": 2, \"balance\": true}"), "\"balance\" is true or false, beside a \"file\""},
        {"{\"area\": 1, \"targets\": [0.5]}", "\"targets\" must list"},
        {"[1, 2", "not JSON"},
    };
    for (const Case& each : cases) {
        const fs::path path = writePlan(each.plan);
        const ToolRun run =
            tool("stagegen make " + path.string() + " --out " + (folder_ / "a").string(), folder_);
        // Code 2 tells a refusal from a process that did not exit normally, which would show as
        // -1.
        EXPECT_EQ(run.exitCode, 2) << each.fault;
        EXPECT_NE(run.err.find(path.string()), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(each.fault), std::string::npos) << run.err;
        // The cases share one output folder, so this also holds for the cases before: a file
        // written by one of them would fail the later ones as well.
        EXPECT_TRUE(fs::is_empty(folder_ / "a")) << "nothing is written for a refused plan";
    }
}

// Warp 1 enters at row 5, column 1 and leaves at row 2, column 7. The third cell stays free.
TEST_F(StagegenCommandTest, AHandMadeLayoutMarksItsWarps) {
    const fs::path path = writePlan(plan(
        "{\"no\": 2, \"goal\": \"ball:20\", \"layout\": " + layoutWith("*<1", "*>1", "*") + "}"));
    const ToolRun run = tool("stagegen make " + path.string() + " --out " +
                                 (folder_ / "a").string() + " --only 2 --plays 4 --table-plays 8",
                             folder_);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const ToolRun decode =
        tool("stage decode " + (folder_ / "a" / "stage_2.json").string(), folder_);
    rapidjson::Document json;
    json.Parse(decode.out.c_str());
    ASSERT_TRUE(json.IsObject()) << decode.out << decode.err;
    // "back" is indexed by row from the bottom and then by column, so [5][1] is the cell where
    // layoutWith put "*<1".
    const rapidjson::Value& entrance = json["back"][5][1];
    EXPECT_EQ(entrance["fallType"].GetInt(), 7);
    // The id stored in the stage is 7 although the plan calls the warp 1, so a plan's warp number
    // must not be looked up in the stage file.
    EXPECT_EQ(entrance["warpId"].GetInt(), 7);
    EXPECT_EQ(entrance["warpExitRow"].GetInt(), 2);
    EXPECT_EQ(entrance["warpExitLine"].GetInt(), 7);
    EXPECT_EQ(json["back"][2][7]["fallType"].GetInt(), 8);
    EXPECT_EQ(json["back"][2][7]["warpEnterRow"].GetInt(), 5);
}

// A stage made in the Tiled editor and named in the plan survives the generator byte for byte,
// or gets only its limit and star scores when the plan asks; the table gives it a row described
// from the file, and a stage in no plan a row without a target.
TEST_F(StagegenCommandTest, ADesignersStageSurvivesAndHasItsRow) {
    fs::create_directories(folder_ / "designs");
    fs::copy_file(kContent / "stage_188.json", folder_ / "designs" / "ring.json");
    fs::copy_file(kContent / "stage_216.json", folder_ / "designs" / "tuned.json");
    // Stage 3's design already lies where the generator would write stage 3, so source and target
    // are the same file.
    fs::copy_file(kContent / "stage_188.json", folder_ / "a" / "stage_3.json");
    const fs::path path =
        writePlan(plan("{\"no\": 2, \"file\": \"designs/ring.json\"},"
                       "{\"no\": 3, \"file\": \"a/stage_3.json\"},"
                       "{\"no\": 4, \"file\": \"designs/tuned.json\", \"balance\": true}"));
    // Taken after the copy and before the run. Equal bytes alone could not tell a file left alone
    // from one written again with the same content.
    const auto written = fs::last_write_time(folder_ / "a" / "stage_3.json");
    const ToolRun run = tool("stagegen make " + path.string() + " --out " +
                                 (folder_ / "a").string() + " --only 1-4 --plays 4 --table-plays 8",
                             folder_);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(readFile(folder_ / "a" / "stage_2.json"), readFile(kContent / "stage_188.json"));
    EXPECT_EQ(readFile(folder_ / "a" / "stage_3.json"), readFile(kContent / "stage_188.json"));
    EXPECT_EQ(fs::last_write_time(folder_ / "a" / "stage_3.json"), written)
        << "a designer's file in the stages folder is not even written again";
    // Balanced: the same file but for the limit and the three thresholds.
    std::istringstream tuned(readFile(folder_ / "a" / "stage_4.json")),
        original(readFile(kContent / "stage_216.json"));
    int changed = 0, lines = 0;
    // Stops at the end of the shorter file and counts only the pairs of lines compared.
    for (std::string left, right; std::getline(tuned, left) && std::getline(original, right);
         ++lines) {
        if (left == right) continue;
        ++changed;
        EXPECT_TRUE(left.find("\"step_limit\"") != std::string::npos ||
                    left.find("\"time_limit\"") != std::string::npos ||
                    left.find("\"score_") != std::string::npos)
            << left;
    }
    // Makes sure that a real stage was compared. With an empty or missing file the loop would not
    // run and no difference would be found.
    EXPECT_GT(lines, 500);
    // At most one limit, of steps or of time, and three score thresholds make four lines.
    EXPECT_LE(changed, 4);

    // Number 401 lies outside the fifty stages of the plan. It is added after `make`, so only the
    // table command sees it.
    fs::copy_file(kContent / "stage_5.json", folder_ / "a" / "stage_401.json");
    const ToolRun table =
        tool("stagegen table " + (folder_ / "a").string() + " --plans " + path.string() +
                 " --out " + (folder_ / "b").string() + " --plays 2",
             folder_);
    ASSERT_EQ(table.exitCode, 0) << table.err;
    EXPECT_NE(table.err.find("stage_401.json: in no plan: its row has no target"),
              std::string::npos)
        << table.err;
    // The plan has targets for stages 1 to 50 while the folder stops at 4 before 401. The gap is
    // reported on stderr and the command still succeeds.
    EXPECT_NE(table.err.find("stage 5 has no file"), std::string::npos) << table.err;
    rapidjson::Document json;
    json.Parse(readFile(folder_ / "b" / "stage_table.json").c_str());
    ASSERT_TRUE(json.IsObject());
    // The map points into `json`, so the document must stay alive and unchanged while the rows are
    // used.
    std::map<int, const rapidjson::Value*> rows;
    for (const auto& row : json["stages"].GetArray()) rows[row["stage"].GetInt()] = &row;
    ASSERT_EQ(rows.size(), 5u);  // 1 (generated), 2 to 4 (designed), 401
    // Stage 2 is an exact copy of the ring design, so the text below describes that design and not
    // the plan's default goals or gimmicks.
    const std::string ring = (*rows.at(2))["summary"].GetString();
    EXPECT_NE(ring.find("9 holes, 9 warps | jelly+ball_1:20 | jelly:14"), std::string::npos)
        << ring;
    EXPECT_NE(ring.find("designer's file"), std::string::npos) << ring;
    EXPECT_TRUE((*rows.at(401))["target"].IsNull());
    EXPECT_NE(std::string((*rows.at(401))["summary"].GetString()).find("in no plan"),
              std::string::npos);
}

// The balancer confirms the limit (or a score stage's first threshold) it chooses with the
// table's own plays of the file it writes: the rate `stagegen make` reports is the very rate the
// table then measures, and a stage left further than 0.05 from its target has no neighbouring
// limit that the table's plays find closer.
TEST_F(StagegenCommandTest, TheTableConfirmsTheBalancersChoice) {
    // The empty `extra` is there only to reach the last parameter, which sets the target to 0.5.
    const fs::path path = writePlan(
        plan("{\"no\": 2, \"goal\": \"ball:24\"},"
             "{\"no\": 3, \"shape\": \"diamond\", \"goal\": \"jelly\", \"gimmicks\": \"jelly:8\"},"
             "{\"no\": 4, \"goal\": \"score\", \"limit\": 12}",
             "", "0.5"));
    // Five plays measure rates in fifths: none is within 0.05 of 0.5, so every stage has its
    // neighbours compared.
    constexpr int kPlays = 5;
    // The same number of plays goes to `make` as --table-plays, to the table and to the single
    // simulations. With different counts the rates could not be expected to be equal.
    const std::string plays = " --plays " + std::to_string(kPlays);
    const ToolRun made =
        tool("stagegen make " + path.string() + " --out " + (folder_ / "a").string() +
                 " --only 2-4 --plays 8 --table-plays " + std::to_string(kPlays),
             folder_);
    ASSERT_EQ(made.exitCode, 0) << made.err;
    // Stage 1 again only fills the gap in the numbers. Its row is measured but not compared with
    // anything.
    fs::copy_file(folder_ / "a" / "stage_2.json", folder_ / "a" / "stage_1.json");
    const ToolRun table = tool("stagegen table " + (folder_ / "a").string() + " --plans " +
                                   path.string() + " --out " + (folder_ / "b").string() + plays,
                               folder_);
    ASSERT_EQ(table.exitCode, 0) << table.err;
    rapidjson::Document rows;
    rows.Parse(readFile(folder_ / "b" / "stage_table.json").c_str());
    ASSERT_TRUE(rows.IsObject());
    std::map<int, double> measured;
    for (const auto& row : rows["stages"].GetArray())
        measured[row["stage"].GetInt()] = row["lookahead"]["clearRate"].GetDouble();

    // The table's measure of stage 2 or 3 with another step limit.
    auto rateAt = [&](int stageNo, int limit) {
        // Changes the limit in a copy of the stage under folder "n", so the stage in "a" stays as
        // the balancer left it for the next comparison.
        const std::string name = "stage_" + std::to_string(stageNo) + ".json";
        rapidjson::Document stage;
        stage.Parse(readFile(folder_ / "a" / name).c_str());
        stage["properties"]["step_limit"].SetInt(limit);
        rapidjson::StringBuffer text;
        rapidjson::Writer<rapidjson::StringBuffer> writer(text);
        stage.Accept(writer);
        fs::create_directories(folder_ / "n");
        std::ofstream(folder_ / "n" / name) << text.GetString();
        // The seed is the plan's 7 plus the stage number, so stage 2 plays with seed 9. The rate
        // at another limit can be set against the table's only if it comes from the same series of
        // plays.
        const ToolRun run =
            tool("sim play " + (folder_ / "n" / name).string() + plays + " --seed " +
                     std::to_string(7 + stageNo) + " --check --player lookahead",
                 folder_);
        rapidjson::Document result;
        result.Parse(run.out.c_str());
        // An ASSERT would need a function that returns void, so a bad result is noted here and -1
        // is returned. That lies 1.5 from the target, so the caller's comparison adds no second
        // failure.
        EXPECT_TRUE(result.IsObject()) << run.out << run.err;
        return result.IsObject() ? result["clearRate"].GetDouble() : -1.0;
    };
    std::istringstream lines(made.out);
    int stages = 0;
    for (std::string text; std::getline(lines, text);) {
        rapidjson::Document line;
        line.Parse(text.c_str());
        // The output may hold lines that are not reports of a stage. They are passed over, and the
        // count after the loop makes sure that the reports were really found.
        if (!line.IsObject() || !line.HasMember("stage")) continue;
        ++stages;
        const int stageNo = line["stage"].GetInt();
        const double rate = line["rate"].GetDouble();
        EXPECT_GE(line["confirms"].GetInt(), 1) << text;
        // Exact equality of doubles is meant: both numbers must come from the same plays, not
        // merely lie close together.
        EXPECT_EQ(rate, measured.at(stageNo)) << "stage " << stageNo;
        // Stage 4 is a score stage, where the balancer moves the first threshold and not the
        // limit, so its neighbouring limits say nothing about the choice.
        if (stageNo == 4 || std::fabs(rate - 0.5) <= 0.05) continue;
        const int limit = line["limit"].GetInt();
        for (int neighbour : {limit - 1, limit + 1}) {
            if (neighbour < 10) continue;  // the shortest limit the balancer gives
            // A tie is allowed. With a rate of 0.4, a neighbour at 0.6 is just as far from 0.5 and
            // passes, while one at exactly 0.5 would fail.
            EXPECT_LE(std::fabs(rate - 0.5), std::fabs(rateAt(stageNo, neighbour) - 0.5))
                << "stage " << stageNo << " at limit " << limit << " against " << neighbour;
        }
    }
    EXPECT_EQ(stages, 3) << made.out;
}

}  // namespace
