/*
 * Starts a program with its output redirected, gathers both streams while it runs and reports how
 * it ended. The two public run functions share one worker and differ in whether stderr is a pipe
 * or a pseudo-terminal. The worker builds the environment and argument lists, spawns the child,
 * reads until both streams have ended or the deadline passes, and then waits for the child.
 * Failures are not thrown: they show as an exit code of -1, with a message in the error text when
 * the program could not be started.
 */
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

namespace {

// Starts from this process's own environment. Names are removed before others are set, so a name
// in both lists ends up set. Each entry is split at its first equals sign, so "A=b=c" gives the
// name A and the value "b=c".
std::vector<std::string> environmentFor(const RunOptions& options) {
    std::map<std::string, std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const char* equals = std::strchr(*entry, '=');
        if (equals)
            environment[std::string(*entry, static_cast<std::size_t>(equals - *entry))] =
                equals + 1;
    }
    for (const auto& name : options.unsetEnv) environment.erase(name);
    for (const auto& [name, value] : options.setEnv) environment[name] = value;
    std::vector<std::string> text;
    for (const auto& [name, value] : environment) text.push_back(name + "=" + value);
    return text;
}

// The pointers lead into the strings of `words`, so those must outlive the result and stay
// unchanged while it is used. The closing null marks the end of the list for posix_spawn.
std::vector<char*> pointersTo(std::vector<std::string>& words) {
    std::vector<char*> pointers;
    for (auto& word : words) pointers.push_back(word.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Starts the program with stdout on a pipe and stderr on a pipe, or on a pseudo-terminal when
// `terminal` is set, and collects both until it ends or the time is up.
ProgramRun spawnAndCollect(const std::string& program, const std::vector<std::string>& args,
                           const RunOptions& options, bool terminal) {
    ProgramRun run;
    int outPipe[2], errEnds[2];
    // Close-on-exec keeps these descriptors out of the started program. The copies made on 1 and 2
    // by the dup2 actions do not carry the flag and stay open there.
    if (pipe2(outPipe, O_CLOEXEC) != 0) return run;
    const bool opened = terminal ? openpty(&errEnds[0], &errEnds[1], nullptr, nullptr, nullptr) == 0
                                 : pipe2(errEnds, O_CLOEXEC) == 0;
    if (!opened) return run;

    std::vector<std::string> envText = environmentFor(options);
    std::vector<char*> envp = pointersTo(envText);
    std::vector<std::string> words = {program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv = pointersTo(words);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errEnds[1], 2);
    // openpty sets no close-on-exec flag, so the child has to close the reading side of the
    // terminal itself.
    if (terminal) posix_spawn_file_actions_addclose(&actions, errEnds[0]);
    // The folder changes in the child before the program is executed, so a relative program path
    // is looked up from the new folder.
    if (!options.folder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, options.folder.c_str());
    pid_t child = 0;
    const int spawned =
        posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to give up its writing ends. While it held one, the stream would not end when
    // the child exits, and the loop below would run to the deadline.
    close(outPipe[1]);
    close(errEnds[1]);
    // posix_spawn returns the error number itself, so the message is made from that value and not
    // from errno.
    if (spawned != 0) {
        close(outPipe[0]);
        close(errEnds[0]);
        run.err = std::string("cannot start ") + program + ": " + std::strerror(spawned);
        return run;
    }

    // One deadline for the whole run, not for each read: output that keeps coming does not extend
    // it. A timeout of 0.5 seconds gives 500 milliseconds.
    const auto deadline =
        std::chrono::steady_clock::now() +
        std::chrono::milliseconds(static_cast<long>(options.timeoutSeconds * 1000));
    pollfd ends[2] = {{outPipe[0], POLLIN, 0}, {errEnds[0], POLLIN, 0}};
    std::string* targets[2] = {&run.out, &run.err};
    int open = 2;
    bool timedOut = false;
    // Both streams are drained together. Reading one to its end first could hang, with the child
    // blocked on a full pipe of the other.
    while (open > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        if (poll(ends, 2, static_cast<int>(left.count())) < 0) break;
        for (int index = 0; index < 2; ++index) {
            if (ends[index].fd < 0 || !(ends[index].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buffer[4096];
            const ssize_t count = read(ends[index].fd, buffer, sizeof buffer);
            if (count > 0) {
                targets[index]->append(buffer, static_cast<std::size_t>(count));
            } else {
                // A pipe reads 0 at its end; a terminal reads as an error once the program has
                // closed its side.
                close(ends[index].fd);
                // poll skips entries with a negative descriptor, so the other stream can go on
                // being read with the same array.
                ends[index].fd = -1;
                --open;
            }
        }
    }
    // The kill comes before the wait below, which would otherwise block for as long as the child
    // keeps running.
    if (timedOut) kill(child, SIGKILL);
    for (const pollfd& end : ends)
        if (end.fd >= 0) close(end.fd);
    int status = 0;
    waitpid(child, &status, 0);
    run.exitCode = !timedOut && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

}  // namespace

ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args,
                      const RunOptions& options) {
    return spawnAndCollect(program, args, options, false);
}

ProgramRun runWithTerminalStderr(const std::string& program, const std::vector<std::string>& args,
                                 const RunOptions& options) {
    return spawnAndCollect(program, args, options, true);
}

// A line end at the close of the text adds no empty line: "a\nb\n" gives two lines, and an empty
// text gives none.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace toolstest
