// Reminders reach the player as desktop notifications: a private session bus with a real
// notification daemon (dunst) on the test's X display, the bus watched with dbus-monitor.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../support/SpawnedProgram.h"
#include "data/DataTestSupport.h"
#include "engine/core/MainThreadQueue.h"
#include "online/NativeLauncher.h"
#include "online/PushManager.h"
#include "platform/DesktopLauncher.h"
#include "platform/DesktopReminders.h"

namespace {

namespace fs = std::filesystem;

// Starts a private session bus with dunst and dbus-monitor once for the suite, then checks
// reminders by what dunst displays and what the monitor logged. The first test follows a reminder
// from scheduling through display and click to the bonus, which arrives through the main thread
// queue. The second replaces the command runner to capture the systemd-run commands, then runs the
// captured helper command for real. If the session cannot start, sessionFault holds the reason and
// the tests are skipped.
pid_t start(const std::vector<std::string>& argv, const std::string& output = "/dev/null") {
    return testsupport::spawnProgram(argv, output);
}

// The program's standard output once it has ended ("" when it could not run).
std::string output(const std::vector<std::string>& argv) {
    // The name depends on the pid alone, so successive calls reuse one path and two calls must not
    // overlap. With a file, only the program itself is waited for, not a process it leaves behind,
    // as dbus-daemon --fork does.
    const fs::path file = fs::temp_directory_path() / ("bonbon-out-" + std::to_string(getpid()));
    const pid_t pid = start(argv, file.string());
    if (pid < 0) return "";
    int status = 0;
    waitpid(pid, &status, 0);
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    fs::remove(file);
    return text.str();
}

// A file that cannot be opened reads as "", so a log not yet created simply contains nothing.
std::string readFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The condition is tested before the clock, so it runs at least once, then about every 50 ms. It
// may run many times, which matters for conditions that do work, such as draining a queue or
// reaping a child.
bool eventually(const std::function<bool()>& done, double seconds = 10) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// Resetting the caller's pid makes a second call do nothing. That is needed because stopAll() runs
// after a failed start and again when the suite ends.
void stop(pid_t& pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

// One session bus for the whole program: the notification library keeps its connection.
class DesktopSession {
public:
    bool start(std::string* why) {
        // dunst draws on an X display, so without one there is no point in starting the bus.
        if (!std::getenv("DISPLAY")) {
            *why = "no display (run under xvfb-run)";
            return false;
        }
        folder_ = fs::temp_directory_path() / ("bonbon-reminders-" + std::to_string(getpid()));
        fs::create_directories(folder_);
        // dbus-daemon prints the bus's address and its pid once it listens.
        const std::string printed =
            output({"dbus-daemon", "--session", "--fork", "--print-address=1", "--print-pid=1"});
        // The address is on the first line and the pid on the second. If dbus-daemon could not
        // run, the text is empty and so are both.
        std::istringstream lines(printed);
        std::string address, pid;
        std::getline(lines, address);
        std::getline(lines, pid);
        if (address.empty() || pid.empty()) {
            *why = "dbus-daemon did not start";
            return false;
        }
        busPid_ = std::stoi(pid);
        // Must come before dunst and the monitor are spawned, and before this process first
        // connects, or they would look for another bus.
        setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
        // The empty configuration keeps the user's own dunst settings out of the test. The :: is
        // needed because start alone names the member function here.
        daemonPid_ = ::start({"dunst", "-conf", "/dev/null"});
        monitorPid_ =
            ::start({"dbus-monitor", "--session", "interface='org.freedesktop.Notifications'"},
                    (folder_ / "bus.log").string());
        // Spawning returns before dunst has registered, so this polls until the notification name
        // has an owner on the bus.
        const bool served = eventually([] {
            return output({"gdbus", "call", "--session", "--dest", "org.freedesktop.DBus",
                           "--object-path", "/org/freedesktop/DBus", "--method",
                           "org.freedesktop.DBus.NameHasOwner", "org.freedesktop.Notifications"})
                       .find("true") != std::string::npos;
        });
        if (!served) *why = "the notification daemon did not come on the bus";
        return served;
    }
    void stopAll() {
        stop(monitorPid_);
        stop(daemonPid_);
        // The bus daemon forked itself away and is not a child of this process, so it can be
        // signalled but not waited for.
        if (busPid_ > 0) kill(busPid_, SIGTERM);
        // With an error code, a folder that cannot be removed does not throw out of the teardown.
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    // What went over the bus to and from the notification service.
    std::string busLog() const { return readFile(folder_ / "bus.log"); }
    static int displayed() {
        const std::string count = output({"dunstctl", "count", "displayed"});
        // No output gives -1, which matches no real count, so a caller polling for 1 keeps trying.
        return count.empty() ? -1 : std::atoi(count.c_str());
    }

private:
    fs::path folder_;
    pid_t busPid_ = -1, daemonPid_ = -1, monitorPid_ = -1;
};

DesktopSession session;
std::string sessionFault;

class RemindersTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // A start that fails halfway may leave the bus or some programs running, so they are
        // stopped at once.
        if (!session.start(&sessionFault)) session.stopAll();
    }
    static void TearDownTestSuite() { session.stopAll(); }

    void SetUp() override {
        // The skip leaves out the test body, but TearDown() still runs, even though nothing below
        // was registered.
        if (!sessionFault.empty()) GTEST_SKIP() << sessionFault;
        DesktopLauncher::registerJavaMethods();
        PushManager::registerNatives();
        PushManager::deletePushBonusString();
        // Closes what an earlier test left on screen, since the tests wait for a displayed count
        // of exactly 1.
        output({"dunstctl", "close-all"});
    }
    void TearDown() override {
        // Both callbacks refer to locals of the test body, which are gone by now, so they are
        // dropped before the other steps.
        DesktopReminders::setOnOpened(nullptr);
        DesktopReminders::setCommandRunner(nullptr);
        DesktopReminders::cancelAll();
        DesktopReminders::stop();
        PushManager::unregisterNatives();
        DesktopLauncher::unregisterJavaMethods();
        // Drops work still queued, so that a bonus from one test cannot arrive in the next.
        engine::MainThreadQueue::shared().discardAll();
    }

    datatest::WritableDirectory directory_;
};

TEST_F(RemindersTest, ADueReminderIsShownByTheDesktopAndOpeningItGivesThePushBonus) {
    // Atomic because the callback may run on another thread than the one polling the count.
    std::atomic<int> opened{0};
    DesktopReminders::setOnOpened([&opened] { ++opened; });
    // The bus log runs on through both tests and is never cleared, so each needs a text of its own
    // to search for.
    const std::string text = "Your lives are full again! " + std::to_string(getpid());
    NativeLauncher::addPushData(1, 1, text);
    NativeLauncher::addPushData(2, 3600, "Not yet");

    ASSERT_TRUE(eventually([] { return DesktopSession::displayed() == 1; }))
        << "the daemon shows no notification; the bus saw:\n"
        << session.busLog();
    EXPECT_NE(session.busLog().find(text), std::string::npos) << "the Notify call carries the text";
    EXPECT_EQ(session.busLog().find("Not yet"), std::string::npos) << "one is not due yet";
    // The reminder due after 1 second has left the list; the one due after 3600 is still waiting.
    ASSERT_EQ(DesktopReminders::pending().size(), 1u);
    // Showing the reminder gives no bonus; only opening it does.
    EXPECT_EQ(PushManager::getPushBonus().key, "");

    // The player clicks it.
    output({"dunstctl", "action", "0"});
    ASSERT_TRUE(eventually([&] { return opened.load() == 1; }))
        << "no answer from the daemon; the bus saw:\n"
        << session.busLog();
    EXPECT_NE(session.busLog().find("ActionInvoked"), std::string::npos);
    // The bonus reaches the game on its own thread, as from the phone's Java side.
    ASSERT_TRUE(eventually([] {
        // No game loop runs here, so the test drains the queue itself, again on each poll until
        // the bonus has come.
        engine::MainThreadQueue::shared().drain();
        return !PushManager::getPushBonus().key.empty();
    }));
    EXPECT_EQ(PushManager::getPushBonus().key, "free_heart");
    EXPECT_EQ(PushManager::getPushBonus().value, 1800);
}

TEST_F(RemindersTest, RemindersLeftAtCloseGoToTheUsersSystemdSessionAndShowWhenRun) {
    std::vector<std::vector<std::string>> commands;
    bool hasSession = true;
    DesktopReminders::setCommandRunner([&](const std::vector<std::string>& argv) {
        commands.push_back(argv);
        // Nothing is executed: commands are recorded and reported as successful with 0. The
        // exception is systemctl's show-environment, which returns 1 while hasSession is false, as
        // if the user had no systemd session.
        return argv[0] == "systemctl" && argv.back() == "show-environment" && !hasSession ? 1 : 0;
    });
    const std::string program = BONBON_BINARY_DIR "/game/bonbon";
    const std::string text = "The scratch card is ready " + std::to_string(getpid());
    DesktopReminders::schedule(1, 86400, "push_text_0");
    DesktopReminders::schedule(2, 600, text);

    // No session, nothing kept and nothing asked of systemd-run.
    hasSession = false;
    EXPECT_FALSE(DesktopReminders::keepAfterExit(program));
    // The session check itself may be among the recorded commands, so only systemd-run is ruled
    // out.
    for (const auto& argv : commands) EXPECT_NE(argv[0], "systemd-run");

    hasSession = true;
    // Forgets the first attempt, so that the count of runs below covers the second alone.
    commands.clear();
    ASSERT_TRUE(DesktopReminders::keepAfterExit(program));
    std::vector<std::vector<std::string>> runs;
    for (const auto& argv : commands)
        if (argv[0] == "systemd-run") runs.push_back(argv);
    ASSERT_EQ(runs.size(), 2u);
    auto has = [](const std::vector<std::string>& argv, const std::string& word) {
        return std::find(argv.begin(), argv.end(), word) != argv.end();
    };
    // Reminder 1 comes first although it is due later, 86400 seconds against 600, so the order
    // does not follow the due time.
    EXPECT_TRUE(has(runs[0], "--unit=bonbon-reminder-1"));
    EXPECT_TRUE(has(runs[0], "--on-active=86400s"));
    EXPECT_TRUE(has(runs[1], "--unit=bonbon-reminder-2"));
    EXPECT_TRUE(has(runs[1], "--on-active=600s"));
    // What systemd runs when the timer fires: the game's helper, the text one argument.
    const auto command = std::find(runs[1].begin(), runs[1].end(), "--");
    ASSERT_NE(command, runs[1].end());
    const std::vector<std::string> helper(command + 1, runs[1].end());
    // Comparing the whole list also proves that the text, spaces included, stayed a single
    // argument.
    ASSERT_EQ(helper, (std::vector<std::string>{program, "--reminder", text}));

    // Run as the timer would: the desktop shows it, and a dismissed reminder ends its helper.
    pid_t shown = start(helper);
    ASSERT_GT(shown, 0);
    ASSERT_TRUE(eventually([] { return DesktopSession::displayed() == 1; })) << "the bus saw:\n"
                                                                             << session.busLog();
    EXPECT_NE(session.busLog().find(text), std::string::npos);
    // Closes the notification without invoking its action, so the helper has to notice the
    // dismissal and end by itself.
    output({"dunstctl", "close"});
    int status = -1;
    // With WNOHANG, waitpid returns 0 while the helper runs and its pid once it has ended. That
    // call also reaps it, so stop() may be used only when the wait failed.
    const bool ended = eventually([&] { return waitpid(shown, &status, WNOHANG) == shown; });
    if (!ended) stop(shown);
    EXPECT_TRUE(ended) << "the helper still waits for a dismissed reminder";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
