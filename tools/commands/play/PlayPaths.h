// Where the launcher finds the build's pictures and sounds and the layouts of the source tree.
#pragma once

#include <string>

namespace stageplay {

struct PlayPaths {
    std::string assets;   // the build's generated assets ("images/...", "sound/...", fonts)
    std::string content;  // the source tree's content folder ("layouts/...", "stages/...")
};

// The folders, in this order of preference: the options given, the environment
// (BONBON_ASSETS, BONBON_CONTENT), then the build tree the program was started from (its
// assets folder, and the source folder its CMake cache names). False, with the reason, when
// either cannot be found.
bool findPaths(const std::string& assetsOption, const std::string& contentOption, PlayPaths* paths,
               std::string* error);

// Puts the assets, their string tables and the layouts on the file search paths, and makes the
// board show what it draws.
void usePaths(const PlayPaths& paths);

}  // namespace stageplay
