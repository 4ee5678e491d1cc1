/*
 * Turns a parsed stage document into the StageLayout from which the file can be written again. It
 * first refuses what a rewrite would lose, then lets StageReader decode the grids and maps the
 * game's values back to the designer's numbers. The properties come last, as key and text pairs.
 */
#include "commands/stage/StageLayoutRead.h"

#include <cmath>
#include <set>

#include "stage/StageReader.h"

// On false, fault holds the reason and the caller's layout is untouched, because everything is
// gathered in a local result and moved out at the end.
bool readStageLayout(const rapidjson::Value& document, StageLayout* layout, std::string* fault) {
    if (const StageFault refused = StageReader::check(document, ""); refused) {
        *fault = refused.fault;
        return false;
    }
    static const std::set<std::string> layerNames = {
        "bg",       "gim_back",        "gim_front",      "gim_ball",
        "gim_fall", "frame_line_tate", "frame_line_yoko"};
    for (const auto& layer : document["layers"].GetArray()) {
        // A layer without a usable name is treated as named "", which is not in the set, so it is
        // refused as well.
        const std::string name =
            layer.IsObject() && layer.HasMember("name") && layer["name"].IsString()
                ? layer["name"].GetString()
                : "";
        if (!layerNames.count(name)) {
            *fault = "layer \"" + name +
                     "\" is none of the seven the game reads; writing the file again would lose it";
            return false;
        }
    }
    const StageTileData tiles = StageReader::getTileData(document);
    const StageTileBackGrid back = StageReader::loadStageTileBackData(document);
    const StageTileFrontGrid front = StageReader::loadStageTileFrontData(document);
    const StageBallGrid balls = StageReader::loadStageBallType(document);
    // The frame reader also needs the background grid, so that one has to be loaded first.
    const StageFrameGrid frames = StageReader::loadStageFrameData(document, back);
    const int height = static_cast<int>(back.size());
    const int width = height > 0 ? static_cast<int>(back[0].size()) : 0;

    StageLayout result(width, height);
    // -1 stands for no line, which keeps it apart from tile 0.
    result.tate.assign(height, std::vector<int>(width, -1));
    result.yoko.assign(height, std::vector<int>(width, -1));
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            // For "bg", places count from 1: with a first gid of 5, a raw 7 becomes 7 - 5 + 1 = 3.
            // An empty cell stays 0.
            const StageTileBack& cell = back[row][column];
            // The game takes "bg" raw; the tile the designer chose is its place in the tileset.
            result.bg[row][column] =
                cell.bg > 0 && tiles.firstGidBg > 0 ? cell.bg - tiles.firstGidBg + 1 : cell.bg;
            result.back[row][column] = cell.gimmickBack;
            result.front[row][column] = front[row][column].gimmickFront;
            result.ball[row][column] = balls[row][column];
            result.tate[row][column] = frames[row][column].tate;
            result.yoko[row][column] = frames[row][column].yoko;
            // An entrance that found no exit decodes to kind 0 but keeps its id: keep it a warp.
            const bool lostEntrance = cell.fallType == 0 && cell.warpId != 0;
            // 7 is the kind of an entrance; writing the decoded 0 would drop the warp from the
            // file.
            result.fall[row][column] = lostEntrance ? 7 : cell.fallType;
            // Two neighbouring ids share one warp number: 7 and 8 give 0, 9 and 10 give 1.
            if (cell.fallType == 7 || cell.fallType == 8 || lostEntrance)
                result.warp[row][column] = (cell.warpId - 7) / 2;
        }
    }

    rapidjson::Document scratch;
    std::string propertyFault;
    // Null with no fault text means the stage has no properties, which is allowed; null with a
    // text is a refusal.
    const rapidjson::Value* bag = StageReader::propertyObject(document, scratch, &propertyFault);
    if (!bag && !propertyFault.empty()) {
        *fault = propertyFault;
        return false;
    }
    if (bag) {
        // Pairs are appended in the order the members stand in.
        for (const auto& member : bag->GetObject()) {
            const std::string key = member.name.GetString();
            const rapidjson::Value& value = member.value;
            if (value.IsString()) {
                result.properties.emplace_back(key, value.GetString());
            } else if (value.IsInt64()) {
                // Numbers are kept as text: 30 becomes "30". A whole number written as 30.0 takes
                // the next branch and gives "30" too; its limit of 1e15 keeps the value exact in a
                // double and inside long long. 2.5 is refused.
                result.properties.emplace_back(key, std::to_string(value.GetInt64()));
            } else if (value.IsNumber() && std::floor(value.GetDouble()) == value.GetDouble() &&
                       std::fabs(value.GetDouble()) < 1e15) {
                result.properties.emplace_back(
                    key, std::to_string(static_cast<long long>(value.GetDouble())));
            } else {
                *fault = "the property \"" + key + "\" is neither an integer nor a text";
                return false;
            }
        }
    }
    *layout = std::move(result);
    return true;
}
