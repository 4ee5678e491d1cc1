/*
 * Fills in the tileset entries of stage files so that the Tiled editor can show their pictures,
 * leaving names and first gids as they were. The command entry point resolves a sheet folder,
 * measures the sheets from their PNG headers, then takes the folder's JSON files in name order:
 * parse, look for tiles outside their tileset, complete the tilesets, write back if something
 * differed. The map of measured sheets is loaded before the first stage is touched, and both the
 * check and the completion take their tile counts from it. Faults about single tiles are gathered
 * along the way and reported after the JSON summary.
 */
#include "StageTilesets.h"

#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>

#include "ToolCommand.h"
#include "engine/core/JsonReader.h"
#include "engine/io/DataFolders.h"
#include "engine/io/FileUtils.h"
#include "stage/StageTileNames.h"

namespace {

using namespace tool;
namespace fs = std::filesystem;
using rapidjson::Value;

// The tilesets the game reads; their sheets are images/tiled/NAME.png of the assets.
const char* const kSheetNames[] = {"bg",       "gim_back",   "gim_front",
                                   "gim_ball", "frame_line", "gim_fall"};

// The size a PNG file's header gives; zero when the file is no PNG.
StageTileSheet pngSize(const fs::path& path) {
    // Binary mode keeps the bytes as they are; the signature holds a carriage return and line
    // feeds that text mode could translate. The 24 bytes cover the signature (8), the first
    // chunk's length and type (8), then width and height (4 each).
    std::ifstream file(path, std::ios::binary);
    unsigned char header[24] = {};
    // A missing file or one shorter than 24 bytes gives a sheet of height 0, which
    // loadStageTileSheets turns down.
    if (!file.read(reinterpret_cast<char*>(header), sizeof header)) return {};
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (!std::equal(signature, signature + 8, header)) return {};
    // PNG numbers have their highest byte first, so they are put together by hand, whatever the
    // machine's byte order: 00 00 01 80 gives 1 * 256 + 128 = 384.
    auto big = [&](int at) {
        return static_cast<int>((header[at] << 24) | (header[at + 1] << 16) |
                                (header[at + 2] << 8) | header[at + 3]);
    };
    return {path, big(16), big(20)};
}

using Sheet = StageTileSheet;

// Each tile's name (as its type, which the editor shows beside the picture) and the value the
// game reads from it (as a tile property), so the palette says what each picture is.
Value namedTiles(const std::string& tileset, int count,
                 rapidjson::Document::AllocatorType& allocator) {
    Value tiles(rapidjson::kArrayType);
    for (int tile = 0; tile < count; ++tile) {
        std::string name = StageTileNames::name(tileset, tile);
        if (name.empty()) name = "not used by the game";
        Value properties(rapidjson::kArrayType);
        // StringRef stores the pointer without copying, so key and type must outlive the document;
        // the string literals passed here do. AddMember and PushBack move their values, leaving
        // the locals null.
        auto property = [&](const char* key, const char* type, Value value) {
            Value entry(rapidjson::kObjectType);
            entry.AddMember("name", rapidjson::StringRef(key), allocator);
            entry.AddMember("type", rapidjson::StringRef(type), allocator);
            entry.AddMember("value", value, allocator);
            properties.PushBack(entry, allocator);
        };
        // This property is written for all tiles, named or not. The warp ids that follow start at
        // tile 6 and use the odd number of a pair: tiles 6 and 7 both get 7, tiles 8 and 9 both
        // get 9.
        property("game_value", "int", Value(StageTileNames::gameValue(tileset, tile)));
        // A warp's id as the game pairs them: an entrance and the exit after it share it.
        if (tileset == "gim_fall" && tile >= 6)
            property("warp_id", "int", Value(tile % 2 ? tile : tile + 1));
        Value entry(rapidjson::kObjectType);
        entry.AddMember("id", tile, allocator);
        // The name is copied into the allocator because the local string ends with this pass of
        // the loop.
        entry.AddMember("type", Value(name.c_str(), allocator), allocator);
        entry.AddMember("properties", properties, allocator);
        tiles.PushBack(entry, allocator);
    }
    return tiles;
}

}  // namespace

// The caller says whether the text ends in a newline, so a rewritten file can keep the ending it
// had and differ from the old one in its tilesets alone where it already has this layout.
std::string serializeStageFile(const rapidjson::Document& document, bool finalNewline) {
    rapidjson::StringBuffer buffer;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
    // The stage files are written with one space of indent per level.
    writer.SetIndent(' ', 1);
    document.Accept(writer);
    std::string text(buffer.GetString(), buffer.GetSize());
    if (finalNewline) text += "\n";
    return text;
}

std::string stageSheetFolder(const fs::path& stageDir, const std::string& assets) {
    // The committed stages point at the sheets committed beside them, so that they open in the
    // editor wherever the source tree is and whichever build folder it has.
    std::error_code failed;
    // The ".." stays in the path here; loadStageTileSheets resolves it when it makes the path
    // absolute and normal.
    const fs::path besideStages = stageDir / ".." / "tilesets";
    // A given assets folder wins over the sheets beside the stages. With the error code passed in,
    // a folder that does not exist counts as false instead of throwing.
    if (assets.empty() && fs::is_directory(besideStages, failed)) return besideStages.string();
    const std::string found = assets.empty() ? engine::DataFolders::find().assets : assets;
    if (found.empty()) return {};
    return (fs::path(found) / "images" / "tiled").string();
}

// On success the map has an entry for each name in kSheetNames, which later lookups with at()
// count on. On failure it may hold the sheets read before the bad one, so it should not be used.
bool loadStageTileSheets(const std::string& folder, StageTileSheets* sheets, std::string* where) {
    std::error_code failed;
    for (const char* name : kSheetNames) {
        const fs::path file =
            (fs::absolute(folder, failed) / (std::string(name) + ".png")).lexically_normal();
        const Sheet size = pngSize(file);
        // The height is tested first, which also keeps the remainder from dividing by zero. A row
        // of square tiles is a whole number of heights wide: 384 by 48 is 8 tiles, while 400 by 48
        // is refused.
        if (size.height <= 0 || size.width % size.height != 0) {
            *where = file.string();
            return false;
        }
        (*sheets)[name] = {file, size.width, size.height};
    }
    return true;
}

// Works on the document in memory and leaves writing to the caller. Running it again on its own
// result returns false, which is what lets --check use the same function to find incomplete files.
bool completeStageTilesets(rapidjson::Document& document, const fs::path& stageDir,
                           const StageTileSheets& sheets) {
    auto tilesets = document.FindMember("tilesets");
    if (tilesets == document.MemberEnd() || !tilesets->value.IsArray()) return false;
    auto& allocator = document.GetAllocator();
    bool changed = false;
    for (Value& tileset : tilesets->value.GetArray()) {
        if (!tileset.IsObject()) continue;
        auto name = tileset.FindMember("name");
        auto firstGid = tileset.FindMember("firstgid");
        if (name == tileset.MemberEnd() || !name->value.IsString() ||
            firstGid == tileset.MemberEnd())
            continue;
        // A tileset whose name is not among the sheets is left as it stands.
        const auto sheet = sheets.find(name->value.GetString());
        if (sheet == sheets.end()) continue;
        const int tileSize = sheet->second.height;
        const int columns = sheet->second.width / tileSize;
        // The path is relative to the stage folder and uses forward slashes on all platforms, so
        // the text does not depend on where the tree lies: sheets beside the stages folder give
        // "../tilesets/bg.png".
        const std::string image = fs::relative(sheet->second.file, stageDir).generic_string();
        // The entry is built anew rather than patched, so members not added below disappear when
        // it replaces the old one.
        Value complete(rapidjson::kObjectType);
        // Name and first gid are deep copies. Moving them out would empty the old entry, which is
        // still needed for the comparison below.
        complete.AddMember("name", Value(name->value, allocator), allocator);
        complete.AddMember("firstgid", Value(firstGid->value, allocator), allocator);
        complete.AddMember("image", Value(image.c_str(), allocator), allocator);
        complete.AddMember("imagewidth", sheet->second.width, allocator);
        complete.AddMember("imageheight", sheet->second.height, allocator);
        complete.AddMember("tilewidth", tileSize, allocator);
        complete.AddMember("tileheight", tileSize, allocator);
        complete.AddMember("columns", columns, allocator);
        // The sheet is a single row, so the tile count equals the columns.
        complete.AddMember("tilecount", columns, allocator);
        complete.AddMember("margin", 0, allocator);
        complete.AddMember("spacing", 0, allocator);
        complete.AddMember("tiles", namedTiles(sheet->first, columns, allocator), allocator);
        // RapidJSON compares objects without regard to member order, so an entry that differs in
        // order alone is not a change. The assignment then moves the new entry, leaving the local
        // one null.
        if (complete != tileset) {
            tileset = complete;
            changed = true;
        }
    }
    return changed;
}

// The first cell of a layer whose tile lies outside the tileset the game reads it with, as a
// fault; "" when every tile fits. Tiled renumbers the tilesets when it saves, so such a tile
// would change meaning once the stage has been opened and saved there.
namespace {

std::string tileOutsideItsTileset(const rapidjson::Document& document,
                                  const StageTileSheets& sheets) {
    const std::pair<const char*, const char*> layerSheets[] = {{"bg", "bg"},
                                                               {"gim_back", "gim_back"},
                                                               {"gim_front", "gim_front"},
                                                               {"gim_ball", "gim_ball"},
                                                               {"gim_fall", "gim_fall"},
                                                               {"frame_line_tate", "frame_line"},
                                                               {"frame_line_yoko", "frame_line"}};
    // Without a usable tileset list this stays empty, and the layers below are then skipped rather
    // than faulted.
    std::map<std::string, int> firstGids;
    if (auto tilesets = document.FindMember("tilesets");
        tilesets != document.MemberEnd() && tilesets->value.IsArray()) {
        for (const Value& tileset : tilesets->value.GetArray()) {
            if (!tileset.IsObject() || !tileset.HasMember("name") || !tileset["name"].IsString() ||
                !tileset.HasMember("firstgid") || !tileset["firstgid"].IsInt())
                continue;
            // When two tilesets share a name, emplace keeps the first one's gid.
            firstGids.emplace(tileset["name"].GetString(), tileset["firstgid"].GetInt());
        }
    }
    auto layers = document.FindMember("layers");
    if (layers == document.MemberEnd() || !layers->value.IsArray()) return "";
    for (const Value& layer : layers->value.GetArray()) {
        if (!layer.IsObject() || !layer.HasMember("name") || !layer["name"].IsString() ||
            !layer.HasMember("data") || !layer["data"].IsArray())
            continue;
        const std::string layerName = layer["name"].GetString();
        for (const auto& [name, sheetName] : layerSheets) {
            if (layerName != name) continue;
            const auto first = firstGids.find(sheetName);
            if (first == firstGids.end()) continue;
            // at() relies on a map filled by a successful loadStageTileSheets; a missing sheet
            // would throw.
            const int count = sheets.at(sheetName).width / sheets.at(sheetName).height;
            const Value& data = layer["data"];
            for (rapidjson::SizeType index = 0; index < data.Size(); ++index) {
                if (!data[index].IsInt()) continue;
                const long long gid = data[index].GetInt();
                // Gid 0 is an empty cell. Otherwise the range is half open: with first gid 11 and
                // 8 tiles, 11 to 18 fit and 19 is reported.
                if (gid == 0 || (gid >= first->second && gid < first->second + count)) continue;
                return "layer \"" + layerName + "\" cell " + std::to_string(index) +
                       " holds tile " + std::to_string(gid) + ", outside tileset \"" + sheetName +
                       "\" (" + std::to_string(first->second) + " to " +
                       std::to_string(first->second + count - 1) +
                       "): the Tiled editor would change it when saving";
            }
        }
    }
    return "";
}

}  // namespace

int runStageTilesets(const std::vector<std::string>& words) {
    CommandLine line("stage tilesets",
                     "Gives every stage file of a folder complete tilesets pointing at the "
                     "generated tile sheets, so that the Tiled editor opens it; the game's reading "
                     "of the files does not change.");
    std::string dir, assets, sheetFolder;
    bool check = false;
    line.app.add_option("DIR", dir, "The stages folder")->required();
    line.app.add_option("--sheets", sheetFolder,
                        "The folder of the tile sheets to point at (default: the stages folder's "
                        "../tilesets, where content/ keeps them)");
    line.app.add_option("--assets", assets,
                        "Point at the generated assets' images/tiled instead (the build's or the "
                        "installed ones when there is no ../tilesets)");
    line.app.add_flag("--check", check,
                      "Change nothing; exit 2 when a file's tilesets are not complete");
    if (const auto exit = line.parse(words)) return *exit;
    std::error_code failed;
    if (!fs::is_directory(dir, failed)) return fail(kExitBadInput, dir, "not a directory");
    // An absolute folder makes the relative image paths come out the same whichever directory the
    // command is run from.
    const fs::path stageDir = fs::absolute(dir, failed).lexically_normal();
    // An explicit --sheets goes before both --assets and the folder beside the stages.
    if (sheetFolder.empty()) sheetFolder = stageSheetFolder(stageDir, assets);
    if (sheetFolder.empty()) return line.refuse("no tile sheets found; give --sheets DIR");
    StageTileSheets sheets;
    std::string missing;
    // This comes before the loop over the stages, so a missing sheet ends the command with all
    // stage files unchanged.
    if (!loadStageTileSheets(sheetFolder, &sheets, &missing))
        return fail(kExitFailure, missing,
                    "no tile sheet here (the asset generator makes it; content/tilesets keeps a "
                    "copy)");

    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(stageDir, failed))
        if (entry.path().extension() == ".json") files.push_back(entry.path());
    // Directory order is unspecified; sorting keeps the order of work and of the reported faults
    // the same from run to run.
    std::sort(files.begin(), files.end());

    auto& fileUtils = engine::FileUtils::shared();
    int changedCount = 0;
    std::vector<std::string> changedNames;
    std::vector<std::pair<std::string, std::string>> outsideFaults;
    for (const fs::path& file : files) {
        const auto text = fileUtils.tryReadText(file.string());
        if (!text) return fail(kExitFailure, file.string(), "cannot be read");
        rapidjson::Document document;
        // Full precision parsing keeps fractional numbers exact, so that rewriting a file does not
        // shift values that have nothing to do with tilesets. A file that fails here ends the run,
        // and files already written stay written.
        if (!engine::json::parse<rapidjson::kParseFullPrecisionFlag>(document, *text) ||
            !document.IsObject())
            return fail(kExitBadInput, file.string(), "not a JSON object");
        // Checked ahead of the completion because that step skips files already complete, and
        // their tiles need checking too. A fault here does not hold back the rewrite; it decides
        // the exit code at the end.
        if (const std::string outside = tileOutsideItsTileset(document, sheets); !outside.empty())
            outsideFaults.emplace_back(file.string(), outside);
        if (!completeStageTilesets(document, stageDir, sheets)) continue;
        ++changedCount;
        changedNames.push_back(file.filename().string());
        if (check) continue;
        const bool finalNewline = !text->empty() && text->back() == '\n';
        if (!fileUtils.writeText(file.string(), serializeStageFile(document, finalNewline)))
            return fail(kExitFailure, file.string(), "cannot be written");
    }

    rapidjson::Document out(rapidjson::kObjectType);
    auto& allocator = out.GetAllocator();
    out.AddMember("dir", Value(stageDir.string().c_str(), allocator), allocator);
    out.AddMember("files", static_cast<int>(files.size()), allocator);
    // The key tells the two modes apart: with --check the count is of files that would be
    // rewritten, otherwise of files that were.
    out.AddMember(rapidjson::StringRef(check ? "incomplete" : "changed"), changedCount, allocator);
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    out.Accept(writer);
    std::cout << buffer.GetString() << std::endl;
    // The return value is dropped so that all the faults are reported before the command ends.
    // These come first: when there are some, the incomplete files of a --check run appear in the
    // summary's count but are not listed by name.
    for (const auto& [file, fault] : outsideFaults) fail(kExitBadInput, file, fault);
    if (!outsideFaults.empty()) return kExitBadInput;
    // Faults found in the files checked are bad input, as with stage lint.
    if (check && changedCount > 0) {
        for (const std::string& name : changedNames)
            fail(kExitBadInput, (stageDir / name).string(),
                 "tilesets not complete (run stage tilesets)");
        return kExitBadInput;
    }
    return kExitOk;
}
