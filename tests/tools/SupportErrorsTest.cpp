// What a support engineer gets wrong first: a mistyped folder or settings file is an error that
// names it, never an empty database or the built-in defaults in silence.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

#include "ProgramRun.h"

namespace {

namespace fs = std::filesystem;
using toolstest::linesOf;
using toolstest::RunOptions;
using toolstest::runProgram;

const std::string kTool = BONBON_BINARY_DIR "/tools/bonbon-tool";
const std::string kServer = BONBON_BINARY_DIR "/server/bonbon-server";
const std::string kGame = BONBON_BINARY_DIR "/game/bonbon";
const std::string kContent = BONBON_SOURCE_DIR "/content";

// Gives each test its own scratch folder under /tmp, so files left by one test or a parallel run
// can't decide another's outcome.
class SupportErrors : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the six X's, so this has to be a writable array, not
        // a pointer to a literal.
        char pattern[] = "/tmp/bonbon-support-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
    }
    void TearDown() override { fs::remove_all(root_); }

    // A refusal: exit 2, nothing on stdout, one line on stderr naming `named`.
    static void expectRefusal(const toolstest::ProgramRun& run, const std::string& named,
                              const std::string& what) {
        EXPECT_EQ(run.exitCode, 2) << what << "\n" << run.err;
        EXPECT_EQ(run.out, "") << what;
        EXPECT_EQ(linesOf(run.err).size(), 1u) << what << "\n" << run.err;
        EXPECT_NE(run.err.find(named), std::string::npos) << what << "\n" << run.err;
    }

    std::string root_;
};

TEST_F(SupportErrors, OperatorCommandsNeedTheServersDataFolder) {
    // Two ways to get the folder wrong: one that doesn't exist, and one that exists but holds no
    // files.
    const std::string missing = root_ + "/no-such-folder", empty = root_ + "/empty";
    fs::create_directories(empty);
    for (const std::string& data : {missing, empty}) {
        const std::vector<std::vector<std::string>> commands = {
            {"show-player", "--data", data, "someone"},
            {"grant-present", "--data", data, "--user", "someone", "--point", "3"},
            {"put-product", "--data", data, "--content-id", "coins_1", "--point", "10"},
        };
        // The message has to quote the folder as it was passed; words[0], the subcommand, only
        // labels a failure.
        for (const auto& words : commands)
            expectRefusal(runProgram(kServer, words), data, words[0]);
    }
    // Nothing was made in their place.
    EXPECT_FALSE(fs::exists(missing));
    // A command that created its files on opening would leave something here.
    EXPECT_TRUE(fs::is_empty(empty));

    // The data folder doesn't exist here either, yet the one line on stderr must name the content
    // folder.
    const auto serve = runProgram(
        kServer, {"--port", "0", "--data", root_ + "/data", "--content", root_ + "/no-content"});
    expectRefusal(serve, root_ + "/no-content", "serve");
}

// A set-up that would hand out the server's secrets is refused at start, before it serves: a
// data folder within the content folder (its database and store key would be served as files)
// and a store key from the environment shorter than a key file may be.
TEST_F(SupportErrors, TheServerRefusesASetUpThatWouldGiveAwayItsRecordsOrKey) {
    const std::string content = root_ + "/content";
    fs::create_directories(content);
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::map<std::string, std::string> env;
        std::string named;
    };
    const Case cases[] = {
        {"data within content",
         {"--data", content + "/db", "--content", content},
         {},
         content + "/db"},
        {"data equal to content", {"--data", content, "--content", content}, {}, content},
        {"a short key",
         {"--data", root_ + "/data", "--content", content},
         {{"BONBON_STORE_KEY", "fifteen-chars!!"}},
         "BONBON_STORE_KEY"},
    };
    for (const Case& c : cases) {
        RunOptions options;
        options.setEnv = c.env;
        options.timeoutSeconds = 20;
        std::vector<std::string> args = {"--port", "0"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto run = runProgram(kServer, args, options);
        EXPECT_NE(run.exitCode, 0) << c.what << "\n" << run.err;
        EXPECT_EQ(run.err.find("serving"), std::string::npos) << c.what << "\n" << run.err;
        EXPECT_EQ(linesOf(run.err).size(), 1u) << c.what << "\n" << run.err;
        EXPECT_NE(run.err.find(c.named), std::string::npos) << c.what << "\n" << run.err;
    }
    EXPECT_FALSE(fs::exists(content + "/db/bonbon.sqlite3")) << "nothing was made in the content";
}

TEST_F(SupportErrors, ANamedSettingsFileMustExistAndBeJson) {
    const std::string broken = root_ + "/broken.json";
    // The text stops after the colon, so the file exists but can't parse. The temporary stream
    // closes at the end of this statement, which writes the text out before a program reads it.
    std::ofstream(broken) << "{\"backendBaseUrl\": ";
    for (const std::string& settings : {root_ + "/missing.json", broken}) {
        RunOptions options;
        options.setEnv["BONBON_SETTINGS"] = settings;
        expectRefusal(runProgram(kTool, {"stage", "lint", kContent + "/stages"}, options), settings,
                      "bonbon-tool");
        expectRefusal(
            runProgram(kServer, {"--port", "0", "--data", root_ + "/data", "--content", kContent},
                       options),
            settings, "bonbon-server");
        // The game is tested only when its binary exists. The check is looser than expectRefusal:
        // stdout and the number of stderr lines are left free.
        if (fs::exists(kGame)) {
            const auto game = runProgram(kGame, {}, options);
            EXPECT_EQ(game.exitCode, 2) << game.err;
            EXPECT_NE(game.err.find(settings), std::string::npos) << game.err;
        }
    }
}

}  // namespace
