#include "PlayPaths.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/GameApp.h"
#include "board/BoardArt.h"
#include "engine/io/FileUtils.h"
#include "engine/render/TextureCache.h"

namespace stageplay {

namespace {

namespace fs = std::filesystem;

// The folder of the running program, or "" when the system will not say.
fs::path programFolder() {
    std::error_code failed;
    const fs::path program = fs::read_symlink("/proc/self/exe", failed);
    return failed ? fs::path() : program.parent_path();
}

// The build folder a program inside it runs from: the nearest folder up with a CMake cache.
fs::path buildFolder() {
    for (fs::path folder = programFolder(); !folder.empty(); folder = folder.parent_path()) {
        if (fs::exists(folder / "CMakeCache.txt")) return folder;
        if (folder == folder.root_path()) break;
    }
    return {};
}

// The source folder recorded in the build's CMake cache.
fs::path sourceFolderOf(const fs::path& build) {
    std::ifstream cache(build / "CMakeCache.txt");
    const std::string key = "CMAKE_HOME_DIRECTORY:INTERNAL=";
    for (std::string line; std::getline(cache, line);) {
        if (line.rfind(key, 0) == 0) return fs::path(line.substr(key.size()));
    }
    return {};
}

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string withSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

}  // namespace

bool findPaths(const std::string& assetsOption, const std::string& contentOption,
               PlayPaths* paths, std::string* error) {
    std::string assets = !assetsOption.empty() ? assetsOption : environment("BONBON_ASSETS");
    std::string content = !contentOption.empty() ? contentOption : environment("BONBON_CONTENT");
    const fs::path build = buildFolder();
    if (assets.empty() && !build.empty()) assets = (build / "assets").string();
    if (content.empty() && !build.empty()) {
        const fs::path source = sourceFolderOf(build);
        if (!source.empty()) content = (source / "content").string();
    }
    std::error_code failed;
    if (assets.empty() || !fs::is_directory(fs::path(assets) / "images", failed)) {
        *error = "no built assets found (" + (assets.empty() ? std::string("none") : assets) +
                 "); run scripts/build or pass --assets DIR";
        return false;
    }
    if (content.empty() || !fs::is_directory(fs::path(content) / "layouts", failed)) {
        *error = "no content folder with layouts found (" +
                 (content.empty() ? std::string("none") : content) + "); pass --content DIR";
        return false;
    }
    paths->assets = withSlash(fs::absolute(assets).lexically_normal().string());
    paths->content = withSlash(fs::absolute(content).lexically_normal().string());
    return true;
}

void usePaths(const PlayPaths& paths) {
    auto& files = engine::FileUtils::shared();
    files.addSearchPath(paths.assets);
    files.addSearchPath(paths.assets + "localizable/");
    files.addSearchPath(paths.content + "layouts/");
    // The game's own folders below the assets (the skeletons' among them), as it adds them.
    for (const std::string& folder : GameApp::launchSearchPaths()) {
        if (files.isDirectoryExist(paths.assets + folder))
            files.addSearchPath(paths.assets + folder);
    }
    // Pictures looked up before the paths were known would stay missing.
    engine::TextureCache::shared().clear();
    BoardArt::forget();
    BoardArt::setShown(true);
}

}  // namespace stageplay
