/*
 * Rewrites stage files in place, or with --check only tells which would change. Both commands hand
 * rewriteFiles a function that turns a file's old text into its new text or a fault; rewriteFiles
 * finds the files, compares, writes and counts. Formatting reads the stage into a StageLayout and
 * writes it afresh, then completes its tilesets. Outlining edits the parsed document itself and
 * replaces just the data of the two outline layers.
 */
#include "commands/stage/StageFormat.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>

#include "ToolCommand.h"
#include "commands/stage/StageLayoutRead.h"
#include "commands/stage/StageTilesets.h"
#include "engine/core/JsonReader.h"
#include "engine/io/DataFolders.h"
#include "engine/io/FileUtils.h"
#include "stage/StageOutline.h"
#include "stage/StageReader.h"

namespace {

using namespace tool;
namespace fs = std::filesystem;

// The stage files PATH names: itself, or the ".json" files of a folder in name order.
bool stageFiles(const std::vector<std::string>& paths, std::vector<fs::path>* files,
                std::string* bad) {
    // Order of the arguments is kept. Nothing removes repeats, so a file named both directly and
    // through its folder is visited twice.
    for (const std::string& path : paths) {
        std::error_code error;
        // A file named outright is taken whatever its extension; the ".json" filter applies to
        // folders. The error_code forms keep a bad path from throwing.
        if (fs::is_regular_file(path, error)) {
            files->push_back(path);
            continue;
        }
        if (!fs::is_directory(path, error)) {
            *bad = path;
            return false;
        }
        // Looks at the folder's own entries and does not descend into subfolders.
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(path, error))
            if (entry.path().extension() == ".json") found.push_back(entry.path());
        // Directory iteration has no set order; sorting makes the run and its messages repeatable.
        std::sort(found.begin(), found.end());
        files->insert(files->end(), found.begin(), found.end());
    }
    return true;
}

// Rewrites each file with `change`, which gives the new text or a fault; prints how many
// changed. With `check` nothing is written and exit 1 says some file would change.
int rewriteFiles(const char* what, const std::vector<std::string>& paths, bool check,
                 const std::function<bool(const fs::path&, const std::string&, std::string*,
                                          std::string*)>& change) {
    // The full list is built before the first file is opened, so a mistyped path among several
    // stops the run with nothing rewritten.
    std::vector<fs::path> files;
    std::string bad;
    if (!stageFiles(paths, &files, &bad)) return fail(kExitBadInput, bad, "no file or folder");
    auto& fileUtils = engine::FileUtils::shared();
    int changed = 0, faults = 0;
    for (const fs::path& file : files) {
        // A file that cannot be read or written ends the run at once, unlike a file whose content
        // is faulty. Files already handled stay rewritten.
        const auto text = fileUtils.tryReadText(file.string());
        if (!text) return fail(kExitFailure, file.string(), "cannot be read");
        std::string result, fault;
        if (!change(file, *text, &result, &fault)) {
            // One bad file loses nothing and stops no other.
            fail(kExitBadInput, file.string(), fault);
            ++faults;
            continue;
        }
        // Compared byte for byte; a file already in form is neither written nor counted, so a
        // second run reports 0 changed.
        if (result == *text) continue;
        ++changed;
        if (check) {
            fail(kExitFailure, file.string(),
                 std::string("not in the repository's form (run stage ") + what + ")");
            continue;
        }
        if (!fileUtils.writeText(file.string(), result))
            return fail(kExitFailure, file.string(), "cannot be written");
    }
    // The second member's name depends on the mode: "different" when only checking, "changed" when
    // files were written.
    std::cout << "{\"files\":" << files.size() << ",\"" << (check ? "different" : "changed")
              << "\":" << changed << ",\"faults\":" << faults << "}" << std::endl;
    // Faults outrank differences: with one faulty file and three that differ, --check exits with
    // the bad-input code.
    if (faults) return kExitBadInput;
    return check && changed ? kExitFailure : kExitOk;
}

// A StageFault tests true when it holds a refusal. The file name is passed empty because
// rewriteFiles puts the path in front of the message.
bool parseStage(const std::string& text, rapidjson::Document* document, std::string* fault) {
    const StageFault refused = StageReader::parse(text, "", *document);
    if (refused) {
        *fault = refused.fault;
        return false;
    }
    return true;
}

}  // namespace

// The sheets are loaded once per folder and reused for its other files.
int runStageFormat(const std::vector<std::string>& words) {
    CommandLine line("stage format",
                     "Brings stage files saved by the Tiled editor back to the repository's form "
                     "(the fixed first gids, properties as an object in the reader's order, the "
                     "members in the writer's order, complete tilesets), changing no cell and no "
                     "rule.");
    std::vector<std::string> paths;
    std::string assets;
    bool check = false;
    line.app.add_option("PATH", paths, "Stage files or folders")->required();
    line.app.add_option("--assets", assets,
                        "Point at the generated assets' tile sheets (by default the stages' "
                        "../tilesets when there are some, else the build's or installed assets)");
    line.app.add_flag("--check", check,
                      "Change nothing; exit 1 when a file is not in the repository's form");
    if (const auto exit = line.parse(words)) return *exit;
    // Each folder's stages point at the sheets stage tilesets would give them.
    std::map<fs::path, StageTileSheets> sheetsByFolder;
    return rewriteFiles(
        "format", paths, check,
        [&](const fs::path& file, const std::string& text, std::string* result,
            std::string* fault) {
            // Any return of false leaves the file on disk as it was, since the text is written
            // only after the whole conversion succeeded.
            rapidjson::Document document;
            StageLayout layout;
            if (!parseStage(text, &document, fault) || !readStageLayout(document, &layout, fault))
                return false;
            rapidjson::Document written;
            // The writer gives text, which is parsed again because completing the tilesets works
            // on a document.
            written.Parse(StageFileWriter::write(layout).c_str());
            std::error_code error;
            // Made absolute and normalised so that "a/x.json" and "./a/y.json" find the same entry
            // in the map.
            const fs::path folder = fs::absolute(file, error).parent_path().lexically_normal();
            auto known = sheetsByFolder.find(folder);
            if (known == sheetsByFolder.end()) {
                const std::string sheetFolder = stageSheetFolder(folder, assets);
                StageTileSheets sheets;
                std::string missing;
                // A failed search is a fault of this file and is not remembered; the next file of
                // the folder searches again.
                if (sheetFolder.empty() || !loadStageTileSheets(sheetFolder, &sheets, &missing)) {
                    *fault = (missing.empty() ? std::string("no tile sheets found") : missing) +
                             ": no tile sheet here (give --assets DIR)";
                    return false;
                }
                known = sheetsByFolder.emplace(folder, std::move(sheets)).first;
            }
            completeStageTilesets(written, folder, known->second);
            *result = serializeStageFile(written, true);
            return true;
        });
}

// Recomputes both outline layers from the "bg" cells alone, so what they held before has no
// influence and a repeated run gives the same result.
int runStageOutline(const std::vector<std::string>& words) {
    CommandLine line("stage outline",
                     "Draws the outline layers of stage files (\"frame_line_tate\", "
                     "\"frame_line_yoko\") from the cells that exist; nothing else changes.");
    std::vector<std::string> paths;
    bool check = false;
    line.app.add_option("PATH", paths, "Stage files or folders")->required();
    line.app.add_flag("--check", check, "Change nothing; exit 1 when an outline would change");
    if (const auto exit = line.parse(words)) return *exit;
    return rewriteFiles(
        "outline", paths, check,
        [&](const fs::path&, const std::string& text, std::string* result, std::string* fault) {
            rapidjson::Document document;
            if (!parseStage(text, &document, fault)) return false;
            // Must precede the reads below: they index "layers", "name" and "data" directly, and
            // rapidjson requires an indexed member to exist.
            if (const StageFault refused = StageReader::check(document, ""); refused) {
                *fault = refused.fault;
                return false;
            }
            const StageTileData tiles = StageReader::getTileData(document);
            // A first gid of 0 or less means the tileset is absent; without it no tile number
            // could be formed.
            if (tiles.firstGidFrameLine <= 0) {
                *fault = "no tileset \"frame_line\" to draw the outline with";
                return false;
            }
            const StageTileBackGrid back = StageReader::loadStageTileBackData(document);
            const int height = static_cast<int>(back.size());
            // Places outside the board count as having no cell, so the outline functions can ask
            // about neighbours of an edge cell without a range check of their own.
            const auto exists = [&](int row, int column) {
                return row >= 0 && row < height && column >= 0 &&
                       column < static_cast<int>(back[row].size()) && back[row][column].bg != 0;
            };
            // Values added to a document must come from that document's allocator.
            auto& allocator = document.GetAllocator();
            for (auto& layer : document["layers"].GetArray()) {
                const std::string name = layer["name"].GetString();
                if (name != "frame_line_tate" && name != "frame_line_yoko") continue;
                rapidjson::Value& data = layer["data"];
                const int width = height > 0 ? static_cast<int>(back[0].size()) : 0;
                // Empties the old list; the loop then appends exactly height times width numbers.
                data.SetArray();
                // The grid counts rows from the bottom while the file lists the top row first.
                // With height 3 the rows go out as 2, 1, 0.
                for (int row = height - 1; row >= 0; --row) {
                    for (int column = 0; column < width; ++column) {
                        const int tile = name == "frame_line_tate"
                                             ? StageOutline::tateOf(exists, row, column)
                                             : StageOutline::yokoOf(exists, row, column);
                        // A negative answer means no line here and is stored as 0, the empty cell.
                        // Otherwise the tile is offset by the tileset's first gid: tile 2 with a
                        // first gid of 101 is stored as 103.
                        data.PushBack(tile < 0 ? 0 : tiles.firstGidFrameLine + tile, allocator);
                    }
                }
            }
            *result = serializeStageFile(document, !text.empty() && text.back() == '\n');
            return true;
        });
}
