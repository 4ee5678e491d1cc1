// bonbon-tool layout check: loads every layout file in every language as the game does and checks
// what a player would read on it (LayoutCheck.h). Prints one JSON line per fault; exit 2 if any.
#include <rapidjson/document.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>

#include "LayoutCheck.h"
#include "Libs/CSLoaderManager.h"
#include "ToolCommand.h"
#include "Utils/UtilLocalize.h"
#include "commands/play/PlayPaths.h"
#include "engine/core/JsonReader.h"
#include "engine/core/RefPtr.h"
#include "engine/io/FileUtils.h"
#include "engine/io/Log.h"
#include "engine/render/TextureCache.h"
#include "engine/ui/Widget.h"

namespace {

using namespace tool;
namespace fs = std::filesystem;

// The layouts the game loads without changing the editor's fonts (their own code says so).
const std::set<std::string> kKeepFonts = {
    "nodes/modals/LanguageModalNode", "nodes/modals/PresentListModalNode",
    "nodes/modals/MenuListModalNode", "nodes/ScoreStarNode", "nodes/MessageNode"};

// The default when no --language is given. The string tables of all five are read in either case.
constexpr int kLanguages[] = {UtilLocalize::English, UtilLocalize::Japanese, UtilLocalize::Korean,
                              UtilLocalize::TraditionalChinese, UtilLocalize::SimplifiedChinese};

// Tells words from plain numbers: "12/30" has no letter and needs no translation. A byte with its
// high bit set is part of a non-ASCII character and counts as a letter. The casts matter because
// isalpha is undefined for negative values.
bool hasLetter(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        return std::isalpha(static_cast<unsigned char>(c)) ||
               (static_cast<unsigned char>(c) & 0x80);
    });
}

// The pictures the asset generator painted words into, from its manifest.
layoutcheck::Pictures picturesWithWords(const std::string& assets) {
    layoutcheck::Pictures pictures;
    rapidjson::Document manifest;
    // The name is appended directly, so the folder path must end in a separator.
    const std::string text = engine::FileUtils::shared().readText(assets + "manifest.json");
    // Without a usable manifest the set stays empty, and no text is reported as lying on painted
    // words.
    if (!engine::json::parse(manifest, text) || !manifest.IsObject() ||
        !manifest.HasMember("assets") || !manifest["assets"].IsArray())
        return pictures;
    for (const auto& entry : manifest["assets"].GetArray())
        if (entry.IsObject() && entry.HasMember("words") && entry["words"].IsTrue())
            pictures.withWords.insert(entry["name"].GetString());
    return pictures;
}

// Every text a layout writes itself (not one its code fills in), with the node's name.
void staticTexts(const rapidjson::Value& node,
                 std::vector<std::pair<std::string, std::string>>* out) {
    // Goes depth first, a node before its children, and passes over anything that isn't an object.
    if (!node.IsObject()) return;
    if (node.HasMember("text") && node["text"].IsString()) {
        const std::string text = node["text"].GetString();
        if (hasLetter(text))
            out->push_back(
                {node.HasMember("name") && node["name"].IsString() ? node["name"].GetString() : "",
                 text});
    }
    if (node.HasMember("children") && node["children"].IsArray())
        for (const auto& child : node["children"].GetArray()) staticTexts(child, out);
}

// One object per line on standard output, while the closing summary goes to standard error, so the
// output can be parsed line by line.
void printFault(const std::string& layout, int language, const std::string& node,
                const std::string& kind, const std::string& detail) {
    std::cout << "{\"layout\":" << jsonString(layout) << ",\"language\":" << language
              << ",\"node\":" << jsonString(node) << ",\"kind\":" << jsonString(kind)
              << ",\"detail\":" << jsonString(detail) << "}\n";
}

// Paths, writable folder and log sink are set up before the first layout loads. Faults are counted
// and the run goes on, but a layout that can't be read or loaded ends it at once.
int check(const std::vector<std::string>& words) {
    CommandLine line("layout check",
                     "Checks every text of every layout in every language: fit, glyphs, words "
                     "under it, overlaps, contrast.");
    std::string assetsOption, contentOption;
    std::vector<int> languages;
    std::vector<std::string> only;
    line.app.add_option("--assets", assetsOption, "The built assets (default: the build's)");
    line.app.add_option("--content", contentOption, "The content folder (default: the source's)");
    line.app.add_option("--language", languages, "Only these languages (0-4)");
    line.app.add_option("LAYOUT", only, "Only these layouts, e.g. nodes/modals/ClearModalNode");
    // A value here means that parsing already settled the outcome, and it becomes the exit code.
    if (const auto exit = line.parse(words)) return *exit;
    stageplay::PlayPaths paths;
    std::string error;
    if (!stageplay::findPaths(assetsOption, contentOption, &paths, &error))
        return fail(kExitBadInput, "layout check", error);
    stageplay::usePaths(paths);
    // The language is kept in a player document: a throw-away one.
    char folder[] = "/tmp/bonbon-layout-check-XXXXXX";
    // mkdtemp writes the real name over the X's, so the template must be a writable array;
    // afterwards folder holds the created path.
    if (!mkdtemp(folder)) return fail(kExitFailure, "layout check", "no temporary folder");
    engine::FileUtils::shared().setWritablePath(folder);
    // Its destructor deletes the folder on every return below, including the early ones for bad
    // layouts.
    struct RemoveFolder {
        std::string path;
        ~RemoveFolder() { fs::remove_all(path); }
    } removeFolder{folder};

    // The layouts are loaded without the game's node readers: their plain nodes hold the same
    // texts.
    engine::Log::setSink([](engine::LogLevel level, std::string_view line) {
        // Lets through only errors, and of these drops the ones about missing readers, which are
        // expected here.
        if (level == engine::LogLevel::Error && line.find("no reader") == std::string_view::npos)
            std::cerr << line << "\n";
    });
    const layoutcheck::Pictures pictures = picturesWithWords(paths.assets);
    std::vector<std::string> layouts;
    const fs::path root = fs::path(paths.content) / "layouts";
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.path().extension() != ".json") continue;
        // Gives the path below layouts without its extension, such as nodes/modals/ClearModalNode,
        // the form used by both the LAYOUT arguments and kKeepFonts.
        std::string name = fs::relative(entry.path(), root).replace_extension().string();
        if (only.empty() || std::find(only.begin(), only.end(), name) != only.end())
            layouts.push_back(name);
    }
    // Directory iteration has no fixed order; sorting keeps the output the same from run to run.
    std::sort(layouts.begin(), layouts.end());
    if (layouts.empty()) return fail(kExitBadInput, "layout check", "no such layout");
    if (languages.empty()) languages.assign(std::begin(kLanguages), std::end(kLanguages));

    // The texts a layout writes itself are keys of the string tables, in every language.
    std::map<int, std::map<std::string, std::string>> tables;
    for (const int language : kLanguages)
        tables[language] = UtilLocalize::parseStrings(
            engine::FileUtils::shared().readText(UtilLocalize::getStringFileName(language)));

    int faults = 0;
    for (const std::string& layout : layouts) {
        rapidjson::Document document;
        const std::string text =
            engine::FileUtils::shared().readText((root / (layout + ".json")).string());
        // Parsed here as plain JSON to get at the texts as written, since the tree loaded below is
        // built for one language.
        if (!engine::json::parse(document, text) || !document.IsObject())
            return fail(kExitBadInput, layout, "not a layout file");
        std::vector<std::pair<std::string, std::string>> written;
        if (document.HasMember("root")) staticTexts(document["root"], &written);
        for (const int language : languages) {
            for (const auto& [node, key] : written) {
                // The text itself is the key, so one missing from three tables is reported three
                // times, once for each language checked.
                if (tables[language].count(key)) continue;
                printFault(
                    layout, language, node, "not-localised",
                    "\"" + key + "\" is no key of " + UtilLocalize::getStringFileName(language));
                ++faults;
            }
            // Set before loading, and the tree is loaded afresh for each language. Reuse would
            // also carry over the marks that checkTree fills in.
            UtilLocalize::setLangage(language);
            engine::RefPtr<engine::Node> tree(
                CSLoaderManager::loadCsb(layout, kKeepFonts.count(layout) == 0));
            if (!tree) return fail(kExitBadInput, layout, "does not load");
            // A full-screen layout fills the design screen; a part of one sits in its middle.
            const engine::Size size = tree->contentSize();
            // A tree placed at its own anchor has its lower left corner at the origin: 640 by 1136
            // anchored in the middle goes to 320, 568. This has to come before checkTree, which
            // reads world positions.
            if (size.width >= 640 && size.height >= 1136)
                tree->setPosition(tree->anchorInPoints());
            else
                tree->setPosition(320, 568);
            for (const layoutcheck::Fault& fault : layoutcheck::checkTree(tree.get(), pictures)) {
                printFault(layout, language, fault.node, fault.kind, fault.detail);
                ++faults;
            }
        }
    }
    std::cout.flush();
    if (faults > 0) {
        std::cerr << "bonbon-tool: layout check: " << faults << " fault" << (faults == 1 ? "" : "s")
                  << " in " << layouts.size() << " layouts\n";
        // Faults share their exit code with unreadable input; the JSON lines tell the two apart.
        return kExitBadInput;
    }
    return kExitOk;
}

// Passes the words on to the subcommand they name; check is the only one.
int run(const std::vector<std::string>& words) {
    return dispatch("layout", "The layout files as a player reads them.", words,
                    {{"check", "Check every text of every layout in every language", check}});
}

// A namespace-scope object, so its constructor registers the command during start-up without a
// call from elsewhere.
const ToolRegistration registration({"layout", "Check the layouts as a player reads them", run});

}  // namespace
