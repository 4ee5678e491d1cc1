// bonbon-tool: the designers' and support staff's command-line tool.
#include <iostream>

#include "ToolCommand.h"

int main(int argc, char** argv) {
    using namespace tool;
    const auto& commands = ToolRegistry::all();
    auto printUsage = [&](std::ostream& out) {
        out << "usage: bonbon-tool COMMAND ...\n";
        for (const auto& command : commands) out << "  " << command.usage << "\n";
    };
    if (argc < 2) {
        printUsage(std::cerr);
        return kExitBadInput;
    }
    const std::string name = argv[1];
    if (name == "--help" || name == "help") {
        printUsage(std::cout);
        return kExitOk;
    }
    for (const auto& command : commands) {
        if (command.name == name) return command.run(std::vector<std::string>(argv + 2, argv + argc));
    }
    return fail(kExitBadInput, name, "unknown command (try bonbon-tool help)");
}
