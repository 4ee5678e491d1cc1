#include "ToolCommand.h"

#include <algorithm>

namespace tool {

namespace {
std::vector<ToolCommand>& registry() {
    static std::vector<ToolCommand> commands;
    return commands;
}
}  // namespace

void ToolRegistry::add(ToolCommand command) {
    registry().push_back(std::move(command));
}

const std::vector<ToolCommand>& ToolRegistry::all() {
    auto& commands = registry();
    std::sort(commands.begin(), commands.end(),
              [](const ToolCommand& a, const ToolCommand& b) { return a.name < b.name; });
    return commands;
}

int fail(int exitCode, const std::string& what, const std::string& fault) {
    return cli::fail("bonbon-tool", exitCode, what, fault);
}

ToolOptions::ToolOptions(const std::vector<std::string>& args,
                         const std::vector<std::string>& valueOptions) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& word = args[i];
        if (word.rfind("--", 0) != 0 || word.size() == 2) {
            positional_.push_back(word);
            continue;
        }
        std::string name = word.substr(2);
        const bool takesValue =
            std::find(valueOptions.begin(), valueOptions.end(), name) != valueOptions.end();
        if (!takesValue) {
            options_.emplace_back(name, "");
            continue;
        }
        if (i + 1 >= args.size()) {
            error_ = "option --" + name + " needs a value";
            return;
        }
        options_.emplace_back(name, args[++i]);
    }
}

bool ToolOptions::has(const std::string& name) const {
    return std::any_of(options_.begin(), options_.end(),
                       [&](const auto& option) { return option.first == name; });
}

std::string ToolOptions::get(const std::string& name, const std::string& fallback) const {
    for (auto it = options_.rbegin(); it != options_.rend(); ++it)
        if (it->first == name) return it->second;
    return fallback;
}

}  // namespace tool
