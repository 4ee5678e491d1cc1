// bonbon-tool skeleton: a designer's look at a skeleton animation. Prints what the files hold,
// opens them in a window to step through the animations, or renders a review sheet.
#include <cmath>
#include <filesystem>
#include <iostream>
#include <sstream>

#include "SkeletonViewer.h"
#include "ToolCommand.h"
#include "engine/io/DataFolders.h"
#include "engine/io/FileUtils.h"
#include "engine/render/TextureCache.h"
#include "engine/ui/SkeletonData.h"

namespace {

namespace fs = std::filesystem;
using tool::fail;
using tool::kExitBadInput;
using tool::kExitFailure;
using tool::kExitOk;

// Makes a JSON string: a quote or backslash gets a backslash before it, and control characters are
// left out rather than escaped.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        // The cast matters where char is signed: without it the bytes of non-ASCII UTF-8 letters
        // would be negative and be dropped as well.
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
    // An assets folder without a spine folder is no error; the test takes an error code so that it
    // does not throw.
    if (!fs::is_directory(spine, failed)) return;
    files.addSearchPath(spine.string());
    std::vector<fs::path> folders;
    for (const auto& entry : fs::directory_iterator(spine, failed))
        if (entry.is_directory()) folders.push_back(entry.path());
    // Directories are listed in no fixed order, so sorting makes the search order the same on
    // every machine when two folders hold a file of the same name.
    std::sort(folders.begin(), folders.end());
    for (const fs::path& folder : folders) files.addSearchPath(folder.string());
}

// Builds the JSON by hand, on one line, so every name has to go through quoted. Numbers take the
// stream's default six significant digits: 1.2345678 is printed as 1.23457.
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

// The options that info and view share. An empty atlas or assets means that it was not given, and
// load fills in the default.
struct SkeletonOptions {
    std::string skeleton;
    std::string atlas;
    std::string assets;
    double scale = 1;

    // Binds the parser to the fields of this object, so it must stay in place, not be copied or
    // moved, until the line is parsed.
    void addTo(tool::CommandLine& line) {
        line.app
            .add_option("NAME", skeleton,
                        "The skeleton (\"boss_1\" names boss_1.json and boss_1.atlas) or its "
                        "data file")
            ->required();
        line.app.add_option("--atlas", atlas, "The atlas file (default: beside the data file)");
        line.app.add_option("--assets", assets,
                            "The built assets (default: the build's own, or the installed "
                            "ones); its editor_res/spine "
                            "folders are searched as the game searches them");
        line.app.add_option("--scale", scale, "Multiplies every length of the data")
            ->check(CLI::PositiveNumber);
    }
};

// Reads the skeleton the options name; prints the fault and gives null when it cannot.
std::shared_ptr<const engine::SkeletonData> load(const SkeletonOptions& options) {
    // "boss_1" becomes boss_1.json, while a name already ending in .json is kept. The atlas name
    // is made from the result, giving boss_1.atlas in the same folder.
    std::string dataFile = options.skeleton;
    if (fs::path(dataFile).extension() != ".json") dataFile += ".json";
    std::string atlasFile = options.atlas;
    if (atlasFile.empty()) atlasFile = fs::path(dataFile).replace_extension(".atlas").string();
    const fs::path given(dataFile);
    // A name with a folder in front adds that folder to the search paths, ahead of the assets
    // folders. A bare name is looked for only in the folders already known and those added next.
    if (given.has_parent_path())
        engine::FileUtils::shared().addSearchPath(given.parent_path().string());
    addSkeletonFolders(options.assets.empty() ? fs::path(engine::DataFolders::find().assets)
                                              : fs::path(options.assets));
    // Emptied after the search paths are set and before the load, so that textures are looked up
    // afresh through them.
    engine::TextureCache::shared().clear();
    std::string error;
    auto data =
        engine::SkeletonData::load(dataFile, atlasFile, static_cast<float>(options.scale), &error);
    if (!data) std::cerr << "bonbon-tool: " << error << "\n";
    return data;
}

// The bare name for the output: "art/boss_1.json" gives "boss_1".
std::string nameOf(const SkeletonOptions& options) {
    return fs::path(options.skeleton).stem().string();
}

int info(const std::vector<std::string>& words) {
    tool::CommandLine line("skeleton info",
                           "Prints a skeleton's bones, slots, events and animations as JSON.");
    SkeletonOptions options;
    options.addTo(line);
    if (const auto exit = line.parse(words)) return *exit;
    auto data = load(options);
    // load has already printed the reason, so only the exit code is left to give.
    if (!data) return kExitBadInput;
    std::cout << describe(*data, nameOf(options)) << std::endl;
    return kExitOk;
}

int view(const std::vector<std::string>& words) {
    tool::CommandLine line(
        "skeleton view",
        "Opens a skeleton in a window playing its animations: Left/Right or a click for the "
        "previous/next animation, Space to pause, period for one frame on while paused, L for "
        "loop on/off, Up/Down faster/slower, Esc to close. Prints what it holds, then each event "
        "it fires, as JSON lines. With --snapshot it draws every animation (or the one named) "
        "at five moments into a PNG instead (a display is needed; xvfb-run works).");
    SkeletonOptions options;
    std::string animation, snapshot;
    options.addTo(line);
    line.app.add_option("--animation", animation, "The animation to start with");
    line.app.add_option("--snapshot", snapshot, "Write a review sheet to this PNG and stop");
    if (const auto exit = line.parse(words)) return *exit;
    auto data = load(options);
    if (!data) return kExitBadInput;
    // Checked before anything is printed, so a mistyped animation gives only the error and no
    // description on stdout.
    if (!animation.empty() && !data->findAnimation(animation))
        return line.refuse(data->name + ": no animation \"" + animation + "\"");
    // Comes before the window opens, so the description is the first line and the events fired
    // follow it; std::endl pushes it out at once, even into a pipe.
    std::cout << describe(*data, nameOf(options)) << std::endl;
    std::string error;
    // A snapshot replaces the window: the sheet is written and the command ends. An empty
    // animation name is passed on as it is and stands for all animations.
    if (!snapshot.empty()) {
        if (!skeletontool::writeSheet(data, animation, snapshot, &error))
            return fail(kExitFailure, snapshot, error);
        return kExitOk;
    }
    // Holds the command until the window is closed; a false means that it could not be shown, with
    // the reason in `error`.
    if (!skeletontool::view(data, animation, &error)) return fail(kExitFailure, data->name, error);
    return kExitOk;
}

int run(const std::vector<std::string>& words) {
    return tool::dispatch("skeleton", "Skeleton animations: their contents, a window, a sheet.",
                          words,
                          {
                              {"info", "Print what a skeleton holds", info},
                              {"view", "Open a skeleton in a window, or draw a review sheet", view},
                          });
}

// Constructed at program start, which is how the tool learns of this command; removing it leaves
// `run` unreachable.
const tool::ToolRegistration registration(
    {"skeleton", "Look at skeleton animations: their contents, a window, a review sheet", run});

}  // namespace
