// The desktop side of the local push reminders that the game hands to the Java class AppActivity
// (addPushData_NativeLauncher): they are shown as desktop notifications through the freedesktop
// notification service (libnotify).
//   - While the game runs or is minimised, a thread of its own shows each reminder when it is
//     due.
//   - When the game closes, the reminders still to come are left to the user's systemd session
//     as transient timers that run `bonbon --reminder TEXT`, which shows the notification; with
//     no systemd user session they end with the game (logged).
//   - Opening a notification (its "Play" action) opens the game and hands it the push bonus
//     through the native savePushBonusString, as the phone's Java side does: the running game's
//     window comes to the front; after the game has closed, it is started again.
// A new hand-over replaces the reminders of the last one; the game coming back to the front
// cancels them all (the player is here).
#pragma once

#include <functional>
#include <string>
#include <vector>

class DesktopReminders {
public:
    struct Reminder {
        int id = 0;
        std::string text;
        double dueAt = 0;  // seconds since the epoch, on the engine's clock
    };

    // What an opened reminder gives: unlimited lives for half an hour.
    static constexpr const char* kBonusText = R"({"key":"free_heart","value":1800})";
    static constexpr const char* kTitle = "Bonbon";
    // `bonbon --reminder TEXT` shows one reminder and waits for the player's answer;
    // `bonbon --opened-from-reminder` is the game started from one.
    static constexpr const char* kReminderOption = "--reminder";
    static constexpr const char* kOpenedOption = "--opened-from-reminder";
    // The systemd units of the reminders left after the game closed: "bonbon-reminder-<id>".
    static constexpr const char* kUnitPrefix = "bonbon-reminder-";

    // The game leaves the screen or closes: asks it for its reminders through the native
    // doSetPushData, as the phone's Java side does, and takes them in at once (main thread).
    static void handOver();
    // Adds or replaces the reminder with this id, due `seconds` from now (0 or less: not shown).
    static void schedule(int id, int seconds, const std::string& text);
    // Forgets every reminder still to come in this process.
    static void cancelAll();
    // Forgets those left to the user's systemd session by an earlier run (at launch).
    static void forgetKept();
    static std::vector<Reminder> pending();
    // Called on the reminders' thread when a notification is opened, after the bonus was handed
    // over: brings the window to the front (Window::requestRaise may be called from any thread).
    static void setOnOpened(std::function<void()> opened);

    // The game is closing: the reminders still to come go to the user's systemd session, each
    // running `program --reminder TEXT` when due. False (logged) when there is no session to
    // keep them; nothing is kept then.
    static bool keepAfterExit(const std::string& program);

    // `bonbon --reminder TEXT`: shows the notification and waits until the player opens or
    // dismisses it (or the service drops it); an opened one starts `program
    // --opened-from-reminder`. The exit status for the process.
    static int runReminder(const std::string& text, const std::string& program);
    // Hands the push bonus to the game (the game was started from a reminder).
    static void giveBonus();

    // Stops the reminders' thread (the process is ending, or a test is done).
    static void stop();

    // For tests: how systemd's programs are run (argv, the exit status); nullptr restores the
    // real ones.
    using CommandRunner = std::function<int(const std::vector<std::string>& argv)>;
    static void setCommandRunner(CommandRunner runner);
};
