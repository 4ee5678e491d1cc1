/*
 * Turns a StageLayout into the JSON text of a Tiled map and saves it. The layout holds game values
 * with row 0 at the bottom; writing flips the rows and shifts each value into the gid range of its
 * tileset. Properties are sorted into a fixed order on a copy, so the layout itself is not
 * changed. The two outline layers come from the layout's own grids when it has them and are
 * otherwise worked out from the cells.
 */
#include "stage/StageFileWriter.h"

#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "engine/io/FileUtils.h"
#include "stage/StageOutline.h"

namespace {

using Grid = std::vector<std::vector<int>>;
using Writer = rapidjson::PrettyWriter<rapidjson::StringBuffer>;

Grid grid(int width, int height, int value) {
    return Grid(static_cast<std::size_t>(height), std::vector<int>(width, value));
}

// The whole text must be used up: "12" and "-5" pass, "12a" and "" do not.
bool isNumber(const std::string& text) {
    if (text.empty()) return false;
    char* end = nullptr;
    std::strtol(text.c_str(), &end, 10);
    return *end == '\0';
}

// The gid of one cell of a layer; Tiled writes 0 for an empty cell.
int gidOf(const StageLayout& layout, const std::string& layer, int row, int column) {
    // The value goes out unshifted: the tileset starts at gid 1, so picture 1 is already gid 1 and
    // a hole is already 0.
    if (layer == "bg") return layout.bg[row][column];
    if (layer == "gim_back") {
        // Game values count from 1 and tiles from 0, hence the - 1: jelly value 2 becomes 101 + 2
        // - 1 = 102. The front and ball layers follow the same rule with their own first gids.
        const int kind = layout.back[row][column];
        return kind > 0 ? StageFileWriter::FirstGidBack + kind - 1 : 0;
    }
    if (layer == "gim_front") {
        const int kind = layout.front[row][column];
        return kind > 0 ? StageFileWriter::FirstGidFront + kind - 1 : 0;
    }
    if (layer == "gim_ball") {
        const int code = layout.ball[row][column];
        return code > 0 ? StageFileWriter::FirstGidBall + code - 1 : 0;
    }
    if (layer == "gim_fall") {
        const int kind = layout.fall[row][column];
        const int pair = layout.warp[row][column];
        // Kinds 1 to 6 are single tiles, gids 501 to 506. Warps follow them in twos: pair 1 has
        // its entrance at 501 + 6 + 2 = 509 and its exit at 510.
        if (kind >= 1 && kind <= 6) return StageFileWriter::FirstGidFall + kind - 1;
        // Pair p is the local ids 6 + 2p (entrance) and 7 + 2p (exit).
        if (kind == 7) return StageFileWriter::FirstGidFall + 6 + 2 * pair;
        if (kind == 8) return StageFileWriter::FirstGidFall + 7 + 2 * pair;
        return 0;
    }
    // Whatever name was not matched above is taken as an outline layer, and a name other than the
    // tate one as yoko.
    const bool tate = layer == "frame_line_tate";
    const Grid& drawn = tate ? layout.tate : layout.yoko;
    // A drawn outline wins over the computed one, and the choice is made for each layer on its
    // own. A grid that is not empty must cover the full board, as it is indexed without a check.
    if (!drawn.empty()) {
        const int line = drawn[row][column];
        return line < 0 ? 0 : StageFileWriter::FirstGidFrameLine + line;
    }
    // Cells outside the grid count as missing, so the outline code can ask about neighbours beyond
    // the board's edge.
    const auto exists = [&](int r, int c) { return layout.exists(r, c); };
    const int line = tate ? StageOutline::tateOf(exists, row, column)
                          : StageOutline::yokoOf(exists, row, column);
    return line < 0 ? 0 : StageFileWriter::FirstGidFrameLine + line;
}

// Where a property goes in the file: the rules in the order the reader takes them, then the
// conditions by their number, then anything else as it came. A file saved by the Tiled editor
// (which sorts its properties by name) so comes back in the same order.
long propertyRank(const std::string& key) {
    static const char* const rules[] = {
        "ball_type_count", "bakudan_count", "span_add_bakudan", "span_add_wall_choco",
        "step_limit",      "time_limit",    "score_0",          "score_1",
        "score_2"};
    for (long index = 0; index < static_cast<long>(std::size(rules)); ++index)
        if (key == rules[index]) return index;
    for (const std::string prefix : {"clear_type_", "clear_value_"}) {
        // rfind with position 0 tests only the start of the key, so it serves as a "starts with".
        if (key.rfind(prefix, 0) != 0 || !isNumber(key.substr(prefix.size()))) continue;
        const long number = std::atol(key.c_str() + prefix.size());
        // Puts each type directly before its value: clear_type_0 is 100, clear_value_0 is 101,
        // clear_type_1 is 102. The limit on the number keeps the highest rank at 200099, below the
        // 1000000 of unknown keys.
        if (number >= 0 && number < 100000)
            return 100 + 2 * number + (prefix == "clear_value_" ? 1 : 0);
    }
    return 1000000;
}

}  // namespace

// A new layout is a full board without holes or gimmicks. The outline grids stay empty, which
// makes the writer compute the outline.
StageLayout::StageLayout(int width, int height)
    : width(width),
      height(height),
      bg(grid(width, height, 1)),
      back(grid(width, height, 0)),
      front(grid(width, height, 0)),
      ball(grid(width, height, 0)),
      fall(grid(width, height, 0)),
      warp(grid(width, height, 0)) {}

// Replaces the value in place, so a key keeps its position and is not entered twice.
void StageLayout::setProperty(const std::string& key, const std::string& value) {
    for (auto& entry : properties) {
        if (entry.first == key) {
            entry.second = value;
            return;
        }
    }
    properties.emplace_back(key, value);
}

void StageLayout::removeProperty(const std::string& key) {
    std::erase_if(properties, [&](const auto& entry) { return entry.first == key; });
}

// An absent key and a key set to "" look the same to the caller.
std::string StageLayout::property(const std::string& key) const {
    for (const auto& entry : properties)
        if (entry.first == key) return entry.second;
    return "";
}

std::string StageFileWriter::write(const StageLayout& layout) {
    rapidjson::StringBuffer buffer;
    Writer writer(buffer);
    writer.SetIndent(' ', 1);
    writer.SetFormatOptions(rapidjson::kFormatSingleLineArray);
    writer.StartObject();
    writer.Key("width");
    writer.Int(layout.width);
    writer.Key("height");
    writer.Int(layout.height);
    writer.Key("tilewidth");
    writer.Int(70);
    writer.Key("tileheight");
    writer.Int(70);
    writer.Key("orientation");
    writer.String("orthogonal");
    writer.Key("renderorder");
    writer.String("right-down");
    writer.Key("version");
    writer.String("1.2");
    writer.Key("tiledversion");
    writer.String("1.2.4");
    writer.Key("type");
    writer.String("map");
    writer.Key("infinite");
    writer.Bool(false);

    writer.Key("properties");
    writer.StartObject();
    std::vector<std::pair<std::string, std::string>> properties = layout.properties;
    // The sort has to be stable: unknown keys share one rank and would otherwise lose the order
    // they came in.
    std::stable_sort(properties.begin(), properties.end(), [](const auto& a, const auto& b) {
        return propertyRank(a.first) < propertyRank(b.first);
    });
    for (const auto& [key, value] : properties) {
        writer.Key(key.c_str());
        // Numeric text is written as a JSON number, but a clear type stays a string even if it
        // looks like a number.
        if (key.rfind("clear_type_", 0) != 0 && isNumber(value)) {
            writer.Int(std::atoi(value.c_str()));
        } else {
            writer.String(value.c_str());
        }
    }
    writer.EndObject();

    writer.Key("tilesets");
    writer.StartArray();
    // The first gids lie 100 apart, the same constants gidOf adds, so the two cannot drift apart.
    const std::pair<const char*, int> tilesets[] = {
        {"bg", FirstGidBg},         {"gim_back", FirstGidBack},        {"gim_front", FirstGidFront},
        {"gim_ball", FirstGidBall}, {"frame_line", FirstGidFrameLine}, {"gim_fall", FirstGidFall}};
    for (const auto& [name, firstGid] : tilesets) {
        writer.StartObject();
        writer.Key("name");
        writer.String(name);
        writer.Key("firstgid");
        writer.Int(firstGid);
        writer.EndObject();
    }
    writer.EndArray();

    writer.Key("layers");
    writer.StartArray();
    const char* const layers[] = {"bg",       "gim_back",        "gim_fall",       "gim_front",
                                  "gim_ball", "frame_line_tate", "frame_line_yoko"};
    int id = 1;
    for (const char* name : layers) {
        writer.StartObject();
        writer.Key("name");
        writer.String(name);
        writer.Key("type");
        writer.String("tilelayer");
        writer.Key("width");
        writer.Int(layout.width);
        writer.Key("height");
        writer.Int(layout.height);
        writer.Key("x");
        writer.Int(0);
        writer.Key("y");
        writer.Int(0);
        writer.Key("opacity");
        writer.Int(1);
        writer.Key("visible");
        writer.Bool(true);
        writer.Key("id");
        writer.Int(id++);
        writer.Key("data");
        writer.StartArray();
        // Tiled order: the top row of the board first.
        for (int row = layout.height - 1; row >= 0; --row)
            for (int column = 0; column < layout.width; ++column)
                writer.Int(gidOf(layout, name, row, column));
        writer.EndArray();
        writer.EndObject();
    }
    writer.EndArray();
    writer.EndObject();
    // The size is passed along so the text is copied without searching for its end; the file ends
    // with a newline.
    return std::string(buffer.GetString(), buffer.GetSize()) + "\n";
}

bool StageFileWriter::writeFile(const StageLayout& layout, const std::string& path) {
    return engine::FileUtils::shared().writeText(path, write(layout));
}
