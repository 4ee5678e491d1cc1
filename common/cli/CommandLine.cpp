/*
 * Turns the words of a command line into either parsed options or an exit code, so that programs
 * built on it answer help, version and mistakes alike. Answers go to standard output and faults to
 * standard error, the latter through one function that also returns the exit code. A program with
 * subcommands first goes through the dispatcher, which picks one by the first word and hands it
 * the rest. Parsing with CLI11 then yields no value when the program should carry on, and
 * otherwise the code to exit with.
 */
#include "cli/CommandLine.h"

#include "cli/Progress.h"

#include <algorithm>
#include <cstdio>
#include <iostream>

namespace cli {

const char* version() {
    return BONBON_VERSION;
}

// Writes control bytes as escapes, so a newline becomes \x0a and text from outside can't break a
// message into several lines. Bytes from 0x80 up pass unchanged, which keeps UTF-8 intact; the
// unsigned type matters here, as a negative char would count as below 0x20.
std::string oneLine(std::string_view text) {
    std::string out;
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

int fail(std::string_view program, int exitCode, const std::string& what,
         const std::string& fault) {
    // Any progress display is cleared first so that the message doesn't run into it.
    Progress::clearShown();
    std::cerr << program << ": ";
    // A fault of the program's own words needs no second name before it.
    if (what != program) std::cerr << oneLine(what) << ": ";
    std::cerr << oneLine(fault) << std::endl;
    return exitCode;
}

// The title is built from program and command before they are moved from, which relies on app
// being declared ahead of program_ and command_ in the class. The body must use the members, as
// the parameters are empty or unspecified by then.
CommandLine::CommandLine(std::string program, std::string command, const std::string& description)
    : app(description, program + (command.empty() ? "" : " " + command)),
      program_(std::move(program)),
      command_(std::move(command)) {
    app.set_version_flag("--version", program_ + " " + version(), "Print the version and exit");
    app.set_help_flag("-h,--help", "Print this help and exit");
    // As with most tools, an option given twice takes its last value.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.get_formatter()->column_width(32);
}

namespace {

// The first word that looks like an option but is none of the app's ("--colour=red"), or "".
// Checked before parsing so that an unknown option is named even when a required word is missing
// too: a misspelt option is the likelier fault.
std::string unknownOption(const CLI::App& app, const std::vector<std::string>& words) {
    for (const std::string& word : words) {
        // Words after "--" are plain arguments even when they begin with a dash. A single "-" is
        // also let through, by the length test below.
        if (word == "--") break;
        if (word.size() < 2 || word[0] != '-') continue;
        if (word[1] >= '0' && word[1] <= '9') continue;  // a negative number
        const std::string name = word.substr(0, word.find('='));
        if (!app.get_option_no_throw(name)) return name;
    }
    return "";
}

}  // namespace

// An empty result means the words were accepted and the program should go on; a value means it
// should exit with that code, its message already printed.
std::optional<int> CommandLine::parse(const std::vector<std::string>& words) {
    if (const std::string unknown = unknownOption(app, words); !unknown.empty())
        return refuse("unknown option " + unknown + " (see --help)");
    // CLI11 takes a vector of words last first: "--out x" has to arrive as "x", "--out".
    std::vector<std::string> reversed(words.rbegin(), words.rend());
    // The help and version exceptions derive from ParseError, so they must be caught before it;
    // otherwise a request for help would end as bad input.
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        std::cout << app.help();
        return kExitOk;
    } catch (const CLI::CallForAllHelp&) {
        std::cout << app.help("", CLI::AppFormatMode::All);
        return kExitOk;
    } catch (const CLI::CallForVersion& shown) {
        std::cout << shown.what() << "\n";
        return kExitOk;
    } catch (const CLI::ParseError& fault) {
        return fail(program_, kExitBadInput, command_.empty() ? program_ : command_,
                    std::string(fault.what()) + " (see --help)");
    }
    return std::nullopt;
}

// The name must be one the app knows: CLI11 throws for an option that was never added.
bool CommandLine::given(const std::string& option) const {
    return app.count(option) > 0;
}

int CommandLine::refuse(const std::string& fault) const {
    return fail(program_, kExitBadInput, command_.empty() ? program_ : command_, fault);
}

namespace {

std::string subcommandList(const std::string& program, const std::string& command,
                           const std::string& description,
                           const std::vector<Subcommand>& subcommands) {
    const std::string lead = command.empty() ? program : program + " " + command;
    // The longest name sets the column: with "lint" and "export" the width is 6, so "lint" is
    // followed by four spaces and "export" by two, and the summaries line up.
    std::size_t width = 0;
    for (const Subcommand& sub : subcommands) width = std::max(width, sub.name.size());
    std::string text = description + "\nUsage: " + lead + " COMMAND [OPTIONS] ...\n\nCommands:\n";
    for (const Subcommand& sub : subcommands)
        text +=
            "  " + sub.name + std::string(width + 2 - sub.name.size(), ' ') + sub.summary + "\n";
    text += "\nRun " + lead + " COMMAND --help (or " + program + " help " +
            (command.empty() ? "" : command + " ") + "COMMAND) for the options of one command.\n";
    return text;
}

}  // namespace

int dispatch(const std::string& program, const std::string& command, const std::string& description,
             const std::vector<std::string>& words, const std::vector<Subcommand>& subcommands) {
    const std::string what = command.empty() ? program : command;
    if (words.empty()) {
        std::string names;
        for (const Subcommand& sub : subcommands) names += (names.empty() ? "" : ", ") + sub.name;
        return fail(program, kExitBadInput, what,
                    "a command is needed (" + names + "; see --help)");
    }
    const std::string& name = words.front();
    // "help stage lint" is "stage lint --help".
    if (name == "help" && words.size() > 1) {
        // Each pass drops one leading "help", so the recursion ends: "help help" becomes "help
        // --help", then "--help --help", which prints the list.
        std::vector<std::string> asked(words.begin() + 1, words.end());
        asked.push_back("--help");
        return dispatch(program, command, description, asked, subcommands);
    }
    if (name == "-h" || name == "--help" || name == "help") {
        std::cout << subcommandList(program, command, description, subcommands);
        return kExitOk;
    }
    if (name == "--version") {
        std::cout << program << " " << version() << "\n";
        return kExitOk;
    }
    // Names must match exactly. Help and version words were handled above, so a subcommand called
    // "help" would never be reached.
    for (const Subcommand& sub : subcommands) {
        if (sub.name == name)
            return sub.run(std::vector<std::string>(words.begin() + 1, words.end()));
    }
    return fail(program, kExitBadInput, what,
                (name.rfind("-", 0) == 0 ? "unknown option " : "unknown command ") + name +
                    " (see --help)");
}

}  // namespace cli
