// Stage files after the Tiled editor: `stage format` brings a saved stage back to the
// repository's form byte for byte, so an edit shows as that edit alone; `stage outline` draws the
// outline layers from the cells; the tilesets name every tile.
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/writer.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "ProgramRun.h"

namespace {

namespace fs = std::filesystem;
using toolstest::RunOptions;
using toolstest::runProgram;

const std::string kTool = BONBON_BINARY_DIR "/tools/bonbon-tool";
const std::string kAssets = BONBON_BINARY_DIR "/assets";
const fs::path kStages = BONBON_SOURCE_DIR "/content/stages";

// Read in binary so that line ends arrive unchanged, which the byte for byte comparisons need.
std::string readText(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The temporary stream is closed at the end of the statement, so the whole text is on disk before
// a tool is run on the file.
void writeText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A missing line end after the last line is not noticed here, so checks for identical files
// compare the full texts instead.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> found;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) found.push_back(line);
    return found;
}

// The lines of `a` that `b` does not have at the same place (the files keep their length); the
// tile sheets' paths, relative to where the file lies, are left out.
int differingLines(const std::string& a, const std::string& b) {
    const auto left = lines(a), right = lines(b);
    // Texts of different length cannot be compared place by place. The -1 matches neither of the
    // counts the tests expect, 0 and 1, so such a pair fails there.
    if (left.size() != right.size()) return -1;
    int count = 0;
    for (std::size_t index = 0; index < left.size(); ++index)
        count += left[index] != right[index] && left[index].find("\"image\"") == std::string::npos;
    return count;
}

// A temporary folder that lives as long as the object. Being removed in the destructor, it goes
// away also when a failed ASSERT leaves the test early.
class Scratch {
public:
    Scratch() {
        char pattern[] = "/tmp/bonbon-format-XXXXXX";
        if (mkdtemp(pattern)) folder_ = pattern;
    }
    ~Scratch() {
        // remove_all must not throw out of a destructor, so its error goes into a code that is not
        // looked at.
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    fs::path path(const std::string& name) const { return fs::path(folder_) / name; }

private:
    std::string folder_;
};

// What the Tiled editor does to a stage when it saves it, without the editor: the tilesets
// numbered one after the other, every gid moved with them, the properties as a sorted list of
// typed entries and the members of every object in name order, written compactly.
std::string savedAsTiledWould(const std::string& text) {
    rapidjson::Document document;
    document.Parse(text.c_str());
    auto& allocator = document.GetAllocator();
    std::map<std::string, std::pair<int, int>> moves;  // tileset: old first gid, new first gid
    // Gids start at 1 because 0 means an empty cell. With tile counts of 10 and 20, the first
    // three tilesets would start at 1, 11 and 31.
    int next = 1;
    for (auto& tileset : document["tilesets"].GetArray()) {
        // The old first gid has to be noted before the next statement overwrites it, since the
        // layers below still hold gids counted from it.
        moves[tileset["name"].GetString()] = {tileset["firstgid"].GetInt(), next};
        tileset["firstgid"] = next;
        next += tileset["tilecount"].GetInt();
    }
    // A layer takes its tiles from the tileset of the same name, except that the layers whose
    // names begin with frame_line share one tileset. A layer without a matching tileset makes at()
    // throw.
    for (auto& layer : document["layers"].GetArray()) {
        std::string name = layer["name"].GetString();
        if (name.rfind("frame_line", 0) == 0) name = "frame_line";
        const auto [from, to] = moves.at(name);
        // Each tile keeps its place within its tileset: with an old first gid of 201 and a new one
        // of 11, gid 205 becomes 15. Empty cells stay 0.
        for (auto& gid : layer["data"].GetArray())
            if (gid.GetInt() != 0) gid = gid.GetInt() - from + to;
    }
    rapidjson::Value list(rapidjson::kArrayType);
    std::vector<std::string> keys;
    // The names are copied out so that they can be sorted while the properties object itself stays
    // as it is until the list replaces it.
    for (const auto& member : document["properties"].GetObject())
        keys.push_back(member.name.GetString());
    std::sort(keys.begin(), keys.end());
    for (const std::string& key : keys) {
        const rapidjson::Value& value = document["properties"][key.c_str()];
        rapidjson::Value entry(rapidjson::kObjectType);
        entry.AddMember("name", rapidjson::Value(key.c_str(), allocator), allocator);
        entry.AddMember("type", rapidjson::StringRef(value.IsString() ? "string" : "int"),
                        allocator);
        // A deep copy, because assigning or adding a RapidJSON value moves it and would leave null
        // in the properties still being read.
        entry.AddMember("value", rapidjson::Value(value, allocator), allocator);
        list.PushBack(entry, allocator);
    }
    document["properties"] = list;
    // Held in a std::function so that the lambda can call itself. Arrays keep their order and only
    // their items are sorted inside; objects are rebuilt with their members in name order.
    std::function<void(rapidjson::Value&)> sortMembers = [&](rapidjson::Value& value) {
        if (value.IsArray())
            for (auto& item : value.GetArray()) sortMembers(item);
        if (!value.IsObject()) return;
        std::vector<std::pair<std::string, rapidjson::Value>> members;
        for (auto& member : value.GetObject()) {
            // The inner values are sorted first, so the copy taken next already has its final
            // order. It has to be a copy because the object is emptied before the members are put
            // back.
            sortMembers(member.value);
            members.emplace_back(member.name.GetString(),
                                 rapidjson::Value(member.value, allocator));
        }
        std::sort(members.begin(), members.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        value.SetObject();
        for (auto& [name, member] : members)
            value.AddMember(rapidjson::Value(name.c_str(), allocator), member, allocator);
    };
    sortMembers(document);
    document.AddMember("nextlayerid", 8, allocator);
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    document.Accept(writer);
    return buffer.GetString();
}

// Looks through the folders of PATH in their order and gives the first one's program that may be
// executed, or an empty text when there is none or PATH is not set.
std::string programOnPath(const std::string& name) {
    std::stringstream folders(std::getenv("PATH") ? std::getenv("PATH") : "");
    for (std::string folder; std::getline(folders, folder, ':');)
        if (access((fs::path(folder) / name).c_str(), X_OK) == 0) return folder + "/" + name;
    return "";
}

}  // namespace

TEST(StageFormat, ASavedStageComesBackByteForByteAndAnEditAsOneLine) {
    Scratch scratch;
    // Stage 188 has warps and holes, 216 countdown bombs and chocolate rules.
    for (const char* name : {"stage_188.json", "stage_216.json"}) {
        // The repository's form of the stage here (the tile sheets' folder is relative).
        const fs::path original = scratch.path(name);
        // Works on a copy, since formatting rewrites the file in place and the content folder must
        // stay as it is.
        fs::copy_file(kStages / name, original);
        ASSERT_EQ(
            runProgram(kTool, {"stage", "format", original.string(), "--assets", kAssets}).exitCode,
            0);
        const std::string repository = readText(original);
        // Formatting a committed stage must change nothing but the sheet paths, which differ
        // because the copy lies in another folder. For the same reason the formatted copy, and not
        // the committed file, is what later results are compared with.
        EXPECT_EQ(differingLines(repository, readText(kStages / name)), 0)
            << name << ": the committed stage is not in the repository's form";

        const std::string saved = savedAsTiledWould(repository);
        const fs::path edited = scratch.path("edited_" + std::string(name));
        writeText(edited, saved);
        const auto format =
            runProgram(kTool, {"stage", "format", edited.string(), "--assets", kAssets});
        ASSERT_EQ(format.exitCode, 0) << format.err;
        // The full texts are compared here, image paths included, since both files lie in the same
        // folder.
        EXPECT_EQ(readText(edited), repository) << name;

        // A jelly added in the editor on the first cell: the gim_back layer's first value.
        rapidjson::Document document;
        // The edit is made on the text as the editor saved it, so the gid has to be looked up in
        // the renumbered tilesets. The first gid of a tileset stands for its tile 0.
        document.Parse(saved.c_str());
        int firstJelly = 0;
        for (const auto& tileset : document["tilesets"].GetArray())
            if (tileset["name"] == "gim_back") firstJelly = tileset["firstgid"].GetInt();
        for (auto& layer : document["layers"].GetArray())
            if (layer["name"] == "gim_back") layer["data"][0] = firstJelly;
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        document.Accept(writer);
        writeText(edited, buffer.GetString());
        ASSERT_EQ(
            runProgram(kTool, {"stage", "format", edited.string(), "--assets", kAssets}).exitCode,
            0);
        // Exactly one line must differ: 0 would mean that the formatting lost the jelly, a higher
        // count that it moved something else, and -1 that lines were added or dropped.
        EXPECT_EQ(differingLines(readText(edited), repository), 1) << name;
    }
}

TEST(StageFormat, ASaveOfTheTiledEditorItselfComesBackByteForByte) {
    const std::string tiled = programOnPath("tiled");
    // The simulated save above still covers the formatting where the editor is missing, so this is
    // a skip and not a failure.
    if (tiled.empty()) GTEST_SKIP() << "the Tiled editor is not installed (scripts/setup does)";
    Scratch scratch;
    const fs::path original = scratch.path("stage_188.json");
    fs::copy_file(kStages / "stage_188.json", original);
    ASSERT_EQ(
        runProgram(kTool, {"stage", "format", original.string(), "--assets", kAssets}).exitCode, 0);
    const fs::path saved = scratch.path("saved.json");
    RunOptions offscreen;
    // Lets the Qt program run on a machine without a display.
    offscreen.setEnv["QT_QPA_PLATFORM"] = "offscreen";
    offscreen.setEnv["XDG_RUNTIME_DIR"] = "/tmp";
    const auto save =
        runProgram(tiled, {"--export-map", "json", original.string(), saved.string()}, offscreen);
    ASSERT_EQ(save.exitCode, 0) << save.err;
    // Makes sure that the export really changed the text. If both were equal, the comparison at
    // the end would prove nothing about the formatting.
    EXPECT_NE(readText(saved), readText(original));
    const auto format = runProgram(kTool, {"stage", "format", saved.string(), "--assets", kAssets});
    ASSERT_EQ(format.exitCode, 0) << format.err;
    EXPECT_EQ(readText(saved), readText(original));
}

TEST(StageFormat, RefusesWhatItWouldLoseAndLeavesTheFile) {
    Scratch scratch;
    const fs::path file = scratch.path("stage_5.json");
    rapidjson::Document document;
    document.Parse(readText(kStages / "stage_5.json").c_str());
    // An extra layer under a name the format does not know. Its cells are a deep copy of the first
    // layer's, because moving them would damage that layer and could cause a different refusal.
    rapidjson::Value notes(rapidjson::kObjectType);
    notes.AddMember("name", "designer notes", document.GetAllocator());
    notes.AddMember("data",
                    rapidjson::Value(document["layers"][0]["data"], document.GetAllocator()),
                    document.GetAllocator());
    document["layers"].PushBack(notes, document.GetAllocator());
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    document.Accept(writer);
    writeText(file, buffer.GetString());
    const auto run = runProgram(kTool, {"stage", "format", file.string(), "--assets", kAssets});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("layer \"designer notes\" is none of the seven"), std::string::npos)
        << run.err;
    // The refused file must still hold exactly what was written, so the refusal has to come before
    // any part of the file is rewritten.
    EXPECT_EQ(readText(file), buffer.GetString());
}

TEST(StageFormat, OutlineIsDrawnFromTheCells) {
    Scratch scratch;
    const fs::path file = scratch.path("stage_5.json");
    fs::copy_file(kStages / "stage_5.json", file);
    // A hole made in the middle of the board: the outline no longer fits and the lint says so.
    rapidjson::Document document;
    document.Parse(readText(file).c_str());
    // Gid 0 empties the cell in the bg layer alone. The outline layers are left as they were,
    // which is what puts them at odds with the board.
    for (auto& layer : document["layers"].GetArray())
        if (layer["name"] == "bg") layer["data"][40] = 0;
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    document.Accept(writer);
    writeText(file, buffer.GetString());
    const auto before = runProgram(kTool, {"stage", "lint", file.string()});
    EXPECT_EQ(before.exitCode, 2);
    EXPECT_NE(before.err.find("the outline does not match the board at 2 cells"), std::string::npos)
        << before.err;
    // The check reports a mismatch with exit code 1, unlike the lint, which gives 2 for the same
    // file.
    EXPECT_EQ(runProgram(kTool, {"stage", "outline", "--check", file.string()}).exitCode, 1);

    const auto outline = runProgram(kTool, {"stage", "outline", file.string()});
    ASSERT_EQ(outline.exitCode, 0) << outline.err;
    // The lint now passes with the hole still there, so the outline was the file's one fault and
    // drawing it again was enough.
    const auto after = runProgram(kTool, {"stage", "lint", file.string()});
    EXPECT_EQ(after.exitCode, 0) << after.err;
    // Every content stage's outline is the one its cells give.
    EXPECT_EQ(runProgram(kTool, {"stage", "outline", "--check", kStages.string()}).exitCode, 0);
}

TEST(StageFormat, TheTilesetsNameEveryTile) {
    rapidjson::Document stage;
    stage.Parse(readText(kStages / "stage_188.json").c_str());
    // Tileset name to the type names of its tiles, in the order of the file, so that a place in
    // the list serves as the tile's number within its tileset, counted from 0.
    std::map<std::string, std::vector<std::string>> names;
    for (const auto& tileset : stage["tilesets"].GetArray()) {
        ASSERT_TRUE(tileset.HasMember("tiles")) << tileset["name"].GetString();
        // Equal sizes mean that no tile is left without an entry. The check before it has to stop
        // the test, since RapidJSON does not allow reading a member that is not there.
        EXPECT_EQ(tileset["tiles"].Size(), static_cast<unsigned>(tileset["tilecount"].GetInt()));
        for (const auto& tile : tileset["tiles"].GetArray())
            names[tileset["name"].GetString()].push_back(tile["type"].GetString());
    }
    struct Case {
        const char* tileset;
        int tile;
        const char* name;
    };
    // Samples from each kind of tileset. A tileset name that does not occur gives an empty list,
    // on which at() throws, so a misspelt case cannot pass unnoticed.
    for (const Case& c :
         {Case{"gim_back", 1, "double jelly"}, Case{"gim_front", 1, "lock"},
          Case{"gim_front", 7, "not used by the game"}, Case{"gim_ball", 3, "red circle bomb"},
          Case{"gim_ball", 46, "chocolate wall"}, Case{"gim_fall", 1, "spawner"},
          Case{"gim_fall", 9, "warp 2 exit"}, Case{"frame_line", 4, "lines top and bottom"}})
        EXPECT_EQ(names[c.tileset].at(c.tile), c.name) << c.tileset << " " << c.tile;
}
