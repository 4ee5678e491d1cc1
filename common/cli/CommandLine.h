#pragma once

#include <CLI/CLI.hpp>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The command line of bonbon-tool and bonbon-server, read the way people expect of Linux tools:
// "--opt value" and "--opt=value" both work, -h and --help print the usage on stdout and exit 0,
// --version prints the version, and an unknown or malformed option is one line on stderr with
// exit code 2.
namespace cli {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitBadInput = 2;

// The version every program prints for --version.
const char* version();

// Text quoted from the input (a file name, a condition name) with control bytes shown escaped, so
// that every error stays on its one line of stderr.
std::string oneLine(std::string_view text);

// Prints "<program>: <what>: <fault>" on stderr and returns the exit code.
int fail(std::string_view program, int exitCode, const std::string& what, const std::string& fault);

// One command's words. Declare the options and positional words on `app`, then
//
//   if (const auto exit = line.parse(words)) return *exit;
//
// and go on with the values read.
class CommandLine {
public:
    // `program` is the program's name ("bonbon-tool"), `command` the words that led here
    // ("stage decode"), `description` one sentence for the usage text.
    CommandLine(std::string program, std::string command, const std::string& description);

    CLI::App app;

    // Reads the words after the command's own name. Returns the exit code when the command must
    // stop here (help or version shown, or a fault reported), nothing when it goes on.
    std::optional<int> parse(const std::vector<std::string>& words);

    // Whether the option ("--seed") was given.
    bool given(const std::string& option) const;

    // For checks made after parse(): one line "<program>: <command>: <fault>", exit code 2.
    int refuse(const std::string& fault) const;

private:
    std::string program_;
    std::string command_;
};

// A subcommand of a command: "decode" of "stage".
struct Subcommand {
    std::string name;
    std::string summary;
    std::function<int(const std::vector<std::string>& words)> run;
};

// Hands the words after a command's name to the subcommand named first. With no words, or an
// unknown subcommand, it prints the list on stderr and returns 2; -h and --help print the list on
// stdout, --version the version, both with exit code 0.
int dispatch(const std::string& program, const std::string& command, const std::string& description,
             const std::vector<std::string>& words, const std::vector<Subcommand>& subcommands);

}  // namespace cli
