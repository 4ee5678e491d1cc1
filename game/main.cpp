// bonbon: the game on the desktop. Opens the window, hands the engine to GameApp and runs the
// frame loop until the window closes.
//
//   bonbon [--data DIR] [--assets DIR] [--content DIR] [--size WIDTHxHEIGHT]
//
// --data is the player's folder (default ~/.local/share/bonbon); --assets the built pictures,
// sounds and texts; --content the folder holding the layouts. Server addresses come from the
// deployment settings (BONBON_SETTINGS).
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "app/GameApp.h"
#include "engine/audio/AudioEngine.h"
#include "engine/core/Director.h"
#include "engine/io/FileUtils.h"
#include "engine/io/DataFolders.h"
#include "engine/render/FrameLoop.h"
#include "deployment/DeploymentSettings.h"
#include "engine/render/TextureCache.h"
#include "engine/render/Window.h"

namespace {

constexpr const char* kUsage =
    "usage: bonbon [--data DIR] [--assets DIR] [--content DIR] [--size WIDTHxHEIGHT]\n";

int usage(const char* fault) {
    std::fprintf(stderr, "bonbon: %s\n%s", fault, kUsage);
    return 2;
}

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
    std::string data, assets = found.assets, content = found.content;
    engine::WindowOptions window;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--help" || word == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (i + 1 >= argc) return usage(("missing value after " + word).c_str());
        const std::string value = argv[++i];
        if (word == "--data") {
            data = value;
        } else if (word == "--assets") {
            assets = value;
        } else if (word == "--content") {
            content = value;
        } else if (word == "--size") {
            if (!parseSize(value, &window.width, &window.height))
                return usage("--size takes WIDTHxHEIGHT in pixels, e.g. 450x800");
        } else {
            return usage(("unknown option " + word).c_str());
        }
    }
    if (const std::string fault = DeploymentSettings::fault(); !fault.empty())
        return usage(fault.c_str());
    std::error_code failed;
    if (!fs::is_directory(fs::path(assets) / "images", failed))
        return usage(("no built pictures in " + assets + " (run scripts/build)").c_str());
    if (!fs::is_directory(fs::path(content) / "layouts", failed))
        return usage(("no layouts in " + content + "/layouts").c_str());

    auto& files = engine::FileUtils::shared();
    if (!data.empty()) files.setWritablePath(data);
    files.setSearchPaths({fs::absolute(assets).string(), fs::absolute(content / fs::path("layouts")).string()});
    engine::TextureCache::shared().clear();

    std::string error;
    window.title = "Bonbon";
    auto shown = engine::Window::open(window, &error);
    if (!shown) {
        std::fprintf(stderr, "bonbon: cannot open the window: %s\n", error.c_str());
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
    if (!app.run()) return 1;
    loop.run();
    engine::Director::shared().reset();
    return 0;
}
