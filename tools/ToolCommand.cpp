/*
 * Collects the subcommands as their static registrations run, hands them out sorted by name, and
 * gives them a shared error line and JSON quoting.
 */
#include "ToolCommand.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>

namespace tool {

namespace {
std::vector<ToolCommand>& registry() {
    // Created on first use, so a static ToolRegistration in another source file can add to it
    // whatever the initialisation order.
    static std::vector<ToolCommand> commands;
    return commands;
}
}  // namespace

void ToolRegistry::add(ToolCommand command) {
    registry().push_back(std::move(command));
}

const std::vector<ToolCommand>& ToolRegistry::all() {
    auto& commands = registry();
    // Sorting here makes the order independent of registration.
    std::sort(commands.begin(), commands.end(),
              [](const ToolCommand& a, const ToolCommand& b) { return a.name < b.name; });
    return commands;
}

int fail(int exitCode, const std::string& what, const std::string& fault) {
    return cli::fail("bonbon-tool", exitCode, what, fault);
}

std::string jsonString(const std::string& text) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
    return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace tool
