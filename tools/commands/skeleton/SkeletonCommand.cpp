// bonbon-tool skeleton: a designer's look at a skeleton animation. Prints what the files hold,
// opens them in a window to step through the animations, or renders a review sheet.
#include <cmath>
#include <filesystem>
#include <iostream>
#include <sstream>

#include "SkeletonViewer.h"
#include "ToolCommand.h"
#include "engine/io/FileUtils.h"
#include "engine/io/Log.h"
#include "engine/render/BuildAssets.h"
#include "engine/render/TextureCache.h"
#include "engine/ui/SkeletonData.h"

namespace {

namespace fs = std::filesystem;
using tool::fail;
using tool::kExitBadInput;
using tool::kExitFailure;
using tool::kExitOk;

std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        if (static_cast<unsigned char>(c) < 0x20) continue;
        out += c;
    }
    return out + "\"";
}

// The folders the game searches for skeletons, below an assets folder: the spine folder and
// every folder in it.
void addSkeletonFolders(const fs::path& assets) {
    auto& files = engine::FileUtils::shared();
    files.addSearchPath(assets.string());
    const fs::path spine = assets / "editor_res/spine";
    std::error_code failed;
    if (!fs::is_directory(spine, failed)) return;
    files.addSearchPath(spine.string());
    std::vector<fs::path> folders;
    for (const auto& entry : fs::directory_iterator(spine, failed))
        if (entry.is_directory()) folders.push_back(entry.path());
    std::sort(folders.begin(), folders.end());
    for (const fs::path& folder : folders) files.addSearchPath(folder.string());
}

std::string describe(const engine::SkeletonData& data, const std::string& name) {
    std::ostringstream out;
    out << "{\"skeleton\": " << quoted(name) << ", \"bones\": " << data.bones.size()
        << ", \"slots\": " << data.slots.size() << ", \"events\": [";
    for (std::size_t i = 0; i < data.events.size(); ++i)
        out << (i ? ", " : "") << quoted(data.events[i].name);
    out << "], \"animations\": [";
    for (std::size_t i = 0; i < data.animations.size(); ++i) {
        const auto& animation = data.animations[i];
        out << (i ? ", " : "") << "{\"name\": " << quoted(animation.name)
            << ", \"duration\": " << animation.duration << ", \"events\": [";
        for (std::size_t e = 0; e < animation.events.size(); ++e)
            out << (e ? ", " : "") << "{\"time\": " << animation.events[e].time
                << ", \"name\": " << quoted(animation.events[e].values.name) << "}";
        out << "]}";
    }
    out << "]}";
    return out.str();
}

bool parsePositive(const std::string& text, double* value) {
    try {
        std::size_t used = 0;
        *value = std::stod(text, &used);
        return used == text.size() && std::isfinite(*value) && *value > 0;
    } catch (...) {
        return false;
    }
}

int run(const std::vector<std::string>& args) {
    const tool::ToolOptions options(args, {"assets", "scale", "animation", "snapshot", "atlas"});
    if (!options.error().empty()) return fail(kExitBadInput, "skeleton", options.error());
    const auto& words = options.positional();
    if (words.size() != 2 || (words[0] != "view" && words[0] != "info")) {
        return fail(kExitBadInput, "skeleton",
                    "usage: bonbon-tool skeleton view|info NAME|DATA.json [--atlas FILE] "
                    "[--assets DIR] [--scale S] [--animation NAME] [--snapshot PNG]");
    }
    double scale = 1;
    if (options.has("scale") && !parsePositive(options.get("scale"), &scale))
        return fail(kExitBadInput, options.get("scale"), "the scale must be a number above 0");

    // A bare name ("boss_1") names both files; a path names the data file, the atlas beside it.
    std::string dataFile = words[1];
    if (fs::path(dataFile).extension() != ".json") dataFile += ".json";
    std::string atlasFile = options.get("atlas");
    if (atlasFile.empty()) atlasFile = fs::path(dataFile).replace_extension(".atlas").string();
    const fs::path given(dataFile);
    if (given.has_parent_path())
        engine::FileUtils::shared().addSearchPath(given.parent_path().string());
    addSkeletonFolders(options.has("assets") ? fs::path(options.get("assets"))
                                             : fs::path(engine::buildAssetsPath()));
    engine::TextureCache::shared().clear();

    std::string error;
    auto data = engine::SkeletonData::load(dataFile, atlasFile, static_cast<float>(scale), &error);
    if (!data) {
        std::cerr << "bonbon-tool: " << error << "\n";
        return kExitBadInput;
    }
    std::cout << describe(*data, given.stem().string()) << std::endl;
    if (words[0] == "info") return kExitOk;

    const std::string animation = options.get("animation");
    if (!animation.empty() && !data->findAnimation(animation))
        return fail(kExitBadInput, dataFile, "no animation \"" + animation + "\"");
    if (options.has("snapshot")) {
        if (!skeletontool::writeSheet(data, animation, options.get("snapshot"), &error))
            return fail(kExitFailure, options.get("snapshot"), error);
        return kExitOk;
    }
    if (!skeletontool::view(data, animation, &error)) return fail(kExitFailure, dataFile, error);
    return kExitOk;
}

const tool::ToolRegistration registration({
    "skeleton",
    "skeleton info|view NAME|DATA.json [--atlas FILE] [--assets DIR] [--scale S] "
    "[--animation NAME] [--snapshot PNG]\n"
    "      a skeleton animation: info prints its bones, slots, events and animations as JSON;\n"
    "      view opens it in a window (Left/Right or a click: previous/next animation, Space: "
    "pause,\n"
    "      period: one frame on while paused, L: loop on/off, Up/Down: faster/slower, Esc: close)\n"
    "      and prints each event it fires as a JSON line; --snapshot renders every animation\n"
    "      (or the one named) at five moments into a PNG sheet instead",
    run,
});

}  // namespace
