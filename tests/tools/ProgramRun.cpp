#include "ProgramRun.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <sstream>

extern char** environ;

namespace toolstest {

ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args,
                      const RunOptions& options) {
    ProgramRun run;
    int outPipe[2], errPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) return run;

    std::map<std::string, std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const char* equals = std::strchr(*entry, '=');
        if (equals)
            environment[std::string(*entry, static_cast<std::size_t>(equals - *entry))] =
                equals + 1;
    }
    for (const auto& name : options.unsetEnv) environment.erase(name);
    for (const auto& [name, value] : options.setEnv) environment[name] = value;
    std::vector<std::string> envText;
    for (const auto& [name, value] : environment) envText.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (auto& text : envText) envp.push_back(text.data());
    envp.push_back(nullptr);

    std::vector<std::string> words = {program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    if (!options.folder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, options.folder.c_str());
    pid_t child = 0;
    const int spawned =
        posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(outPipe[1]);
    close(errPipe[1]);
    if (spawned != 0) {
        close(outPipe[0]);
        close(errPipe[0]);
        run.err = std::string("cannot start ") + program + ": " + std::strerror(spawned);
        return run;
    }

    const auto deadline =
        std::chrono::steady_clock::now() +
        std::chrono::milliseconds(static_cast<long>(options.timeoutSeconds * 1000));
    pollfd ends[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* targets[2] = {&run.out, &run.err};
    int open = 2;
    bool timedOut = false;
    while (open > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        if (poll(ends, 2, static_cast<int>(left.count())) < 0) break;
        for (int index = 0; index < 2; ++index) {
            if (ends[index].fd < 0 || !(ends[index].revents & (POLLIN | POLLHUP))) continue;
            char buffer[4096];
            const ssize_t count = read(ends[index].fd, buffer, sizeof buffer);
            if (count > 0) {
                targets[index]->append(buffer, static_cast<std::size_t>(count));
            } else {
                close(ends[index].fd);
                ends[index].fd = -1;
                --open;
            }
        }
    }
    if (timedOut) kill(child, SIGKILL);
    for (const pollfd& end : ends)
        if (end.fd >= 0) close(end.fd);
    int status = 0;
    waitpid(child, &status, 0);
    run.exitCode = !timedOut && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

ProgramRun runWithTerminalStderr(const std::string& program, const std::vector<std::string>& args) {
    ProgramRun run;
    int terminal = -1, side = -1, outPipe[2];
    if (openpty(&terminal, &side, nullptr, nullptr, nullptr) != 0) return run;
    if (pipe2(outPipe, O_CLOEXEC) != 0) return run;
    std::vector<std::string> words = {program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, side, 2);
    posix_spawn_file_actions_addclose(&actions, terminal);
    pid_t child = 0;
    const int spawned =
        posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(side);
    close(outPipe[1]);
    if (spawned != 0) {
        close(terminal);
        close(outPipe[0]);
        return run;
    }
    pollfd ends[2] = {{outPipe[0], POLLIN, 0}, {terminal, POLLIN, 0}};
    std::string* targets[2] = {&run.out, &run.err};
    int open = 2;
    while (open > 0 && poll(ends, 2, 120000) > 0) {
        for (int index = 0; index < 2; ++index) {
            if (ends[index].fd < 0 || !(ends[index].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buffer[4096];
            const ssize_t count = read(ends[index].fd, buffer, sizeof buffer);
            if (count > 0) {
                targets[index]->append(buffer, static_cast<std::size_t>(count));
            } else {
                // The terminal reads as an error once the program has closed its side.
                close(ends[index].fd);
                ends[index].fd = -1;
                --open;
            }
        }
    }
    for (const pollfd& end : ends)
        if (end.fd >= 0) close(end.fd);
    int status = 0;
    waitpid(child, &status, 0);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace toolstest
