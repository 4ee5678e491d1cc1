// Every command of bonbon, bonbon-tool and bonbon-server behaves as Linux tools do: --help and -h
// print the usage on stdout with exit 0, --version prints the program's name and version, an
// unknown option is one line on stderr with exit 2, and "--opt=value" means the same as "--opt
// value".
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "ProgramRun.h"

namespace {

using toolstest::linesOf;
using toolstest::runProgram;

// The directory macros have to be string literals, because each is joined to the text after it at
// compile time. The programs run here are the ones in the build folder, not installed copies.
const std::string kTool = BONBON_BINARY_DIR "/tools/bonbon-tool";
const std::string kServer = BONBON_BINARY_DIR "/server/bonbon-server";
const std::string kGame = BONBON_BINARY_DIR "/game/bonbon";
const std::string kStages = BONBON_SOURCE_DIR "/content/stages/";

// The commands a usage text lists under "Commands:", one "  name  summary" line each.
std::vector<std::string> listedCommands(const std::string& help) {
    std::vector<std::string> names;
    bool inList = false;
    // An entry is exactly two spaces, a lower-case name, at least two more spaces and then some
    // summary text: "  lint  Check stages" gives "lint". Deeper indented lines and names without a
    // summary do not match.
    static const std::regex entry(R"(^  ([a-z][a-z0-9-]*)  +\S.*$)");
    for (const std::string& line : linesOf(help)) {
        if (line == "Commands:") {
            inList = true;
        } else if (inList) {
            std::smatch found;
            // The first line that is not an entry ends the list, a blank one included, so later
            // sections of the help are never taken for commands.
            if (!std::regex_match(line, found, entry)) break;
            names.push_back(found[1]);
        }
    }
    return names;
}

// Every command path of a program, from the lists its usage texts show: {"stage", "decode"} ...
// Commands with subcommands are listed as well as their subcommands.
void collectCommands(const std::string& program, const std::vector<std::string>& path,
                     std::vector<std::vector<std::string>>* found) {
    // Each call runs the program once with --help and goes down into every name listed there,
    // parents before their children. The recursion ends at a command whose help lists none. The
    // starting path itself is not added; the caller puts it in.
    std::vector<std::string> words = path;
    words.push_back("--help");
    const auto run = runProgram(program, words);
    for (const std::string& name : listedCommands(run.out)) {
        std::vector<std::string> sub = path;
        sub.push_back(name);
        found->push_back(sub);
        collectCommands(program, sub, found);
    }
}

// The positional words a usage text lists without a description: CLI11 puts the description
// after the name's column (or on the next line, indented, when the name is long).
std::vector<std::string> undescribedPositionals(const std::string& help) {
    std::vector<std::string> undescribed;
    const auto lines = linesOf(help);
    bool inList = false;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        const std::string& line = lines[index];
        if (line == "Positionals:") {
            inList = true;
        } else if (inList && (line.empty() || line[0] != ' ')) {
            // A blank or unindented line closes the section, so the options that follow are not
            // read as positionals.
            inList = false;
        } else if (inList && line.size() > 2 && line[2] != ' ') {
            // Only lines with text in the third column reach this point; deeper ones continue an
            // entry. A description counts when there is text from column 32 on, or when the next
            // line is indented by at least four spaces. On a line shorter than that the search
            // gives npos, and the index test keeps the last line from reading past the end.
            const bool described =
                line.find_first_not_of(' ', 32) != std::string::npos ||
                (index + 1 < lines.size() && lines[index + 1].rfind("    ", 0) == 0);
            if (!described) undescribed.push_back(line);
        }
    }
    return undescribed;
}

// Puts single spaces between the words and none in front: {"sim", "play"} gives "sim play", and an
// empty path gives an empty string.
std::string joined(const std::vector<std::string>& words) {
    std::string text;
    for (const auto& word : words) text += (text.empty() ? "" : " ") + word;
    return text;
}

struct Program {
    std::string path;
    std::string name;
    std::size_t fewestCommands;  // so that a broken list cannot pass as an empty one
};

// The commands come from the programs' own help, so a newly listed one is covered without a change
// here.
TEST(CommandLine, EveryCommandAnswersHelpVersionAndUnknownOptions) {
    for (const Program& program :
         {Program{kTool, "bonbon-tool", 20}, Program{kServer, "bonbon-server", 4},
          Program{kGame, "bonbon", 1}}) {
        // The empty path is the program itself, and it counts towards the minimum: bonbon's 1 is
        // met without any subcommand.
        std::vector<std::vector<std::string>> commands = {{}};
        collectCommands(program.path, {}, &commands);
        EXPECT_GE(commands.size(), program.fewestCommands) << program.path;
        for (const auto& command : commands) {
            const std::string name = program.path + " " + joined(command);
            for (const char* helpFlag : {"--help", "-h"}) {
                auto words = command;
                words.push_back(helpFlag);
                const auto help = runProgram(program.path, words);
                EXPECT_EQ(help.exitCode, 0) << name << " " << helpFlag << "\n" << help.err;
                EXPECT_NE(help.out.find("Usage: "), std::string::npos) << name << "\n" << help.out;
                EXPECT_EQ(help.err, "") << name;
                for (const std::string& bare : undescribedPositionals(help.out))
                    ADD_FAILURE() << name << ": no description for \"" << bare << "\"";
            }

            // A subcommand also answers with the program's name, not its own. regex_match has to
            // cover the whole output, so an extra line or a missing final newline fails.
            auto words = command;
            words.push_back("--version");
            const auto version = runProgram(program.path, words);
            EXPECT_EQ(version.exitCode, 0) << name;
            // The server adds its build and the version of the tables it writes.
            EXPECT_TRUE(std::regex_match(
                version.out,
                std::regex(program.name +
                           R"( \d+\.\d+\.\d+( \(build \S+, tables of version \d+\))?\n)")))
                << name << ": " << version.out;

            words = command;
            words.push_back("--no-such-option");
            const auto unknown = runProgram(program.path, words);
            EXPECT_EQ(unknown.exitCode, 2) << name;
            EXPECT_EQ(unknown.out, "") << name;
            // This assertion ends the whole test, so the commands and programs after the first
            // failure here are not tried.
            ASSERT_EQ(linesOf(unknown.err).size(), 1u) << name << "\n" << unknown.err;
            EXPECT_NE(unknown.err.find("--no-such-option"), std::string::npos) << unknown.err;
        }
    }
}

TEST(CommandLine, BothFormsOfAnOptionValueMeanTheSame) {
    const std::string stage = kStages + "stage_1.json";
    const auto spaced = runProgram(kTool, {"sim", "play", stage, "--plays", "2", "--seed", "9"});
    const auto joinedForm = runProgram(kTool, {"sim", "play", stage, "--plays=2", "--seed=9"});
    ASSERT_EQ(spaced.exitCode, 0) << spaced.err;
    ASSERT_EQ(joinedForm.exitCode, 0) << joinedForm.err;
    // The time a run took differs between two runs even with the same seed, so it is cut out of
    // both outputs before they are compared.
    const std::regex wall(R"("wallSeconds":[0-9.]+)");
    EXPECT_EQ(std::regex_replace(spaced.out, wall, ""),
              std::regex_replace(joinedForm.out, wall, ""));
    // Equal outputs alone would also come from a tool that ignored both forms.
    EXPECT_NE(spaced.out.find("\"plays\":2"), std::string::npos) << spaced.out;
}

TEST(CommandLine, MalformedValuesAreOneLineWithExitTwo) {
    const std::string stage = kStages + "stage_1.json";
    // The rows cover a value that is not a number, values out of range, an option without its
    // value, a missing argument, unknown names at both levels and no command at all.
    const std::vector<std::vector<std::string>> cases = {
        {"sim", "play", stage, "--plays", "many"},
        {"sim", "play", stage, "--plays", "0"},
        {"sim", "play", stage, "--seed"},
        {"sim", "replay"},
        {"stage", "decode", stage, "--stage", "0"},
        {"stage", "frob"},
        {"frob"},
        {},
    };
    for (const auto& words : cases) {
        const auto run = runProgram(kTool, words);
        EXPECT_EQ(run.exitCode, 2) << joined(words);
        EXPECT_EQ(run.out, "") << joined(words);
        EXPECT_EQ(linesOf(run.err).size(), 1u) << joined(words) << "\n" << run.err;
        // Searching backwards from position 0 can match only at the very start, so this is a
        // "starts with" test.
        EXPECT_EQ(run.err.rfind("bonbon-tool: ", 0), 0u) << run.err;
    }
}

TEST(CommandLine, AStageFaultNamesTheFileOnce) {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/bonbon-cli-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string stage = std::string(pattern) + "/stage_2.json";
    // The temporary stream closes at the end of the statement, so the cut-off JSON is on disk
    // before the tool starts.
    std::ofstream(stage) << "{\"width\": 9,";
    for (const char* command : {"play", "replay"}) {
        const auto run = runProgram(kTool, {"sim", command, stage});
        EXPECT_EQ(run.exitCode, 2) << command;
        // A second mention of the path would make the first and last positions differ.
        EXPECT_EQ(run.err.find(stage), run.err.rfind(stage)) << run.err;
        EXPECT_NE(run.err.find("not JSON"), std::string::npos) << run.err;
    }
    std::filesystem::remove_all(pattern);
}

TEST(CommandLine, HelpCommandShowsThatCommandsHelp) {
    const std::vector<std::vector<std::string>> commands = {
        {"stage"}, {"stage", "lint"}, {"sim", "play"}, {"save", "dump"}};
    for (const auto& command : commands) {
        std::vector<std::string> asked = {"help"};
        asked.insert(asked.end(), command.begin(), command.end());
        std::vector<std::string> flagged = command;
        flagged.push_back("--help");
        const auto help = runProgram(kTool, asked);
        const auto flag = runProgram(kTool, flagged);
        EXPECT_EQ(help.exitCode, 0) << joined(command) << "\n" << help.err;
        EXPECT_EQ(help.out, flag.out) << joined(command);
        // The two outputs could agree and still both be the general help; the full command path in
        // the usage line rules that out.
        EXPECT_NE(help.out.find("Usage: bonbon-tool " + joined(command)), std::string::npos)
            << help.out;
    }
}

// Faults in the files a check is given are bad input, exit 2, whichever check finds them.
TEST(CommandLine, ChecksThatFindFaultsExitTwo) {
    char pattern[] = "/tmp/bonbon-checks-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    std::ifstream original(kStages + "stage_1.json");
    // The extra parentheses around the first iterator keep this from being read as a function
    // declaration.
    std::string text((std::istreambuf_iterator<char>(original)), std::istreambuf_iterator<char>());
    // A tileset without its picture: Tiled cannot show the stage.
    const auto image = text.find("\"image\"");
    // Stops here when the key is missing, since erase throws when its start is npos.
    ASSERT_NE(image, std::string::npos);
    // Removes the text from the key through the end of its line, newline included. The quotes in
    // the search keep longer keys that begin with the same word from matching.
    text.erase(image, text.find('\n', image) - image + 1);
    std::ofstream(dir + "/stage_1.json") << text;
    const auto tilesets = runProgram(
        kTool, {"stage", "tilesets", "--check", dir, "--assets", BONBON_BINARY_DIR "/assets"});
    EXPECT_EQ(tilesets.exitCode, 2) << tilesets.err;
    EXPECT_NE(tilesets.err.find("stage_1.json"), std::string::npos) << tilesets.err;

    // Opening the stream again truncates the file, so the unclosed object replaces the earlier
    // stage and lint sees only this fault.
    std::ofstream(dir + "/stage_1.json") << "{\"width\": 9";
    const auto lint = runProgram(kTool, {"stage", "lint", dir});
    EXPECT_EQ(lint.exitCode, 2) << lint.err;
    std::filesystem::remove_all(dir);
}

}  // namespace
