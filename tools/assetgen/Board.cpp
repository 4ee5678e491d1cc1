// The board's own pictures: background tiles, jelly, nets, locks, decorations, waffle makers,
// fall markers, warp portals and the frame around the board.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>

#include "Generators.h"
#include "Shapes.h"

namespace assetgen {

namespace {

// Held as a double so that expressions such as kCell / 2 or kCell * t keep their fractions
// whatever type kCellSize has. The canvases themselves are sized with kCellSize.
constexpr double kCell = kCellSize;

std::string number(int n) {
    return std::to_string(n);
}

// Paints right up to the picture's edges, with the light coming from the top left: the face
// gradient runs from light to slightly dark along the diagonal, and the bevel repeats that with a
// pale left and top line and a dark right and bottom one.
void paintBackgroundTile(Canvas& canvas, const Colour& base) {
    cairo_t* cr = canvas.cr();
    cairo_pattern_t* face = cairo_pattern_create_linear(0, 0, kCell, kCell);
    addStop(face, 0, base.lighter(0.25));
    addStop(face, 1, base.darker(0.04));
    cairo_set_source(cr, face);
    cairo_paint(cr);
    // The context took its own reference when the pattern became the source, so ours can be
    // dropped at once, even while the pattern is still set. Leaving this out would leak one
    // pattern per tile.
    cairo_pattern_destroy(face);
    // A faint bevel so the grid reads without hard lines.
    cairo_set_line_width(cr, 2);
    // The bevel's opacity is scaled by the tile's own: with base.a at 0.92 the highlight gets 0.46
    // and the shadow 0.322. A 2-wide line centred 1 from the edge covers exactly the outermost two
    // pixels.
    setColour(cr, kWhite.withAlpha(0.5 * base.a));
    cairo_move_to(cr, 1, kCell - 1);
    cairo_line_to(cr, 1, 1);
    cairo_line_to(cr, kCell - 1, 1);
    cairo_stroke(cr);
    setColour(cr, base.darker(0.25).withAlpha(0.35 * base.a));
    cairo_move_to(cr, kCell - 1, 1);
    cairo_line_to(cr, kCell - 1, kCell - 1);
    cairo_line_to(cr, 1, kCell - 1);
    cairo_stroke(cr);
}

// Single and double jelly share all the drawing code. The double one uses a deeper, more opaque
// pink and gets a second slab, and the shine goes on last so that it lies over both.
void paintJelly(Canvas& canvas, bool doubled) {
    cairo_t* cr = canvas.cr();
    const Colour jelly =
        doubled ? Colour::rgb(226, 40, 150, 0.88) : Colour::rgb(255, 120, 190, 0.72);
    // Draws one rounded slab `inset` pixels in from all four sides. The outline is 2.5 wide and
    // centred on the path, so at inset 2 it reaches to 0.75 from the picture's edge and is not cut
    // off.
    auto slab = [&](double inset, const Colour& colour) {
        roundedRectangle(cr, inset, inset, kCell - inset * 2, kCell - inset * 2, 12);
        cairo_pattern_t* body = cairo_pattern_create_radial(kCell * 0.3, kCell * 0.25, 2, kCell / 2,
                                                            kCell / 2, kCell * 0.75);
        addStop(body, 0, colour.lighter(0.45));
        addStop(body, 0.6, colour);
        addStop(body, 1, colour.darker(0.2));
        cairo_set_source(cr, body);
        // The path has to survive the fill because the outline below strokes the same shape.
        cairo_fill_preserve(cr);
        cairo_pattern_destroy(body);
        cairo_set_line_width(cr, 2.5);
        setColour(cr, colour.darker(0.35).withAlpha(0.9));
        cairo_stroke(cr);
    };
    slab(2, jelly);
    if (doubled) {
        // The second layer: a raised inner slab.
        slab(10, jelly.lighter(0.15).withAlpha(0.9));
    }
    // Wobbly jelly shine.
    cairo_new_path(cr);
    cairo_move_to(cr, 9, 20);
    cairo_curve_to(cr, 10, 11, 16, 8, 30, 8);
    cairo_curve_to(cr, 22, 11, 15, 15, 9, 20);
    setColour(cr, kWhite.withAlpha(0.75));
    cairo_fill(cr);
    // The fill above emptied the path, so the dot starts on its own. With a current point left
    // over, cairo_arc would first draw a line to the start of the arc.
    cairo_arc(cr, 12, 27, 2.2, 0, 2 * M_PI);
    cairo_fill(cr);
    setColour(cr, kWhite.withAlpha(0.35));
    cairo_set_line_width(cr, 2);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_move_to(cr, kCell - 12, kCell - 24);
    cairo_curve_to(cr, kCell - 9, kCell - 16, kCell - 14, kCell - 10, kCell - 22, kCell - 9);
    cairo_stroke(cr);
}

void paintRope(cairo_t* cr, double x0, double y0, double x1, double y1, double width,
               const Colour& colour) {
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, width + 2.4);
    setColour(cr, colour.darker(0.6).withAlpha(0.85));
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1, y1);
    cairo_stroke(cr);
    cairo_set_line_width(cr, width);
    setColour(cr, colour);
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1, y1);
    cairo_stroke(cr);
    // The gleam is moved 0.8 up and left, which makes the strand look lit from the same side as
    // the tiles.
    cairo_set_line_width(cr, width * 0.35);
    setColour(cr, kWhite.withAlpha(0.7));
    cairo_move_to(cr, x0 - 0.8, y0 - 0.8);
    cairo_line_to(cr, x1 - 0.8, y1 - 0.8);
    cairo_stroke(cr);
}

void paintNet(Canvas& canvas) {
    cairo_t* cr = canvas.cr();
    const Colour rope = Colour::rgb(120, 210, 255);
    cairo_save(cr);
    // The strands run 10 past the cell on purpose; this clip trims them to the rounded square, so
    // their round ends never show.
    roundedRectangle(cr, 3, 3, kCell - 6, kCell - 6, 10);
    cairo_clip(cr);
    setColour(cr, Colour::rgb(200, 240, 255, 0.18));
    cairo_paint(cr);
    // Spun-sugar lattice: two diagonal sets of strands.
    for (int i = -3; i <= 3; ++i) {
        // Strand i lies on the line x - y = 20 * i, so neighbours are 20 apart along the x axis.
        // The start and end are both pushed out by 10, which keeps the slope at 45 degrees.
        double d = i * 20.0;
        paintRope(cr, d - 10, -10, d + kCell + 10, kCell + 10, 3.2, rope);
    }
    for (int i = -3; i <= 3; ++i) {
        double d = i * 20.0;
        // The mirrored set, on the lines x + y = kCell + 20 * i. It is drawn second and therefore
        // passes over the first set at the crossings.
        paintRope(cr, d + kCell + 10, -10, d - 10, kCell + 10, 3.2, rope);
    }
    // Knots where the strands cross.
    for (int i = -3; i <= 6; ++i)
        for (int j = -3; j <= 6; ++j) {
            double x = 35 + (i - j) * 10.0, y = 35 + (i + j) * 10.0 - 35;
            if ((i + j) % 2 != 0) continue;
            if (x < 0 || y < 0 || x > kCell || y > kCell) continue;
            cairo_arc(cr, x, y, 3.4, 0, 2 * M_PI);
            setColour(cr, kWhite);
            cairo_fill_preserve(cr);
            setColour(cr, rope.darker(0.5));
            cairo_set_line_width(cr, 1.2);
            cairo_stroke(cr);
        }
    // The clip must go before the border is drawn, or it would cut away the outer half of the
    // 4.5-wide stroke.
    cairo_restore(cr);
    roundedRectangle(cr, 3, 3, kCell - 6, kCell - 6, 10);
    cairo_set_line_width(cr, 4.5);
    setColour(cr, rope.darker(0.55));
    cairo_stroke_preserve(cr);
    cairo_set_line_width(cr, 2.5);
    setColour(cr, kWhite);
    cairo_stroke(cr);
}

// One link centred on (x, y), 14 long and 8.4 wide, with its long side along `angle`. With `side`
// set the link is flattened to about 3.5 wide, as if seen edge on.
void paintChainLink(cairo_t* cr, double x, double y, double angle, bool side) {
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_rotate(cr, angle);
    if (side) cairo_scale(cr, 1, 0.42);
    cairo_new_path(cr);
    roundedRectangle(cr, -7, -4.2, 14, 8.4, 4.2);
    // Restoring keeps the path, since the path is not part of the saved state, but drops the
    // scale. The strokes below therefore have an even thickness; stroked under the 0.42 scale, the
    // pen would be squashed as well.
    cairo_restore(cr);
    cairo_set_line_width(cr, 4.6);
    setColour(cr, Colour::rgb(60, 60, 80));
    cairo_stroke_preserve(cr);
    cairo_set_line_width(cr, 2.8);
    setColour(cr, Colour::rgb(205, 210, 225));
    cairo_stroke_preserve(cr);
    cairo_set_line_width(cr, 1.0);
    setColour(cr, kWhite);
    cairo_stroke(cr);
}

void paintLock(Canvas& canvas) {
    cairo_t* cr = canvas.cr();
    // Two chains crossing over the ball.
    for (int diagonal = 0; diagonal < 2; ++diagonal) {
        for (int i = 0; i < 7; ++i) {
            // Puts the seven links at the middles of seven equal steps: t runs from 1/14 to 13/14,
            // and link 3 lands at 0.5, the centre of the cell.
            double t = (i + 0.5) / 7.0;
            double x = diagonal ? kCell * (1 - t) : kCell * t;
            double y = kCell * t;
            // The second chain runs from top right to bottom left, so its links lean the other
            // way. Odd links are shown edge on, which gives the look of interlocked rings.
            double angle = diagonal ? -M_PI / 4 : M_PI / 4;
            paintChainLink(cr, x, y, angle, i % 2 == 1);
        }
    }
    // The padlock in the middle.
    const double cx = kCell / 2, cy = kCell / 2 + 4;
    cairo_set_line_width(cr, 6);
    setColour(cr, Colour::rgb(90, 70, 30));
    // With y pointing down, the angles from pi to 2 pi trace the upper half of the circle, which
    // is the shackle's bow. The same arc is stroked twice, dark and wide and then light and
    // narrow, to give it an outline.
    cairo_arc(cr, cx, cy - 8, 8, M_PI, 2 * M_PI);
    cairo_stroke(cr);
    cairo_set_line_width(cr, 3.4);
    setColour(cr, Colour::rgb(230, 220, 200));
    cairo_arc(cr, cx, cy - 8, 8, M_PI, 2 * M_PI);
    cairo_stroke(cr);
    GlossStyle gold;
    gold.base = Colour::rgb(250, 185, 30);
    gold.sparkle = false;
    gold.outline = 0.1;
    auto body = [](cairo_t* c) { roundedRectangle(c, -1.1, -0.85, 2.2, 1.7, 0.35); };
    paintGlossyShape(canvas, body, cx, cy + 3, 11, gold);
    cairo_arc(cr, cx, cy + 1, 2.8, 0, 2 * M_PI);
    setColour(cr, Colour::rgb(90, 60, 10));
    cairo_fill(cr);
    cairo_rectangle(cr, cx - 1.2, cy + 1, 2.4, 6);
    cairo_fill(cr);
}

// Handles types 4 to 7, the numbers generateBoard loops over. Any other type leaves the canvas
// untouched, so a new decoration needs both a case here and a wider loop there.
void paintDecoration(Canvas& canvas, int type) {
    cairo_t* cr = canvas.cr();
    switch (type) {
        case 4: {  // a ribbon bow on the top-left corner
            const double cx = 15, cy = 14;
            GlossStyle ribbon;
            ribbon.base = Colour::rgb(255, 80, 150);
            ribbon.sparkle = false;
            ribbon.shadow = 0.06;
            // The left half of the bow in unit coordinates. The control points reach x = -1.2,
            // which at size 12 is 14.4 left of cx = 15, so the loop stays inside the picture.
            auto loop = [](cairo_t* c) {
                cairo_move_to(c, 0, 0);
                cairo_curve_to(c, -0.4, -1.0, -1.2, -0.7, -1.0, 0);
                cairo_curve_to(c, -1.2, 0.7, -0.4, 1.0, 0, 0);
                cairo_close_path(c);
            };
            paintGlossyShape(canvas, loop, cx, cy, 12, ribbon);
            // The loop is symmetric above and below its axis, so turning it by half a circle gives
            // the same result as mirroring it and yields the right half of the bow.
            paintGlossyShape(canvas, loop, cx, cy, 12, ribbon, M_PI);
            auto tail = [](cairo_t* c) {
                const double p[] = {-0.2, 0, 0.25, 0, 0.7, 1.1, 0.35, 0.95, 0.1, 1.2};
                roundedPolygon(c, p, 5, 0.15);
            };
            paintGlossyShape(canvas, tail, cx, cy, 12, ribbon, -0.3);
            // The knot comes last because it has to cover the point where both loops and the tail
            // meet.
            paintGlossyShape(canvas, shapes::circle, cx, cy, 4, ribbon);
            break;
        }
        case 5: {  // sprinkles scattered over the cell
            const Colour colours[] = {Colour::rgb(255, 70, 90), Colour::rgb(60, 150, 255),
                                      Colour::rgb(255, 214, 40), Colour::rgb(80, 210, 80),
                                      Colour::rgb(255, 255, 255)};
            cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
            for (int i = 0; i < 14; ++i) {
                double x = 6 + (i * 29) % 58, y = 6 + (i * 17 + i * i * 3) % 58;
                double a = i * 1.3;
                // A wider, translucent black stroke one pixel lower acts as a drop shadow. The
                // sprinkle goes on top of it, reaching 3 to either side of its centre along the
                // angle a.
                cairo_set_line_width(cr, 4.2);
                setColour(cr, kBlack.withAlpha(0.3));
                cairo_move_to(cr, x - std::cos(a) * 3, y - std::sin(a) * 3 + 1);
                cairo_line_to(cr, x + std::cos(a) * 3, y + std::sin(a) * 3 + 1);
                cairo_stroke(cr);
                cairo_set_line_width(cr, 3);
                setColour(cr, colours[i % 5]);
                cairo_move_to(cr, x - std::cos(a) * 3, y - std::sin(a) * 3);
                cairo_line_to(cr, x + std::cos(a) * 3, y + std::sin(a) * 3);
                cairo_stroke(cr);
            }
            break;
        }
        case 6: {  // a little sugar flower in the top-right corner
            GlossStyle petal;
            petal.base = Colour::rgb(255, 255, 255);
            petal.sparkle = false;
            petal.shadow = 0.06;
            paintGlossyShape(canvas, shapes::flower, kCell - 15, 15, 12, petal);
            cairo_arc(cr, kCell - 15, 15, 4, 0, 2 * M_PI);
            setColour(cr, Colour::rgb(255, 200, 40));
            cairo_fill(cr);
            break;
        }
        case 7: {  // a whipped-cream swirl in the bottom-right corner
            GlossStyle cream;
            cream.base = Colour::rgb(255, 246, 230);
            cream.sparkle = false;
            cream.shadow = 0.08;
            auto swirl = [](cairo_t* c) {
                cairo_move_to(c, -1, 0.8);
                cairo_curve_to(c, -1.1, 0.2, -0.6, 0.1, -0.4, 0.1);
                cairo_curve_to(c, -0.7, -0.3, -0.2, -0.6, 0.0, -0.5);
                cairo_curve_to(c, 0.0, -0.9, 0.3, -1.0, 0.2, -1.1);
                cairo_curve_to(c, 0.6, -0.8, 0.5, -0.4, 0.4, -0.35);
                cairo_curve_to(c, 0.8, -0.2, 0.8, 0.1, 0.5, 0.15);
                // Ends at y = 0.8, the height where the outline began, so closing the path gives
                // the swirl a flat base.
                cairo_curve_to(c, 1.0, 0.2, 1.1, 0.6, 1.0, 0.8);
                cairo_close_path(c);
            };
            paintGlossyShape(canvas, swirl, kCell - 16, kCell - 16, 13, cream);
            GlossStyle cherry;
            cherry.base = Colour::rgb(230, 30, 60);
            cherry.shadow = 0.05;
            // Sits on the swirl's tip: the tip is at (0.2, -1.1), which at size 13 is about 2.6
            // right of and 14.3 above the swirl's centre, or roughly (kCell - 13.4, kCell - 30.3).
            paintGlossyShape(canvas, shapes::circle, kCell - 14, kCell - 31, 4.5, cherry);
            break;
        }
        default:
            break;
    }
}

// A waffle iron; `open` from 0 (shut) to 3 (lid up, waffle showing).
void paintWaffleMaker(Canvas& canvas, int open) {
    cairo_t* cr = canvas.cr();
    const double cx = kCell / 2;
    // Parts are painted from back to front: ground shadow, base, hinge arms, waffle, lid, handle,
    // heart. Changing the order changes what hides what.
    canvas.blurredLayer(3, [&](cairo_t* layer) {
        cairo_save(layer);
        cairo_translate(layer, cx, 52);
        cairo_scale(layer, 30, 12);
        cairo_arc(layer, 0, 0, 1, 0, 2 * M_PI);
        cairo_restore(layer);
        setColour(layer, kBlack.withAlpha(0.45));
        cairo_fill(layer);
    });
    // Base plate.
    GlossStyle iron;
    iron.base = Colour::rgb(70, 80, 110);
    iron.sparkle = false;
    // The blurred ellipse above already grounds the iron, so the base plate casts no shadow of its
    // own.
    iron.shadow = 0;
    auto plate = [](cairo_t* c) {
        cairo_save(c);
        cairo_scale(c, 1, 0.45);
        cairo_arc(c, 0, 0, 1, 0, 2 * M_PI);
        cairo_restore(c);
    };
    paintGlossyShape(canvas, plate, cx, 48, 28, iron);
    // Hinge arms at the back keep the lid joined to the base as it rises.
    if (open > 0) {
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        for (double side : {-1.0, 1.0}) {
            cairo_set_line_width(cr, 5);
            setColour(cr, Colour::rgb(40, 44, 64));
            cairo_move_to(cr, cx + side * 20, 44);
            // The arms end at 36 - open * 6, the same height as the lid's centre line further down
            // (36 - lift). Change one and the other must follow, or the lid comes away from its
            // arms.
            cairo_line_to(cr, cx + side * 20, 36 - open * 6.0);
            cairo_stroke(cr);
            cairo_set_line_width(cr, 2);
            setColour(cr, Colour::rgb(150, 160, 190));
            cairo_move_to(cr, cx + side * 20 - 1, 44);
            cairo_line_to(cr, cx + side * 20 - 1, 36 - open * 6.0);
            cairo_stroke(cr);
        }
    }
    // The waffle, visible as the lid rises.
    if (open > 0) {
        // Gives 0.45, 0.65 and 0.85 for open 1, 2 and 3, so the light grows with the gap.
        const double glow = 0.25 + open * 0.2;
        paintGlow(cr, cx, 42, 26, Colour::rgb(255, 210, 120, glow));
        // The waffle is painted flat on a canvas of its own and then copied over squashed, so that
        // it appears to lie on the plate.
        Canvas waffle(kCellSize, kCellSize);
        paintWaffle(waffle, 12, 30, 46, 0);
        cairo_save(cr);
        // The pair of translations keeps y = 30 fixed while heights shrink to 55 percent: a point
        // at y = 40 lands at 30 + 10 * 0.55 = 35.5. Scaling alone would pull the waffle towards
        // the top of the picture.
        cairo_translate(cr, 0, 30);
        cairo_scale(cr, 1, 0.55);
        cairo_translate(cr, 0, -30);
        cairo_set_source_surface(cr, waffle.surface(), 0, 0);
        cairo_paint(cr);
        cairo_restore(cr);
    }
    // Lid, hinged at the back; it tips up and back as the maker opens.
    const double lift = open * 6.0;
    // Flattens the lid as it tips back: 1.0, 0.82, 0.64 and 0.46 for open 0 to 3. At 3 the dome is
    // 0.62 * 0.46, about 0.29 of its half width.
    const double squash = 1.0 - open * 0.18;
    auto lid = [squash](cairo_t* c) {
        cairo_save(c);
        cairo_scale(c, 1, 0.62 * squash);
        cairo_arc(c, 0, 0, 1, M_PI, 2 * M_PI);
        cairo_restore(c);
        // The dome's arc ended at (1, 0), and this curve runs back to (-1, 0) as the bulging front
        // rim. It comes after the restore, so the rim keeps its depth while the dome flattens.
        cairo_curve_to(c, 1.0, 0.22, -1.0, 0.22, -1.0, 0);
        cairo_close_path(c);
    };
    GlossStyle lidStyle;
    lidStyle.base = Colour::rgb(235, 80, 120);
    lidStyle.shadow = 0.05;
    paintGlossyShape(canvas, lid, cx, 36 - lift, 26, lidStyle);
    // Handle.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, 6);
    setColour(cr, Colour::rgb(70, 40, 30));
    cairo_move_to(cr, cx - 6, 22 - lift - open * 1.5);
    cairo_line_to(cr, cx + 6, 22 - lift - open * 1.5);
    cairo_stroke(cr);
    cairo_set_line_width(cr, 3);
    setColour(cr, Colour::rgb(150, 100, 80));
    cairo_move_to(cr, cx - 6, 21 - lift - open * 1.5);
    cairo_line_to(cr, cx + 6, 21 - lift - open * 1.5);
    cairo_stroke(cr);
    // A heart stamped on the lid.
    tracePath(cr, shapes::heart, cx, 32 - lift, 5.5);
    setColour(cr, kWhite.withAlpha(0.8));
    cairo_fill(cr);
}

// A cloud made of five overlapping soft discs, with lobe offsets and sizes given as fractions of
// `radius`. Overlaps add up, so the middle is denser than `alpha` alone would make it.
void paintPuff(cairo_t* cr, double cx, double cy, double radius, double alpha) {
    const double lobes[][3] = {
        {0, 0, 1.0}, {-0.7, 0.2, 0.7}, {0.7, 0.2, 0.75}, {-0.35, -0.45, 0.7}, {0.4, -0.4, 0.65}};
    for (const auto& lobe : lobes) {
        double x = cx + lobe[0] * radius, y = cy + lobe[1] * radius, r = lobe[2] * radius;
        cairo_pattern_t* fill = cairo_pattern_create_radial(x - r * 0.3, y - r * 0.3, 0, x, y, r);
        addStop(fill, 0, kWhite.withAlpha(alpha));
        addStop(fill, 0.7, Colour::rgb(240, 236, 250, alpha * 0.9));
        // Zero opacity at the disc's edge is what hides the circles; with any other value their
        // outlines would show inside the cloud.
        addStop(fill, 1, Colour::rgb(220, 214, 240, 0));
        cairo_set_source(cr, fill);
        cairo_arc(cr, x, y, r, 0, 2 * M_PI);
        cairo_fill(cr);
        cairo_pattern_destroy(fill);
    }
}

// Draws a V whose tip points down at angle 0. Since y runs downwards, a positive angle swings the
// tip to the left. Cap and join settings are saved and restored, so nothing leaks to the caller.
void paintChevron(cairo_t* cr, double cx, double cy, double w, double h, double angle,
                  const Colour& colour, double thickness) {
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_rotate(cr, angle);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_move_to(cr, -w / 2, -h / 2);
    cairo_line_to(cr, 0, h / 2);
    cairo_line_to(cr, w / 2, -h / 2);
    cairo_set_line_width(cr, thickness + 2.5);
    // The outline follows the colour's own opacity, so a faint chevron gets an equally faint edge.
    // It also lies beneath the coloured stroke and shows through when that is translucent.
    setColour(cr, colour.darker(0.6).withAlpha(colour.a * 0.8));
    cairo_stroke_preserve(cr);
    cairo_set_line_width(cr, thickness);
    setColour(cr, colour);
    cairo_stroke(cr);
    cairo_restore(cr);
}

// Covers kinds 2 to 6, matching the loop in generateBoard; other kinds draw nothing.
void paintFallMark(Canvas& canvas, int kind) {
    cairo_t* cr = canvas.cr();
    switch (kind) {
        case 2:  // spawner: balls come in from above
            paintGlow(cr, kCell / 2, 4, 22, Colour::rgb(255, 255, 255, 0.55));
            paintChevron(cr, kCell / 2, 6, 18, 7, 0, kWhite.withAlpha(0.9), 3.2);
            break;
        case 3: {  // fall stop: a candy-striped bar on the cell's floor
            cairo_save(cr);
            roundedRectangle(cr, 8, kCell - 9, kCell - 16, 7, 3.5);
            // The path is kept after clipping so that the white fill can use it; the clip then
            // stays in force to cut the red stripes to the bar's rounded ends.
            cairo_clip_preserve(cr);
            setColour(cr, kWhite);
            cairo_fill(cr);
            // All the slanted stripes go into one path and are filled together. They are 4 wide,
            // repeat every 8 and lean 4 to the right, and start before the bar and end beyond it
            // so that no gap is left at either end.
            for (int i = -1; i < 10; ++i) {
                cairo_move_to(cr, 8 + i * 8, kCell - 2);
                cairo_line_to(cr, 12 + i * 8, kCell - 9);
                cairo_line_to(cr, 16 + i * 8, kCell - 9);
                cairo_line_to(cr, 12 + i * 8, kCell - 2);
                cairo_close_path(cr);
            }
            setColour(cr, Colour::rgb(230, 40, 70));
            cairo_fill(cr);
            // Lifts the clip so that the outline below is drawn at its full width.
            cairo_restore(cr);
            roundedRectangle(cr, 8, kCell - 9, kCell - 16, 7, 3.5);
            cairo_set_line_width(cr, 1.5);
            setColour(cr, Colour::rgb(120, 20, 40));
            cairo_stroke(cr);
            break;
        }
        case 4:
        case 5:
        case 6: {  // drawn-only direction marks: down, down-left, down-right
            // Kind 5 turns the tip by 45 degrees to the lower left and kind 6 does the reverse; dx
            // shifts the mark towards the matching corner.
            const double angle = kind == 4 ? 0 : (kind == 5 ? M_PI / 4 : -M_PI / 4);
            const double dx = kind == 4 ? 0 : (kind == 5 ? -18 : 18);
            paintChevron(cr, kCell / 2 + dx, kCell - 14, 14, 6, angle, kWhite.withAlpha(0.75), 3);
            // The fainter second chevron trails behind the first, 8 higher and nearer the middle:
            // for kind 5 it sits 10.8 left of centre where the first is 18 left.
            paintChevron(cr, kCell / 2 + dx * 0.6, kCell - 22, 14, 6, angle, kWhite.withAlpha(0.5),
                         3);
            break;
        }
        default:
            break;
    }
}

// The drop exit arrow under the cell; `phase` 0..3 brightens and slides it.
void paintDropExit(Canvas& canvas, int phase) {
    cairo_t* cr = canvas.cr();
    const double w = canvas.width();
    const Colour green = Colour::rgb(90, 230, 110);
    paintGlow(cr, w / 2, 20, 26, green.withAlpha(0.25 + phase * 0.12));
    // Both chevrons move down 2 per phase, 6 in all. The lower one's tip then ends at 21 + 6 + 4.5
    // = 31.5, still inside the 40-high canvas that generateBoard supplies.
    const double slide = phase * 2.0;
    // Opacity climbs from 0.55 to 0.85 here and from 0.75 to 0.99 for the lower chevron, so the
    // one nearer the exit stays the brighter.
    paintChevron(cr, w / 2, 10 + slide, 26, 9, 0, green.lighter(0.3).withAlpha(0.55 + phase * 0.1),
                 4.5);
    paintChevron(cr, w / 2, 21 + slide, 26, 9, 0, green.lighter(0.5).withAlpha(0.75 + phase * 0.08),
                 5);
}

// A swirling portal seen from the side; frames turn it by a sixth of its symmetry.
void paintWarp(Canvas& canvas, bool enter, int frame) {
    cairo_t* cr = canvas.cr();
    const double w = canvas.width(), h = canvas.height();
    const Colour colour = enter ? Colour::rgb(170, 80, 255) : Colour::rgb(40, 210, 230);
    const double cx = w / 2, cy = h / 2;
    const double rx = w * 0.46, ry = h * 0.40;
    // A blurred ellipse slightly larger than the portal goes down first; the part that sticks out
    // past the rim is seen as its glow.
    canvas.blurredLayer(3, [&](cairo_t* layer) {
        cairo_save(layer);
        cairo_translate(layer, cx, cy);
        cairo_scale(layer, rx * 1.05, ry * 1.15);
        cairo_arc(layer, 0, 0, 1, 0, 2 * M_PI);
        cairo_restore(layer);
        setColour(layer, colour.withAlpha(0.8));
        cairo_fill(layer);
    });
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    // The ellipse was built as a unit circle under a scale. Undoing the scale before the gradient
    // is set keeps the gradient's coordinates in pixels.
    cairo_restore(cr);
    // The gradient is circular with radius rx, while the portal is a flat ellipse. The outermost
    // colour therefore appears at the left and right ends, and the top and bottom stop at the more
    // central tones.
    cairo_pattern_t* depth = cairo_pattern_create_radial(cx, cy, 0, cx, cy, rx);
    addStop(depth, 0, enter ? Colour::rgb(30, 0, 60) : kWhite);
    addStop(depth, 0.5, colour.darker(enter ? 0.4 : 0.0));
    addStop(depth, 1, colour.lighter(0.4));
    cairo_set_source(cr, depth);
    cairo_fill(cr);
    cairo_pattern_destroy(depth);
    // Three spiral arms, turned by 20 degrees per frame so six frames make a seamless loop.
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    // Entrances and exits turn in opposite directions. A frame adds 120 / 6 = 20 degrees, and
    // after six frames each arm stands where its neighbour began.
    const double turn = (enter ? 1 : -1) * frame * (2 * M_PI / 3) / 6;
    for (int arm = 0; arm < 3; ++arm) {
        cairo_new_path(cr);
        for (int i = 0; i <= 40; ++i) {
            double t = i / 40.0;
            // The last term bends the arm: from the inner end to the outer one it winds through
            // 2.6 radians, about 149 degrees, while the radius grows from 0.15 to 0.95 of the
            // ellipse.
            double a = turn + arm * 2 * M_PI / 3 + t * 2.6;
            double r = 0.15 + t * 0.8;
            double x = std::cos(a) * r, y = std::sin(a) * r;
            if (i == 0)
                cairo_move_to(cr, x, y);
            else
                cairo_line_to(cr, x, y);
        }
        // The scale is dropped before stroking so that the line is equally thick all along the
        // arm, then set up again for the next one. The saves and restores must stay paired across
        // the loop, and the restore after it closes the last pair.
        cairo_restore(cr);
        cairo_set_line_width(cr, 2.4);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        setColour(cr, kWhite.withAlpha(0.75));
        cairo_stroke(cr);
        cairo_save(cr);
        cairo_translate(cr, cx, cy);
        cairo_scale(cr, rx, ry);
    }
    cairo_restore(cr);
    // Rim.
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(cr);
    cairo_set_line_width(cr, 2.5);
    setColour(cr, colour.lighter(0.6));
    cairo_stroke(cr);
    // Three times the turn is 60 degrees per frame, so the twinkle goes once round the rim in six
    // frames and loops together with the arms.
    paintTwinkle(cr, cx + std::cos(turn * 3) * rx * 0.8, cy + std::sin(turn * 3) * ry * 0.8, 4,
                 kWhite);
}

// The frame trim's cross-section: `t` runs from the board's edge (0) outwards (kTrim).
constexpr double kTrim = 12.0;
// Negative values yield full transparency, which is how the profiles say "nothing here". The bands
// in order are a dark inner edge up to 1.2, the cream band up to 10.2, a dark rim up to kTrim and
// a soft shadow for 2 more pixels.
Colour trimColour(double t) {
    if (t < 0 || t > kTrim + 2.0) return {0, 0, 0, 0};
    if (t < 1.2) return Colour::rgb(120, 50, 110, 0.9);
    if (t < 10.2) {
        // A cream band with a glassy shine along its middle and a pink underside.
        double u = (t - 1.2) / 9.0;
        // Peaks at u = 0.4, that is t = 4.8, where the band is pure white, and falls to nothing
        // about 0.45 of the band's width to either side.
        double shine = std::clamp(1.0 - std::fabs(u - 0.4) * 2.2, 0.0, 1.0);
        Colour band = Colour::rgb(255, 214, 232).mix(kWhite, shine);
        // Pink fades in over the last 22 percent of the band, from t = 8.22 to full strength at t
        // = 10.2.
        if (u > 0.78) band = band.mix(Colour::rgb(240, 120, 170), (u - 0.78) / 0.22);
        return band;
    }
    if (t <= kTrim) return Colour::rgb(110, 40, 100);
    // Fades linearly from 0.45 to 0: at t = 13 the opacity is 0.225.
    return Colour::rgb(60, 10, 60, 0.45 * (1 - (t - kTrim) / 2.0));
}

// Paints a frame piece pixel by pixel: `profile` gives the trim coordinate of a point (or a
// negative number where the piece draws nothing). Four by four samples smooth the edges.
void paintTrim(Canvas& canvas, const std::function<double(double, double)>& profile) {
    // Pixels are read and written directly below, so pending drawing has to reach the memory
    // first.
    cairo_surface_flush(canvas.surface());
    const int w = canvas.width(), h = canvas.height();
    // The stride is given in bytes; dividing by 4 turns it into 32-bit pixels. Rows may be padded,
    // so the width cannot stand in for it.
    const int stride = cairo_image_surface_get_stride(canvas.surface()) / 4;
    auto* data = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(canvas.surface()));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx) {
                    // Samples sit at the centres of a 4 by 4 grid inside the pixel, at offsets
                    // 0.125, 0.375, 0.625 and 0.875.
                    Colour c = trimColour(profile(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4));
                    // Colours are weighted by their opacity before averaging, so transparent
                    // samples do not darken the edge, and the sums are already in the
                    // premultiplied form the surface stores.
                    r += c.r * c.a;
                    g += c.g * c.a;
                    b += c.b * c.a;
                    a += c.a;
                }
            // If 8 of the 16 samples hit an opaque band and the rest miss, a becomes 0.5 and the
            // pixel ends up half covered.
            r /= 16, g /= 16, b /= 16, a /= 16;
            // Composite over what is already there (premultiplied).
            uint32_t& pixel = data[size_t(y) * stride + x];
            double da = ((pixel >> 24) & 0xff) / 255.0;
            double dr = ((pixel >> 16) & 0xff) / 255.0, dg = ((pixel >> 8) & 0xff) / 255.0,
                   db = (pixel & 0xff) / 255.0;
            // The usual "over" rule: what was there before shows through by 1 - a. Because of it a
            // second paintTrim call adds to the first instead of wiping it out.
            double oa = a + da * (1 - a), orr = r + dr * (1 - a), og = g + dg * (1 - a),
                   ob = b + db * (1 - a);
            auto byte = [](double v) { return uint32_t(std::clamp(v, 0.0, 1.0) * 255 + 0.5); };
            pixel = (byte(oa) << 24) | (byte(orr) << 16) | (byte(og) << 8) | byte(ob);
        }
    // Tells cairo that the pixels changed behind its back, so that later use of the surface does
    // not rely on stale data.
    cairo_surface_mark_dirty(canvas.surface());
}

// Draws the straight trim for one cell: 0 left, 1 left and right, 2 right, 3 top, 4 top and
// bottom, 5 bottom. The parameter hides the number() helper inside this function.
void paintFrameLine(Canvas& canvas, int number) {
    const double edge = (kFrameSize - kCell) / 2.0;  // where the cell begins inside the picture
    const double inner = edge + 5.0;                 // the trim overlaps the cell a little
    const double far = kFrameSize - inner;
    // The trim coordinate is 0 at x = inner and grows towards the left. With its shadow the trim
    // reaches 14 pixels out, to edge - 9, so the margin around the cell must be at least 9 wide.
    // Rows above and below the cell are left blank, as the corner pieces belong there.
    auto left = [=](double x, double y) {
        return (y < edge || y > kFrameSize - edge) ? -1 : inner - x;
    };
    auto right = [=](double x, double y) {
        return (y < edge || y > kFrameSize - edge) ? -1 : x - far;
    };
    auto top = [=](double x, double y) {
        return (x < edge || x > kFrameSize - edge) ? -1 : inner - y;
    };
    auto bottom = [=](double x, double y) {
        return (x < edge || x > kFrameSize - edge) ? -1 : y - far;
    };
    switch (number) {
        case 0:
            paintTrim(canvas, left);
            break;
        case 1:
            paintTrim(canvas, left);
            paintTrim(canvas, right);
            break;
        case 2:
            paintTrim(canvas, right);
            break;
        case 3:
            paintTrim(canvas, top);
            break;
        case 4:
            paintTrim(canvas, top);
            paintTrim(canvas, bottom);
            break;
        case 5:
            paintTrim(canvas, bottom);
            break;
        default:
            break;
    }
}

// Types 0 to 3 are convex corners and 4 to 7 concave ones, both in the order top left, top right,
// bottom right, bottom left.
void paintFrameCorner(Canvas& canvas, int type) {
    const double edge = (kFrameSize - kCell) / 2.0;
    const double inner = edge + 5.0;
    const int slot = type % 4;
    // Mirror every corner onto the top-left one.
    auto mirror = [=](double& x, double& y) {
        // Flipping the sample point instead of the picture lets one top-left formula serve all
        // four corners. Slot 2, bottom right, flips both axes.
        if (slot == 1 || slot == 2) x = kFrameSize - x;
        if (slot == 2 || slot == 3) y = kFrameSize - y;
    };
    if (type < 4) {
        // Convex: a quarter round joining the two lines of this cell.
        paintTrim(canvas, [=](double x, double y) {
            mirror(x, y);
            if (x > inner || y > inner) return -1.0;
            // The distance from (inner, inner) bends the bands into a quarter circle. At x = inner
            // it equals inner - y, the same value the top line uses, so the bands of both pieces
            // meet at matching depths.
            return std::hypot(inner - x, inner - y);
        });
    } else {
        // Concave, drawn on the hole: the neighbours' trims meet in a square mitre here.
        // Where the neighbour's trim begins (its board side), seen from the hole's picture.
        const double board = kFrameSize - inner - kCell;
        paintTrim(canvas, [=](double x, double y) {
            mirror(x, y);
            // Limits the piece to a small square around the meeting point; the straight trims of
            // the neighbours carry on from there. Samples in the half-pixel margin come out
            // negative below and so stay blank.
            if (x < board - 0.5 || y < board - 0.5 || x > board + kTrim + 1.2 ||
                y > board + kTrim + 1.2)
                return -1.0;
            // The nearer of the two board edges decides the colour, so the bands turn at a sharp
            // right angle along the diagonal x = y.
            return std::min(x - board, y - board);
        });
    }
}

}  // namespace

// Paints the board pictures one after another, handing each finished canvas to the writer.
// Painters blend over whatever the canvas holds, so a new one is made for every picture; sharing
// one would let earlier images show through. The numbers in the file names are the same ones the
// painters switch on, so loops and cases have to change together.
void generateBoard(AssetWriter& writer) {
    const Colour tiles[] = {Colour::rgb(250, 244, 255, 0.92), Colour::rgb(232, 220, 248, 0.92),
                            Colour::rgb(236, 252, 244, 0.92), Colour::rgb(214, 240, 228, 0.92)};
    for (int i = 0; i < 4; ++i) {
        Canvas canvas(kCellSize, kCellSize);
        paintBackgroundTile(canvas, tiles[i]);
        writer.writePicture("images/play_stage/bg_tile/" + number(i + 1) + ".png", canvas);
    }
    for (int kind = 1; kind <= 2; ++kind) {
        Canvas canvas(kCellSize, kCellSize);
        paintJelly(canvas, kind == 2);
        writer.writePicture("images/play_stage/gimmick_back/" + number(kind) + ".png", canvas);
    }
    {
        Canvas canvas(kCellSize, kCellSize);
        paintNet(canvas);
        writer.writePicture("images/play_stage/gimmick_front/1.png", canvas);
    }
    {
        Canvas canvas(kCellSize, kCellSize);
        paintLock(canvas);
        writer.writePicture("images/play_stage/gimmick_front/2.png", canvas);
    }
    {
        // The maker's own number shows its shut frame.
        Canvas canvas(kCellSize, kCellSize);
        paintWaffleMaker(canvas, 0);
        writer.writePicture("images/play_stage/gimmick_front/3.png", canvas);
    }
    // Numbers 1 to 3 are taken by the net, the lock and the shut waffle maker above, so the
    // decorations start at 4.
    for (int type = 4; type <= 7; ++type) {
        Canvas canvas(kCellSize, kCellSize);
        paintDecoration(canvas, type);
        writer.writePicture("images/play_stage/gimmick_front/" + number(type) + ".png", canvas);
    }
    for (int frame = 0; frame < 4; ++frame) {
        Canvas canvas(kCellSize, kCellSize);
        paintWaffleMaker(canvas, frame);
        writer.writePicture("images/play_stage/gimmick_front/waffle_" + number(frame) + ".png",
                            canvas);
    }
    for (int frame = 0; frame < 6; ++frame) {
        Canvas canvas(kCellSize, kCellSize);
        // Runs from 0 to 1 over the six frames; the main puff's opacity falls with it from 0.95 to
        // 0.2 while its radius grows from 5 to 24.
        const double t = frame / 5.0;
        // Frame 0 is the first wisp; the puffs then rise, grow and thin out.
        paintPuff(canvas.cr(), kCell / 2 + frame * 1.5, 40 - frame * 5, 5 + frame * 3.8,
                  0.95 - t * 0.75);
        // A second, smaller puff joins from frame 2, to the left and lower down, with opacity 0.56
        // there and 0.2 at the end.
        if (frame > 1)
            paintPuff(canvas.cr(), kCell / 2 - 8 - frame, 44 - frame * 3.5, 5 + frame * 2,
                      0.8 - t * 0.6);
        writer.writePicture(
            "images/play_stage/gimmick_front/waffle_kemuri_" + number(frame) + ".png", canvas);
    }
    // Starts at 2 because paintFallMark has no drawing for lower kinds; a number outside its cases
    // would still write a file, just without a mark.
    for (int kind = 2; kind <= 6; ++kind) {
        Canvas canvas(kCellSize, kCellSize);
        paintFallMark(canvas, kind);
        writer.writePicture("images/play_stage/gimmick_fall/" + number(kind) + ".png", canvas);
    }
    for (int phase = 0; phase < 4; ++phase) {
        Canvas canvas(kCellSize, 40);
        paintDropExit(canvas, phase);
        writer.writePicture("images/play_stage/gimmick_fall/fall_" + number(phase) + ".png",
                            canvas);
    }
    for (int frame = 0; frame < 6; ++frame)
        for (bool enter : {true, false}) {
            // Unlike the cell-sized pictures, the portal gets a low, wide canvas. paintWarp takes
            // its proportions from the canvas size, so the ellipse follows whatever is set here.
            Canvas canvas(kCellSize - 4, 30);
            paintWarp(canvas, enter, frame);
            writer.writePicture(std::string("images/play_stage/gimmick_fall/warp_") +
                                    (enter ? "enter_" : "exit_") + number(frame) + ".png",
                                canvas);
        }
    for (int line = 0; line < 6; ++line) {
        Canvas canvas(kFrameSize, kFrameSize);
        paintFrameLine(canvas, line);
        writer.writePicture("images/play_stage/frame_line/" + number(line) + ".png", canvas);
    }
    // The first four pictures are the convex corners and the last four the concave ones.
    for (int corner = 0; corner < 8; ++corner) {
        Canvas canvas(kFrameSize, kFrameSize);
        paintFrameCorner(canvas, corner);
        writer.writePicture("images/play_stage/frame_corner/" + number(corner) + ".png", canvas);
    }
}

}  // namespace assetgen
