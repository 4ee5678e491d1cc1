#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cli/CommandLine.h"

namespace tool {

// Exit codes shared by every subcommand.
constexpr int kExitOk = cli::kExitOk;
constexpr int kExitFailure = cli::kExitFailure;
constexpr int kExitBadInput = cli::kExitBadInput;

// A subcommand of bonbon-tool: "stage", "sim", "save", "zeno" ... It receives the words after
// its own name and returns the exit code. Output is JSON on stdout; an error is one line on
// stderr naming the file and the fault (use fail()). Its words are read with a CommandLine, or
// handed to its own subcommands with dispatch().
struct ToolCommand {
    std::string name;
    std::string usage;  // one line for the list of commands
    std::function<int(const std::vector<std::string>& args)> run;
};

// Each subcommand file registers itself with a static ToolRegistration.
class ToolRegistry {
public:
    static void add(ToolCommand command);
    static const std::vector<ToolCommand>& all();
};

struct ToolRegistration {
    explicit ToolRegistration(ToolCommand command) { ToolRegistry::add(std::move(command)); }
};

// Prints "bonbon-tool: <what>: <fault>" on stderr and returns the exit code, for
// `return fail(kExitBadInput, path, "not JSON");`.
int fail(int exitCode, const std::string& what, const std::string& fault);

// A text as a JSON string, quotes included, for the commands' JSON lines.
std::string jsonString(const std::string& text);

// The command line of one bonbon-tool command:
//
//   tool::CommandLine line("stage decode", "Prints a stage file as JSON.");
//   std::string path;
//   line.app.add_option("PATH", path, "the stage file")->required();
//   if (const auto exit = line.parse(words)) return *exit;
class CommandLine : public cli::CommandLine {
public:
    CommandLine(std::string command, const std::string& description)
        : cli::CommandLine("bonbon-tool", std::move(command), description) {}
};

// Hands a command's words to its subcommands: dispatch("stage", "Stage files.", words, {...}).
inline int dispatch(const std::string& command, const std::string& description,
                    const std::vector<std::string>& words,
                    const std::vector<cli::Subcommand>& subcommands) {
    return cli::dispatch("bonbon-tool", command, description, words, subcommands);
}

}  // namespace tool
