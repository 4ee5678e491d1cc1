#pragma once

#include <rapidjson/document.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

// bonbon-tool stage tilesets: gives every stage file of a folder complete tilesets (sheet picture,
// tile size, columns, tile count, and each tile's name and game value as tile properties)
// pointing at the generated tile sheets, so that the Tiled editor opens the stage with a labelled
// palette and tmxrasterizer renders it. The game reads only each tileset's name and first gid,
// which stay as they are.
int runStageTilesets(const std::vector<std::string>& words);

// One tile sheet (NAME.png of a sheet folder): a row of square tiles.
struct StageTileSheet {
    std::filesystem::path file;
    int width = 0;
    int height = 0;
};
using StageTileSheets = std::map<std::string, StageTileSheet>;

// Where the stages of `stageDir` find their sheets: the committed copies in ../tilesets beside
// the folder when there are some and no assets folder is given, else the generated assets'
// images/tiled (the build's or the installed ones when `assets` is empty); empty when none.
std::string stageSheetFolder(const std::filesystem::path& stageDir, const std::string& assets);
// The six sheets of a sheet folder; false with the missing sheet's path in `where`.
bool loadStageTileSheets(const std::string& folder, StageTileSheets* sheets, std::string* where);
// Completes the tilesets of one parsed stage file in `stageDir`; true when anything changed.
bool completeStageTilesets(rapidjson::Document& document, const std::filesystem::path& stageDir,
                           const StageTileSheets& sheets);
// A stage file's text in the repository's form: one blank of indent per level.
std::string serializeStageFile(const rapidjson::Document& document, bool finalNewline);
