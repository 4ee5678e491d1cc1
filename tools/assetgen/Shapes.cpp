/*
 * Draws the six candies in two steps: a glossy silhouette, then small details on top. The
 * silhouettes are bare paths around the origin, roughly one unit in each direction with y pointing
 * down, and paintGlossyShape gets them along with a centre and a size. The candy table ties each
 * colour index to a path, a base colour and a scale, and paintCandy looks the index up there. The
 * details are drawn in canvas coordinates and repeat some of the silhouettes' numbers, so a
 * changed outline usually needs a matching change in its details.
 */
#include "Shapes.h"

#include <cmath>

namespace assetgen {

namespace shapes {

// Starts at the notch between the lobes, runs down the right side to the tip at (0, 0.96) and
// comes back up the left. The left curves are the right ones with x negated and the points in
// reverse order, so an edit to one side has to be mirrored by hand.
void heart(cairo_t* cr) {
    cairo_move_to(cr, 0, -0.52);
    cairo_curve_to(cr, 0.12, -0.92, 0.62, -1.08, 0.9, -0.74);
    cairo_curve_to(cr, 1.18, -0.40, 1.0, 0.10, 0.62, 0.45);
    cairo_curve_to(cr, 0.38, 0.68, 0.12, 0.84, 0, 0.96);
    cairo_curve_to(cr, -0.12, 0.84, -0.38, 0.68, -0.62, 0.45);
    cairo_curve_to(cr, -1.0, 0.10, -1.18, -0.40, -0.9, -0.74);
    cairo_curve_to(cr, -0.62, -1.08, -0.12, -0.92, 0, -0.52);
    cairo_close_path(cr);
}

// The control points beside the widest spots and the bottom lie on a common vertical or horizontal
// line with them, which keeps the outline smooth there. Only the top at (0, -1) is a sharp point.
void drop(cairo_t* cr) {
    cairo_move_to(cr, 0, -1.0);
    cairo_curve_to(cr, 0.22, -0.62, 0.86, -0.12, 0.86, 0.32);
    cairo_curve_to(cr, 0.86, 0.78, 0.46, 1.0, 0, 1.0);
    cairo_curve_to(cr, -0.46, 1.0, -0.86, 0.78, -0.86, 0.32);
    cairo_curve_to(cr, -0.86, -0.12, -0.22, -0.62, 0, -1.0);
    cairo_close_path(cr);
}

// Ten corners, 36 degrees apart, alternate between tips at 1.06 and notches at 0.52, starting with
// a tip straight up. Before rounding, such a star reaches from -1.06 to only about 0.86, so the
// shift of 0.08 centres it at about -0.98 to 0.94. The ridges in paintDetails use the same shift.
void star(cairo_t* cr) {
    double points[20];
    for (int i = 0; i < 10; ++i) {
        double angle = -M_PI / 2 + i * M_PI / 5;
        double r = (i % 2 == 0) ? 1.06 : 0.52;
        points[i * 2] = std::cos(angle) * r;
        points[i * 2 + 1] = std::sin(angle) * r + 0.08;
    }
    roundedPolygon(cr, points, 10, 0.22);
}

// Two curves between the stalk corner at the lower left and the tip at the upper right; the vein
// in paintDetails runs along that diagonal.
void leaf(cairo_t* cr) {
    cairo_move_to(cr, -0.78, 0.86);
    cairo_curve_to(cr, -1.12, -0.10, -0.55, -0.98, 0.90, -0.90);
    cairo_curve_to(cr, 0.98, 0.55, 0.10, 1.12, -0.78, 0.86);
    cairo_close_path(cr);
}

// The cosine peaks straight up and every 72 degrees from there, giving radius 1, and is zero
// halfway between, giving notches at 0.70. fabs turns its negative halves into petals too, and pow
// would return NaN for a negative base with this exponent. An exponent below 1 makes the petals
// fuller and the notches narrower.
void flower(cairo_t* cr) {
    const int steps = 180;
    for (int i = 0; i <= steps; ++i) {
        double angle = -M_PI / 2 + 2 * M_PI * i / steps;
        // Five round petals: the radius swells smoothly between the notches.
        double petal = std::pow(std::fabs(std::cos(2.5 * (angle + M_PI / 2))), 0.7);
        double r = 0.70 + 0.30 * petal;
        double x = std::cos(angle) * r, y = std::sin(angle) * r + 0.02;
        if (i == 0)
            cairo_move_to(cr, x, y);
        else
            cairo_line_to(cr, x, y);
    }
    cairo_close_path(cr);
}

// Corners run clockwise from the upper left. The facet lines in paintDetails repeat these
// coordinates, so both have to change together.
void gem(cairo_t* cr) {
    const double points[] = {-0.52, -0.82, 0.52, -0.82, 1.0, -0.22, 0, 0.98, -1.0, -0.22};
    roundedPolygon(cr, points, 5, 0.10);
}

// cairo_arc draws a line from the current point if there is one, so this expects an empty path.
void circle(cairo_t* cr) {
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
}

void roundedSquare(cairo_t* cr) {
    roundedRectangle(cr, -1, -1, 2, 2, 0.32);
}

}  // namespace shapes

// The position in the table is the colour number, and the switch in paintDetails relies on the
// same order, so reordering rows would put the wrong details on a candy. The table is built on the
// first call and lives until the program ends, so references to its rows stay valid.
const std::array<CandyKind, 6>& candyKinds() {
    static const std::array<CandyKind, 6> kinds = {{
        {"red", Colour::rgb(240, 42, 32), shapes::heart, 0.92},
        {"blue", Colour::rgb(30, 128, 240), shapes::drop, 0.95},
        {"yellow", Colour::rgb(255, 196, 20), shapes::star, 0.95},
        {"green", Colour::rgb(60, 190, 50), shapes::leaf, 0.95},
        {"pink", Colour::rgb(255, 105, 212), shapes::flower, 0.93},
        {"purple", Colour::rgb(148, 64, 220), shapes::gem, 0.95},
    }};
    return kinds;
}

namespace {

// The small details that finish each silhouette: a leaf's vein, a flower's heart, a gem's cut.
void paintDetails(cairo_t* cr, int colour, double cx, double cy, double r) {
    const CandyKind& kind = candyKinds()[colour];
    switch (colour) {
        case 3: {  // leaf vein and side veins
            cairo_save(cr);
            cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
            setColour(cr, kind.base.lighter(0.55).withAlpha(0.75));
            cairo_set_line_width(cr, r * 0.07);
            cairo_move_to(cr, cx - r * 0.62, cy + r * 0.66);
            cairo_curve_to(cr, cx - r * 0.1, cy + r * 0.05, cx + r * 0.3, cy - r * 0.45,
                           cx + r * 0.72, cy - r * 0.72);
            cairo_stroke(cr);
            cairo_set_line_width(cr, r * 0.045);
            // Start and end of each side vein as fractions of r from the centre. They are
            // collected into one path and stroked once.
            const double veins[][4] = {{-0.25, 0.25, -0.45, -0.05},
                                       {0.05, -0.1, -0.05, -0.45},
                                       {-0.18, 0.18, 0.18, 0.42},
                                       {0.15, -0.25, 0.48, 0.02}};
            for (auto& v : veins) {
                cairo_move_to(cr, cx + r * v[0], cy + r * v[1]);
                cairo_line_to(cr, cx + r * v[2], cy + r * v[3]);
            }
            cairo_stroke(cr);
            cairo_restore(cr);
            break;
        }
        case 4: {  // flower heart
            cairo_pattern_t* centre = cairo_pattern_create_radial(cx - r * 0.08, cy - r * 0.08, 0,
                                                                  cx, cy + r * 0.02, r * 0.30);
            addStop(centre, 0, Colour::rgb(255, 250, 200));
            addStop(centre, 0.6, Colour::rgb(255, 214, 80));
            addStop(centre, 1, Colour::rgb(235, 150, 40));
            cairo_set_source(cr, centre);
            // The context holds its own reference to the pattern, so it remains usable for the
            // fill below.
            cairo_pattern_destroy(centre);
            // The shift of 0.02 matches the one in flower(). The disc's radius of 0.27 stays
            // inside the gradient's 0.30, so the edge stops just short of the last colour.
            cairo_arc(cr, cx, cy + r * 0.02, r * 0.27, 0, 2 * M_PI);
            cairo_fill_preserve(cr);
            setColour(cr, Colour::rgb(200, 90, 40, 0.8));
            cairo_set_line_width(cr, r * 0.04);
            cairo_stroke(cr);
            break;
        }
        case 5: {  // gem facets: the table and the pavilion lines
            cairo_save(cr);
            cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
            // Maps the silhouette's unit coordinates to the canvas, so the corners below can be
            // written with the same numbers as in gem().
            auto at = [&](double x, double y) { return std::pair{cx + r * x, cy + r * y}; };
            auto [ax, ay] = at(-0.52, -0.82);
            auto [bx, by] = at(0.52, -0.82);
            auto [tx1, ty1] = at(-0.30, -0.22);
            auto [tx2, ty2] = at(0.30, -0.22);
            auto [lx, ly] = at(-1.0, -0.22);
            auto [rx, ry] = at(1.0, -0.22);
            auto [px, py] = at(0, 0.98);
            // The crown facets catch more light than the pavilion.
            cairo_move_to(cr, ax, ay);
            cairo_line_to(cr, bx, by);
            cairo_line_to(cr, tx2, ty2);
            cairo_line_to(cr, tx1, ty1);
            cairo_close_path(cr);
            setColour(cr, kWhite.withAlpha(0.28));
            cairo_fill(cr);
            cairo_move_to(cr, tx1, ty1);
            cairo_line_to(cr, tx2, ty2);
            cairo_line_to(cr, px, py);
            cairo_close_path(cr);
            setColour(cr, kWhite.withAlpha(0.16));
            cairo_fill(cr);
            // Only the right-hand facet is darkened, which makes the light seem to come from the
            // left.
            cairo_move_to(cr, rx, ry);
            cairo_line_to(cr, tx2, ty2);
            cairo_line_to(cr, px, py);
            cairo_close_path(cr);
            setColour(cr, kBlack.withAlpha(0.16));
            cairo_fill(cr);
            setColour(cr, kind.base.lighter(0.6).withAlpha(0.55));
            cairo_set_line_width(cr, r * 0.035);
            // All cuts go into one path with a single stroke. The colour is translucent, so
            // separate strokes would look brighter where lines meet or overlap.
            cairo_move_to(cr, lx, ly);
            cairo_line_to(cr, rx, ry);
            cairo_move_to(cr, ax, ay);
            cairo_line_to(cr, tx1, ty1);
            cairo_line_to(cr, px, py);
            cairo_line_to(cr, tx2, ty2);
            cairo_line_to(cr, bx, by);
            cairo_move_to(cr, tx1, ty1);
            cairo_line_to(cr, tx2, ty2);
            cairo_stroke(cr);
            cairo_restore(cr);
            break;
        }
        case 0: {  // a sugary shine line along the heart's lobe
            cairo_save(cr);
            cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
            setColour(cr, kWhite.withAlpha(0.45));
            cairo_set_line_width(cr, r * 0.06);
            // With y pointing down, negative angles lie above the centre. The arc runs from -153
            // to -63 degrees, a quarter turn over the upper left of the right lobe.
            cairo_arc(cr, cx + r * 0.5, cy - r * 0.45, r * 0.28, -M_PI * 0.85, -M_PI * 0.35);
            cairo_stroke(cr);
            cairo_restore(cr);
            break;
        }
        case 1: {  // a bubble inside the drop
            setColour(cr, kWhite.withAlpha(0.35));
            cairo_arc(cr, cx + r * 0.30, cy + r * 0.45, r * 0.14, 0, 2 * M_PI);
            cairo_fill(cr);
            break;
        }
        case 2: {  // the star's ridges from the centre to each point
            cairo_save(cr);
            cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
            setColour(cr, kWhite.withAlpha(0.32));
            cairo_set_line_width(cr, r * 0.05);
            for (int i = 0; i < 5; ++i) {
                // Same angles as the star's tips: straight up, then every 72 degrees. The ridges
                // run from 0.15 to 0.72 of r and so end well before the tips at 1.06.
                double angle = -M_PI / 2 + i * 2 * M_PI / 5;
                cairo_move_to(cr, cx + std::cos(angle) * r * 0.15,
                              cy + r * 0.08 + std::sin(angle) * r * 0.15);
                cairo_line_to(cr, cx + std::cos(angle) * r * 0.72,
                              cy + r * 0.08 + std::sin(angle) * r * 0.72);
            }
            cairo_stroke(cr);
            cairo_restore(cr);
            break;
        }
        default:
            break;
    }
}

}  // namespace

void paintCandy(Canvas& canvas, int colour, double cx, double cy, double radius) {
    const CandyKind& kind = candyKinds()[colour];
    // The silhouette and its details share this scaled size, which keeps them aligned. A red candy
    // of half-size 60 is drawn with 60 * 0.92 = 55.2.
    const double r = radius * kind.scale;
    GlossStyle style;
    style.base = kind.base;
    paintGlossyShape(canvas, kind.shape, cx, cy, r, style);
    // Has to come after the glossy shape, which would otherwise cover the details.
    paintDetails(canvas.cr(), colour, cx, cy, r);
}

}  // namespace assetgen
