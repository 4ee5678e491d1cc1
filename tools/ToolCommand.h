#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tool {

// Exit codes shared by every subcommand.
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitBadInput = 2;

// A subcommand of bonbon-tool: "stage", "sim", "save", "zeno" ... It receives the words after
// its own name and returns the exit code. Output is JSON on stdout; an error is one line on
// stderr naming the file and the fault (use fail()).
struct ToolCommand {
    std::string name;
    std::string usage;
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

// Options of the form "--name value" (and bare "--flag"): pulls them out of args, leaving the
// positional words behind.
class ToolOptions {
public:
    ToolOptions(const std::vector<std::string>& args, const std::vector<std::string>& valueOptions);
    bool has(const std::string& name) const;
    std::string get(const std::string& name, const std::string& fallback = "") const;
    const std::vector<std::string>& positional() const { return positional_; }
    // An option the command does not know, or one missing its value; empty when all is well.
    const std::string& error() const { return error_; }

private:
    std::vector<std::pair<std::string, std::string>> options_;
    std::vector<std::string> positional_;
    std::string error_;
};

}  // namespace tool
