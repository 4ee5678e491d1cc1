/*
 * Builds two PNG previews from pictures that are already on disk: a labelled grid of the image
 * entries and a mock nine by nine board. Both join file names to the writer's root, load each PNG
 * into a short-lived Picture, paint it with place() and end in save(), whose result they return.
 * The pictures must therefore be written before either function runs. One that fails to load is
 * left out without a message, so a true result only means that the preview itself was written.
 */
#include "ContactSheet.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "Generators.h"

namespace assetgen {

namespace {

// Each Picture holds one reference to its surface and gives it up in the destructor. It is passed
// by reference and returned only straight from the expression that builds it, where no copy is
// made.
struct Picture {
    cairo_surface_t* surface = nullptr;
    // For a missing or damaged file cairo returns a surface in an error state rather than null, so
    // the destructor can run either way and ok() tells the two apart.
    explicit Picture(const std::string& path)
        : surface(cairo_image_surface_create_from_png(path.c_str())) {}
    ~Picture() { cairo_surface_destroy(surface); }
    bool ok() const { return cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS; }
    int width() const { return cairo_image_surface_get_width(surface); }
    int height() const { return cairo_image_surface_get_height(surface); }
};

bool save(Canvas& canvas, const std::string& path) {
    // Drawing may still be pending on the surface, so it is flushed before the pixels are read for
    // the PNG.
    cairo_surface_flush(canvas.surface());
    if (cairo_surface_write_to_png(canvas.surface(), path.c_str()) != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "assetgen: %s: cannot write\n", path.c_str());
        return false;
    }
    return true;
}

// Draws the picture centred on (cx, cy), scaled by `scale`, turned by `rotation`.
void place(cairo_t* cr, const Picture& picture, double cx, double cy, double scaleX, double scaleY,
           double rotation = 0) {
    if (!picture.ok()) return;
    cairo_save(cr);
    // Cairo applies the last transform to the drawing first: the picture is scaled, then turned
    // about its own centre, then moved to (cx, cy). Another order would swing it around the canvas
    // origin or scale its position.
    cairo_translate(cr, cx, cy);
    cairo_rotate(cr, rotation);
    cairo_scale(cr, scaleX, scaleY);
    // The source is anchored in the coordinates in force now, so it has to be set after the
    // transforms. The offset of minus half the size puts the picture's middle at the origin.
    cairo_set_source_surface(cr, picture.surface, -picture.width() / 2.0, -picture.height() / 2.0);
    // The filter belongs to the source pattern that the line above has just created, so it can't
    // be set any earlier.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BEST);
    cairo_paint(cr);
    cairo_restore(cr);
}

}  // namespace

bool writeContactSheet(const AssetWriter& writer, const std::string& path) {
    std::vector<const AssetWriter::Entry*> pictures;
    for (const auto& entry : writer.entries())
        if (entry.kind == "image") pictures.push_back(&entry);
    // Sorting by full name keeps pictures of one folder next to each other and makes the layout
    // independent of the order in which they were written.
    std::sort(pictures.begin(), pictures.end(),
              [](const auto* a, const auto* b) { return a->name < b->name; });
    const int columns = 14, cellW = 136, cellH = 156;
    // Rounds up to whole rows: 28 pictures give 41 / 14 = 2 rows, 29 give 42 / 14 = 3. With no
    // pictures there are 0 rows and the sheet is just the 8 pixel strip at the bottom.
    const int rows = int(pictures.size() + columns - 1) / columns;
    Canvas sheet(columns * cellW, rows * cellH + 8);
    cairo_t* cr = sheet.cr();
    setColour(cr, Colour::rgb(58, 40, 84));
    cairo_paint(cr);
    for (size_t i = 0; i < pictures.size(); ++i) {
        const int x = int(i % columns) * cellW, y = int(i / columns) * cellH;
        // Checkerboard behind the picture so transparent parts are visible.
        for (int cy = 0; cy < 8; ++cy)
            for (int cx = 0; cx < 8; ++cx) {
                // Eight squares of 16 pixels make a 128 pixel board with a 4 pixel margin in the
                // 136 pixel cell. Its middle is at 4 + 64 = 68, which is where the picture is
                // centred below.
                cairo_rectangle(cr, x + 4 + cx * 16, y + 4 + cy * 16, 16, 16);
                setColour(cr, (cx + cy) % 2 ? Colour::rgb(96, 74, 124) : Colour::rgb(120, 96, 150));
                cairo_fill(cr);
            }
        Picture picture((writer.root() / pictures[i]->name).string());
        // Shrinks to fit the 128 pixel board but never enlarges. A 480x120 banner gets min(1,
        // 0.267, 1) and shows at 128x32. The max with 1 prevents a division by zero when a picture
        // has no size.
        double fit = std::min(
            {1.0, 128.0 / std::max(1, picture.width()), 128.0 / std::max(1, picture.height())});
        place(cr, picture, x + 68, y + 68, fit, fit);
        std::string label = pictures[i]->name;
        if (label.rfind("images/", 0) == 0) label = label.substr(7);
        char size[32];
        // Two 32-bit numbers with signs, the x and the end mark need at most 24 bytes, so the
        // buffer can't cut the text.
        std::snprintf(size, sizeof size, "%dx%d", pictures[i]->width, pictures[i]->height);
        cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                               CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, 8.5);
        setColour(cr, kWhite);
        cairo_move_to(cr, x + 4, y + 142);
        // A long label keeps its end, where the file name is.
        // "play_stage/gimmick_fall/warp_enter_0.png" has 40 characters, so the last 29 remain:
        // "…gimmick_fall/warp_enter_0.png".
        cairo_show_text(cr, label.size() > 30 ? ("…" + label.substr(label.size() - 29)).c_str()
                                              : label.c_str());
        setColour(cr, Colour::rgb(200, 190, 220));
        cairo_move_to(cr, x + 4, y + 152);
        cairo_show_text(cr, size);
    }
    return save(sheet, path);
}

bool writeBoardPreview(const AssetWriter& writer, const std::string& path) {
    const int cells = 9, cell = kCellSize;
    const int margin = 60;
    // The board has a 60 pixel margin on all sides; the canvas adds 120 pixels of height for the
    // header, which is why centre() starts its y at 120 + margin.
    const int side = cells * cell + margin * 2;
    Canvas canvas(side, side + 120);
    cairo_t* cr = canvas.cr();
    cairo_pattern_t* sky = cairo_pattern_create_linear(0, 0, 0, side + 120);
    addStop(sky, 0, Colour::rgb(255, 190, 220));
    addStop(sky, 1, Colour::rgb(150, 110, 220));
    cairo_set_source(cr, sky);
    cairo_paint(cr);
    cairo_pattern_destroy(sky);
    auto picture = [&](const std::string& name) {
        return Picture((writer.root() / name).string());
    };
    // Cell centre in picture space; row 0 is the bottom row.
    auto centre = [&](int row, int column) {
        return std::pair{margin + column * cell + cell / 2.0,
                         120 + margin + (cells - 1 - row) * cell + cell / 2.0};
    };
    // Defines the board's shape: all cells except a hole in the middle and the top left corner.
    // Positions off the board count as absent, so the frame code can ask about neighbours without
    // range checks. The literal 9 has to agree with cells.
    auto exists = [](int row, int column) {
        if (row < 0 || column < 0 || row >= 9 || column >= 9) return false;
        return !(row == 4 && column == 4) && !(row == 8 && column == 0);
    };
    // Header: gauge, stars and a few condition icons.
    {
        Picture track = picture("images/play/bg_gauge.png"),
                gauge = picture("images/play/gauge.png");
        // The gauge goes over its track with the same centre and scale; the two rings line up only
        // that way.
        place(cr, track, 110, 70, 0.5, 0.5);
        place(cr, gauge, 110, 70, 0.5, 0.5);
        Picture star = picture("images/play/star.png");
        place(cr, star, 72, 46, 0.6, 0.6);
        Picture jelly = picture("images/play_stage/gimmick_back/1.png");
        place(cr, jelly, 260, 60, 0.9, 0.9);
        Picture icon = picture("images/ball/bomb_lc.png");
        place(cr, icon, 340, 60, 0.55, 0.55);
        Picture drop = picture("images/ball/block_5.png");
        place(cr, drop, 420, 60, 0.55, 0.55);
        Picture message = picture("images/message/juicy.png");
        place(cr, message, 600, 60, 0.45, 0.45);
    }
    Picture tile1 = picture("images/play_stage/bg_tile/1.png");
    Picture tile2 = picture("images/play_stage/bg_tile/2.png");
    Picture jelly = picture("images/play_stage/gimmick_back/1.png");
    Picture doubleJelly = picture("images/play_stage/gimmick_back/2.png");
    for (int row = 0; row < cells; ++row)
        for (int column = 0; column < cells; ++column) {
            if (!exists(row, column)) continue;
            auto [x, y] = centre(row, column);
            // Layers are painted from back to front: tiles, jelly, balls, front gimmicks, fall
            // markers, frame. Moving a loop changes what covers what.
            place(cr, (row + column) % 2 ? tile2 : tile1, x, y, 1, 1);
            if (row <= 1 && column >= 2 && column <= 6)
                place(cr, row == 0 ? doubleJelly : jelly, x, y, 1, 1);
        }
    // Balls: a scatter of every kind.
    std::map<std::pair<int, int>, std::string> special = {
        {{6, 2}, "images/ball/red/ball_h.png"},    {{6, 6}, "images/ball/blue/ball_v.png"},
        {{5, 1}, "images/ball/yellow/ball_c.png"}, {{2, 7}, "images/ball/green/ball_s.png"},
        {{3, 3}, "images/ball/bomb_miracle.png"},  {{5, 5}, "images/ball/item_wheel.png"},
        {{7, 3}, "images/ball/pink/ball_b.png"},   {{7, 7}, "images/ball/block_1.png"},
        {{7, 8}, "images/ball/block_2.png"},       {{6, 8}, "images/ball/block_3.png"},
        {{5, 8}, "images/ball/block_4.png"},       {{8, 4}, "images/ball/block_5.png"},
        {{8, 5}, "images/ball/block_6.png"},       {{2, 0}, "images/ball/block_7.png"},
        {{1, 0}, "images/ball/block_7.png"},       {{4, 0}, "images/ball/block_8.png"},
        {{3, 0}, "images/ball/block_8.png"},       {{2, 4}, "images/ball/purple/ball_b.png"}};
    // A picture kBallImageSize pixels wide comes out 66.5 pixels wide here; names with block_,
    // bomb_ or item_ drop the 0.95 and fill 70.
    const double ballScale = 70.0 / kBallImageSize * 0.95;
    for (int row = 0; row < cells; ++row)
        for (int column = 0; column < cells; ++column) {
            if (!exists(row, column)) continue;
            auto [x, y] = centre(row, column);
            auto it = special.find({row, column});
            std::string name;
            double scale = ballScale;
            if (it != special.end()) {
                name = it->second;
                if (name.find("block_") != std::string::npos ||
                    name.find("bomb_") != std::string::npos ||
                    name.find("item_") != std::string::npos)
                    scale = 70.0 / kBallImageSize;
            } else {
                static const char* folders[] = {"red", "blue", "yellow", "green", "pink", "purple"};
                // A fixed formula instead of random numbers, so the preview is the same on each
                // run. Row 2, column 1 gives (14 + 3 + 2) % 6 = 1, which is blue.
                name = std::string("images/ball/") +
                       folders[(row * 7 + column * 3 + row * column) % 6] + "/ball.png";
            }
            Picture ball = picture(name);
            place(cr, ball, x, y, scale, scale);
        }
    // Front gimmicks.
    const std::pair<std::pair<int, int>, std::string> fronts[] = {
        {{6, 3}, "images/play_stage/gimmick_front/1.png"},
        {{6, 4}, "images/play_stage/gimmick_front/1.png"},
        {{3, 5}, "images/play_stage/gimmick_front/2.png"},
        {{3, 6}, "images/play_stage/gimmick_front/2.png"},
        {{5, 0}, "images/play_stage/gimmick_front/waffle_0.png"},
        {{0, 8}, "images/play_stage/gimmick_front/4.png"}};
    for (const auto& [cellPos, name] : fronts) {
        auto [x, y] = centre(cellPos.first, cellPos.second);
        Picture front = picture(name);
        place(cr, front, x, y, 1, 1);
    }
    // Fall markers: spawners on top, a drop exit at the bottom, a warp pair.
    Picture spawner = picture("images/play_stage/gimmick_fall/2.png");
    // Starts at column 1 because the top cell of column 0 is absent.
    for (int column = 1; column < cells; ++column) {
        auto [x, y] = centre(8, column);
        place(cr, spawner, x, y, 1, 1);
    }
    {
        auto [x, y] = centre(0, 4);
        Picture exitMark = picture("images/play_stage/gimmick_fall/fall_0.png");
        place(cr, exitMark, x, y + 12, 1, 1);
        // The warp pair sits directly above and below the hole at (4, 4), with the entrance
        // shifted down and the exit shifted up, both towards the hole.
        auto [ex, ey] = centre(5, 4);
        Picture enter = picture("images/play_stage/gimmick_fall/warp_enter_0.png");
        place(cr, enter, ex, ey + 12, 1, 1);
        auto [xx, xy] = centre(3, 4);
        Picture warpExit = picture("images/play_stage/gimmick_fall/warp_exit_0.png");
        place(cr, warpExit, xx, xy - 12, 1, 1);
    }
    // Frame: lines and corners as the stage loader numbers them.
    for (int row = 0; row < cells; ++row)
        for (int column = 0; column < cells; ++column) {
            auto [x, y] = centre(row, column);
            std::vector<std::string> pieces;
            // A side gets a line when its neighbour is absent, and opposite sides that are both
            // open share one combined piece. Cell (8, 1) has nothing to its left or above, so it
            // gets frame_line/0, frame_line/3 and frame_corner/0.
            if (exists(row, column)) {
                bool left = !exists(row, column - 1), right = !exists(row, column + 1);
                bool up = !exists(row + 1, column), down = !exists(row - 1, column);
                if (left && right)
                    pieces.push_back("frame_line/1");
                else if (left)
                    pieces.push_back("frame_line/0");
                else if (right)
                    pieces.push_back("frame_line/2");
                if (up && down)
                    pieces.push_back("frame_line/4");
                else if (up)
                    pieces.push_back("frame_line/3");
                else if (down)
                    pieces.push_back("frame_line/5");
                if (left && up) pieces.push_back("frame_corner/0");
                if (right && up) pieces.push_back("frame_corner/1");
                if (right && down) pieces.push_back("frame_corner/2");
                if (left && down) pieces.push_back("frame_corner/3");
            } else if (row > 0 && row < 8 && column > 0 && column < 8) {
                // An absent cell with the board all around it, here the central hole, carries the
                // four pieces 4 to 7 itself.
                pieces = {"frame_corner/4", "frame_corner/5", "frame_corner/6", "frame_corner/7"};
            } else if (row == 8 && column == 0) {
                // The missing top left cell meets the board only on its right and below, so one
                // piece is enough.
                pieces = {"frame_corner/6"};
            }
            for (const auto& piece : pieces) {
                Picture frame = picture("images/play_stage/" + piece + ".png");
                place(cr, frame, x, y, 1, 1);
            }
        }
    return save(canvas, path);
}

}  // namespace assetgen
