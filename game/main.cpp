// bonbon: the game on the desktop. Opens the window, hands the engine to GameApp and runs the
// frame loop until the window closes.
//
//   bonbon [--data DIR] [--assets DIR] [--content DIR] [--size WIDTHxHEIGHT]
//   bonbon --reminder TEXT     (one due reminder as a notification; the desktop runs it)
//
// --data is the player's data folder (platform/PlayerFolder.h); --assets the built pictures,
// sounds and texts; --content the folder holding the layouts, stages and served files. Server
// addresses come from the deployment settings (BONBON_SETTINGS); when they name no backend, the
// game starts a bonbon-server of its own for the time it runs.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>

#include "Scenes/StageSelectScene.h"
#include "app/GameApp.h"
#include "cli/CommandLine.h"
#include "deployment/DeploymentSettings.h"
#include "engine/audio/AudioEngine.h"
#include "engine/core/Director.h"
#include "engine/io/DataFolders.h"
#include "engine/io/FileUtils.h"
#include "engine/io/Log.h"
#include "engine/render/FrameLoop.h"
#include "engine/render/TextureCache.h"
#include "engine/render/Window.h"
#include "platform/DesktopReminders.h"
#include "platform/LocalServer.h"
#include "platform/PlayerFolder.h"

namespace {

bool parseSize(const std::string& text, int* width, int* height) {
    char x = 0, rest = 0;
    if (std::sscanf(text.c_str(), "%d%c%d%c", width, &x, height, &rest) != 3 || x != 'x')
        return false;
    return *width >= 100 && *height >= 100 && *width <= 8000 && *height <= 8000;
}

}  // namespace

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    // The build's data when run from a build tree, else the installed data beside the program.
    const engine::DataFolders found = engine::DataFolders::find();
    std::string data, assets = found.assets, content = found.content, size, reminder;
    bool openedFromReminder = false;
    cli::CommandLine line("bonbon", "",
                          "Plays Bonbon, the sweets match-3 puzzle game, in a window");
    line.app.add_option("--data", data,
                        "The player's data folder (else BONBON_DATA_DIR, else "
                        "~/.local/share/bonbon)");
    line.app.add_option("--assets", assets, "The built pictures, sounds and texts");
    line.app.add_option("--content", content, "The layouts, stages and served content");
    line.app.add_option("--size", size, "The window's size in pixels, e.g. 450x800");
    line.app.add_option(DesktopReminders::kReminderOption, reminder,
                        "Shows one reminder and exits (the desktop runs it when one is due)");
    line.app.add_flag(DesktopReminders::kOpenedOption, openedFromReminder,
                      "Started by opening a reminder: the reminder's bonus is given");
    if (const auto exit = line.parse(std::vector<std::string>(argv + 1, argv + argc))) return *exit;
    std::error_code failedLink;
    const std::string program = fs::read_symlink("/proc/self/exe", failedLink).string();
    // A reminder left to the desktop when the game closed, now due: only the notification.
    if (!reminder.empty())
        return DesktopReminders::runReminder(reminder, program.empty() ? argv[0] : program);
    engine::WindowOptions window;
    if (!size.empty() && !parseSize(size, &window.width, &window.height))
        return line.refuse("--size takes WIDTHxHEIGHT in pixels, e.g. 450x800");
    if (const std::string fault = DeploymentSettings::fault(); !fault.empty())
        return line.refuse(fault);
    std::error_code failed;
    if (!fs::is_directory(fs::path(assets) / "images", failed))
        return line.refuse("no built pictures in " + assets + " (run scripts/build)");
    if (!fs::is_directory(fs::path(content) / "layouts", failed))
        return line.refuse("no layouts in " + content + "/layouts");

    const std::string folder = PlayerFolder::resolve(data);
    if (const std::string note = PlayerFolder::migrate(folder); !note.empty())
        engine::Log::info("bonbon: %s", note.c_str());
    auto& files = engine::FileUtils::shared();
    files.setWritablePath(folder + "game");
    files.setSearchPaths(
        {fs::absolute(assets).string(), fs::absolute(content / fs::path("layouts")).string()});
    engine::TextureCache::shared().clear();

    // Settings that name a backend get it; else the game brings its own server along.
    LocalServer server;
    if (!DeploymentSettings::isNamed(DeploymentSettingsKey::BackendBaseUrl)) {
        std::string error;
        if (server.start(folder, content, assets, LocalServer::findPrograms(), &error)) {
            server.useForGame();
            engine::Log::info("bonbon: local server on %s", server.baseUrl().c_str());
        } else {
            // The game still opens: the loading then shows the network error with its retry.
            std::cerr << "bonbon: no local server: " << error << "\n";
        }
    }

    std::string error;
    window.title = "Bonbon";
    auto shown = engine::Window::open(window, &error);
    if (!shown) {
        std::cerr << "bonbon: cannot open the window: " << error << "\n";
        return 1;
    }
    engine::AudioEngine::shared();
    engine::FrameLoop loop(*shown);

    GameApp app;
    shown->setVisibilitySink([&app](bool visible) {
        if (visible)
            app.enterForeground();
        else
            app.enterBackground();
    });
    // A notification the player opens brings the window to the front.
    DesktopReminders::setOnOpened([&shown] { shown->requestRaise(); });
    if (!app.run()) return 1;
    if (openedFromReminder) DesktopReminders::giveBonus();
    // One line when the world map first shows, for those who watch the game's log.
    bool mapShown = false;
    loop.run([&mapShown] {
        if (mapShown) return;
        engine::Scene* scene = engine::Director::shared().runningScene();
        if (!scene) return;
        for (engine::Node* child : scene->children()) {
            if (dynamic_cast<StageSelectScene*>(child)) {
                mapShown = true;
                engine::Log::info("bonbon: the world map is showing");
            }
        }
    });
    DesktopReminders::setOnOpened(nullptr);
    app.applicationWillExit(program.empty() ? argv[0] : program);
    engine::Director::shared().reset();
    return 0;
}
