#include "PlayPaths.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/GameApp.h"
#include "board/BoardArt.h"
#include "engine/io/DataFolders.h"
#include "engine/io/FileUtils.h"
#include "engine/render/TextureCache.h"

namespace stageplay {

namespace {

namespace fs = std::filesystem;

std::string withSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

}  // namespace

bool findPaths(const std::string& assetsOption, const std::string& contentOption, PlayPaths* paths,
               std::string* error) {
    // The options first; else the build's data, or the installed data beside the program.
    const engine::DataFolders found = engine::DataFolders::find();
    const std::string assets = !assetsOption.empty() ? assetsOption : found.assets;
    const std::string content = !contentOption.empty() ? contentOption : found.content;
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
