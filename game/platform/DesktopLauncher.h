// The desktop "Java side" of the app's class AppActivity: the browser, the install identifier,
// purchase tracking and local push data (shown by DesktopReminders).
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class DesktopLauncher {
public:
    // Starts a program with its arguments (argv[0] is the program), returning whether it started.
    using ProgramStarter = std::function<bool(const std::vector<std::string>& argv)>;

    // The per-install identifier, in the writable directory.
    static constexpr const char* kInstallIdFileName = "install_id";
    // The service name of purchase reports in the analytics file.
    static constexpr const char* kPurchaseService = "AdBrix";

    // Provides launchBrowser_NativeLauncher, createUUID_NativeLauncher,
    // sendAdBrixPurchase_NativeLauncher and addPushData_NativeLauncher of AppActivity on the
    // bridge. The application calls it once at launch.
    static void registerJavaMethods();
    static void unregisterJavaMethods();

    // What the player reads in the window when no page can be opened.
    static constexpr const char* kCannotOpenText =
        "This page cannot be opened: no web browser is set up on this computer.";

    // Opens the page with `xdg-open URL`, the URL passed as an argument, never through a shell.
    // Only absolute http and https addresses are opened; anything else is refused (logged) and
    // answers false, as does a program that cannot be started. When the program cannot be
    // started, or ends with a failure (xdg-open found no browser), the player is told so by a
    // notice in the window.
    static bool openUrl(const std::string& url);
    static bool isOpenableUrl(std::string_view url);
    // Tests replace how the program is started, so no real browser ever opens; nullptr restores
    // the real one.
    static void setProgramStarter(ProgramStarter starter);
    // The program that opens pages ("xdg-open", looked up in PATH).
    static void setBrowserProgram(std::string program);

    // A random identifier made on first use and kept in the writable directory, so it stays the
    // same for the life of the install. "" when it can be neither read nor stored.
    static std::string installId();

    // Starts argv[0] (looked up in PATH) with the arguments directly, without a shell, and does
    // not wait for it; the child is reaped in the background, where `ended` (if given) receives
    // its exit status (-1 when it did not exit by itself).
    static bool startProgram(const std::vector<std::string>& argv,
                             std::function<void(int status)> ended = {});

private:
    static void tellCannotOpen();
};
