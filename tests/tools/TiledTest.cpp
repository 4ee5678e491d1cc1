// Stage files and the Tiled map editor: every content stage carries complete tilesets, Tiled's
// own reader and writer (open, save) give back a stage the game plays unchanged, and
// tmxrasterizer renders every content stage. The Tiled checks run when Tiled is installed.
#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "ProgramRun.h"

namespace {

namespace fs = std::filesystem;
using toolstest::RunOptions;
using toolstest::runProgram;

const std::string kTool = BONBON_BINARY_DIR "/tools/bonbon-tool";
const std::string kAssets = BONBON_BINARY_DIR "/assets";
const fs::path kStages = BONBON_SOURCE_DIR "/content/stages";
const fs::path kCommittedSheets = BONBON_SOURCE_DIR "/content/tilesets";
// Each name serves twice: as the tileset's "name" inside a stage file and, with ".png" added, as
// the file name of its sheet.
const char* const kTilesets[] = {"bg",       "gim_back",   "gim_front",
                                 "gim_ball", "frame_line", "gim_fall"};

// Tries the folders of PATH in order and returns the first entry this process may execute. An
// unset PATH reads as an empty list, so the result is then the empty string, which the callers
// take as "not installed" and skip on.
std::string programOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');) {
        const fs::path candidate = fs::path(folder) / name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    return "";
}

// Never reports a failure itself: a missing file gives empty text, which does not parse and leaves
// the document null. Check IsObject before reading members of a file that may be absent or
// malformed.
rapidjson::Document readJson(const fs::path& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    rapidjson::Document document;
    document.Parse(text.str().c_str());
    return document;
}

std::vector<fs::path> contentStages() {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(kStages))
        if (entry.path().extension() == ".json") files.push_back(entry.path());
    // Directory iteration has no specified order; sorting keeps the order of runs and failures the
    // same everywhere.
    std::sort(files.begin(), files.end());
    return files;
}

// Drops the six characters of "stage_" from the stem and parses the rest, so "stage_12.json" gives
// 12. The prefix is not checked, and std::stoi throws when no digit follows it.
int stageNumber(const fs::path& file) {
    return std::stoi(file.stem().string().substr(std::string("stage_").size()));
}

// A copy of the content stages whose tilesets point at this build's tile sheets.
class StageCopy {
public:
    StageCopy() {
        char pattern[] = "/tmp/bonbon-tiled-XXXXXX";
        if (mkdtemp(pattern)) folder_ = pattern;
        fs::create_directories(folder_ + "/stages");
        for (const fs::path& file : contentStages())
            fs::copy_file(file, folder_ + "/stages/" + file.filename().string());
        // The committed stages name their sheets as "../tilesets/...", which does not exist beside
        // the copies, so the tool rewrites the copied files to use the sheets under kAssets. The
        // check below is an EXPECT because a fatal ASSERT cannot be used in a constructor.
        const auto run = runProgram(kTool, {"stage", "tilesets", stages(), "--assets", kAssets});
        EXPECT_EQ(run.exitCode, 0) << run.err;
    }
    ~StageCopy() {
        // The error_code overload keeps a failed clean-up from throwing out of the destructor.
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    std::string stages() const { return folder_ + "/stages"; }
    std::string folder() const { return folder_; }

private:
    std::string folder_;
};

RunOptions offscreen() {
    RunOptions options;
    // Qt's offscreen platform lets the Tiled programs run on a machine without a display.
    options.setEnv["QT_QPA_PLATFORM"] = "offscreen";
    options.setEnv["XDG_RUNTIME_DIR"] = "/tmp";
    return options;
}

TEST(Tiled, EveryContentStageCarriesCompleteTilesets) {
    const auto files = contentStages();
    ASSERT_FALSE(files.empty());
    for (const fs::path& file : files) {
        const rapidjson::Document stage = readJson(file);
        ASSERT_TRUE(stage.IsObject()) << file;
        for (const char* name : kTilesets) {
            const rapidjson::Value* found = nullptr;
            for (const auto& tileset : stage["tilesets"].GetArray())
                if (tileset["name"] == name) found = &tileset;
            ASSERT_NE(found, nullptr) << file << " " << name;
            const rapidjson::Value& tileset = *found;
            // Presence is asserted first because rapidjson's operator[] must not be used with a
            // member that is missing.
            for (const char* member : {"image", "imagewidth", "imageheight", "tilewidth",
                                       "tileheight", "columns", "tilecount"})
                ASSERT_TRUE(tileset.HasMember(member)) << file << " " << name << " " << member;
            // The sheets committed beside the stages, not those of some build folder.
            EXPECT_EQ(tileset["image"].GetString(), std::string("../tilesets/") + name + ".png")
                << file;
            // The columns fill the sheet's width exactly, with no margin or spacing: four columns
            // of 70 pixels, say, need an imagewidth of 280.
            EXPECT_EQ(tileset["columns"].GetInt() * tileset["tilewidth"].GetInt(),
                      tileset["imagewidth"].GetInt())
                << file << " " << name;
            // As many tiles as columns means that the sheet is a single row.
            EXPECT_EQ(tileset["tilecount"].GetInt(), tileset["columns"].GetInt()) << file;
        }
    }
    // And nothing a fresh run of the command would change but the image's folder.
    StageCopy copy;
    for (const fs::path& file : contentStages()) {
        const rapidjson::Document committed = readJson(file);
        const rapidjson::Document fresh = readJson(copy.stages() + "/" + file.filename().string());
        // Tilesets are paired by position, so their order counts too. The cells of a Tiled map
        // hold global tile ids counted from firstgid, and a shifted firstgid would make the same
        // cells show other tiles.
        for (rapidjson::SizeType index = 0; index < committed["tilesets"].Size(); ++index) {
            for (const char* member : {"firstgid", "imagewidth", "imageheight", "tilecount"})
                EXPECT_EQ(committed["tilesets"][index][member], fresh["tilesets"][index][member])
                    << file << " " << member;
        }
    }
}

// The sheets committed beside the stages are the ones the asset generator draws today: same size,
// same pixels. (After a change to the tiles' drawing: copy build/assets/images/tiled/*.png there.)
TEST(Tiled, TheCommittedTileSheetsAreTheGeneratedOnes) {
    for (const char* name : kTilesets) {
        const std::string file = std::string(name) + ".png";
        SDL_Surface* loaded = IMG_Load((kCommittedSheets / file).c_str());
        SDL_Surface* generated = IMG_Load((fs::path(kAssets) / "images" / "tiled" / file).c_str());
        ASSERT_NE(loaded, nullptr) << file << ": " << IMG_GetError();
        ASSERT_NE(generated, nullptr) << file << ": " << IMG_GetError();
        // Both pictures are brought to four bytes per pixel in one channel order, so that a PNG
        // stored with another pixel format still compares by colour.
        SDL_Surface* committed = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
        SDL_Surface* fresh = SDL_ConvertSurfaceFormat(generated, SDL_PIXELFORMAT_RGBA32, 0);
        // Fatal, because the loops below walk both buffers with the committed sheet's width and
        // height.
        ASSERT_EQ(committed->w, fresh->w) << file;
        ASSERT_EQ(committed->h, fresh->h) << file;
        int differing = 0;
        for (int row = 0; row < committed->h; ++row) {
            // Rows are found by each surface's own pitch, which may include padding; only the w *
            // 4 bytes of real pixels are compared.
            const auto* a = static_cast<const Uint8*>(committed->pixels) + row * committed->pitch;
            const auto* b = static_cast<const Uint8*>(fresh->pixels) + row * fresh->pitch;
            // Counts differing bytes, not pixels: one pixel can add up to four.
            for (int byte = 0; byte < committed->w * 4; ++byte) differing += a[byte] != b[byte];
        }
        EXPECT_EQ(differing, 0) << file << " differs from the generated sheet";
        for (SDL_Surface* surface : {loaded, generated, committed, fresh}) SDL_FreeSurface(surface);
    }
}

TEST(Tiled, AStageSavedByTiledPlaysUnchanged) {
    const std::string tiled = programOnPath("tiled");
    if (tiled.empty()) GTEST_SKIP() << "the Tiled editor is not installed (scripts/setup does)";
    StageCopy copy;
    for (const fs::path& file : contentStages()) {
        const std::string source = copy.stages() + "/" + file.filename().string();
        // Saved outside the stages folder and under a name that no longer starts with "stage_",
        // which is why decode is given the number explicitly below.
        const std::string saved = copy.folder() + "/saved " + file.filename().string();
        const auto save = runProgram(tiled, {"--export-map", "json", source, saved}, offscreen());
        ASSERT_EQ(save.exitCode, 0) << file << "\n" << save.err;
        // Tiled writes the properties as its list and numbers the tilesets afresh: both must
        // read back as the same stage.
        const rapidjson::Document written = readJson(saved);
        ASSERT_TRUE(written.IsObject()) << saved;
        EXPECT_TRUE(written["properties"].IsArray()) << saved;

        const std::string number = std::to_string(stageNumber(file));
        const auto before = runProgram(kTool, {"stage", "decode", source});
        const auto after = runProgram(kTool, {"stage", "decode", saved, "--stage", number});
        // Both exit codes are asserted before the outputs are compared, since two failed runs that
        // print nothing would otherwise look equal.
        ASSERT_EQ(before.exitCode, 0) << before.err;
        ASSERT_EQ(after.exitCode, 0) << after.err;
        EXPECT_EQ(after.out, before.out) << file;
    }
}

TEST(Tiled, TmxRasterizerRendersEveryContentStage) {
    const std::string rasterizer = programOnPath("tmxrasterizer");
    if (rasterizer.empty()) GTEST_SKIP() << "tmxrasterizer (package tiled) is not installed";
    StageCopy copy;
    for (const fs::path& file : contentStages()) {
        const std::string source = copy.stages() + "/" + file.filename().string();
        const std::string picture = copy.folder() + "/" + file.stem().string() + ".png";
        const auto run = runProgram(rasterizer, {source, picture}, offscreen());
        ASSERT_EQ(run.exitCode, 0) << file << "\n" << run.err;
        // The picture is the board at the stage's tile size: 9 x 9 cells of 70 pixels.
        std::ifstream png(picture, std::ios::binary);
        // A PNG starts with an 8-byte signature, then the IHDR chunk's length and type at 4 bytes
        // each, so the width is at bytes 16 to 19 and the height at 20 to 23. A file shorter than
        // these 24 bytes fails the read.
        unsigned char header[24] = {};
        ASSERT_TRUE(png.read(reinterpret_cast<char*>(header), sizeof header)) << picture;
        // The width is stored with its high byte first: 630 is the bytes 0, 0, 2, 118, as 2 * 256
        // + 118 = 630.
        const int width = (header[16] << 24) | (header[17] << 16) | (header[18] << 8) | header[19];
        EXPECT_EQ(width, 9 * 70) << picture;
        EXPECT_GT(fs::file_size(picture), 10000u) << picture;  // tiles drawn, not an empty board
    }
}

}  // namespace
