// The world map: eight sweets areas, each a tall picture in five pieces with a winding candy road,
// its decorations, a foreground layer and a chooser icon, plus the area layouts that put the 50
// stage buttons, the warp gates and the monsters on that road. The stage buttons, gates, header,
// map buttons and the chooser's pictures are drawn here too.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <future>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Generators.h"
#include "Shapes.h"

namespace assetgen {

namespace {

// Areas are numbered from 1 to this, while themes() is indexed from 0, hence the mapNo - 1 in the
// painters. The theme list needs one entry for each area.
constexpr int kMapCount = 8;
constexpr int kPieceCount = 5;
constexpr int kPieceWidth = 640;
constexpr int kPieceHeight = 1024;
constexpr double kMapHeight = kPieceCount * kPieceHeight;
constexpr int kStagesPerMap = 50;

// A plain aggregate filled by position in themes(), so reordering or inserting a field shifts the
// meaning of the values after it. Two colours that change places would raise no error from the
// compiler.
struct Theme {
    Colour skyTop, skyBottom;      // the picture's gradient, top of the area to its bottom
    Colour ground, groundDark;     // hills along the road
    Colour road, roadRim;          // the candy road
    Colour sprinkle;               // dots on the road and the ground
    // The numbers are the cases of paintDecoration. At least four are needed, since paintFront
    // reads entries 0 to 3; paintIcon shows entry 0. A number listed twice, as in {6, 0, 5, 6},
    // comes up twice as often when planArea picks at random.
    std::vector<int> decorations;  // which painters of decorate() the area uses
    Colour accent, accent2;        // decoration colours
};

// Areas in map order: sweets grassland, milky forest, juice sea, caramel desert, candy cave,
// snow marshmallow, honey beach, jelly jungle.
const std::vector<Theme>& themes() {
    // Built once, on the first call. The area threads may arrive here together; C++ makes them
    // wait while the first one initialises a local static, and afterwards the list is only read.
    static const std::vector<Theme> list = {
        {Colour::rgb(150, 220, 255),
         Colour::rgb(196, 240, 160),
         Colour::rgb(132, 214, 104),
         Colour::rgb(82, 170, 80),
         Colour::rgb(255, 182, 206),
         Colour::rgb(226, 92, 140),
         Colour::rgb(255, 255, 255),
         {0, 1, 2, 3},
         Colour::rgb(255, 96, 140),
         Colour::rgb(255, 214, 90)},
        {Colour::rgb(255, 244, 224),
         Colour::rgb(226, 196, 160),
         Colour::rgb(196, 150, 108),
         Colour::rgb(140, 96, 64),
         Colour::rgb(126, 78, 52),
         Colour::rgb(74, 42, 26),
         Colour::rgb(255, 236, 200),
         {1, 4, 7, 3},
         Colour::rgb(255, 250, 240),
         Colour::rgb(240, 140, 160)},
        {Colour::rgb(120, 214, 250),
         Colour::rgb(40, 140, 220),
         Colour::rgb(250, 226, 160),
         Colour::rgb(220, 180, 110),
         Colour::rgb(255, 180, 70),
         Colour::rgb(230, 110, 30),
         Colour::rgb(255, 250, 220),
         {5, 4, 0, 2},
         Colour::rgb(255, 120, 170),
         Colour::rgb(120, 240, 200)},
        {Colour::rgb(255, 226, 160),
         Colour::rgb(230, 160, 80),
         Colour::rgb(240, 190, 110),
         Colour::rgb(196, 130, 60),
         Colour::rgb(200, 110, 40),
         Colour::rgb(120, 60, 20),
         Colour::rgb(255, 240, 190),
         {3, 4, 6, 2},
         Colour::rgb(240, 120, 60),
         Colour::rgb(255, 230, 120)},
        {Colour::rgb(80, 50, 120),
         Colour::rgb(36, 20, 60),
         Colour::rgb(110, 70, 150),
         Colour::rgb(70, 40, 100),
         Colour::rgb(255, 130, 220),
         Colour::rgb(170, 40, 150),
         Colour::rgb(255, 230, 255),
         {6, 0, 5, 6},
         Colour::rgb(120, 230, 255),
         Colour::rgb(255, 120, 220)},
        {Colour::rgb(228, 244, 255),
         Colour::rgb(196, 224, 248),
         Colour::rgb(250, 252, 255),
         Colour::rgb(196, 214, 236),
         Colour::rgb(150, 230, 200),
         Colour::rgb(60, 160, 130),
         Colour::rgb(255, 255, 255),
         {7, 1, 5, 3},
         Colour::rgb(255, 190, 210),
         Colour::rgb(180, 220, 255)},
        {Colour::rgb(255, 236, 170),
         Colour::rgb(250, 200, 110),
         Colour::rgb(255, 216, 120),
         Colour::rgb(226, 166, 70),
         Colour::rgb(255, 196, 40),
         Colour::rgb(190, 120, 10),
         Colour::rgb(255, 250, 220),
         {1, 4, 2, 0},
         Colour::rgb(110, 200, 120),
         Colour::rgb(255, 130, 120)},
        {Colour::rgb(180, 240, 140),
         Colour::rgb(60, 160, 90),
         Colour::rgb(90, 190, 100),
         Colour::rgb(40, 120, 60),
         Colour::rgb(240, 70, 90),
         Colour::rgb(150, 20, 50),
         Colour::rgb(255, 240, 200),
         {1, 5, 0, 1},
         Colour::rgb(255, 200, 60),
         Colour::rgb(250, 100, 180)},
    };
    return list;
}

struct Point {
    double x = 0, y = 0;  // map coordinates, y up from the bottom of the area
};

// The road: stage k (0 for the area's first) winds left and right on its way up.
Point stagePoint(int mapNo, int k) {
    // Stage 0 stands at y = 300 and stage 49 at 4800, about 91.8 apart. mapNo and k fully
    // determine the point, which is how the painted road and the layout's buttons agree without
    // sharing data.
    const double y = 300 + k * (kMapHeight - 620) / (kStagesPerMap - 1);
    // x stays between 135 and 505, so the 74-wide road keeps clear of the picture's sides. One
    // full wave takes about ten stages, and the 1.3 per area starts each road at a different point
    // of the wave.
    const double x = 320 + 185 * std::sin(k * 0.62 + mapNo * 1.3);
    return {x, y};
}

// The gates stand in the clear band of the screen: above the bottom cloud, the front picture and
// the settings and scratch buttons when the map shows its bottom, below the header and the map and
// present buttons when it shows its top; each on the side of the road away from its neighbouring
// stages.
constexpr double kGateClearance = 310;

// Tries the left and the right column and keeps the one whose nearer stage is farther away. For
// area 1 at y = 310, stage 0 is near x = 498: the left column is about 358 from it and the right
// about 10, so the gate goes to 140. An equal score keeps the left, since the test is strict.
Point gateBeside(int mapNo, double y, int stage, int nextStage) {
    Point best{0, y};
    double bestDistance = -1;
    for (const double x : {140.0, 500.0}) {
        const Point a = stagePoint(mapNo, stage), b = stagePoint(mapNo, nextStage);
        const double distance =
            std::min(std::hypot(x - a.x, y - a.y), std::hypot(x - b.x, y - b.y));
        if (distance > bestDistance) bestDistance = distance, best.x = x;
    }
    return best;
}
Point startWarpPoint(int mapNo) {
    return gateBeside(mapNo, kGateClearance, 0, 1);
}
Point endWarpPoint(int mapNo) {
    return gateBeside(mapNo, kMapHeight - kGateClearance, kStagesPerMap - 1, kStagesPerMap - 2);
}

// Points of the whole road, from the gate at the bottom to the gate at the top.
std::vector<Point> roadPoints(int mapNo) {
    std::vector<Point> points;
    // The ends lie 80 outside the area, beyond the road's half width of 37, so the road runs off
    // the picture instead of stopping in a round cap. The first and last areas get both ends too,
    // although their layouts leave out one gate.
    points.push_back({startWarpPoint(mapNo).x, -80});
    points.push_back(startWarpPoint(mapNo));
    for (int k = 0; k < kStagesPerMap; ++k) points.push_back(stagePoint(mapNo, k));
    points.push_back(endWarpPoint(mapNo));
    points.push_back({endWarpPoint(mapNo).x, kMapHeight + 80});
    return points;
}

// A smooth curve through the points (Catmull-Rom as cubic Béziers), in picture coordinates of
// the piece whose bottom is at map height `bottom`.
void traceRoad(cairo_t* cr, const std::vector<Point>& points, double bottom) {
    auto px = [](const Point& p) { return p.x; };
    // Turns y over: map y equal to bottom lands on 1024, the picture's lower edge, and bottom +
    // 1024 lands on 0.
    auto py = [bottom](const Point& p) { return kPieceHeight - (p.y - bottom); };
    // Leaves the path for the caller to stroke. The whole road is traced for each piece, with the
    // same points and another bottom, so the curve and its dashes carry on across the seam.
    cairo_new_path(cr);
    cairo_move_to(cr, px(points[0]), py(points[0]));
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        // The first and last points stand in for their missing neighbours, so the index stays in
        // range and the curve still reaches both ends.
        const Point& p0 = points[i == 0 ? 0 : i - 1];
        const Point& p1 = points[i];
        const Point& p2 = points[i + 1];
        const Point& p3 = points[std::min(i + 2, points.size() - 1)];
        // A Catmull-Rom tangent is half the vector between the neighbours, and a Bézier handle is
        // a third of the tangent, which gives the sixth.
        const Point c1{p1.x + (p2.x - p0.x) / 6, p1.y + (p2.y - p0.y) / 6};
        const Point c2{p2.x - (p3.x - p1.x) / 6, p2.y - (p3.y - p1.y) / 6};
        cairo_curve_to(cr, px(c1), py(c1), px(c2), py(c2), px(p2), py(p2));
    }
}

// Measures to nine samples on each straight segment, not to the smooth curve, so the result is
// approximate; planArea adds a wide margin on top. With fewer than two points there is no segment
// and 1e9 comes back.
double distanceToRoad(const std::vector<Point>& points, double x, double y) {
    double best = 1e9;
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        const Point& a = points[i];
        const Point& b = points[i + 1];
        for (int s = 0; s <= 8; ++s) {
            const double t = s / 8.0;
            best = std::min(best, std::hypot(a.x + (b.x - a.x) * t - x, a.y + (b.y - a.y) * t - y));
        }
    }
    return best;
}

// --- decorations, each centred on (cx, cy) in picture coordinates, `r` its half-size -----------

void lollipop(Canvas& canvas, double cx, double cy, double r, const Theme& theme) {
    cairo_t* cr = canvas.cr();
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, r * 0.16);
    setColour(cr, Colour::rgb(250, 246, 236));
    cairo_move_to(cr, cx, cy);
    cairo_line_to(cr, cx, cy + r * 1.6);
    cairo_stroke(cr);
    paintGlossyShape(canvas, shapes::circle, cx, cy, r * 0.8, {theme.accent});
    cairo_set_line_width(cr, r * 0.14);
    setColour(cr, kWhite.withAlpha(0.85));
    for (int turn = 0; turn < 3; ++turn) {
        cairo_new_path(cr);
        cairo_arc(cr, cx, cy, r * (0.2 + 0.2 * turn), turn * 1.2, turn * 1.2 + 3.4);
        cairo_stroke(cr);
    }
    paintHighlight(cr, shapes::circle, cx, cy, r * 0.8, 0.6);
}

void tree(Canvas& canvas, double cx, double cy, double r, const Theme& theme) {
    cairo_t* cr = canvas.cr();
    roundedRectangle(cr, cx - r * 0.16, cy, r * 0.32, r * 1.1, r * 0.1);
    setColour(cr, theme.groundDark.darker(0.35));
    cairo_fill(cr);
    // The leaf colour is mixed from the area's own ground and second accent, so a tree suits its
    // area without a colour of its own in Theme.
    const Colour leaf = theme.ground.mix(theme.accent2, 0.25).darker(0.1);
    paintGlossyShape(canvas, shapes::circle, cx - r * 0.42, cy - r * 0.05, r * 0.55, {leaf});
    paintGlossyShape(canvas, shapes::circle, cx + r * 0.42, cy - r * 0.05, r * 0.55, {leaf});
    paintGlossyShape(canvas, shapes::circle, cx, cy - r * 0.45, r * 0.68, {leaf.lighter(0.1)});
    // Candy drops hanging in the crown.
    for (int i = 0; i < 3; ++i) {
        const double a = 0.7 + i * 1.9;
        paintGlossyShape(canvas, shapes::circle, cx + std::cos(a) * r * 0.45,
                         cy - r * 0.4 + std::sin(a) * r * 0.3, r * 0.12, {theme.accent});
    }
}

void cupcake(Canvas& canvas, double cx, double cy, double r, const Theme& theme) {
    cairo_t* cr = canvas.cr();
    const double xy[] = {cx - r * 0.7, cy,           cx + r * 0.7, cy,
                         cx + r * 0.5, cy + r * 0.8, cx - r * 0.5, cy + r * 0.8};
    roundedPolygon(cr, xy, 4, 0.12);
    setColour(cr, theme.accent2.darker(0.1));
    cairo_fill(cr);
    setColour(cr, theme.accent2.darker(0.35));
    cairo_set_line_width(cr, 3);
    for (int i = -2; i <= 2; ++i) {
        cairo_move_to(cr, cx + i * r * 0.26, cy + r * 0.05);
        cairo_line_to(cr, cx + i * r * 0.2, cy + r * 0.75);
    }
    cairo_stroke(cr);
    paintGlossyShape(canvas, shapes::circle, cx - r * 0.35, cy - r * 0.1, r * 0.42,
                     {theme.accent.lighter(0.35)});
    paintGlossyShape(canvas, shapes::circle, cx + r * 0.35, cy - r * 0.1, r * 0.42,
                     {theme.accent.lighter(0.35)});
    paintGlossyShape(canvas, shapes::circle, cx, cy - r * 0.45, r * 0.45,
                     {theme.accent.lighter(0.45)});
    paintGlossyShape(canvas, shapes::circle, cx, cy - r * 0.95, r * 0.16,
                     {Colour::rgb(230, 30, 60)});
}

void candyCane(Canvas& canvas, double cx, double cy, double r, const Theme& theme) {
    cairo_t* cr = canvas.cr();
    // cairo_stroke clears the path, so the outline is traced afresh for the dark edge, the white
    // body and the coloured stripes.
    auto trace = [&] {
        cairo_new_path(cr);
        cairo_move_to(cr, cx + r * 0.35, cy + r);
        cairo_line_to(cr, cx + r * 0.35, cy - r * 0.4);
        // The negative arc goes from angle 0 to π over the top, since y points down; cairo_arc
        // would bend the hook downwards.
        cairo_arc_negative(cr, cx, cy - r * 0.4, r * 0.35, 0, M_PI);
    };
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    trace();
    cairo_set_line_width(cr, r * 0.34);
    setColour(cr, theme.accent.darker(0.4));
    cairo_stroke(cr);
    trace();
    cairo_set_line_width(cr, r * 0.26);
    setColour(cr, kWhite);
    cairo_stroke(cr);
    trace();
    const double dashes[] = {r * 0.16, r * 0.16};
    cairo_set_dash(cr, dashes, 2, 0);
    setColour(cr, theme.accent);
    cairo_stroke(cr);
    // The dash is part of the context and would otherwise apply to whatever is stroked next on
    // this canvas.
    cairo_set_dash(cr, nullptr, 0, 0);
}

void donut(Canvas& canvas, double cx, double cy, double r, const Theme& theme) {
    cairo_t* cr = canvas.cr();
    paintGlossyShape(canvas, shapes::circle, cx, cy, r, {Colour::rgb(226, 168, 96)});
    cairo_new_path(cr);
    cairo_arc(cr, cx, cy - r * 0.05, r * 0.82, 0, 2 * M_PI);
    setColour(cr, theme.accent.lighter(0.2));
    cairo_fill(cr);
    for (int i = 0; i < 10; ++i) {
        // Ten steps of 0.63 make about one turn. Odd sprinkles sit at 0.68 r and even ones at 0.5
        // r, both between the hole and the edge of the icing.
        const double a = i * 0.63, d = r * (0.5 + 0.18 * (i % 2));
        roundedRectangle(cr, cx + std::cos(a) * d - 5, cy + std::sin(a) * d - 2, 10, 4, 2);
        setColour(cr, i % 3 == 0   ? kWhite
                      : i % 3 == 1 ? theme.accent2
                                   : Colour::rgb(120, 200, 255));
        cairo_fill(cr);
    }
    cairo_new_path(cr);
    cairo_arc(cr, cx, cy, r * 0.28, 0, 2 * M_PI);
    // The hole is a disc in the ground's colour, not an opening, so what lies behind the donut
    // does not show through.
    setColour(cr, theme.ground.darker(0.15));
    cairo_fill(cr);
    paintHighlight(cr, shapes::circle, cx, cy, r, 0.5);
}

void jellyCube(Canvas& canvas, double cx, double cy, double r, const Theme& theme) {
    GlossStyle style{theme.accent2.withAlpha(0.9)};
    style.highlight = 1.0;
    paintGlossyShape(canvas, shapes::roundedSquare, cx, cy, r * 0.8, style);
    paintGlossyShape(canvas, shapes::roundedSquare, cx + r * 0.5, cy + r * 0.45, r * 0.45,
                     {theme.accent.withAlpha(0.9)});
}

void crystal(Canvas& canvas, double cx, double cy, double r, const Theme& theme) {
    paintGlow(canvas.cr(), cx, cy, r * 1.6, theme.accent.withAlpha(0.35));
    paintGlossyShape(canvas, shapes::gem, cx, cy, r * 0.8, {theme.accent});
    paintGlossyShape(canvas, shapes::gem, cx + r * 0.6, cy + r * 0.3, r * 0.45, {theme.accent2});
}

void iceCream(Canvas& canvas, double cx, double cy, double r, const Theme& theme) {
    cairo_t* cr = canvas.cr();
    cairo_new_path(cr);
    cairo_move_to(cr, cx - r * 0.45, cy);
    cairo_line_to(cr, cx + r * 0.45, cy);
    cairo_line_to(cr, cx, cy + r * 1.2);
    cairo_close_path(cr);
    setColour(cr, Colour::rgb(232, 176, 96));
    cairo_fill_preserve(cr);
    setColour(cr, Colour::rgb(160, 100, 40));
    cairo_set_line_width(cr, 2.5);
    cairo_stroke(cr);
    paintGlossyShape(canvas, shapes::circle, cx, cy - r * 0.2, r * 0.5,
                     {theme.accent.lighter(0.3)});
    paintGlossyShape(canvas, shapes::circle, cx, cy - r * 0.75, r * 0.4,
                     {theme.accent2.lighter(0.2)});
}

void paintDecoration(Canvas& canvas, int kind, double cx, double cy, double r, const Theme& theme) {
    switch (kind) {
        case 0:
            lollipop(canvas, cx, cy, r, theme);
            break;
        case 1:
            tree(canvas, cx, cy, r, theme);
            break;
        case 2:
            cupcake(canvas, cx, cy, r, theme);
            break;
        case 3:
            candyCane(canvas, cx, cy, r, theme);
            break;
        case 4:
            donut(canvas, cx, cy, r, theme);
            break;
        case 5:
            jellyCube(canvas, cx, cy, r, theme);
            break;
        case 6:
            crystal(canvas, cx, cy, r, theme);
            break;
        // Takes 7, the number the themes use for ice cream, and also any number without a case
        // above, so an unknown kind still draws something.
        default:
            iceCream(canvas, cx, cy, r, theme);
            break;
    }
}

// The glossy look blurs its shadows over the whole canvas, so each sweet is drawn on a small
// canvas of its own and laid onto the big picture.
void decorate(Canvas& canvas, int kind, double cx, double cy, double r, const Theme& theme) {
    // Gives the painters 2.5 r on every side of the centre, and whatever they draw beyond that is
    // cut off. The lollipop's stick, for one, goes 1.6 r down plus its round cap. For r = 30 the
    // canvas is 150 square.
    const int size = static_cast<int>(std::ceil(r * 5));
    Canvas small(size, size);
    paintDecoration(small, kind, size / 2.0, size / 2.0, r, theme);
    cairo_t* cr = canvas.cr();
    cairo_set_source_surface(cr, small.surface(), cx - size / 2.0, cy - size / 2.0);
    cairo_paint(cr);
}

// Everything placed on an area, in map coordinates, so that each piece draws its share.
struct Placed {
    int kind;
    double x, y, r;
};
struct Hill {
    double x, y, rx, ry;
    bool dark;
};

// Made once for an area and then only read. Because the five pieces share it, a hill or sweet that
// crosses a seam is painted on both sides of it at the same place.
struct AreaPlan {
    std::vector<Hill> hills;
    std::vector<Placed> decorations;
    std::vector<Point> sprinkles;
};

AreaPlan planArea(int mapNo, const std::vector<Point>& road) {
    // Seeded by area, so the result does not depend on which thread runs first. Hills, sweets and
    // sprinkles draw from this sequence in turn, and an extra draw early on rearranges what
    // follows.
    std::mt19937 random(9001 + mapNo);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const Theme& theme = themes()[mapNo - 1];
    AreaPlan plan;
    for (double y = -100; y < kMapHeight + 200; y += 150 + unit(random) * 90) {
        const bool left = unit(random) < 0.5;
        // Left hills are centred from -40 to 80 and right ones from 560 to 680, so they rise from
        // the sides. A braced list evaluates its parts from left to right, which ties each random
        // value to its field whatever the compiler.
        plan.hills.push_back({left ? -40 + unit(random) * 120 : 560 + unit(random) * 120, y,
                              160 + unit(random) * 120, 90 + unit(random) * 60,
                              unit(random) < 0.4});
    }
    // Random placement with rejection: the cap on tries ends the loop even when free space runs
    // out, so an area may hold fewer than 70 sweets.
    for (int tries = 0; tries < 700 && plan.decorations.size() < 70; ++tries) {
        const double x = 30 + unit(random) * 580, y = 60 + unit(random) * (kMapHeight - 120);
        const double r = 26 + unit(random) * 22;
        // The road is 74 wide, so 78 + r from its middle leaves about 41 between the road's edge
        // and the sweet. For r = 30 the centre has to be 108 away.
        if (distanceToRoad(road, x, y) < 78 + r) continue;
        bool crowded = false;
        for (const Placed& other : plan.decorations)
            if (std::hypot(other.x - x, other.y - y) < other.r + r + 24) crowded = true;
        if (crowded) continue;
        // The draw is scaled to the list and cut down to an index: 0.6 of four entries gives 2.4,
        // so entry 2. The remainder guards the case where rounding makes the product equal to the
        // size.
        plan.decorations.push_back(
            {theme.decorations[static_cast<std::size_t>(unit(random) * theme.decorations.size()) %
                               theme.decorations.size()],
             x, y, r});
    }
    // Decorations painted from the top down, so nearer (lower) ones overlap those behind.
    std::sort(plan.decorations.begin(), plan.decorations.end(),
              [](const Placed& a, const Placed& b) { return a.y > b.y; });
    for (int i = 0; i < 420; ++i)
        plan.sprinkles.push_back({unit(random) * 640, unit(random) * kMapHeight});
    return plan;
}

// Paints from back to front: gradient, hills, sprinkles, road, sweets, twinkles. Piece 0 is the
// bottom of the area. Map heights become picture heights through py, and hills, sprinkles and
// sweets that lie outside this piece are skipped.
void paintPiece(Canvas& canvas, int mapNo, int piece, const AreaPlan& plan,
                const std::vector<Point>& road) {
    cairo_t* cr = canvas.cr();
    const Theme& theme = themes()[mapNo - 1];
    const double bottom = piece * kPieceHeight;
    auto py = [bottom](double mapY) { return kPieceHeight - (mapY - bottom); };

    // The area's colour runs from its bottom to its top across all pieces.
    cairo_pattern_t* sky = cairo_pattern_create_linear(0, py(kMapHeight), 0, py(0));
    addStop(sky, 0.0, theme.skyTop);
    addStop(sky, 0.5, theme.skyTop.mix(theme.skyBottom, 0.6));
    addStop(sky, 1.0, theme.skyBottom);
    cairo_rectangle(cr, 0, 0, kPieceWidth, kPieceHeight);
    cairo_set_source(cr, sky);
    cairo_fill(cr);
    cairo_pattern_destroy(sky);

    for (const Hill& hill : plan.hills) {
        const double y = py(hill.y);
        // The margin is twice the half height, so a hill that is partly in view is kept; at a seam
        // the same hill is then painted in both pieces.
        if (y < -hill.ry * 2 || y > kPieceHeight + hill.ry * 2) continue;
        cairo_save(cr);
        cairo_translate(cr, hill.x, y);
        cairo_scale(cr, hill.rx, hill.ry);
        cairo_new_path(cr);
        cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
        // The matrix is put back before the shade is made, so the gradient's ends are given in
        // picture pixels while the path keeps its stretched form.
        cairo_restore(cr);
        cairo_pattern_t* shade = cairo_pattern_create_linear(0, y - hill.ry, 0, y + hill.ry);
        const Colour base = hill.dark ? theme.groundDark : theme.ground;
        addStop(shade, 0, base.lighter(0.18));
        addStop(shade, 1, base.darker(0.12));
        cairo_set_source(cr, shade);
        cairo_fill(cr);
        cairo_pattern_destroy(shade);
    }
    for (const Point& dot : plan.sprinkles) {
        const double y = py(dot.y);
        if (y < -4 || y > kPieceHeight + 4) continue;
        cairo_new_path(cr);
        cairo_arc(cr, dot.x, y, 2.2, 0, 2 * M_PI);
        setColour(cr, theme.sprinkle.withAlpha(0.45));
        cairo_fill(cr);
    }

    // The road: a soft shadow, its dark rim, the candy surface and a dotted middle line.
    canvas.blurredLayer(8, [&](cairo_t* layer) {
        cairo_save(layer);
        // The shift applies while the path is traced and stays in it after the restore. The pen
        // settings come later, since cairo_restore would undo them.
        cairo_translate(layer, 0, 8);
        traceRoad(layer, road, bottom);
        cairo_restore(layer);
        cairo_set_line_width(layer, 74);
        cairo_set_line_cap(layer, CAIRO_LINE_CAP_ROUND);
        setColour(layer, kBlack.withAlpha(0.3));
        cairo_stroke(layer);
    });
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    // Three strokes of the same path, 74, 62 and 26 wide: the first shows as a 6-pixel rim on both
    // sides of the second, the last as a light band along the middle.
    traceRoad(cr, road, bottom);
    cairo_set_line_width(cr, 74);
    setColour(cr, theme.roadRim);
    cairo_stroke(cr);
    traceRoad(cr, road, bottom);
    cairo_set_line_width(cr, 62);
    setColour(cr, theme.road);
    cairo_stroke(cr);
    traceRoad(cr, road, bottom);
    cairo_set_line_width(cr, 26);
    setColour(cr, theme.road.lighter(0.35));
    cairo_stroke(cr);
    traceRoad(cr, road, bottom);
    // Dashes of 0.1 would be almost invisible by themselves; the round caps set above turn them
    // into dots 9 across, a little over 26 apart. The pattern is counted from the road's first
    // point in every piece, so the dots meet at the seams.
    const double dots[] = {0.1, 26};
    cairo_set_dash(cr, dots, 2, 0);
    cairo_set_line_width(cr, 9);
    setColour(cr, kWhite.withAlpha(0.9));
    cairo_stroke(cr);
    cairo_set_dash(cr, nullptr, 0, 0);

    for (const Placed& item : plan.decorations) {
        const double y = py(item.y);
        // decorate uses a canvas reaching 2.5 r from the centre, and the shadow stays within that
        // too, so 3 r is enough to keep a sweet whole across a seam.
        if (y < -item.r * 3 || y > kPieceHeight + item.r * 3) continue;
        // A soft shadow under each sweet: a radial fade is far cheaper than a blur per sweet.
        cairo_save(cr);
        cairo_translate(cr, item.x, y + item.r * 1.25);
        // Here the scale stays on until after the fill, so the unit radial gradient is flattened
        // together with the circle and fades out exactly at its edge.
        cairo_scale(cr, item.r * 0.95, item.r * 0.28);
        cairo_pattern_t* shadow = cairo_pattern_create_radial(0, 0, 0, 0, 0, 1);
        addStop(shadow, 0, kBlack.withAlpha(0.28));
        addStop(shadow, 1, kBlack.withAlpha(0));
        cairo_new_path(cr);
        cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
        cairo_set_source(cr, shadow);
        cairo_fill(cr);
        cairo_pattern_destroy(shadow);
        cairo_restore(cr);
        decorate(canvas, item.kind, item.x, y, item.r, theme);
    }
    // A few twinkles in the sky of the night areas, sugar glints elsewhere.
    std::mt19937 random(77 + mapNo * 10 + piece);
    // The piece number stays below 10, so every piece has a seed of its own; area 2, piece 3 gets
    // 100. The twinkles belong to this picture and not to the plan, and every piece gets ten white
    // ones whatever its area.
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int i = 0; i < 10; ++i)
        paintTwinkle(cr, unit(random) * 640, unit(random) * kPieceHeight, 8 + unit(random) * 8,
                     kWhite.withAlpha(0.75));
}

// The foreground that slides away as the player scrolls up: big sweets at both bottom corners.
void paintFront(Canvas& canvas, int mapNo) {
    const Theme& theme = themes()[mapNo - 1];
    cairo_t* cr = canvas.cr();
    const double h = canvas.height();
    for (int side = 0; side < 2; ++side) {
        const double x = side == 0 ? 30 : 610;
        cairo_save(cr);
        cairo_translate(cr, x, h + 30);
        cairo_scale(cr, 170, 150);
        cairo_new_path(cr);
        cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
        cairo_restore(cr);
        setColour(cr, theme.groundDark.darker(0.1));
        cairo_fill(cr);
        // The first two kinds of the theme stand large at left and right, the third and fourth
        // smaller and further in, painted after the big one on their side.
        decorate(canvas, theme.decorations[side], side == 0 ? 70 : 570, h - 170, 62, theme);
        decorate(canvas, theme.decorations[2 + side], side == 0 ? 160 : 480, h - 80, 40, theme);
    }
}

void paintIcon(Canvas& canvas, int mapNo) {
    const Theme& theme = themes()[mapNo - 1];
    cairo_t* cr = canvas.cr();
    const double s = canvas.width();
    roundedRectangle(cr, 4, 4, s - 8, s - 8, 20);
    cairo_pattern_t* sky = cairo_pattern_create_linear(0, 0, 0, s);
    addStop(sky, 0, theme.skyTop);
    addStop(sky, 1, theme.skyBottom);
    cairo_set_source(cr, sky);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(sky);
    setColour(cr, kWhite);
    cairo_set_line_width(cr, 6);
    cairo_stroke(cr);
    cairo_save(cr);
    cairo_translate(cr, s / 2, s + 10);
    cairo_scale(cr, s * 0.7, s * 0.35);
    cairo_new_path(cr);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(cr);
    setColour(cr, theme.ground);
    cairo_fill(cr);
    decorate(canvas, theme.decorations[0], s * 0.5, s * 0.45, s * 0.24, theme);
}

// --- the stage select's own pictures ---------------------------------------------------------

void paintStageButton(Canvas& canvas, bool open) {
    const double c = canvas.width() / 2.0;
    const Colour base = open ? Colour::rgb(255, 120, 168) : Colour::rgb(168, 160, 172);
    canvas.blurredLayer(4, [&](cairo_t* layer) {
        cairo_new_path(layer);
        cairo_arc(layer, c, c + 5, c - 8, 0, 2 * M_PI);
        setColour(layer, kBlack.withAlpha(0.35));
        cairo_fill(layer);
    });
    cairo_t* cr = canvas.cr();
    cairo_new_path(cr);
    cairo_arc(cr, c, c, c - 6, 0, 2 * M_PI);
    setColour(cr, kWhite);
    cairo_fill(cr);
    GlossStyle style{base};
    // The blurred disc above is already the shadow; the gloss style's own would fall on the white
    // rim.
    style.shadow = 0;
    paintGlossyShape(canvas, shapes::circle, c, c, c - 14, style);
    if (!open) {
        // A padlock.
        cairo_set_line_width(cr, 7);
        setColour(cr, Colour::rgb(90, 84, 96));
        cairo_new_path(cr);
        // The upper half of a circle, as y points down. Its ends stop at c - 4, the height where
        // the lock's body begins, so the two join.
        cairo_arc(cr, c, c - 4, 13, M_PI, 2 * M_PI);
        cairo_stroke(cr);
        roundedRectangle(cr, c - 20, c - 4, 40, 30, 7);
        setColour(cr, Colour::rgb(250, 210, 90));
        cairo_fill_preserve(cr);
        setColour(cr, Colour::rgb(150, 110, 30));
        cairo_set_line_width(cr, 3);
        cairo_stroke(cr);
        cairo_new_path(cr);
        cairo_arc(cr, c, c + 9, 4, 0, 2 * M_PI);
        setColour(cr, Colour::rgb(110, 80, 20));
        cairo_fill(cr);
    }
}

void paintFrame(Canvas& canvas, const Colour& colour) {
    cairo_t* cr = canvas.cr();
    const double c = canvas.width() / 2.0, r = c - 10;
    // A round picture frame on a pin, pointing down at the stage.
    cairo_new_path(cr);
    // The pin is painted first and starts 8 inside the disc, so the disc hides its flat top. On 96
    // by 112 its tip is at 108, below the disc's edge at 86.
    cairo_move_to(cr, c - 16, c + r - 8);
    cairo_line_to(cr, c, canvas.height() - 4);
    cairo_line_to(cr, c + 16, c + r - 8);
    cairo_close_path(cr);
    setColour(cr, colour.darker(0.2));
    cairo_fill(cr);
    cairo_new_path(cr);
    cairo_arc(cr, c, c, r, 0, 2 * M_PI);
    setColour(cr, colour);
    cairo_fill(cr);
    cairo_new_path(cr);
    cairo_arc(cr, c, c, r - 7, 0, 2 * M_PI);
    setColour(cr, kWhite);
    cairo_fill(cr);
    paintTwinkle(cr, c + r * 0.7, c - r * 0.7, 9, kWhite);
}

void paintFace(Canvas& canvas, const Colour& hair, const Colour& skin) {
    cairo_t* cr = canvas.cr();
    const double c = canvas.width() / 2.0;
    cairo_new_path(cr);
    cairo_arc(cr, c, c, c - 2, 0, 2 * M_PI);
    setColour(cr, Colour::rgb(200, 236, 255));
    cairo_fill(cr);
    cairo_new_path(cr);
    cairo_arc(cr, c, c + 4, c * 0.62, 0, 2 * M_PI);
    setColour(cr, skin);
    cairo_fill(cr);
    cairo_new_path(cr);
    // Just under half a turn, closed by a straight line, which gives a cap of hair over the upper
    // part of the face.
    cairo_arc(cr, c, c - 2, c * 0.66, M_PI * 1.05, M_PI * 1.95);
    cairo_close_path(cr);
    setColour(cr, hair);
    cairo_fill(cr);
    setColour(cr, Colour::rgb(60, 40, 40));
    for (int side : {-1, 1}) {
        cairo_new_path(cr);
        cairo_arc(cr, c + side * c * 0.24, c + 6, c * 0.07, 0, 2 * M_PI);
        cairo_fill(cr);
        cairo_new_path(cr);
        cairo_arc(cr, c + side * c * 0.36, c + c * 0.24, c * 0.08, 0, 2 * M_PI);
        setColour(cr, Colour::rgb(255, 150, 160, 0.7));
        cairo_fill(cr);
        // The cheek changed the colour; the second eye and the mouth need the dark one again.
        setColour(cr, Colour::rgb(60, 40, 40));
    }
    cairo_set_line_width(cr, 3);
    cairo_new_path(cr);
    cairo_arc(cr, c, c + c * 0.2, c * 0.16, 0.2, M_PI - 0.2);
    cairo_stroke(cr);
}

void paintWarpFrame(Canvas& canvas, int frame) {
    cairo_t* cr = canvas.cr();
    const double c = canvas.width() / 2.0;
    // A candy-striped ring around a swirling portal; each frame turns the swirl on.
    paintGlow(cr, c, c, c, Colour::rgb(200, 140, 255, 0.55));
    cairo_new_path(cr);
    cairo_arc(cr, c, c, c * 0.72, 0, 2 * M_PI);
    cairo_pattern_t* portal = cairo_pattern_create_radial(c, c, 4, c, c, c * 0.72);
    addStop(portal, 0, Colour::rgb(255, 255, 255));
    addStop(portal, 0.35, Colour::rgb(190, 150, 255));
    addStop(portal, 1, Colour::rgb(90, 40, 170));
    cairo_set_source(cr, portal);
    cairo_fill(cr);
    cairo_pattern_destroy(portal);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    for (int arm = 0; arm < 4; ++arm) {
        cairo_new_path(cr);
        for (int s = 0; s <= 24; ++s) {
            const double t = s / 24.0;
            // Four arms repeat every quarter turn, so the animation needs to cover just that: each
            // frame adds π/10, or 18 degrees, and a sixth frame would equal the first. A change in
            // the number of frames has to reach the 5 here as well as the loop in
            // generateStageSelect.
            const double a = arm * M_PI / 2 + frame * (2 * M_PI / 5) / 4 + t * 3.2;
            const double d = c * 0.66 * (1 - t);
            if (s == 0)
                cairo_move_to(cr, c + std::cos(a) * d, c + std::sin(a) * d);
            else
                cairo_line_to(cr, c + std::cos(a) * d, c + std::sin(a) * d);
        }
        cairo_set_line_width(cr, 7);
        setColour(cr, kWhite.withAlpha(0.7));
        cairo_stroke(cr);
    }
    for (int i = 0; i < 16; ++i) {
        const double a0 = i * M_PI / 8, a1 = a0 + M_PI / 8;
        cairo_new_path(cr);
        // The stroke is 0.2 c wide around radius 0.82 c, so the ring spans 0.72 c to 0.92 c and
        // its inner edge meets the portal. Sixteen segments let the two colours alternate evenly
        // all the way round.
        cairo_arc(cr, c, c, c * 0.82, a0, a1);
        cairo_set_line_width(cr, c * 0.2);
        setColour(cr, i % 2 == 0 ? Colour::rgb(255, 110, 170) : kWhite);
        cairo_stroke(cr);
    }
    paintTwinkle(cr, c + c * 0.5, c - c * 0.6, 12, kWhite);
}

void paintMapStar(Canvas& canvas) {
    const double c = canvas.width() / 2.0;
    paintGlossyShape(canvas, shapes::star, c, c, c - 3, {Colour::rgb(255, 210, 40)});
}

void paintHeader(Canvas& canvas) {
    cairo_t* cr = canvas.cr();
    const double w = canvas.width(), h = canvas.height();
    canvas.blurredLayer(6, [&](cairo_t* layer) {
        roundedRectangle(layer, 8, 10, w - 16, h - 18, 30);
        setColour(layer, kBlack.withAlpha(0.35));
        cairo_fill(layer);
    });
    roundedRectangle(cr, 8, 4, w - 16, h - 16, 30);
    setColour(cr, Colour::rgb(200, 70, 120));
    cairo_fill(cr);
    roundedRectangle(cr, 13, 9, w - 26, h - 26, 26);
    cairo_pattern_t* face = cairo_pattern_create_linear(0, 9, 0, h - 17);
    addStop(face, 0, Colour::rgb(255, 170, 200));
    addStop(face, 1, Colour::rgb(240, 110, 150));
    cairo_set_source(cr, face);
    cairo_fill(cr);
    cairo_pattern_destroy(face);
    // Three cream wells for the lives, coins and stars.
    for (int i = 0; i < 3; ++i) {
        // Placed for a 640-wide header: the wells cover 24 to 204, 228 to 408 and 432 to 612.
        roundedRectangle(cr, 24 + i * 204, 22, 180, h - 52, 20);
        setColour(cr, Colour::rgb(255, 246, 236));
        cairo_fill(cr);
    }
}

void paintCoin(Canvas& canvas) {
    const double c = canvas.width() / 2.0;
    paintGlossyShape(canvas, shapes::circle, c, c, c - 3, {Colour::rgb(255, 196, 40)});
    cairo_t* cr = canvas.cr();
    cairo_new_path(cr);
    cairo_arc(cr, c, c, c * 0.6, 0, 2 * M_PI);
    setColour(cr, Colour::rgb(230, 150, 20));
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);
    paintOutlinedText(cr, "C", c, c, c * 0.9, Colour::rgb(255, 236, 140), Colour::rgb(170, 100, 10),
                      2);
}

void paintInfinite(Canvas& canvas) {
    cairo_t* cr = canvas.cr();
    const double w = canvas.width(), h = canvas.height();
    cairo_new_path(cr);
    for (int s = 0; s <= 64; ++s) {
        const double t = s / 64.0 * 2 * M_PI;
        // The curve is a lemniscate, a figure of eight on its side. The divisor lies between 1 and
        // 2, so it cannot reach zero; at t = π/2 the curve passes through the centre.
        const double d = 1 + std::sin(t) * std::sin(t);
        const double x = w / 2 + (w * 0.42) * std::cos(t) / d;
        const double y = h / 2 + (h * 0.7) * std::sin(t) * std::cos(t) / d;
        if (s == 0)
            cairo_move_to(cr, x, y);
        else
            cairo_line_to(cr, x, y);
    }
    cairo_set_line_width(cr, 9);
    setColour(cr, Colour::rgb(180, 30, 80));
    // Strokes the dark outline and keeps the path; the thinner line over it leaves 2 pixels of the
    // dark colour on both sides.
    cairo_stroke_preserve(cr);
    cairo_set_line_width(cr, 5);
    setColour(cr, Colour::rgb(255, 120, 160));
    cairo_stroke(cr);
}

void paintMapPanel(Canvas& canvas, const Colour& frame, const Colour& card) {
    cairo_t* cr = canvas.cr();
    const double w = canvas.width(), h = canvas.height();
    canvas.blurredLayer(8, [&](cairo_t* layer) {
        roundedRectangle(layer, 10, 16, w - 20, h - 24, 34);
        setColour(layer, kBlack.withAlpha(0.45));
        cairo_fill(layer);
    });
    roundedRectangle(cr, 10, 8, w - 20, h - 20, 34);
    setColour(cr, frame);
    cairo_fill(cr);
    roundedRectangle(cr, 22, 20, w - 44, h - 44, 24);
    setColour(cr, card);
    cairo_fill(cr);
}

void paintCloud(Canvas& canvas, bool top) {
    const double w = canvas.width(), h = canvas.height();
    std::mt19937 random(top ? 5 : 6);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    canvas.blurredLayer(6, [&](cairo_t* layer) {
        for (int i = 0; i < 16; ++i) {
            // Puffs are spread evenly with a jitter of 15 either way. On 640 they are 40 apart
            // with radii of 50 to 90, so neighbours overlap sideways.
            const double x = (i + 0.5) * w / 16 + (unit(random) - 0.5) * 30;
            const double y =
                top ? h * 0.35 + unit(random) * h * 0.3 : h * 0.65 - unit(random) * h * 0.3;
            cairo_new_path(layer);
            cairo_arc(layer, x, y, 50 + unit(random) * 40, 0, 2 * M_PI);
            setColour(layer, kWhite.withAlpha(0.95));
            cairo_fill(layer);
        }
        // A solid band fills the outer side, from the top edge for the top cloud and down to the
        // bottom edge for the other, leaving the puffs to shape the inner side.
        cairo_rectangle(layer, 0, top ? 0 : h * 0.62, w, h * 0.38);
        setColour(layer, kWhite.withAlpha(0.95));
        cairo_fill(layer);
    });
}

void paintListItem(Canvas& canvas, bool locked) {
    cairo_t* cr = canvas.cr();
    const double w = canvas.width(), h = canvas.height();
    roundedRectangle(cr, 4, 4, w - 8, h - 8, 22);
    setColour(cr, locked ? Colour::rgb(150, 140, 150) : Colour::rgb(240, 120, 160));
    cairo_fill(cr);
    roundedRectangle(cr, 10, 10, w - 20, h - 20, 18);
    setColour(cr, locked ? Colour::rgb(214, 208, 214) : Colour::rgb(255, 248, 236));
    cairo_fill(cr);
}

// --- layouts -------------------------------------------------------------------------------------

std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// Writes the JSON by hand, so each list ends its last item without a comma, as JSON requires.
// Layout positions have y going up like the map coordinates, so points from stagePoint and the
// gate functions go in without a flip.
std::string areaLayout(int mapNo) {
    std::ostringstream out;
    out << "{\n \"format\": \"bonbon-layout\",\n \"version\": 1,\n \"root\": {\n  \"name\": \"Map"
        << mapNo << "Node\",\n  \"children\": [\n";
    out << "   {\"name\": \"bg\", \"children\": [\n";
    for (int piece = 0; piece < kPieceCount; ++piece) {
        // Anchored at the lower left, piece n starts at n * 1024, the same bottom that paintPiece
        // uses, so the pictures stack without gaps.
        out << "    {\"type\": \"Sprite\", \"name\": \"bg_" << piece
            << "\", \"file\": \"images/map/" << mapNo << "/bg_" << piece
            << ".png\", \"anchor\": [0, 0], \"position\": [0, " << piece * kPieceHeight << "]}"
            << (piece + 1 < kPieceCount ? ",\n" : "\n");
    }
    out << "   ]},\n";
    // The monsters live beside the road, tinted in the area's colours.
    const Theme& theme = themes()[mapNo - 1];
    out << "   {\"name\": \"monsters\", \"children\": [\n";
    // Counted from 0 like k, so 7 is the place named stage_8.
    const int monsterStages[] = {7, 23, 41};
    for (int i = 0; i < 3; ++i) {
        const Point p = stagePoint(mapNo, monsterStages[i]);
        // Moves towards the wider side of the road: from x = 135 to 285, from 505 to 355.
        const double x = p.x < 320 ? p.x + 150 : p.x - 150;
        const Colour tint = i == 1 ? theme.accent2 : theme.accent;
        out << "    {\"type\": \"ProjectNode\", \"file\": \"nodes/monsters/MapMonsterNode\", "
               "\"name\": "
               "\"monster_"
            << i << "\", \"position\": [" << number(x) << ", " << number(p.y + 20)
            << "], \"color\": [" << int(tint.r * 255) << ", " << int(tint.g * 255) << ", "
            << int(tint.b * 255) << "]}" << (i < 2 ? ",\n" : "\n");
    }
    out << "   ]},\n";
    // The area's big skeleton monster stands by the road near its first stages; the eight
    // areas share the five monsters in turn.
    {
        const Point p = stagePoint(mapNo, 14);
        const double x = p.x < 320 ? p.x + 170 : p.x - 170;
        // Areas 1 to 5 get monsters 1 to 5, and areas 6, 7 and 8 start again at 1, 2 and 3.
        out << "   {\"name\": \"spines\", \"children\": [\n    {\"name\": \"map_"
            << (mapNo - 1) % 5 + 1 << "_monster\", \"position\": [" << number(x) << ", "
            << number(p.y) << "]}\n   ]},\n";
    }
    out << "   {\"name\": \"warps\", \"children\": [\n";
    // Collected first because the count varies: the first area has no start gate and the last no
    // end gate. The comma can then depend on how many there are.
    std::vector<std::string> warps;
    if (mapNo > 1)
        warps.push_back(
            "    {\"type\": \"ProjectNode\", \"file\": \"nodes/map/MapWarpNode\", \"name\": "
            "\"start\", \"position\": [" +
            number(startWarpPoint(mapNo).x) + ", " + number(startWarpPoint(mapNo).y) + "]}");
    if (mapNo < kMapCount)
        warps.push_back(
            "    {\"type\": \"ProjectNode\", \"file\": \"nodes/map/MapWarpNode\", \"name\": "
            "\"end\", \"position\": [" +
            number(endWarpPoint(mapNo).x) + ", " + number(endWarpPoint(mapNo).y) + "]}");
    for (std::size_t i = 0; i < warps.size(); ++i)
        out << warps[i] << (i + 1 < warps.size() ? ",\n" : "\n");
    out << "   ]},\n";
    // The area's last stage comes first: the layout lists them from the top of the road down.
    out << "   {\"name\": \"stages\", \"children\": [\n";
    // Names count from 1 in every area, so the first line written is stage_50 and the last
    // stage_1.
    for (int k = kStagesPerMap - 1; k >= 0; --k) {
        const Point p = stagePoint(mapNo, k);
        out << "    {\"type\": \"ProjectNode\", \"file\": \"nodes/map/MapStageNode\", \"name\": "
               "\"stage_"
            << k + 1 << "\", \"position\": [" << number(p.x) << ", " << number(p.y) << "]}"
            << (k > 0 ? ",\n" : "\n");
    }
    out << "   ]}\n  ]\n }\n}\n";
    return out.str();
}

// Particle files in the engine's format: a steady sparkle over the current stage and the swirls
// of a warp gate.
std::string sparkleParticle(const std::string& texture, double rate, double life, double speed,
                            double angle, double spread, double area, double size,
                            const Colour& colour, double tangential) {
    // The texture name goes into the JSON unescaped, so it must not hold quotes or backslashes.
    std::ostringstream out;
    // The particle limit is the average number alive, rate times life, with half as much again and
    // 4 on top: 10 * 1.2 * 1.5 + 4 gives 22. This leaves room for lives up to 30 percent longer
    // than average.
    out << "{\n  \"texture\": \"" << texture << "\",\n  \"blend\": \"additive\",\n"
        << "  \"positionType\": \"free\",\n  \"maxParticles\": " << int(rate * life * 1.5 + 4)
        << ",\n  \"duration\": -1,\n  \"emissionRate\": " << rate << ",\n  \"life\": " << life
        << ",\n  \"lifeVariance\": " << life * 0.3 << ",\n  \"angle\": " << angle
        << ",\n  \"angleVariance\": " << spread << ",\n  \"speed\": " << speed
        << ",\n  \"speedVariance\": " << speed * 0.4 << ",\n  \"gravity\": [0, 0],\n"
        << "  \"radialAcceleration\": 0,\n  \"radialAccelerationVariance\": 0,\n"
        << "  \"tangentialAcceleration\": " << tangential
        << ",\n  \"tangentialAccelerationVariance\": 0,\n"
        << "  \"positionVariance\": [" << area << ", " << area << "],\n  \"startSize\": " << size
        << ",\n  \"startSizeVariance\": " << size * 0.4 << ",\n  \"endSize\": 0,\n"
        << "  \"endSizeVariance\": 0,\n  \"startSpin\": 0,\n  \"startSpinVariance\": 180,\n"
        << "  \"endSpin\": 180,\n  \"endSpinVariance\": 90,\n  \"startColor\": [" << colour.r
        << ", " << colour.g << ", " << colour.b
        << ", 1],\n  \"startColorVariance\": [0.1, 0.1, 0.1, 0],\n"
        << "  \"endColor\": [" << colour.r << ", " << colour.g << ", " << colour.b
        << ", 0],\n  \"endColorVariance\": [0, 0, 0, 0]\n}\n";
    return out.str();
}

void writePicture(AssetWriter& writer, const std::string& name, int width, int height,
                  const std::function<void(Canvas&)>& paint) {
    Canvas canvas(width, height);
    paint(canvas);
    writer.writePicture(name, canvas);
}

// Declared here because generateWorldMaps uses it before its body. The later unnamed namespace in
// the same source file is this same one, so both refer to one function.
void generateArea(AssetWriter& writer, int mapNo);

}  // namespace

// Paints shadow, white rim and glossy face, then hands the context and half the width to the
// pictogram. That number is both the centre's x and y, so the canvas should be square. Coming
// last, the pictogram lies over the gloss.
void paintRoundButton(Canvas& canvas, const Colour& base,
                      const std::function<void(cairo_t*, double)>& pictogram) {
    const double c = canvas.width() / 2.0;
    canvas.blurredLayer(4, [&](cairo_t* layer) {
        cairo_new_path(layer);
        cairo_arc(layer, c, c + 5, c - 6, 0, 2 * M_PI);
        setColour(layer, kBlack.withAlpha(0.4));
        cairo_fill(layer);
    });
    cairo_t* cr = canvas.cr();
    cairo_new_path(cr);
    cairo_arc(cr, c, c, c - 4, 0, 2 * M_PI);
    setColour(cr, kWhite);
    cairo_fill(cr);
    GlossStyle style{base};
    style.shadow = 0;
    style.sparkle = false;
    paintGlossyShape(canvas, shapes::circle, c, c, c - 11, style);
    pictogram(cr, c);
}

void paintSettingButton(Canvas& canvas) {
    const Colour base = Colour::rgb(170, 130, 230);
    // The gear is measured for the 110-wide map button; the title's 100-wide one scales it by
    // about 0.91.
    const double size = canvas.width() / 110.0;
    paintRoundButton(canvas, base, [&](cairo_t* cr, double r) {
        cairo_new_path(cr);
        for (int i = 0; i < 16; ++i) {
            const double a = i * M_PI / 8, d = (i % 2 == 0 ? 30 : 22) * size;
            // With no current point, the first cairo_line_to acts as a move, so the loop needs no
            // special case. The radius alternates between 30 and 22, giving eight teeth.
            cairo_line_to(cr, r + std::cos(a) * d, r + std::sin(a) * d);
        }
        cairo_close_path(cr);
        setColour(cr, kWhite);
        cairo_fill(cr);
        cairo_new_path(cr);
        cairo_arc(cr, r, r, 10 * size, 0, 2 * M_PI);
        setColour(cr, base);
        cairo_fill(cr);
    });
}

void generateWorldMaps(AssetWriter& writer) {
    // The areas are independent and big; each is drawn on a thread of its own.
    std::vector<std::future<void>> areas;
    // std::launch::async asks for a real thread; the default policy could put the work off until
    // get. mapNo is copied since the loop changes it, while writer is shared by reference and
    // outlives the tasks because of the wait below.
    for (int mapNo = 1; mapNo <= kMapCount; ++mapNo)
        areas.push_back(
            std::async(std::launch::async, [&writer, mapNo] { generateArea(writer, mapNo); }));
    // get waits and passes on an exception from the task. If one throws, the remaining futures
    // still wait for their tasks as the vector is destroyed.
    for (auto& area : areas) area.get();
}

namespace {
void generateArea(AssetWriter& writer, int mapNo) {
    {
        // Road and plan are made once and lent to the five pieces, which keeps them in agreement
        // at the seams. The layout further down works out its points from the same functions, so
        // buttons and gates fall on the painted road.
        const std::vector<Point> road = roadPoints(mapNo);
        const AreaPlan plan = planArea(mapNo, road);
        const std::string folder = "images/map/" + std::to_string(mapNo) + "/";
        for (int piece = 0; piece < kPieceCount; ++piece) {
            writePicture(writer, folder + "bg_" + std::to_string(piece) + ".png", kPieceWidth,
                         kPieceHeight, [&](Canvas& c) { paintPiece(c, mapNo, piece, plan, road); });
        }
        writePicture(writer, folder + "front.png", 640, 420,
                     [&](Canvas& c) { paintFront(c, mapNo); });
        writePicture(writer, folder + "icon.png", 96, 96, [&](Canvas& c) { paintIcon(c, mapNo); });
        writer.writeBytes("nodes/map/Map" + std::to_string(mapNo) + "Node.json", "layout",
                          areaLayout(mapNo));
    }
}
}  // namespace

void generateStageSelect(AssetWriter& writer) {
    const std::string folder = "images/stage_select/";
    writePicture(writer, folder + "btn_stage.png", 104, 104,
                 [](Canvas& c) { paintStageButton(c, true); });
    writePicture(writer, folder + "btn_stage_off.png", 104, 104,
                 [](Canvas& c) { paintStageButton(c, false); });
    writePicture(writer, folder + "star.png", 34, 34, paintMapStar);
    writePicture(writer, folder + "frame_player.png", 96, 112,
                 [](Canvas& c) { paintFrame(c, Colour::rgb(255, 110, 150)); });
    writePicture(writer, folder + "frame_friend.png", 96, 112,
                 [](Canvas& c) { paintFrame(c, Colour::rgb(90, 150, 240)); });
    writePicture(writer, folder + "icon_player.png", 72, 72, [](Canvas& c) {
        paintFace(c, Colour::rgb(140, 80, 50), Colour::rgb(255, 224, 196));
    });
    writePicture(writer, folder + "icon_friend.png", 72, 72, [](Canvas& c) {
        paintFace(c, Colour::rgb(60, 60, 90), Colour::rgb(250, 214, 180));
    });
    // Five frames, 0 to 4, to match the fifth of a quarter turn that paintWarpFrame adds per
    // frame.
    for (int frame = 0; frame < 5; ++frame) {
        writePicture(writer, folder + "warp_" + std::to_string(frame) + ".png", 150, 150,
                     [frame](Canvas& c) { paintWarpFrame(c, frame); });
    }
    writePicture(writer, folder + "btn_scratch.png", 110, 110, [](Canvas& c) {
        paintRoundButton(c, Colour::rgb(255, 190, 40), [](cairo_t* cr, double r) {
            roundedRectangle(cr, r - 28, r - 20, 56, 40, 6);
            setColour(cr, kWhite);
            cairo_fill(cr);
            paintOutlinedText(cr, "?", r, r, 30, Colour::rgb(255, 130, 60),
                              Colour::rgb(150, 60, 10), 2);
        });
    });
    writePicture(writer, folder + "btn_present.png", 110, 110, [](Canvas& c) {
        paintRoundButton(c, Colour::rgb(110, 200, 120), [](cairo_t* cr, double r) {
            roundedRectangle(cr, r - 24, r - 10, 48, 34, 4);
            setColour(cr, Colour::rgb(255, 90, 120));
            cairo_fill(cr);
            cairo_rectangle(cr, r - 5, r - 10, 10, 34);
            setColour(cr, Colour::rgb(255, 230, 90));
            cairo_fill(cr);
            roundedRectangle(cr, r - 28, r - 20, 56, 12, 3);
            setColour(cr, Colour::rgb(255, 110, 140));
            cairo_fill(cr);
            cairo_new_path(cr);
            cairo_arc(cr, r - 9, r - 25, 8, 0, 2 * M_PI);
            // Cairo joins this arc to the end of the first with a line. It runs level through both
            // centres, and the closing line returns along it, so it adds no area to the fill.
            cairo_arc(cr, r + 9, r - 25, 8, 0, 2 * M_PI);
            setColour(cr, Colour::rgb(255, 230, 90));
            cairo_fill(cr);
        });
    });
    writePicture(writer, folder + "btn_map.png", 110, 110, [](Canvas& c) {
        paintRoundButton(c, Colour::rgb(90, 170, 250), [](cairo_t* cr, double r) {
            // The top and bottom corners step up and down by 6 together, so the sheet stays 48
            // high at every fold and looks like a map folded in three.
            const double xy[] = {r - 28, r - 20, r - 9, r - 26, r + 9, r - 20, r + 28, r - 26,
                                 r + 28, r + 22, r + 9, r + 28, r - 9, r + 22, r - 28, r + 28};
            roundedPolygon(cr, xy, 8, 0.05);
            setColour(cr, Colour::rgb(255, 246, 220));
            cairo_fill(cr);
            cairo_set_line_width(cr, 3);
            setColour(cr, Colour::rgb(240, 90, 120));
            const double dash[] = {6, 5};
            cairo_set_dash(cr, dash, 2, 0);
            cairo_move_to(cr, r - 20, r + 16);
            cairo_curve_to(cr, r - 5, r - 5, r + 5, r + 10, r + 18, r - 14);
            cairo_stroke(cr);
            cairo_set_dash(cr, nullptr, 0, 0);
        });
    });
    writePicture(writer, folder + "btn_setting.png", 110, 110, paintSettingButton);
    writePicture(writer, folder + "cloud_top.png", 640, 420,
                 [](Canvas& c) { paintCloud(c, true); });
    writePicture(writer, folder + "cloud_bottom.png", 640, 300,
                 [](Canvas& c) { paintCloud(c, false); });
    writePicture(writer, folder + "header_bg.png", 640, 112, paintHeader);
    writePicture(writer, folder + "header_heart.png", 58, 58, [](Canvas& c) {
        paintGlossyShape(c, shapes::heart, 29, 30, 25, {Colour::rgb(255, 70, 110)});
    });
    writePicture(writer, folder + "header_coin.png", 58, 58, paintCoin);
    writePicture(writer, folder + "header_star.png", 58, 58, paintMapStar);
    writePicture(writer, folder + "header_infinite.png", 64, 40, paintInfinite);
    writePicture(writer, folder + "btn_add.png", 52, 52, [](Canvas& c) {
        paintGlossyShape(c, shapes::circle, 26, 26, 22, {Colour::rgb(90, 200, 90)});
        cairo_t* cr = c.cr();
        cairo_set_line_width(cr, 7);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        setColour(cr, kWhite);
        cairo_move_to(cr, 26, 15);
        cairo_line_to(cr, 26, 37);
        cairo_move_to(cr, 15, 26);
        cairo_line_to(cr, 37, 26);
        cairo_stroke(cr);
    });
    writePicture(writer, folder + "select_map_bg.png", 440, 780, [](Canvas& c) {
        paintMapPanel(c, Colour::rgb(240, 110, 150), Colour::rgb(255, 244, 232));
    });
    writePicture(writer, folder + "select_map_item.png", 380, 124,
                 [](Canvas& c) { paintListItem(c, false); });
    writePicture(writer, folder + "select_map_item_lock.png", 380, 124,
                 [](Canvas& c) { paintListItem(c, true); });
    // The closed stage button again at a smaller size. Its padlock is drawn in fixed pixels, 40
    // wide, so it fills more of the face here than at 104.
    writePicture(writer, folder + "icon_lock.png", 72, 72,
                 [](Canvas& c) { paintStageButton(c, false); });
    writer.writeBytes("particles/map/current_stage.plist", "particle",
                      sparkleParticle("particles/textures/star.png", 10, 1.2, 40, 90, 50, 34, 18,
                                      Colour::rgb(255, 240, 150), 0));
    // A spread of 180 around 90 sends sparks in all directions. The tangential value has the
    // opposite sign to the next effect's, so the two curl in opposite ways. The limit comes to 31
    // particles.
    writer.writeBytes("particles/map/warp_0.plist", "particle",
                      sparkleParticle("particles/textures/spark.png", 18, 1.0, 30, 90, 180, 40, 16,
                                      Colour::rgb(220, 170, 255), 60));
    writer.writeBytes("particles/map/warp_1.plist", "particle",
                      sparkleParticle("particles/textures/glow.png", 8, 1.4, 20, 90, 30, 30, 26,
                                      Colour::rgb(255, 170, 220), -40));
}

}  // namespace assetgen
