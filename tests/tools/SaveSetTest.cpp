// save set knows the keys the game keeps: it warns on a key the game never uses and refuses a
// value the game would misread, unless --force.
#include <gtest/gtest.h>

#include <filesystem>

#include "ProgramRun.h"

namespace {

using toolstest::linesOf;
using toolstest::runProgram;

const std::string kTool = BONBON_BINARY_DIR "/tools/bonbon-tool";

// Each test has a save folder of its own, so it starts without stored keys and the player's real
// save is not touched.
class SaveSet : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/bonbon-save-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Wraps the given words into a full command: {"get", "already_review"} becomes save get
    // already_review --dir followed by the test's folder. The words are taken by value because
    // they are extended here.
    toolstest::ProgramRun save(std::vector<std::string> words) {
        words.insert(words.begin(), "save");
        words.push_back("--dir");
        words.push_back(dir_);
        return runProgram(kTool, words);
    }

    std::string dir_;
};

TEST_F(SaveSet, ValuesOfTheWrongFormAreRefusedUnlessForced) {
    struct Case {
        std::string key;
        std::string value;
        bool stored;
    };
    // The space in "user _heart" belongs to the key; the next test uses the spelling without it as
    // an unknown key. The rows share one save folder and run in order, so for a key that comes up
    // again each row brings a value not stored before. Otherwise the check that a refused value
    // was not stored would find the earlier one.
    const Case cases[] = {
        {"user _heart", "7", true},
        {"user _heart", "seven", false},
        {"user _heart", "99999999999", false},
        {"stage_star_12", "3", true},
        {"stage_star_12", "2.5", false},
        {"has_item_6", "-1", true},
        {"use_item_6_count", "", false},
        {"already_review", "1", true},
        {"already_review", "yes", false},
        {"push_enable_2", "0", true},
        {"tutorial_14", "1", true},
        {"tutorial_14", "seen", false},
        {"last_use_heart_time", "1700000000.250000", true},
        {"last_use_heart_time", "soon", false},
        {"Zeno_user_name", "any text at all", true},
    };
    for (const Case& c : cases) {
        const auto run = save({"set", c.key, c.value});
        EXPECT_EQ(run.exitCode, c.stored ? 0 : 2) << c.key << " = " << c.value << "\n" << run.err;
        if (c.stored) {
            EXPECT_EQ(run.err, "") << c.key;
            // The value comes back as the quoted text that was given, so "1700000000.250000" keeps
            // its trailing zeros.
            EXPECT_EQ(save({"get", c.key}).out, "\"" + c.value + "\"\n") << c.key;
            continue;
        }
        // A refusal is a single line that also names the way round it.
        EXPECT_EQ(linesOf(run.err).size(), 1u) << run.err;
        EXPECT_NE(run.err.find("--force"), std::string::npos) << run.err;
        EXPECT_NE(save({"get", c.key}).out, "\"" + c.value + "\"\n") << "stored anyway: " << c.key;
        // The same value goes in with --force, which shows that the refusal was about its form and
        // not about the key.
        const auto forced = save({"set", c.key, c.value, "--force"});
        EXPECT_EQ(forced.exitCode, 0) << forced.err;
        EXPECT_EQ(save({"get", c.key}).out, "\"" + c.value + "\"\n") << c.key;
    }
}

TEST_F(SaveSet, AKeyTheGameNeverUsesIsStoredWithAWarning) {
    // An unknown key is no error: the exit code stays 0 and the result on stdout is the usual
    // JSON, with the warning kept apart on stderr.
    const auto run = save({"set", "user_heart", "5"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "{\"key\":\"user_heart\",\"value\":\"5\"}\n");
    ASSERT_EQ(linesOf(run.err).size(), 1u) << run.err;
    EXPECT_NE(run.err.find("warning: the game never uses the key \"user_heart\""),
              std::string::npos)
        << run.err;
}

}  // namespace
