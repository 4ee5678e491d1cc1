/*
 * Locates the assets and content folders by trying environment variables, then a build tree around
 * the running program, then the installed layout. Each folder is settled on its own, so one can
 * come from a variable and the other from the build. The helpers return an empty path or string
 * for "not found", and a later step fills only what is still empty.
 */
#include "engine/io/DataFolders.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace engine {

namespace {

namespace fs = std::filesystem;

// The build folder a program inside it runs from: the nearest folder up with a CMake cache.
fs::path buildFolder(const fs::path& program) {
    std::error_code failed;
    for (fs::path folder = program; !folder.empty(); folder = folder.parent_path()) {
        if (fs::exists(folder / "CMakeCache.txt", failed)) return folder;
        // The parent of the root is the root itself, so without this stop the walk would never
        // reach an empty path.
        if (folder == folder.root_path()) break;
    }
    return {};
}

// The source folder recorded in the build's CMake cache.
fs::path sourceFolderOf(const fs::path& build) {
    std::ifstream cache(build / "CMakeCache.txt");
    const std::string key = "CMAKE_HOME_DIRECTORY:INTERNAL=";
    for (std::string line; std::getline(cache, line);)
        if (line.rfind(key, 0) == 0) return fs::path(line.substr(key.size()));
    return {};
}

std::string existingFolder(const fs::path& folder) {
    std::error_code failed;
    if (folder.empty() || !fs::is_directory(folder, failed)) return "";
    std::string text = fs::absolute(folder, failed).lexically_normal().string();
    // Normalising keeps a trailing slash that was given, so one is added only when missing.
    if (!text.empty() && text.back() != '/') text += '/';
    return text;
}

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

}  // namespace

std::string DataFolders::programFolder() {
    std::error_code failed;
    const fs::path program = fs::read_symlink("/proc/self/exe", failed);
    return failed ? std::string() : program.parent_path().string();
}

DataFolders DataFolders::find() {
    DataFolders found;
    const std::string assets = environment("BONBON_ASSETS"),
                      content = environment("BONBON_CONTENT");
    if (!assets.empty()) found.assets = existingFolder(assets);
    if (!content.empty()) found.content = existingFolder(content);
    // Recorded once a variable is set, even if its folder was not found; the later steps leave a
    // filled value alone.
    if (!assets.empty() || !content.empty()) found.from = "environment";

    const fs::path program = programFolder();
    if (program.empty()) return found;
    if (const fs::path build = buildFolder(program); !build.empty()) {
        // The variable is tested as well as the result: one that is set but names no existing
        // folder leaves the field empty instead of falling back to the build.
        if (found.assets.empty() && assets.empty()) found.assets = existingFolder(build / "assets");
        const fs::path source = sourceFolderOf(build);
        if (found.content.empty() && content.empty() && !source.empty())
            found.content = existingFolder(source / "content");
        if (found.from.empty()) found.from = "build tree";
        // A build tree ends the search even when its folders are missing, so installed data is not
        // mixed in.
        return found;
    }
    const fs::path share = program.parent_path() / "share" / "bonbon";
    if (found.assets.empty() && assets.empty()) found.assets = existingFolder(share / "assets");
    if (found.content.empty() && content.empty()) found.content = existingFolder(share / "content");
    if (found.from.empty()) found.from = "installed";
    return found;
}

}  // namespace engine
