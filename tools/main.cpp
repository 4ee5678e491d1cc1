// bonbon-tool: the designers' and support staff's command-line tool.
#include "ToolCommand.h"

int main(int argc, char** argv) {
    std::vector<cli::Subcommand> commands;
    for (const auto& command : tool::ToolRegistry::all())
        commands.push_back({command.name, command.usage, command.run});
    return tool::dispatch("",
                          "The designers' and support staff's tool for Bonbon's stages, plays, "
                          "player data and backend.",
                          std::vector<std::string>(argv + 1, argv + argc), commands);
}
