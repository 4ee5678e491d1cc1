// The tile sheets of the stage files' tilesets: one row of cell-sized tiles per tileset, tile N
// showing what local tile id N puts on the board, so that the Tiled editor shows a stage as the
// game draws it. Made from the board pictures already written, after the other groups.
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "Generators.h"

namespace assetgen {

namespace {

// One tile: a picture of the generated set (relative to the asset root), or a painting of its own
// for the codes that have no picture (random balls); an empty tile when both are empty.
struct Tile {
    std::string picture;
    std::function<void(Canvas&, double x)> paint;
    std::string label;  // drawn over the tile: the warp pair a warp tile belongs to
};

struct Sheet {
    std::string name;  // the tileset's name in the stage files
    std::vector<Tile> tiles;
};

const char* const kColours[] = {"red", "blue", "yellow", "green", "pink", "purple"};
// The six kinds of each colour's group of gim_ball codes: plain, vertical line, horizontal line,
// circle, stick and countdown bomb.
const char* const kBallKinds[] = {"ball", "ball_v", "ball_h", "ball_c", "ball_s", "ball_b"};
// What the random codes 38 to 47 carry, shown on a neutral ball with a question mark.
const char* const kRandomMarks[] = {"|", "-", "o", "/", "5", "M", "W", "A", "B", "#"};
// Warp pairs a stage may use: tiles for local ids 6 up to 6 + 2 x this.
constexpr int kWarpPairs = 12;

void paintRandomBall(Canvas& canvas, double x, const std::string& mark) {
    GlossStyle style;
    style.base = Colour::rgb(190, 184, 200);
    const double centre = kCellSize / 2.0;
    paintGlossyShape(
        canvas, [](cairo_t* cr) { cairo_arc(cr, 0, 0, 1, 0, 2 * 3.14159265358979); }, x + centre,
        centre, kCellSize * 0.4, style);
    paintOutlinedText(canvas.cr(), "?", x + centre, centre, kCellSize * 0.5, kWhite,
                      Colour::rgb(70, 60, 90), 3);
    if (!mark.empty())
        paintOutlinedText(canvas.cr(), mark, x + kCellSize * 0.78, kCellSize * 0.78,
                          kCellSize * 0.28, Colour::rgb(255, 230, 120), Colour::rgb(70, 60, 90), 2);
}

std::vector<Sheet> sheets() {
    const std::string board = "images/play_stage/";
    std::vector<Sheet> list;

    Sheet bg{"bg", {}};
    for (int number = 1; number <= 4; ++number)
        bg.tiles.push_back({board + "bg_tile/" + std::to_string(number) + ".png", {}, ""});
    list.push_back(bg);

    list.push_back(
        {"gim_back",
         {{board + "gimmick_back/1.png", {}, ""}, {board + "gimmick_back/2.png", {}, ""}}});

    Sheet front{"gim_front", {}};
    for (int type = 1; type <= 13; ++type) {
        std::string picture;
        if (type == 3)
            picture = board + "gimmick_front/waffle_0.png";  // as the board draws a waffle maker
        else if (type <= 7)
            picture = board + "gimmick_front/" + std::to_string(type) + ".png";
        else if (type >= 9 && type <= 12)
            picture = "images/ball/block_" + std::to_string(type - 8) + ".png";
        else if (type == 13)
            picture = board + "gimmick_front/waffle_3.png";
        front.tiles.push_back({picture, {}, ""});
    }
    list.push_back(front);

    Sheet ball{"gim_ball", {}};
    for (const char* colour : kColours)
        for (const char* kind : kBallKinds)
            ball.tiles.push_back(
                {std::string("images/ball/") + colour + "/" + kind + ".png", {}, ""});
    ball.tiles.push_back(
        {"", [](Canvas& canvas, double x) { paintRandomBall(canvas, x, ""); }, ""});
    for (const char* mark : kRandomMarks)
        ball.tiles.push_back(
            {"", [mark](Canvas& canvas, double x) { paintRandomBall(canvas, x, mark); }, ""});
    list.push_back(ball);

    Sheet frame{"frame_line", {}};
    for (int index = 0; index < 6; ++index)
        frame.tiles.push_back({board + "frame_line/" + std::to_string(index) + ".png", {}, ""});
    list.push_back(frame);

    Sheet fall{"gim_fall", {{board + "gimmick_fall/fall_0.png", {}, ""}}};
    for (int kind = 2; kind <= 6; ++kind)
        fall.tiles.push_back({board + "gimmick_fall/" + std::to_string(kind) + ".png", {}, ""});
    for (int pair = 0; pair < kWarpPairs; ++pair) {
        const std::string id = std::to_string(7 + 2 * pair);
        fall.tiles.push_back({board + "gimmick_fall/warp_enter_0.png", {}, id});
        fall.tiles.push_back({board + "gimmick_fall/warp_exit_0.png", {}, id});
    }
    list.push_back(fall);
    return list;
}

// Draws the picture scaled into the tile at x, keeping its proportions.
bool placePicture(Canvas& canvas, const std::string& path, double x) {
    cairo_surface_t* picture = cairo_image_surface_create_from_png(path.c_str());
    const bool ok = cairo_surface_status(picture) == CAIRO_STATUS_SUCCESS;
    if (ok) {
        const double width = cairo_image_surface_get_width(picture);
        const double height = cairo_image_surface_get_height(picture);
        const double scale = std::min(kCellSize / width, kCellSize / height);
        cairo_t* cr = canvas.cr();
        cairo_save(cr);
        cairo_translate(cr, x + (kCellSize - width * scale) / 2, (kCellSize - height * scale) / 2);
        cairo_scale(cr, scale, scale);
        cairo_set_source_surface(cr, picture, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BEST);
        cairo_paint(cr);
        cairo_restore(cr);
    }
    cairo_surface_destroy(picture);
    return ok;
}

}  // namespace

bool writeTileSheets(AssetWriter& writer) {
    bool ok = true;
    for (const Sheet& sheet : sheets()) {
        Canvas canvas(kCellSize * static_cast<int>(sheet.tiles.size()), kCellSize);
        for (std::size_t index = 0; index < sheet.tiles.size(); ++index) {
            const Tile& tile = sheet.tiles[index];
            const double x = kCellSize * static_cast<double>(index);
            if (!tile.picture.empty() &&
                !placePicture(canvas, (writer.root() / tile.picture).string(), x)) {
                std::fprintf(stderr, "assetgen: %s: cannot be read for the %s tile sheet\n",
                             tile.picture.c_str(), sheet.name.c_str());
                ok = false;
            }
            if (tile.paint) tile.paint(canvas, x);
            if (!tile.label.empty())
                paintOutlinedText(canvas.cr(), tile.label, x + kCellSize / 2.0, kCellSize * 0.72,
                                  kCellSize * 0.3, kWhite, Colour::rgb(40, 30, 70), 3);
        }
        ok = writer.writePicture("images/tiled/" + sheet.name + ".png", canvas) && ok;
    }
    return ok;
}

}  // namespace assetgen
