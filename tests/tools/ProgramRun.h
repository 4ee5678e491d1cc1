#pragma once

// Runs a program of the build (or any program) the way a user would, without a shell, and keeps
// what it printed on each stream.

#include <map>
#include <string>
#include <vector>

namespace toolstest {

struct ProgramRun {
    int exitCode = -1;  // -1 when it did not exit normally
    std::string out;
    std::string err;
};

struct RunOptions {
    std::string folder;                         // the working folder; the test's when empty
    std::map<std::string, std::string> setEnv;  // added to (or replacing in) the environment
    std::vector<std::string> unsetEnv;          // taken out of the environment
    double timeoutSeconds = 120;
};

ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args,
                      const RunOptions& options = {});

// The same with stderr on a terminal of its own (a pseudo-terminal), as when a person runs the
// program; `err` holds what reached that terminal.
ProgramRun runWithTerminalStderr(const std::string& program, const std::vector<std::string>& args,
                                 const RunOptions& options = {});

// The lines of a text, without their line ends.
std::vector<std::string> linesOf(const std::string& text);

}  // namespace toolstest
