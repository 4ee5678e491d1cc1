// The pictures of the twenty tutorial lessons: each a little board that shows what its lesson
// teaches (the move that lines up four, two bombs swapped together, the boss eating sweets ...),
// put together from the board's own pictures, so the lessons show what the player will see.
#include <cairo.h>

#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "Generators.h"
#include "Shapes.h"

namespace assetgen {

namespace {

// One lesson. Rows from the top; cells are space-separated tokens:
//   0-5   a candy of that colour        h3 v3   a line bomb (across, down) of colour 3
//   c3    a circle bomb                  s3      a stick bomb
//   k3    a countdown bomb               m       a miracle bomb     w   a wheel
//   j3    colour 3 on jelly              n3      colour 3 in a net
//   b2    a block of two layers          f       a waffle           d   a drop
//   .     nothing
// A cell may also carry "x" (a drop exit below it), "p" (a warp in below it) or "q" (a warp out
// above it), as in "3x".
struct Lesson {
    std::array<const char*, 3> rows;
    int moveRow = -1, moveColumn = -1;
    char direction = 0;               // 'U', 'D', 'L', 'R': the swap drawn as an arrow
    int tapRow = -1, tapColumn = -1;  // a finger taps this cell
    int item = 0;                     // the in-play item (1..8) shown in the corner
    const char* result = nullptr;     // the piece the move makes, shown in the corner
    bool boss = false;                // the boss watches from the corner
    int sparkles = 0;                 // cells the fairy picks
};

const Lesson kLessons[20] = {
    // 1: three in a row.
    {{"1 2 3 4 5", "0 0 1 3 2", "3 4 0 2 1"}, 2, 2, 'U'},
    // 2: four make a line bomb.
    {{"1 2 3 4 5", "0 0 3 0 4", "2 1 0 4 3"}, 2, 2, 'U', -1, -1, 0, "h0"},
    // 3: five make a miracle bomb.
    {{"1 2 3 4 5", "0 0 3 0 0", "1 2 0 4 3"}, 2, 2, 'U', -1, -1, 0, "m"},
    // 4: crossing lines make a circle bomb.
    {{"4 1 0 3 4", "3 2 0 4 1", "0 0 3 0 2"}, 2, 3, 'L', -1, -1, 0, "c0"},
    // 5: two bombs swapped together.
    {{"2 3 4 1 5", "1 h0 c2 3 4", "3 4 1 5 2"}, 1, 1, 'R'},
    // 6: the fork takes one sweet.
    {{"1 2 3 4 5", "0 3 k2 3 1", "3 4 0 2 1"}, -1, -1, 0, 1, 2, 1},
    // 7: clearing on jelly.
    {{"2 3 4 5 0", "j1 j1 j4 j3 j2", "2 3 1 4 0"}, 2, 2, 'U'},
    // 8: a bomb from the start.
    {{"1 2 3 4 5", "0 c3 1 4 2", "3 4 0 2 1"}, -1, -1, 0, -1, -1, 5},
    // 9: drops down to the exits.
    {{"1 d 3 4 5", "0 2 1 3 2", "3 4x 0 2 1"}, 0, 1, 'D'},
    // 10: a miracle bomb from the start.
    {{"1 2 3 4 5", "0 3 m 1 2", "3 4 0 2 1"}, -1, -1, 0, -1, -1, 6},
    // 11: the boss eats the sweets cleared.
    {{"1 2 3 4 5", "0 0 1 3 2", "3 4 0 2 1"}, 2, 2, 'U', -1, -1, 0, nullptr, true},
    // 12: three stick bombs from the start.
    {{"1 s2 3 4 5", "0 3 1 s4 2", "s0 4 0 2 1"}, -1, -1, 0, -1, -1, 7},
    // 13: a wheel from the start.
    {{"1 2 3 4 5", "0 3 w 1 2", "3 4 0 2 1"}, -1, -1, 0, -1, -1, 8},
    // 14: the decoration turns a sweet into a bomb.
    {{"1 2 3 4 5", "0 3 4 1 2", "3 4 0 2 1"}, -1, -1, 0, 1, 2, 2, "h4"},
    // 15: blocks break beside a line.
    {{"b2 b2 b2 b2 b2", "1 1 3 1 4", "2 3 1 0 4"}, 2, 2, 'U'},
    // 16: the fairy clears sweets at random.
    {{"1 2 3 4 5", "0 3 4 1 2", "3 4 0 2 1"}, -1, -1, 0, -1, -1, 3, nullptr, false, 10},
    // 17: a sweet in a net lined up with two more.
    {{"2 3 4 5 1", "n0 0 3 4 1", "2 1 0 3 4"}, 2, 2, 'U'},
    // 18: countdown bombs cleared in time.
    {{"1 3 4 5 0", "k2 2 3 4 1", "1 3 2 0 4"}, 2, 2, 'U'},
    // 19: waffles break beside a line.
    {{"f f f 2 5", "1 1 3 1 4", "2 3 1 0 4"}, 2, 2, 'U'},
    // 20: warps send sweets elsewhere.
    {{"1 2 3q 4 5", "0 3 4 1 2", "3 4p 0 2 1"}, -1, -1, 0},
};

constexpr double kCell = 48, kLeft = 16, kTop = 38;

class Pictures {
public:
    explicit Pictures(const std::filesystem::path& root) : root_(root) {}
    ~Pictures() {
        for (auto& [name, surface] : loaded_) cairo_surface_destroy(surface);
    }
    // Draws the picture centred on (x, y) scaled to `size` wide; false when it is missing.
    bool draw(cairo_t* cr, const std::string& name, double x, double y, double size) {
        cairo_surface_t* surface = get(name);
        if (!surface) return false;
        const double w = cairo_image_surface_get_width(surface);
        const double h = cairo_image_surface_get_height(surface);
        const double scale = size / w;
        cairo_save(cr);
        cairo_translate(cr, x - w * scale / 2, y - h * scale / 2);
        cairo_scale(cr, scale, scale);
        cairo_set_source_surface(cr, surface, 0, 0);
        cairo_paint(cr);
        cairo_restore(cr);
        return true;
    }
    // Draws the part (sx, sy, sw, sh) of the picture centred on (x, y), `size` wide.
    void drawPart(cairo_t* cr, const std::string& name, double sx, double sy, double sw, double sh,
                  double x, double y, double size) {
        cairo_surface_t* surface = get(name);
        if (!surface) return;
        const double scale = size / sw;
        cairo_save(cr);
        cairo_translate(cr, x - sw * scale / 2, y - sh * scale / 2);
        cairo_scale(cr, scale, scale);
        cairo_rectangle(cr, 0, 0, sw, sh);
        cairo_clip(cr);
        cairo_set_source_surface(cr, surface, -sx, -sy);
        cairo_paint(cr);
        cairo_restore(cr);
    }
    bool missing() const { return missing_; }

private:
    cairo_surface_t* get(const std::string& name) {
        for (auto& [known, surface] : loaded_)
            if (known == name) return surface;
        cairo_surface_t* surface = cairo_image_surface_create_from_png((root_ / name).c_str());
        if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(surface);
            std::fprintf(stderr, "assetgen: lessons: no %s\n", name.c_str());
            missing_ = true;
            return nullptr;
        }
        loaded_.push_back({name, surface});
        return surface;
    }
    std::filesystem::path root_;
    std::vector<std::pair<std::string, cairo_surface_t*>> loaded_;
    bool missing_ = false;
};

std::string ball(int colour, const std::string& form) {
    return "images/ball/" + candyKinds()[colour % 6].folder + "/" + form + ".png";
}

double centreX(int column) {
    return kLeft + column * kCell + kCell / 2;
}
double centreY(int row) {
    return kTop + row * kCell + kCell / 2;
}

// The piece a token names, drawn in the cell centred on (x, y).
void drawPiece(Pictures& pictures, cairo_t* cr, const std::string& token, double x, double y,
               double size) {
    if (token.empty() || token[0] == '.') return;
    const char kind = token[0];
    const int colour = token.size() > 1 && std::isdigit(static_cast<unsigned char>(token[1]))
                           ? token[1] - '0'
                           : (std::isdigit(static_cast<unsigned char>(kind)) ? kind - '0' : 0);
    switch (kind) {
        case 'h':
            pictures.draw(cr, ball(colour, "ball_h"), x, y, size);
            return;
        case 'v':
            pictures.draw(cr, ball(colour, "ball_v"), x, y, size);
            return;
        case 'c':
            pictures.draw(cr, ball(colour, "ball_c"), x, y, size);
            return;
        case 's':
            pictures.draw(cr, ball(colour, "ball_s"), x, y, size);
            return;
        case 'k':
            pictures.draw(cr, ball(colour, "ball_b"), x, y, size);
            return;
        case 'm':
            pictures.draw(cr, "images/ball/bomb_miracle.png", x, y, size);
            return;
        case 'w':
            pictures.draw(cr, "images/ball/item_wheel.png", x, y, size);
            return;
        case 'd':
            pictures.draw(cr, "images/ball/block_5.png", x, y, size);
            return;
        case 'f':
            pictures.draw(cr, "images/ball/block_8.png", x, y, size);
            return;
        case 'b':
            pictures.draw(cr, "images/ball/block_" + std::to_string(colour) + ".png", x, y, size);
            return;
        case 'j':
            pictures.draw(cr, "images/play_stage/gimmick_back/1.png", x, y, kCell);
            pictures.draw(cr, ball(colour, "ball"), x, y, size);
            return;
        case 'n':
            pictures.draw(cr, ball(colour, "ball"), x, y, size);
            pictures.draw(cr, "images/play_stage/gimmick_front/1.png", x, y, kCell);
            return;
        default:
            pictures.draw(cr, ball(colour, "ball"), x, y, size);
    }
}

void drawArrow(cairo_t* cr, double x0, double y0, double x1, double y1) {
    const double dx = x1 - x0, dy = y1 - y0, length = std::hypot(dx, dy);
    const double ux = dx / length, uy = dy / length;
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    for (const auto& [width, colour] :
         {std::pair{11.0, kWhite}, std::pair{6.0, Colour::rgb(255, 70, 130)}}) {
        cairo_set_line_width(cr, width);
        setColour(cr, colour);
        cairo_move_to(cr, x0, y0);
        cairo_line_to(cr, x1, y1);
        cairo_move_to(cr, x1 - ux * 12 - uy * 9, y1 - uy * 12 + ux * 9);
        cairo_line_to(cr, x1, y1);
        cairo_line_to(cr, x1 - ux * 12 + uy * 9, y1 - uy * 12 - ux * 9);
        cairo_stroke(cr);
    }
}

// The corner card beside the board: what the lesson brings or makes.
void drawCorner(cairo_t* cr, double x, double y) {
    roundedRectangle(cr, x - 34, y - 34, 68, 68, 14);
    setColour(cr, kWhite.withAlpha(0.85));
    cairo_fill_preserve(cr);
    setColour(cr, Colour::rgb(220, 150, 200));
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);
}

void paintLesson(Pictures& pictures, Canvas& canvas, const Lesson& lesson) {
    cairo_t* cr = canvas.cr();
    const double w = canvas.width(), h = canvas.height();
    roundedRectangle(cr, 4, 4, w - 8, h - 8, 22);
    setColour(cr, Colour::rgb(255, 240, 248));
    cairo_fill_preserve(cr);
    setColour(cr, Colour::rgb(220, 150, 200));
    cairo_set_line_width(cr, 4);
    cairo_stroke(cr);
    std::array<std::vector<std::string>, 3> cells;
    for (int row = 0; row < 3; ++row) {
        std::istringstream words(lesson.rows[row]);
        for (std::string token; words >> token;) cells[row].push_back(token);
    }
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 5; ++column)
            pictures.draw(
                cr, "images/play_stage/bg_tile/" + std::to_string((row + column) % 2 + 1) + ".png",
                centreX(column), centreY(row), kCell);
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 5 && column < static_cast<int>(cells[row].size()); ++column) {
            const std::string& token = cells[row][column];
            drawPiece(pictures, cr, token, centreX(column), centreY(row), kCell * 0.9);
            if (token.find('x') != std::string::npos)
                pictures.draw(cr, "images/play_stage/gimmick_fall/fall_0.png", centreX(column),
                              centreY(row) + kCell * 0.62, kCell);
            if (token.find('p') != std::string::npos)
                pictures.draw(cr, "images/play_stage/gimmick_fall/warp_enter_0.png",
                              centreX(column), centreY(row) + kCell * 0.55, kCell);
            if (token.find('q') != std::string::npos)
                pictures.draw(cr, "images/play_stage/gimmick_fall/warp_exit_0.png", centreX(column),
                              centreY(row) - kCell * 0.55, kCell);
        }
    }
    if (lesson.direction) {
        int toRow = lesson.moveRow, toColumn = lesson.moveColumn;
        if (lesson.direction == 'U') --toRow;
        if (lesson.direction == 'D') ++toRow;
        if (lesson.direction == 'L') --toColumn;
        if (lesson.direction == 'R') ++toColumn;
        drawArrow(cr, centreX(lesson.moveColumn), centreY(lesson.moveRow), centreX(toColumn),
                  centreY(toRow));
    }
    // The warp lesson: where a sweet that falls in comes out.
    if (std::string(lesson.rows[2]).find('p') != std::string::npos) {
        cairo_set_line_width(cr, 5);
        setColour(cr, Colour::rgb(120, 90, 230));
        cairo_set_dash(cr, (const double[]){8, 6}, 2, 0);
        cairo_move_to(cr, centreX(1), centreY(2) + kCell * 0.55);
        cairo_curve_to(cr, centreX(1) - 10, h - 4, 12, h / 2, centreX(2),
                       centreY(0) - kCell * 0.55);
        cairo_stroke(cr);
        cairo_set_dash(cr, nullptr, 0, 0);
    }
    // The fairy's picks: ten sweets with a sparkle.
    for (int k = 0; k < lesson.sparkles; ++k) {
        const int cell = (k * 7 + 3) % 15;
        paintTwinkle(cr, centreX(cell % 5) + 12, centreY(cell / 5) - 12, 12,
                     Colour::rgb(255, 230, 90));
    }
    const double cornerX = kLeft + 5 * kCell + (w - kLeft - 5 * kCell) / 2, cornerY = h / 2;
    if (lesson.item || lesson.result || lesson.boss) drawCorner(cr, cornerX, cornerY);
    if (lesson.item)
        pictures.draw(cr, "images/item/item_" + std::to_string(lesson.item) + ".png", cornerX,
                      cornerY, 60);
    if (lesson.result) drawPiece(pictures, cr, lesson.result, cornerX, cornerY, 56);
    if (lesson.boss) {
        // The first boss, put together from its skeleton's atlas, eating what the line clears.
        const std::string atlas = "editor_res/spine/boss_blue/boss_1.png";
        pictures.drawPart(cr, atlas, 4, 4, 126, 106, cornerX, cornerY, 60);
        pictures.drawPart(cr, atlas, 328, 2, 24, 26, cornerX - 12, cornerY - 12, 14);
        pictures.drawPart(cr, atlas, 328, 2, 24, 26, cornerX + 12, cornerY - 12, 14);
        pictures.drawPart(cr, atlas, 278, 2, 48, 30, cornerX, cornerY + 10, 28);
        drawArrow(cr, centreX(3) + 6, centreY(1) - 6, cornerX - 32, cornerY);
    }
    if (lesson.tapRow >= 0) {
        paintGlow(cr, centreX(lesson.tapColumn), centreY(lesson.tapRow), kCell * 0.6,
                  kWhite.withAlpha(0.7));
        pictures.draw(cr, "images/tutorial/finger.png", centreX(lesson.tapColumn) + 14,
                      centreY(lesson.tapRow) + 22, 44);
    }
}

}  // namespace

bool writeLessons(AssetWriter& writer) {
    Pictures pictures(writer.root());
    for (int lesson = 1; lesson <= 20; ++lesson) {
        Canvas canvas(340, 220);
        paintLesson(pictures, canvas, kLessons[lesson - 1]);
        char name[40];
        std::snprintf(name, sizeof name, "images/tutorial/%d.png", lesson);
        if (!writer.writePicture(name, canvas)) return false;
    }
    return !pictures.missing();
}

}  // namespace assetgen
