/*
 * Builds the asset folder's path from a compile-time macro and appends it to the shared search
 * paths unless that exact string is already listed.
 */
#include "engine/render/BuildAssets.h"

#include <algorithm>

#include "engine/io/FileUtils.h"

namespace engine {

std::string buildAssetsPath() {
    return std::string(BONBON_BUILD_ASSETS) + "/";
}

void addBuildAssetsSearchPath() {
    auto& files = FileUtils::shared();
    const std::string path = buildAssetsPath();
    const auto paths = files.searchPaths();
    if (std::find(paths.begin(), paths.end(), path) == paths.end()) files.addSearchPath(path);
}

}  // namespace engine
