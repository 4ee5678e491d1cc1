/*
 * Keeps the game's reminders and shows each as a desktop notification when it is due. While the
 * game runs, schedule fills a list that a thread with its own GLib context checks about ten times
 * a second; a click gives the bonus and calls the game's callback on that thread. For the time
 * after the game, keepAfterExit turns what is left into systemd timers that start a program with
 * the reminder's text, and forgetKept stops such timers. runReminder shows a single reminder,
 * waits for the answer and starts the game on a click.
 */
#include "platform/DesktopReminders.h"

#include <fcntl.h>
#include <libnotify/notify.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "engine/core/Clock.h"
#include "engine/core/MainThreadQueue.h"
#include "engine/io/Log.h"
#include "platform/JavaBridge.h"

extern char** environ;

namespace {

// Guards the list, the callback and the command runner. The callback and the runner are copied out
// and called unlocked, so they may use this class themselves.
std::mutex remindersMutex;
std::vector<DesktopReminders::Reminder> reminders;
std::function<void()> onOpened;
DesktopReminders::CommandRunner commandRunner;

const std::string kActivity = JavaBridge::appClass("AppActivity");

// Starts argv without a shell, its output dropped; `wait`: the exit status, else 0 once started.
int spawn(const std::vector<std::string>& argv, bool wait) {
    std::vector<char*> arguments;
    for (const std::string& argument : argv)
        arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Output and errors go to /dev/null, while standard input is inherited.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A game started from a reminder lives on after the reminder's own process.
    if (!wait) posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    const int failed =
        posix_spawnp(&pid, arguments[0], &actions, &attributes, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // A non-zero value like a failed command's, so callers need one test for both; 128 below does
    // the same for a child ended by a signal.
    if (failed != 0) return 127;
    if (!wait) {
        // Reaps the child whenever it ends, without holding up the caller.
        std::thread([pid] {
            int status = 0;
            waitpid(pid, &status, 0);
        }).detach();
        return 0;
    }
    int status = 0;
    if (waitpid(pid, &status, 0) < 0) return 127;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

// Blocks until the command has ended. A replaced runner takes the command's place and its answer
// counts as the exit status.
int runCommand(const std::vector<std::string>& argv) {
    DesktopReminders::CommandRunner runner;
    {
        std::lock_guard lock(remindersMutex);
        runner = commandRunner;
    }
    return runner ? runner(argv) : spawn(argv, true);
}

bool hasSystemdUserSession() {
    // The command has to reach the user's service manager to answer, so 0 means one is running; a
    // machine without systemctl gives 127 and so false.
    return runCommand({"systemctl", "--user", "--quiet", "show-environment"}) == 0;
}

bool notificationsReady() {
    // libnotify is set up once for the process, so a restarted thread finds it ready.
    if (notify_is_initted()) return true;
    if (notify_init(DesktopReminders::kTitle)) return true;
    engine::Log::error("reminders: the desktop notification service cannot be reached");
    return false;
}

// Shows one notification with its "Play" action; false when the service did not take it.
// `quitOnClose`, when given, ends with the notification.
bool showNotification(const std::string& text, NotifyActionCallback opened, gpointer data,
                      GMainLoop* quitOnClose = nullptr) {
    NotifyNotification* notification =
        notify_notification_new(DesktopReminders::kTitle, text.c_str(), "applications-games");
    // "default" is the key the notification service uses for a click on the notification itself.
    notify_notification_add_action(notification, "default", "Play", opened, data, nullptr);
    // The service holds it from here; it is let go once the service says it closed.
    g_signal_connect(
        notification, "closed",
        G_CALLBACK(+[](NotifyNotification* closed, gpointer) { g_object_unref(closed); }), nullptr);
    if (quitOnClose) {
        // Swapped, so that the loop arrives as the first argument, which is the one
        // g_main_loop_quit takes.
        g_signal_connect_swapped(notification, "closed", G_CALLBACK(g_main_loop_quit), quitOnClose);
    }
    GError* error = nullptr;
    if (!notify_notification_show(notification, &error)) {
        engine::Log::error("reminders: the notification was not shown: %s",
                           error ? error->message : "no reason given");
        if (error) g_error_free(error);
        // A notification that was never shown sends no "closed", so it is let go here instead of
        // in the handler.
        g_object_unref(notification);
        return false;
    }
    return true;
}

void openedInGame(NotifyNotification*, char*, gpointer) {
    // The bonus is given before the callback, so the game can already find it there.
    DesktopReminders::giveBonus();
    std::function<void()> opened;
    {
        std::lock_guard lock(remindersMutex);
        opened = onOpened;
    }
    if (opened) opened();
}

// Shows the reminders when they are due and hears the player's answers: the notification
// service talks to us through this thread's own GLib main context, so the game's thread is never
// held up by the desktop bus, and a minimised game (whose frames stop) still gets its reminders.
class ReminderThread {
public:
    // Starts the thread at the first reminder, or again after a stop; otherwise it only cuts the
    // current wait short.
    void wake() {
        std::lock_guard lock(mutex_);
        if (!thread_.joinable()) {
            stopping_ = false;
            thread_ = std::thread([this] { run(); });
        }
        wake_.notify_all();
    }

    void stop() {
        std::thread thread;
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            wake_.notify_all();
            // Joined outside the lock, because run() must take the mutex again to leave its wait.
            thread = std::move(thread_);
        }
        if (thread.joinable()) thread.join();
    }

private:
    void run() {
        GMainContext* context = g_main_context_new();
        // Done before any notification is made, so that the answers of the desktop bus come to
        // this context, which the loop below serves.
        g_main_context_push_thread_default(context);
        const bool ready = notificationsReady();
        std::unique_lock lock(mutex_);
        while (!stopping_) {
            // Released while callbacks run: a click may make the game schedule a reminder, and
            // wake() takes this mutex.
            lock.unlock();
            // FALSE means do not block: it handles what has arrived and stops at the first empty
            // look.
            while (g_main_context_iteration(context, FALSE)) {
            }
            // When the service could not be reached, due reminders are left in the list.
            if (ready) showDue();
            lock.lock();
            // Often enough to hear a click at once; a sleeping thread costs nothing meanwhile.
            wake_.wait_for(lock, std::chrono::milliseconds(100));
        }
        lock.unlock();
        while (g_main_context_iteration(context, FALSE)) {
        }
        g_main_context_pop_thread_default(context);
        g_main_context_unref(context);
    }

    // Takes the due reminders out under the lock and shows them after it. They are erased first,
    // so each is tried once, even if the service then refuses it.
    static void showDue() {
        std::vector<std::string> due;
        {
            std::lock_guard lock(remindersMutex);
            const double now = engine::Clock::seconds();
            for (auto it = reminders.begin(); it != reminders.end();) {
                if (it->dueAt <= now) {
                    due.push_back(it->text);
                    it = reminders.erase(it);
                } else {
                    ++it;
                }
            }
        }
        for (const std::string& text : due) showNotification(text, &openedInGame, nullptr);
    }

    // Guards only the thread and its stop flag; the list has remindersMutex.
    std::mutex mutex_;
    std::condition_variable wake_;
    std::thread thread_;
    bool stopping_ = false;
};

ReminderThread& reminderThread() {
    static ReminderThread* thread = [] {
        // Never deleted, so its mutex stays valid for the whole exit; the handler below ends the
        // thread.
        auto* made = new ReminderThread();
        std::atexit([] { DesktopReminders::stop(); });
        return made;
    }();
    return *thread;
}

}  // namespace

void DesktopReminders::handOver() {
    // Cleared first, so the list holds only what the game sets anew and no reminder it has since
    // dropped.
    cancelAll();
    JavaBridge::callStaticVoidMethod(kActivity, "doSetPushData", "()V");
    // The native moves the work to the main thread, and a game leaving the screen draws no next
    // frame to run it in.
    engine::MainThreadQueue::shared().drain();
}

void DesktopReminders::schedule(int id, int seconds, const std::string& text) {
    {
        std::lock_guard lock(remindersMutex);
        // One reminder for each id: scheduling id 3 for 60 seconds and then for 0 leaves none,
        // since the old one is removed before the delay is looked at.
        std::erase_if(reminders, [id](const Reminder& reminder) { return reminder.id == id; });
        if (seconds <= 0) return;
        reminders.push_back({id, text, engine::Clock::seconds() + seconds});
    }
    // Outside the block above, so that the two mutexes are not held together.
    reminderThread().wake();
}

void DesktopReminders::cancelAll() {
    std::lock_guard lock(remindersMutex);
    // Empties the list in memory only; timers already given to systemd are the business of
    // forgetKept.
    reminders.clear();
}

void DesktopReminders::forgetKept() {
    if (!hasSystemdUserSession()) return;
    // No shell is involved, so the star reaches systemctl, which matches it against the loaded
    // units itself.
    runCommand({"systemctl", "--user", "--quiet", "stop", std::string(kUnitPrefix) + "*.timer"});
}

std::vector<DesktopReminders::Reminder> DesktopReminders::pending() {
    std::lock_guard lock(remindersMutex);
    return reminders;
}

void DesktopReminders::setOnOpened(std::function<void()> opened) {
    std::lock_guard lock(remindersMutex);
    onOpened = std::move(opened);
}

// True when nothing was left to keep or every reminder still ahead was taken. One refusal gives
// false, but the rest are still tried.
bool DesktopReminders::keepAfterExit(const std::string& program) {
    const std::vector<Reminder> left = pending();
    if (left.empty()) return true;
    if (!hasSystemdUserSession()) {
        engine::Log::error("reminders: no systemd user session keeps them; they end with the game");
        return false;
    }
    bool kept = true;
    const double now = engine::Clock::seconds();
    for (const Reminder& reminder : left) {
        // Rounded up so a reminder never comes early: 12.2 seconds left become 13, and 0.4 become
        // 1. One already due gives 0 or less and is skipped without counting as a failure.
        const long seconds = std::lround(std::ceil(reminder.dueAt - now));
        if (seconds <= 0) continue;
        const std::string unit = kUnitPrefix + std::to_string(reminder.id);
        // systemd-run refuses a unit name that is in use, so an older timer for this id goes
        // first. The result is ignored because there is usually none.
        runCommand({"systemctl", "--user", "--quiet", "stop", unit + ".timer"});
        std::vector<std::string> argv = {"systemd-run",
                                         "--user",
                                         "--quiet",
                                         "--collect",
                                         "--unit=" + unit,
                                         "--on-active=" + std::to_string(seconds) + "s",
                                         "--timer-property=AccuracySec=1s"};
        // The game started again from the reminder opens its window on the same display.
        if (const char* display = std::getenv("DISPLAY"); display && *display)
            argv.push_back(std::string("--setenv=DISPLAY=") + display);
        // After "--" nothing is read as an option of systemd-run, so a text that begins with a
        // dash arrives as text.
        argv.insert(argv.end(), {"--", program, kReminderOption, reminder.text});
        if (runCommand(argv) != 0) {
            engine::Log::error("reminders: systemd-run did not take reminder %d", reminder.id);
            kept = false;
        }
    }
    return kept;
}

int DesktopReminders::runReminder(const std::string& text, const std::string& program) {
    if (!notificationsReady()) return 1;
    // Lives on this stack and is handed to the callback by address; that holds because callbacks
    // run only inside g_main_loop_run below.
    struct Answer {
        GMainLoop* loop;
        std::string program;
    } answer{g_main_loop_new(nullptr, FALSE), program};
    NotifyActionCallback opened = [](NotifyNotification*, char*, gpointer data) {
        auto* answer = static_cast<Answer*>(data);
        // Its own unit where systemd runs this reminder, so the game outlives the reminder's.
        const std::vector<std::string> game = {answer->program, DesktopReminders::kOpenedOption};
        std::vector<std::string> unit = {"systemd-run", "--user", "--quiet", "--collect", "--"};
        unit.insert(unit.end(), game.begin(), game.end());
        // Where systemd does not take the game, it is started directly in a session of its own,
        // without waiting, so this process can end.
        if (!hasSystemdUserSession() || runCommand(unit) != 0) spawn(game, false);
        g_main_loop_quit(answer->loop);
    };
    if (!showNotification(text, opened, &answer, answer.loop)) {
        g_main_loop_unref(answer.loop);
        return 1;
    }
    // A notification the player dismissed, or the service let go, ends the wait; a day at most.
    g_timeout_add_seconds(
        24 * 60 * 60,
        +[](gpointer loop) {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            // Fires once; the loop has been told to quit by then.
            return G_SOURCE_REMOVE;
        },
        answer.loop);
    // Returns after a click, a close or the timeout, and all three give 0; 1 is kept for a
    // reminder that could not be shown.
    g_main_loop_run(answer.loop);
    g_main_loop_unref(answer.loop);
    return 0;
}

void DesktopReminders::giveBonus() {
    if (!JavaBridge::callStaticVoidMethod(kActivity, "savePushBonusString", "(Ljava/lang/String;)V",
                                          kBonusText))
        engine::Log::error("reminders: the game took no push bonus");
}

void DesktopReminders::stop() {
    // Waits for the thread to finish. Reminders not yet due stay in the list, so keepAfterExit can
    // still pass them on, and a later schedule starts the thread again.
    reminderThread().stop();
}

void DesktopReminders::setCommandRunner(CommandRunner runner) {
    std::lock_guard lock(remindersMutex);
    // An empty runner brings back the real commands.
    commandRunner = std::move(runner);
}
