// bonbon-tool stage: decode gives exactly the loaders' records; lint lists every fault; pack
// and install carry a content folder to a writable directory over loopback HTTP.
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

#include "StageFileBuilder.h"
#include "StageTestSupport.h"
#include "stage/StageDataManager.h"
#include "stage/StageJson.h"
#include "stage/StageLint.h"

namespace fs = std::filesystem;
using stagetest::ContentServer;
using stagetest::ScratchDirectory;
using stagetest::StageFileBuilder;

namespace {

// Runs the built bonbon-tool as a child process and holds its output, messages and exit codes
// against the stage loaders called directly or against fixed expectations; the table of single
// faults calls the lint in process instead. Input is either the real content folder or a playable
// stage from the builder, bent by a small change. Each test keeps its files in its own scratch
// directory. The pack and install tests form a loop: pack writes a folder, its files are copied
// into the server's routes, and install downloads them into a device folder. That folder keeps its
// state between installs, so the order of those steps decides what is expected.
const std::string kTool = BONBON_BINARY_DIR "/tools/bonbon-tool";
const std::string kContent = BONBON_SOURCE_DIR "/content/stages";

// The exit code stays -1 when the command could not be started or did not exit normally, so a
// check for 0, 1 or 2 fails then.
struct ToolRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Single quotes keep the shell from splitting or expanding a word, so "draft level.json" stays one
// argument. The word itself must not contain a single quote, which would end the quoting early.
std::string quote(const std::string& word) {
    return "'" + word + "'";
}

// Binary mode keeps every byte, which the zip packages and the exact comparisons of stage files
// need. A file that cannot be opened gives an empty string, not an error.
std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// popen hands back only stdout, so stderr is sent to a file in the scratch directory and read
// afterwards. Every call overwrites that file. The scratch path must end in a slash, because the
// file name is simply appended to it.
ToolRun tool(const std::vector<std::string>& args, const std::string& scratch) {
    std::string command = quote(kTool);
    for (const std::string& arg : args) command += " " + quote(arg);
    const std::string errPath = scratch + "tool-stderr.txt";
    command += " 2>" + quote(errPath);
    ToolRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    // Reads until the tool closes its end of the pipe; stopping earlier could cut the output
    // short, as stage records are longer than one buffer may hold.
    for (size_t count; (count = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        run.out.append(buffer, count);
    // pclose waits for the command to finish, so the stderr file is complete when it is read
    // below.
    const int status = pclose(pipe);
    // The raw status also encodes other ways of ending, and WEXITSTATUS has a meaning only after a
    // normal exit.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.err = readFile(errPath);
    return run;
}

// Empty lines are dropped, so the size of the result is the number of messages, and "a\n\nb\n"
// gives two.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> found;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) found.push_back(line);
    return found;
}

// A stage the lint passes: the default rules, spawners along the top row and the outline
// drawn around the board.
StageFileBuilder playable() {
    StageFileBuilder builder;
    // Rows count from the bottom, so row 8 is the top one, and each of the nine columns gets its
    // own spawner.
    for (int column = 0; column < 9; ++column) builder.fall(8, column, 1);
    builder.outline();
    return builder;
}

}  // namespace

// Every stage is decoded twice, once in this process and once by the tool, and the two texts are
// compared whole. The content is copied to the writable stages folder first, because the loaders
// look up an installed stage by its number there.
TEST(StageToolTest, DecodePrintsExactlyTheRecordsTheLoadersProduce) {
    ScratchDirectory scratch;
    fs::create_directories(scratch.stages());
    for (const auto& entry : fs::directory_iterator(kContent))
        fs::copy_file(entry.path(), scratch.stages() + entry.path().filename().string());
    const int count = StageDataManager::getCountAllStage();
    ASSERT_EQ(count, 400);  // eight areas of fifty
    for (int stageNo = 1; stageNo <= count; ++stageNo) {
        StageDecoding decoding;
        StageFault fault;
        ASSERT_TRUE(StageJson::decodeInstalled(stageNo, decoding, &fault)) << fault.message();
        const ToolRun run =
            tool({"stage", "decode", StageDataManager::getFileFullPath(stageNo)}, scratch.path());
        EXPECT_EQ(run.exitCode, 0) << run.err;
        // The tool ends its JSON with one newline, which the writer itself does not add.
        EXPECT_EQ(run.out, StageJson::write(decoding) + "\n") << "stage " << stageNo;
    }

    // The shape of the output, as the tool contract names it. Stage 188 is a step stage whose
    // top half feeds the bottom half through warps across a band of holes, mirrored: the
    // entrance in column 0 leads to the exit in column 8.
    const ToolRun run =
        tool({"stage", "decode", StageDataManager::getFileFullPath(188)}, scratch.path());
    rapidjson::Document json;
    json.Parse(run.out.c_str());
    ASSERT_TRUE(json.IsObject());
    std::vector<std::string> keys;
    // The members are collected in the order they were printed, so the comparison below fixes the
    // order of the keys as well as their names.
    for (const auto& member : std::as_const(json).GetObject())
        keys.push_back(member.name.GetString());
    EXPECT_EQ(keys, (std::vector<std::string>{"stage", "back", "front", "balls", "frames",
                                              "jellyCount"}));
    EXPECT_EQ(json["stage"]["stageNo"].GetInt(), 188);
    // A time limit of -1 stands for none, as this stage is limited by steps.
    EXPECT_EQ(json["stage"]["timeLimit"].GetInt(), -1);
    EXPECT_GT(json["stage"]["stepLimit"].GetInt(), 0);
    // Cells are addressed as row from the bottom, then column. The entrance at row 5, column 0
    // names its exit at row 3, column 8, and that exit names column 0 in return; row 4 between
    // them has no background because it is part of the band of holes.
    const rapidjson::Value& enter = json["back"][5][0];
    EXPECT_EQ(enter.MemberCount(), 8u);
    EXPECT_EQ(enter["fallType"].GetInt(), 7);
    EXPECT_EQ(enter["warpId"].GetInt(), 7);
    EXPECT_EQ(enter["warpExitRow"].GetInt(), 3);
    EXPECT_EQ(enter["warpExitLine"].GetInt(), 8);
    EXPECT_EQ(json["back"][3][8]["warpEnterLine"].GetInt(), 0);
    EXPECT_EQ(json["back"][4][0]["bg"].GetInt(), 0);
    // Stage 8 has its four corner cells cut away: the hole at the top left gets the inner corner
    // at its bottom right.
    const ToolRun corners =
        tool({"stage", "decode", StageDataManager::getFileFullPath(8)}, scratch.path());
    rapidjson::Document cornersJson;
    cornersJson.Parse(corners.out.c_str());
    ASSERT_TRUE(cornersJson.IsObject());
    // Row 8, column 0 is the top left cell. Although it is a hole, it has a frame record of its
    // own, since the outline of the neighbouring cells runs through it.
    const rapidjson::Value& frame = cornersJson["frames"][8][0];
    EXPECT_TRUE(frame.HasMember("yoko") && frame.HasMember("tate"));
    EXPECT_EQ(frame["corners"][2].GetInt(), 6);
    EXPECT_EQ(json["front"].Size(), 9u);
    EXPECT_EQ(json["balls"][0].Size(), 9u);
}

// Each refusal must end with exit code 2, an empty stdout and a single line naming both the file
// and the fault, so a caller reading stdout never receives half a record.
TEST(StageToolTest, DecodeRefusesBadInputWithOneLine) {
    ScratchDirectory scratch;
    fs::create_directories(scratch.stages());
    StageFileBuilder broken;
    broken.removeLayer("frame_line_tate");
    broken.write(scratch.stages() + "stage_4.json");
    // The stream is a temporary, closed at the end of the statement, so the cut-off JSON is on
    // disk before the tool opens it.
    std::ofstream(scratch.stages() + "stage_5.json") << "[1, 2";
    // The content is a playable stage, which leaves the name without a number as the only reason
    // to refuse it.
    playable().write(scratch.stages() + "level.json");
    struct Case {
        std::string path;
        const char* fault;
    };
    // stage_6.json is never written, so that case covers a path at which there is no file.
    const Case cases[] = {
        {scratch.stages() + "stage_4.json", "no layer \"frame_line_tate\""},
        {scratch.stages() + "stage_5.json", "not JSON"},
        {scratch.stages() + "stage_6.json", "missing"},
        {scratch.stages() + "level.json", "does not carry a stage number"},
    };
    for (const Case& c : cases) {
        const ToolRun run = tool({"stage", "decode", c.path}, scratch.path());
        EXPECT_EQ(run.exitCode, 2) << c.path;
        EXPECT_TRUE(run.out.empty()) << c.path;
        ASSERT_EQ(lines(run.err).size(), 1u) << run.err;
        EXPECT_NE(run.err.find(c.path), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(c.fault), std::string::npos) << run.err;
    }
}

TEST(StageToolTest, DecodeReadsADraftUnderAnyNameAsTheStageGiven) {
    ScratchDirectory scratch;
    fs::create_directories(scratch.stages());
    playable().write(scratch.stages() + "draft level.json");
    playable().write(scratch.stages() + "stage_7.json");
    // The option is joined to its value here and given as a separate word further down, so both
    // spellings are covered. The space in the name also has to survive the shell.
    const ToolRun draft = tool(
        {"stage", "decode", scratch.stages() + "draft level.json", "--stage=7"}, scratch.path());
    const ToolRun named =
        tool({"stage", "decode", scratch.stages() + "stage_7.json"}, scratch.path());
    EXPECT_EQ(draft.exitCode, 0) << draft.err;
    EXPECT_NE(draft.out.find("\"stageNo\":7"), std::string::npos) << draft.out;
    // Both files come from the same builder; equal output shows that a number from the option and
    // one from the name lead to the same records.
    EXPECT_EQ(draft.out, named.out);
    // --stage wins over the number a name carries.
    const ToolRun renumbered = tool(
        {"stage", "decode", scratch.stages() + "stage_7.json", "--stage", "12"}, scratch.path());
    EXPECT_NE(renumbered.out.find("\"stageNo\":12"), std::string::npos) << renumbered.out;
}

// A case passes when at least one reported fault contains its text. Other faults may come along
// with it, since one change can break several rules, but the unchanged playable stage must give
// none.
TEST(StageToolTest, LintFindsWhatMakesAStageUnplayable) {
    struct Case {
        const char* what;
        StageFileBuilder builder;
        const char* fault;  // "" = no fault at all
    };
    // Every case starts from a fresh playable stage, so no change leaks into the next. Changes
    // that cut a hole draw the outline again, except where the outline left behind is the fault
    // being tested.
    auto with = [](auto change) {
        StageFileBuilder builder = playable();
        change(builder);
        return builder;
    };
    // The builder counts rows from the bottom and Tiled counts y from the top, so y is 8 minus the
    // row: row 6 becomes y=2. Codes for front, back and ball are the game's, one more than the
    // Tiled tile: front 8 is tile 7, gid 208. The fall codes are Tiled tiles already: 8 is tile 8,
    // gid 509, and the game's warp id is 9.
    const Case cases[] = {
        {"playable", playable(), ""},
        {"no spawner", StageFileBuilder().outline(), "no spawner"},
        {"no limit", with([](auto& b) { b.removeProperty("step_limit"); }),
         "no step limit and no time limit"},
        {"both limits", with([](auto& b) { b.property("time_limit", "60"); }),
         "both a step limit and a time limit"},
        {"two thresholds", with([](auto& b) { b.removeProperty("score_2"); }),
         "2 of the three score thresholds"},
        {"thresholds out of order", with([](auto& b) { b.property("score_1", "500"); }),
         "the score thresholds do not increase"},
        {"unknown name", with([](auto& b) {
             // Conditions are numbered from 0 in list order, so the misspelt second entry is
             // reported as clear_type_1.
             b.conditions({{"ball_1", "5"}, {"bal_2", "5"}});
         }),
         "clear_type_1 \"bal_2\" is no clear condition"},
        {"past a gap", with([](auto& b) {
             // The list fills only clear_type_0, and the next condition is written as number 2.
             // Reading stops at the missing number 1, so the later one has no effect.
             b.conditions({{"ball_1", "5"}})
                 .property("clear_type_2", "\"ball_2\"")
                 .property("clear_value_2", "5");
         }),
         "clear_type_2 is never read"},
        {"after a score", with([](auto& b) {
             // A score condition ends the reading, so whatever follows it is ignored.
             b.conditions({{"score", "0"}, {"ball_1", "5"}});
         }),
         "clear_type_1 is never read"},
        {"score replaces", with([](auto& b) {
             // The same two entries the other way round give another fault: the score is now
             // reached, and it discards the ball condition read before it.
             b.conditions({{"ball_1", "5"}, {"score", "0"}});
         }),
         "clear_type_1 is \"score\", which replaces the conditions before it"},
        {"jelly without jelly", with([](auto& b) {
             b.conditions({{"jelly", "0"}});
         }),
         "a \"jelly\" condition but no jelly on the board"},
        {"drop without exit", with([](auto& b) {
             b.conditions({{"drop_2", "2"}});
         }),
         "a \"drop_2\" condition but no drop exit"},
        {"colour not in play", with([](auto& b) {
             // With four colours in play, the fifth never falls, so a count of 20 could not be
             // reached.
             b.property("ball_type_count", "4").conditions({{"ball_5", "20"}});
         }),
         "a \"ball_5\" condition counts a colour not in play"},
        {"target met at once", with([](auto& b) {
             b.conditions({{"bomb_line", "0"}});
         }),
         "target is 0; it is met before the first move"},
        {"warp entrance without exit", with([](auto& b) { b.fall(4, 4, 8); }),
         "layer \"gim_fall\" at Tiled x=4, y=4 (the game's row 4 counted from the bottom, "
         "column 4): the entrance of warp 2 (Tiled tile 8 of tileset \"gim_fall\" (gid 509, "
         "warp 2 entrance), the game's warp id 9) has no exit (Tiled tile 9)"},
        {"warp exit without entrance", with([](auto& b) { b.fall(2, 3, 11); }),
         "layer \"gim_fall\" at Tiled x=3, y=6 (the game's row 2 counted from the bottom, "
         "column 3): the exit of warp 3 (Tiled tile 11 of tileset \"gim_fall\" (gid 512, warp 3 "
         "exit), the game's warp id 11) has no entrance (Tiled tile 10)"},
        // A lock meant at Tiled x=2, y=2, but the tile next to the lock's was taken.
        {"unknown front gimmick", with([](auto& b) { b.front(6, 2, 8); }),
         "layer \"gim_front\" at Tiled x=2, y=2 (the game's row 6 counted from the bottom, "
         "column 2): Tiled tile 7 of tileset \"gim_front\" (gid 208) is gimmick 8 to the game, "
         "which it does not know (Tiled tiles 0 to 6 and 8 to 12, the game's 1 to 7 and 9 to "
         "13)"},
        {"unknown back gimmick", with([](auto& b) { b.back(1, 6, 3); }),
         "layer \"gim_back\" at Tiled x=6, y=7 (the game's row 1 counted from the bottom, "
         "column 6): Tiled tile 2 of tileset \"gim_back\" (gid 103) is gimmick 3 to the game"},
        {"unknown ball code", with([](auto& b) { b.ball(0, 0, 48); }),
         "layer \"gim_ball\" at Tiled x=0, y=8 (the game's row 0 counted from the bottom, "
         "column 0): Tiled tile 47 of tileset \"gim_ball\" (gid 348) is gimmick 48 to the game"},
        {"double jelly on a hole", with([](auto& b) { b.hole(4, 4).outline().back(4, 4, 2); }),
         "layer \"gim_back\" at Tiled x=4, y=4 (the game's row 4 counted from the bottom, "
         "column 4): Tiled tile 1 of tileset \"gim_back\" (gid 102, double jelly) lies on a "
         "hole (no \"bg\" tile there): the game never plays it, yet a jelly condition counts "
         "it, so the stage cannot be cleared"},
        {"lock on a hole", with([](auto& b) { b.hole(0, 8).outline().front(0, 8, 2); }),
         "layer \"gim_front\" at Tiled x=8, y=8 (the game's row 0 counted from the bottom, "
         "column 8): Tiled tile 1 of tileset \"gim_front\" (gid 202, lock) lies on a hole"},
        {"spawner on a hole", with([](auto& b) { b.hole(8, 3).outline(); }),
         "layer \"gim_fall\" at Tiled x=3, y=0 (the game's row 8 counted from the bottom, "
         "column 3): Tiled tile 1 of tileset \"gim_fall\" (gid 502, spawner) lies on a hole"},
        {"outline zeroed", with([](auto& b) {
             // The layer carries the upright lines on the left and right edges of the full board:
             // 9 rows times 2 sides gives the 18 cells.
             for (int& gid : b.data("frame_line_tate")) gid = 0;
         }),
         "the outline does not match the board at 18 cells of layer \"frame_line_tate\", first "
         "layer \"frame_line_tate\" at Tiled x=0, y=8 (the game's row 0 counted from the "
         "bottom, column 0) holds no tile where the board's edge needs Tiled tile 0 of tileset "
         "\"frame_line\" (gid 401, line on the left)"},
        {"outline left behind by a new hole", with([](auto& b) { b.hole(4, 4); }),
         "the outline does not match the board at 2 cells of layer \"frame_line_yoko\""},
        {"two steps", with([](auto& b) { b.property("step_limit", "2"); }),
         "a step limit of 2 steps leaves no room to play"},
        {"one second",
         with([](auto& b) { b.removeProperty("step_limit").property("time_limit", "1"); }),
         "a time limit of 1 s is over before the first fall ends"},
        {"misspelt key",
         with([](auto& b) { b.removeProperty("step_limit").property("step_limt", "20"); }),
         "the property \"step_limt\" is no key the game reads, so it has no effect (did you "
         "mean \"step_limit\"?)"},
        {"unknown key", with([](auto& b) { b.property("designer", "\"anna\""); }),
         "the property \"designer\" is no key the game reads, so it has no effect"},
        {"unknown first condition", with([](auto& b) {
             // An unknown name in the first place is worded differently from one in a later place,
             // as the "bal_2" case above shows, so both wordings are covered.
             b.conditions({{"jely", "0"}});
         }),
         "\"clear_type_0\" is \"jely\", which is no clear condition name"},
        {"not 9 x 9", StageFileBuilder(7, 9), "the board is 7 x 9"},
        {"refused file", with([](auto& b) { b.removeLayer("bg"); }), "no layer \"bg\""},
    };
    ScratchDirectory scratch;
    fs::create_directories(scratch.stages());
    for (const Case& c : cases) {
        // All cases share this path, each overwriting the file of the one before, and the name
        // agrees with the stage number passed to the lint.
        const std::string path = scratch.stages() + "stage_1.json";
        c.builder.write(path);
        const std::vector<StageFault> faults = StageLint::lintFile(path, 1);
        if (!*c.fault) {
            // The message after << is evaluated only when the check fails, so front() is never
            // called on an empty list.
            EXPECT_TRUE(faults.empty()) << c.what << ": " << faults.front().message();
            continue;
        }
        bool found = false;
        for (const StageFault& fault : faults) {
            // Every fault has to name the linted file, including those that are not the one looked
            // for.
            EXPECT_EQ(fault.file, path);
            found = found || fault.fault.find(c.fault) != std::string::npos;
        }
        // Collects all reported faults, so that a failing case shows what the lint said instead.
        std::string all;
        for (const StageFault& fault : faults) all += "\n  " + fault.fault;
        EXPECT_TRUE(found) << c.what << ":" << (faults.empty() ? " no fault" : all);
    }
}

TEST(StageToolTest, LintListsEveryFaultOfADirectory) {
    ScratchDirectory scratch;
    const std::string dir = scratch.path() + "content/";
    fs::create_directories(dir);
    playable().write(dir + "stage_1.json");
    StageFileBuilder twoMissing = playable();
    // Two layers are taken from one file to show that the lint goes on after the first fault and
    // lists both.
    twoMissing.removeLayer("gim_ball").removeLayer("gim_fall");
    twoMissing.write(dir + "stage_2.json");
    playable().write(dir + "stage_4.json");             // stage 3 is missing
    playable().write(dir + "stage_05.json");            // never read by the game
    std::ofstream(dir + "notes.txt") << "not a stage";  // not a stage file at all: ignored

    const ToolRun run = tool({"stage", "lint", dir}, scratch.path());
    EXPECT_EQ(run.exitCode, 2);
    rapidjson::Document json;
    json.Parse(run.out.c_str());
    ASSERT_TRUE(json.IsObject()) << run.out;
    EXPECT_FALSE(json["ok"].GetBool());
    // Stages 1, 2 and 4 are counted. stage_05.json brings a fault but is not counted as a stage,
    // and notes.txt brings neither.
    EXPECT_EQ(json["files"].GetInt(), 3);
    std::vector<std::string> faults;
    for (const auto& fault : json["faults"].GetArray())
        faults.push_back(std::string(fault["file"].GetString()) + ": " +
                         fault["fault"].GetString());
    // The order is part of the check and follows the file names as text, which puts stage_05
    // before stage_2.
    EXPECT_EQ(faults, (std::vector<std::string>{
                          dir + "stage_05.json: not named stage_N.json: the game never reads it",
                          dir + "stage_2.json: no layer \"gim_ball\"",
                          dir + "stage_2.json: no layer \"gim_fall\"",
                          dir + "stage_4.json: stage_3.json is missing: the game counts stages "
                                "up to 2 and never opens this one",
                      }));
    // stderr repeats the faults for a human reader, one line for each of the four in the JSON.
    EXPECT_EQ(lines(run.err).size(), 4u) << run.err;

    // The real content must pass the same lint, which guards against a rule so strict that it
    // rejects stages in use.
    const ToolRun content = tool({"stage", "lint", kContent}, scratch.path());
    EXPECT_EQ(content.exitCode, 0) << content.err;
    EXPECT_NE(content.out.find("\"ok\":true"), std::string::npos);
}

TEST(StageToolTest, LintTakesOneFileAsWellAsAFolder) {
    ScratchDirectory scratch;
    const std::string dir = scratch.path() + "draft/";
    fs::create_directories(dir);
    // Nothing numbered 1 to 400 lies beside this file, so it can pass only when it is linted by
    // itself.
    playable().write(dir + "stage_401.json");
    playable().write(dir + "ring.json");

    // A folder is a stages folder, numbered from 1; the designer's one new stage is not.
    const ToolRun folder = tool({"stage", "lint", dir}, scratch.path());
    EXPECT_EQ(folder.exitCode, 2);
    EXPECT_NE(folder.err.find("stage_1.json is missing"), std::string::npos) << folder.err;

    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char* out;  // a piece of stdout, or of stderr when the exit code is 2
    };
    // The number comes from the name in the first case and from the option in the second; the
    // third has neither and is refused.
    const Case cases[] = {
        {{dir + "stage_401.json"}, 0, "\"files\":1"},
        {{dir + "ring.json", "--stage", "401"}, 0, "\"ok\":true"},
        {{dir + "ring.json"}, 2, "the name does not carry a stage number"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"stage", "lint"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ToolRun run = tool(args, scratch.path());
        EXPECT_EQ(run.exitCode, c.exitCode) << c.args[0] << ": " << run.err;
        // Refusals are explained on stderr and results are printed on stdout, so the exit code
        // decides which one is searched.
        EXPECT_NE((c.exitCode == 2 ? run.err : run.out).find(c.out), std::string::npos)
            << c.args[0] << ": " << run.out << run.err;
    }
}

TEST(StageToolTest, FaultsQuotingTheFileStayOnOneLineEach) {
    ScratchDirectory scratch;
    const std::string dir = scratch.path() + "content/";
    fs::create_directories(dir);
    StageFileBuilder builder = playable();
    // The doubled backslashes put the JSON escapes \n and \t into the file, and parsing turns them
    // into a real newline and tab inside the name.
    builder.conditions(
        {{"ball_1", "5"}, {"bal\\nl_2\\t", "5"}});  // a newline and a tab in the name
    builder.write(dir + "stage_1.json");

    const ToolRun run = tool({"stage", "lint", dir}, scratch.path());
    EXPECT_EQ(run.exitCode, 2);
    rapidjson::Document json;
    json.Parse(run.out.c_str());
    ASSERT_TRUE(json.IsObject()) << run.out;
    ASSERT_EQ(json["faults"].Size(), 1u) << run.out;
    const std::vector<std::string> errors = lines(run.err);
    ASSERT_EQ(errors.size(), 1u) << run.err;
    // The control characters are printed as \x0a and \x09. A raw newline would split this fault in
    // two, and the count of one line above would fail.
    EXPECT_NE(errors[0].find(dir + "stage_1.json: clear_type_1 \"bal\\x0al_2\\x09\" is no"),
              std::string::npos)
        << errors[0];
}

TEST(StageToolTest, PackThenInstallCarriesTheContentOver) {
    ScratchDirectory scratch;
    // The server is created before packing because pack is given its address, and the port is
    // known only once it is bound.
    ContentServer server;
    const std::string out = scratch.path() + "served/";
    const ToolRun pack = tool({"stage", "pack", kContent, "--out", out, "--base-url",
                               server.baseUrl(), "--date", "2024-05-01 12:00:00"},
                              scratch.path());
    ASSERT_EQ(pack.exitCode, 0) << pack.err;
    rapidjson::Document packed;
    packed.Parse(pack.out.c_str());
    ASSERT_TRUE(packed.IsObject()) << pack.out;
    ASSERT_EQ(packed["areas"].Size(), 8u);
    // The 400 stages make eight areas of 50. Map numbers start at 1 and the array at 0, so index 7
    // is map 8.
    for (rapidjson::SizeType area = 0; area < 8; ++area) {
        EXPECT_EQ(packed["areas"][area]["mapNo"].GetInt(), static_cast<int>(area) + 1);
        EXPECT_EQ(packed["areas"][area]["stages"].GetInt(), 50);
    }
    EXPECT_EQ(packed["warnings"].Size(), 0u);  // every area is complete
    // The routes hold copies of the packed files, taken when this runs, so files packed later are
    // not served until it is called again.
    auto serveAll = [&] {
        server.serve("/pomvale/map/manifest.json", readFile(out + "pomvale/map/manifest.json"));
        for (int area = 1; area <= 8; ++area) {
            const std::string file = "stage_" + std::to_string(area) + ".zip";
            server.serve("/pomvale/map/" + file, readFile(out + "pomvale/map/" + file));
        }
    };
    serveAll();
    // Builds the expected stdout, one JSON line for each area in map order, with the same
    // needUpdate for all of them.
    auto installedLines = [](const std::vector<bool>& installed, bool needUpdate) {
        std::vector<std::string> out;
        for (std::size_t area = 0; area < installed.size(); ++area)
            out.push_back("{\"mapNo\":" + std::to_string(area + 1) +
                          ",\"needUpdate\":" + (needUpdate ? "true" : "false") +
                          ",\"installed\":" + (installed[area] ? "true" : "false") + "}");
        return out;
    };

    const std::string device = scratch.path() + "device/";
    ToolRun install = tool({"stage", "install", server.baseUrl(), "--dir", device}, scratch.path());
    EXPECT_EQ(install.exitCode, 0) << install.err;
    // On an empty device every area needs its package, and each one is installed.
    EXPECT_EQ(lines(install.out), installedLines(std::vector<bool>(8, true), true));
    for (int stageNo = 1; stageNo <= 400; ++stageNo) {
        const std::string name = "stage_" + std::to_string(stageNo) + ".json";
        // Compared byte for byte after zipping, download and unpacking, so even a changed line
        // ending would show.
        EXPECT_EQ(readFile(device + "stages/" + name), readFile(kContent + "/" + name)) << name;
    }
    // Every area complete and as new as the manifest: nothing to download at the next start.
    install = tool({"stage", "install", server.baseUrl(), "--dir", device}, scratch.path());
    EXPECT_EQ(install.exitCode, 0) << install.err;
    // "installed" tells what this run did, not what the device holds: it is false for an area that
    // needed no update, and the exit code is still 0.
    EXPECT_EQ(lines(install.out), installedLines(std::vector<bool>(8, false), false));

    // A package that fails on a fresh device: its line says so and the exit code is 1.
    server.serve("/pomvale/map/stage_1.zip", "damaged", 200);
    // The first device already has area 1 and would not ask for its package again, so the damaged
    // one is met only on a new device.
    const std::string fresh = scratch.path() + "fresh/";
    install = tool({"stage", "install", server.baseUrl(), "--dir", fresh}, scratch.path());
    EXPECT_EQ(install.exitCode, 1);
    ASSERT_FALSE(lines(install.out).empty());
    EXPECT_EQ(lines(install.out).front(), R"({"mapNo":1,"needUpdate":true,"installed":false})");
    // Only the package of area 1 was replaced, so exactly one failure is reported.
    EXPECT_EQ(lines(install.err).size(), 1u) << install.err;

    // Bad input.
    EXPECT_EQ(tool({"stage", "install", "ftp://x/", "--dir", device}, scratch.path()).exitCode, 2);
    // Exit code 2 stands for a command that cannot be carried out as given: here --dir is absent,
    // then --base-url, then the date cannot be read. Code 1 above stands for a run in which a
    // package failed.
    EXPECT_EQ(tool({"stage", "install", server.baseUrl()}, scratch.path()).exitCode, 2);
    EXPECT_EQ(tool({"stage", "pack", kContent, "--out", out}, scratch.path()).exitCode, 2);
    EXPECT_EQ(tool({"stage", "pack", kContent, "--out", out, "--base-url", server.baseUrl(),
                    "--date", "someday"},
                   scratch.path())
                  .exitCode,
              2);
}

TEST(StageToolTest, PackingAgainKeepsTheDateOfEveryAreaThatDidNotChange) {
    ScratchDirectory scratch;
    ContentServer server;
    // The stages are copied to a folder of their own because the test adds to and edits them
    // between packs, and the real content must stay as it is.
    const std::string stages = scratch.path() + "stages/";
    const std::string out = scratch.path() + "served/";
    fs::create_directories(stages);
    auto addStages = [&](int first, int last) {
        for (int stageNo = first; stageNo <= last; ++stageNo) {
            const std::string name = "stage_" + std::to_string(stageNo) + ".json";
            fs::copy_file(kContent + "/" + name, stages + name,
                          fs::copy_options::overwrite_existing);
        }
    };
    // Every pack writes to the same folder, so each call after the first meets the result of the
    // one before.
    auto pack = [&](const std::string& date) {
        return tool(
            {"stage", "pack", stages, "--out", out, "--base-url", server.baseUrl(), "--date", date},
            scratch.path());
    };
    // Publishes the manifest and the first packages. It has to run between a pack and the next
    // install, or the device would still see the previous state.
    auto serveAll = [&](int areas) {
        server.serve("/pomvale/map/manifest.json", readFile(out + "pomvale/map/manifest.json"));
        for (int area = 1; area <= areas; ++area) {
            const std::string file = "stage_" + std::to_string(area) + ".zip";
            server.serve("/pomvale/map/" + file, readFile(out + "pomvale/map/" + file));
        }
    };
    const std::string device = scratch.path() + "device/";
    // Keeps only the printed lines, as these tell which areas were fetched. The device folder is
    // the same each time, so each result depends on the installs before it.
    auto install = [&] {
        return lines(
            tool({"stage", "install", server.baseUrl(), "--dir", device}, scratch.path()).out);
    };

    // Fifty stages make up an area: 1 to 50 are the first, 51 to 100 the second.
    addStages(1, 50);
    ASSERT_EQ(pack("2024-05-01 12:00:00").exitCode, 0);
    serveAll(1);
    ASSERT_EQ(install().size(), 1u);

    // A new area: only it is downloaded.
    addStages(51, 100);
    const ToolRun added = pack("2024-06-01 12:00:00");
    ASSERT_EQ(added.exitCode, 0) << added.err;
    // Area 1 keeps its May date although this pack was given the June one, and that is why the
    // device leaves it alone below.
    EXPECT_NE(added.out.find(R"("changed":false,"date":"2024-05-01 12:00:00")"), std::string::npos)
        << added.out;
    serveAll(2);
    EXPECT_EQ(install(),
              (std::vector<std::string>{R"({"mapNo":1,"needUpdate":false,"installed":false})",
                                        R"({"mapNo":2,"needUpdate":true,"installed":true})"}));

    // A mended stage re-dates its own area only.
    std::ofstream(stages + "stage_3.json", std::ios::app) << "\n";
    // The added newline leaves the JSON valid but changes the file's bytes, which is enough to
    // count as a change. Stage 3 belongs to area 1, so only that area takes the July date.
    ASSERT_EQ(pack("2024-07-01 12:00:00").exitCode, 0);
    serveAll(2);
    EXPECT_EQ(install(),
              (std::vector<std::string>{R"({"mapNo":1,"needUpdate":true,"installed":true})",
                                        R"({"mapNo":2,"needUpdate":false,"installed":false})"}));

    // A changed area dated before its last package would reach nobody.
    std::ofstream(stages + "stage_60.json", std::ios::app) << "\n";
    // Stage 60 belongs to area 2, which still carries its June date because the July pack found it
    // unchanged. A date of 15 May lies before that, so the pack is refused with exit code 2.
    const ToolRun earlier = pack("2024-05-15 12:00:00");
    EXPECT_EQ(earlier.exitCode, 2);
    EXPECT_NE(earlier.err.find("not later than its previous one"), std::string::npos)
        << earlier.err;
}
