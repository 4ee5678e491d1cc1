// bonbon-tool: the designers' and support staff's command-line tool.
#include "ToolCommand.h"
#include "deployment/DeploymentSettings.h"

int main(int argc, char** argv) {
    // A settings file that was named but cannot be used would have every command talk to the
    // built-in addresses instead.
    const std::string first = argc > 1 ? argv[1] : "";
    const bool onlyHelp =
        first == "-h" || first == "--help" || first == "help" || first == "--version";
    if (const std::string fault = DeploymentSettings::fault(); !fault.empty() && !onlyHelp)
        return tool::fail(tool::kExitBadInput, "settings", fault);
    std::vector<cli::Subcommand> commands;
    for (const auto& command : tool::ToolRegistry::all())
        commands.push_back({command.name, command.usage, command.run});
    return tool::dispatch("",
                          "The designers' and support staff's tool for Bonbon's stages, plays, "
                          "player data and backend.",
                          std::vector<std::string>(argv + 1, argv + argc), commands);
}
