/*
 * Chooses the player's data folder and moves a profile from its root into "game". Both depend on
 * the file system as it is at the call; nothing is remembered between calls.
 */
#include "platform/PlayerFolder.h"

#include <cstdlib>
#include <filesystem>

#include "engine/io/FileUtils.h"

namespace fs = std::filesystem;

namespace PlayerFolder {

std::string resolve(const std::string& given) {
    std::string folder = given;
    // A given folder wins over the environment, and a variable set to "" counts as unset.
    if (folder.empty())
        if (const char* named = std::getenv("BONBON_DATA_DIR"); named && *named) folder = named;
    if (folder.empty()) folder = engine::FileUtils::shared().writablePath();
    if (folder.back() != '/') folder += '/';
    return folder;
}

std::string migrate(const std::string& folder) {
    const fs::path root(folder), game = root / "game";
    std::error_code failed;
    // The "pmud" file marks a profile, so once it has moved, later calls end here.
    if (!fs::is_regular_file(root / "pmud", failed)) return "";
    if (fs::exists(game / "pmud", failed))
        return "an older profile stays in " + root.string() + " (the one in " + game.string() +
               " is used)";
    fs::create_directories(game, failed);
    std::string note = "the profile moved from " + root.string() + " to " + game.string();
    for (const auto& entry : fs::directory_iterator(root, failed)) {
        const std::string name = entry.path().filename().string();
        // "game" is the destination itself; the other two belong to the local server.
        if (name == "game" || name == "server" || name == "content") continue;
        // Each entry has its own error code, so one failed move is noted and the rest still go.
        std::error_code moveFailed;
        fs::rename(entry.path(), game / name, moveFailed);
        if (moveFailed) note += "; " + name + " could not be moved: " + moveFailed.message();
    }
    return note;
}

}  // namespace PlayerFolder
