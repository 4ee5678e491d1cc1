// `cmake --install` gives programs that run on their own: installed into a fresh prefix and run
// from another folder with the build and source folders hidden, they find their data under
// PREFIX/share/bonbon. The folders are hidden in a private mount namespace of the child alone, so
// the build itself is never moved or touched.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "ProgramRun.h"

namespace {

namespace fs = std::filesystem;
using toolstest::runProgram;

const std::string kBuild = BONBON_BINARY_DIR;
const std::string kSource = BONBON_SOURCE_DIR;

std::string quoted(const std::string& text) {
    return "'" + text + "'";
}

class Install : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/bonbon-install-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        fs::create_directories(root_ + "/empty");
        fs::create_directories(root_ + "/elsewhere");
        if (runProgram("/usr/bin/unshare", {"-m", "true"}).exitCode != 0)
            GTEST_SKIP() << "no private mount namespace here (unshare -m), so the build folder "
                            "cannot be hidden from the installed programs";
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    // Runs a shell command line from the other folder, with the build and source folders empty.
    toolstest::ProgramRun hidden(const std::string& command) {
        const std::string empty = quoted(root_ + "/empty");
        // A sanitizer build's leak suppressions live in the source folder, which the child no
        // longer sees: it reads a copy instead.
        std::string leaks;
        if (std::getenv("LSAN_OPTIONS")) {
            const std::string copy = root_ + "/sanitizer-leaks.supp";
            std::error_code ignored;
            fs::copy_file(kSource + "/tests/sanitizer-leaks.supp", copy,
                          fs::copy_options::overwrite_existing, ignored);
            leaks = "export LSAN_OPTIONS=suppressions=" + quoted(copy) + " && ";
        }
        const std::string script = "mount --bind " + empty + " " + quoted(kBuild) +
                                   " && mount --bind " + empty + " " + quoted(kSource) + " && cd " +
                                   quoted(root_ + "/elsewhere") + " && " + leaks + command;
        return runProgram("/usr/bin/unshare", {"-m", "sh", "-c", script});
    }

    std::string root_;
};

TEST_F(Install, InstalledProgramsRunWithoutTheBuildFolder) {
    const std::string prefix = root_ + "/prefix";
    const auto install = runProgram(BONBON_CMAKE, {"--install", kBuild, "--prefix", prefix});
    ASSERT_EQ(install.exitCode, 0) << install.err;
    for (const char* file :
         {"games/bonbon", "bin/bonbon-tool", "bin/bonbon-server",
          "share/bonbon/assets/manifest.json", "share/bonbon/assets/localizable",
          "share/bonbon/content/stages/stage_1.json", "share/bonbon/content/layouts"})
        EXPECT_TRUE(fs::exists(prefix + "/" + file)) << file;

    const std::string tool = quoted(prefix + "/bin/bonbon-tool");
    const auto play = hidden(tool +
                             " sim play ../prefix/share/bonbon/content/stages/stage_1.json"
                             " --plays 3 --seed 1");
    EXPECT_EQ(play.exitCode, 0) << play.err;
    EXPECT_NE(play.out.find("\"plays\":3"), std::string::npos) << play.out;
    EXPECT_EQ(play.err, "");

    // The window too, when there is a display (the suite runs under xvfb-run).
    if (std::getenv("DISPLAY")) {
        const auto window = hidden(tool +
                                   " stage play ../prefix/share/bonbon/content/stages/stage_1.json"
                                   " --quit-after 2");
        EXPECT_EQ(window.exitCode, 0) << window.err;
        EXPECT_NE(window.out.find("\"stage\":1"), std::string::npos) << window.out;
        EXPECT_NE(window.out.find("\"frames\":"), std::string::npos) << window.out;
    }

    // The hiding works: the build's own program is gone for the child.
    EXPECT_NE(hidden(quoted(kBuild + "/tools/bonbon-tool") + " --version").exitCode, 0);

    // The installed stages pass the designers' check, and their tilesets point at the installed
    // tile sheets.
    const auto lint =
        hidden(tool + " stage lint " + quoted(prefix + "/share/bonbon/content/stages"));
    EXPECT_EQ(lint.exitCode, 0) << lint.err;
    const auto sheets =
        hidden(tool + " stage tilesets --check " + quoted(prefix + "/share/bonbon/content/stages"));
    EXPECT_EQ(sheets.exitCode, 0) << sheets.err;
    // The skeletons are found among the installed assets.
    const auto skeleton = hidden(tool + " skeleton info fairy");
    EXPECT_EQ(skeleton.exitCode, 0) << skeleton.err;
    EXPECT_NE(skeleton.out.find("\"animations\""), std::string::npos) << skeleton.out;
    const auto server = hidden(quoted(prefix + "/bin/bonbon-server") + " --version");
    EXPECT_EQ(server.exitCode, 0) << server.err;
}

TEST(BuildOptions, TestsAndBenchmarksCanBeSwitchedOff) {
    char pattern[] = "/tmp/bonbon-configure-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    const auto configure = runProgram(BONBON_CMAKE, {"-S", kSource, "-B", folder, "-G", "Ninja",
                                                     "-DBONBON_TESTS=OFF", "-DBONBON_BENCH=OFF"});
    ASSERT_EQ(configure.exitCode, 0) << configure.err;
    const auto targets = runProgram(BONBON_CMAKE, {"--build", folder, "--target", "help"});
    EXPECT_NE(targets.out.find("bonbon-tool"), std::string::npos) << targets.out;
    EXPECT_EQ(targets.out.find("test_"), std::string::npos);
    EXPECT_EQ(targets.out.find("bench_"), std::string::npos);
    fs::remove_all(folder);
}

}  // namespace
