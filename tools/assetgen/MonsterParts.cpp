/*
 * Draws the separate pieces of candy-like creatures, such as bodies, eyes, mouths, limbs and
 * toppings, each onto a canvas supplied by the caller. Positions and sizes are mostly fractions of
 * the canvas, so a piece follows the size it is given. The body outlines are paths in a box from
 * -1 to 1 around the origin, with y growing downwards, and paintBody stretches, fills and ices
 * whichever one it receives. The pieces share cairo's current path as working state: a shape is
 * traced, filled with the path preserved, and then stroked by outline, which uses the path up.
 * Changing that order loses the rim or paints over it.
 */
#include "MonsterParts.h"

#include <array>
#include <cmath>

#include "Shapes.h"

namespace assetgen::monster {

namespace {

const Colour kInk = Colour::rgb(70, 30, 40);
// paintBody picks from this list with i % 6, so the number there has to change together with the
// number of colours here.
const Colour kSprinkleColours[] = {Colour::rgb(255, 70, 90),   Colour::rgb(60, 150, 255),
                                   Colour::rgb(255, 214, 40),  Colour::rgb(80, 210, 80),
                                   Colour::rgb(255, 255, 255), Colour::rgb(170, 90, 240)};

// Dividing by 2.0 keeps the half pixel of an odd size: a width of 75 has its centre at 37.5.
double centreX(const Canvas& canvas) {
    return canvas.width() / 2.0;
}
double centreY(const Canvas& canvas) {
    return canvas.height() / 2.0;
}

// Draws `shape` scaled by (sx, sy) about the centre: outlines wider than they are tall.
void traceScaled(cairo_t* cr, const ShapePath& shape, double cx, double cy, double sx, double sy) {
    // The scale is in force only while the points are laid down. Cairo keeps the path across a
    // restore but puts the old matrix back, so a later stroke has an even width instead of being
    // stretched with the shape.
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, sx, sy);
    // Any path still pending is dropped here, so two calls in a row without a fill or stroke
    // between them leave only the second shape.
    cairo_new_path(cr);
    shape(cr);
    cairo_restore(cr);
}

// Strokes whatever path is current and clears it, so callers must trace first and fill with the
// path preserved. The round caps, width and colour stay set on the context afterwards.
void outline(cairo_t* cr, const Colour& colour, double width) {
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, width);
    setColour(cr, colour);
    cairo_stroke(cr);
}

}  // namespace

// The sides bulge out a little above the base, and the curves meet at the top with level tangents,
// so the crown has no point.
void dome(cairo_t* cr) {
    cairo_move_to(cr, -0.98, 0.62);
    cairo_curve_to(cr, -1.08, -0.45, -0.62, -1.0, 0, -1.0);
    cairo_curve_to(cr, 0.62, -1.0, 1.08, -0.45, 0.98, 0.62);
    cairo_curve_to(cr, 0.95, 0.95, 0.55, 1.0, 0, 1.0);
    cairo_curve_to(cr, -0.55, 1.0, -0.95, 0.95, -0.98, 0.62);
    cairo_close_path(cr);
}

// A square with rounded corners; the aspect given to paintBody is what makes it a wide slab, and
// it stretches the corners too.
void cake(cairo_t* cr) {
    roundedRectangle(cr, -1, -1, 2, 2, 0.42);
}

// Narrow at the top, about 0.62 to each side, and widening to 1.0 near the base, with straight
// flanks between the rounded ends.
void pudding(cairo_t* cr) {
    cairo_move_to(cr, -0.62, -0.92);
    cairo_curve_to(cr, -0.3, -1.04, 0.3, -1.04, 0.62, -0.92);
    cairo_curve_to(cr, 0.8, -0.85, 0.86, -0.6, 0.9, -0.3);
    cairo_line_to(cr, 1.0, 0.68);
    cairo_curve_to(cr, 1.02, 0.95, 0.8, 1.0, 0.5, 1.0);
    cairo_line_to(cr, -0.5, 1.0);
    cairo_curve_to(cr, -0.8, 1.0, -1.02, 0.95, -1.0, 0.68);
    cairo_line_to(cr, -0.9, -0.3);
    cairo_curve_to(cr, -0.86, -0.6, -0.8, -0.85, -0.62, -0.92);
    cairo_close_path(cr);
}

// Unlike the dome, the sides never swing out past 1.0: they narrow steadily from y = 0.7 up to the
// rounded top, above a flat base.
void gumdrop(cairo_t* cr) {
    cairo_move_to(cr, -1.0, 0.7);
    cairo_curve_to(cr, -1.0, -0.2, -0.7, -1.0, 0, -1.0);
    cairo_curve_to(cr, 0.7, -1.0, 1.0, -0.2, 1.0, 0.7);
    cairo_curve_to(cr, 1.0, 0.92, 0.8, 1.0, 0.55, 1.0);
    cairo_line_to(cr, -0.55, 1.0);
    cairo_curve_to(cr, -0.8, 1.0, -1.0, 0.92, -1.0, 0.7);
    cairo_close_path(cr);
}

// A corner radius of half the side rounds the square into a circle, so a paintBody aspect other
// than 1 turns it into an ellipse rather than a straight-sided pill.
void capsule(cairo_t* cr) {
    roundedRectangle(cr, -1, -1, 2, 2, 1);
}

// Layers go on from back to front: glossy body, icing cap, sprinkles, then a second highlight.
// Size comes from the height alone, so the canvas must be wide enough for the aspect: at 200 px
// high the radius is 90, and an aspect of 1.5 needs 270 px plus room for the rim.
void paintBody(Canvas& canvas, const ShapePath& shape, double aspect, const Colour& base,
               const Colour& icing, bool sprinkles) {
    cairo_t* cr = canvas.cr();
    const double cx = centreX(canvas), cy = centreY(canvas);
    const double radius = canvas.height() * 0.45;
    // Only x is stretched, so the aspect widens the body without changing its height. The lambda
    // holds references to the arguments and must not outlive this call.
    const ShapePath wide = [&](cairo_t* c) {
        cairo_save(c);
        cairo_scale(c, aspect, 1);
        shape(c);
        cairo_restore(c);
    };
    GlossStyle style;
    style.base = base;
    // The body carries no shadow of its own; paintShadow makes that as a separate picture.
    style.shadow = 0;
    style.outline = 0.045;
    style.highlight = 0.7;
    paintGlossyShape(canvas, wide, cx, cy, radius, style);
    // A fully transparent icing colour means a plain body. It also skips the sprinkles, even when
    // they are asked for, and the closing highlight.
    if (icing.a <= 0) return;
    // The cap: a wavy edge of icing over the top third, clipped to the body.
    cairo_save(cr);
    // The clip lets the cap be drawn as a loose block wider than the body and still follow its
    // contour. It stays in force for the sprinkles, until the restore below.
    tracePath(cr, wide, cx, cy, radius);
    cairo_clip(cr);
    cairo_new_path(cr);
    // The 1.1 pushes the block's upright sides outside the body, where the clip hides them, so the
    // later stroke shows only along the wavy edge.
    const double left = cx - radius * aspect * 1.1, right = cx + radius * aspect * 1.1;
    const double edge = cy - radius * 0.25;
    cairo_move_to(cr, left, cy - radius * 1.2);
    cairo_line_to(cr, left, edge);
    const int waves = 5;
    const double step = (right - left) / waves;
    for (int i = 0; i < waves; ++i) {
        const double x0 = left + i * step;
        // Even waves hang deep and odd ones shallow, giving deep, shallow, deep, shallow, deep,
        // the same from both sides. A curve reaches three quarters of its control depth, so the
        // deepest drip falls 0.225 of the radius below the edge and stops just above the body's
        // centre.
        const double dip = (i % 2 ? 0.16 : 0.3) * radius;
        cairo_curve_to(cr, x0 + step * 0.2, edge + dip, x0 + step * 0.8, edge + dip, x0 + step,
                       edge);
    }
    cairo_line_to(cr, right, cy - radius * 1.2);
    cairo_close_path(cr);
    cairo_pattern_t* cap = cairo_pattern_create_linear(0, cy - radius, 0, edge + radius * 0.3);
    addStop(cap, 0, icing.lighter(0.45));
    addStop(cap, 0.7, icing);
    addStop(cap, 1, icing.darker(0.15));
    cairo_set_source(cr, cap);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(cap);
    setColour(cr, icing.darker(0.45).withAlpha(0.7));
    cairo_set_line_width(cr, radius * 0.035);
    cairo_stroke(cr);
    if (sprinkles) {
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_width(cr, radius * 0.06);
        // The remainders scatter the sprinkles without random numbers, so the picture is the same
        // on each run. As 37 and 16 share no factor, the 16 columns are each used once. For i = 1
        // the column is 5 and the row 9, which puts it 0.27 radius left of the centre and 0.81
        // above it. Rows stay between 0.45 and 0.85 above, clear of the wavy edge at 0.25.
        for (int i = 0; i < 16; ++i) {
            const double x = cx + radius * aspect * (-0.8 + 1.6 * ((i * 37) % 16) / 15.0);
            const double y = cy - radius * (0.45 + 0.4 * ((i * 53) % 11) / 10.0);
            const double angle = i * 1.3;
            setColour(cr, kSprinkleColours[i % 6]);
            cairo_move_to(cr, x - std::cos(angle) * radius * 0.05,
                          y - std::sin(angle) * radius * 0.05);
            cairo_line_to(cr, x + std::cos(angle) * radius * 0.05,
                          y + std::sin(angle) * radius * 0.05);
            cairo_stroke(cr);
        }
    }
    cairo_restore(cr);
    // The cap has covered the upper part of the first gloss, so a highlight is laid over it again
    // once the clip is gone.
    paintHighlight(cr, wide, cx, cy, radius, 0.5);
}

void paintEyeWhite(Canvas& canvas) {
    cairo_t* cr = canvas.cr();
    const double cx = centreX(canvas), cy = centreY(canvas);
    const double rx = canvas.width() * 0.44, ry = canvas.height() * 0.44;
    traceScaled(cr, shapes::circle, cx, cy, rx, ry);
    // The light starts up and left of the centre. The gradient is round even when the eye is not;
    // where a tall eye reaches past its outer circle, cairo carries on with the last colour.
    cairo_pattern_t* white =
        cairo_pattern_create_radial(cx - rx * 0.3, cy - ry * 0.4, 0, cx, cy, rx * 1.1);
    addStop(white, 0, kWhite);
    addStop(white, 0.8, Colour::rgb(246, 240, 250));
    addStop(white, 1, Colour::rgb(215, 205, 225));
    cairo_set_source(cr, white);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(white);
    outline(cr, kInk, rx * 0.12);
}

// The radius comes from the width alone, so a canvas lower than 0.9 of its width would cut the
// iris off.
void paintPupil(Canvas& canvas, const Colour& iris) {
    cairo_t* cr = canvas.cr();
    const double cx = centreX(canvas), cy = centreY(canvas), r = canvas.width() * 0.45;
    // The bright spot sits a little below the centre, so the iris glows at the bottom and darkens
    // towards the top rim.
    cairo_pattern_t* eye = cairo_pattern_create_radial(cx, cy + r * 0.2, 0, cx, cy, r);
    addStop(eye, 0, iris.lighter(0.35));
    addStop(eye, 0.55, iris);
    addStop(eye, 1, iris.darker(0.6));
    cairo_set_source(cr, eye);
    cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_pattern_destroy(eye);
    setColour(cr, Colour::rgb(20, 10, 20));
    cairo_arc(cr, cx, cy, r * 0.5, 0, 2 * M_PI);
    cairo_fill(cr);
    setColour(cr, kWhite);
    // The large glint at the upper left and the fainter small one at the lower right must come
    // after the dark pupil, which they partly overlap.
    cairo_arc(cr, cx - r * 0.35, cy - r * 0.38, r * 0.3, 0, 2 * M_PI);
    cairo_fill(cr);
    setColour(cr, kWhite.withAlpha(0.8));
    cairo_arc(cr, cx + r * 0.35, cy + r * 0.3, r * 0.13, 0, 2 * M_PI);
    cairo_fill(cr);
}

void paintEyeClosed(Canvas& canvas) {
    cairo_t* cr = canvas.cr();
    const double w = canvas.width(), h = canvas.height();
    // The lid down: the eye's colour of skin is left to the body; only the lash line shows.
    cairo_move_to(cr, w * 0.1, h * 0.45);
    cairo_curve_to(cr, w * 0.3, h * 0.75, w * 0.7, h * 0.75, w * 0.9, h * 0.45);
    outline(cr, kInk, h * 0.12);
    // Three lashes start on the lid line, at 0.3, 0.5 and 0.7 of the width. The factor i - 1 tilts
    // the first to the left, leaves the middle one upright and tilts the last to the right. They
    // collect as separate pieces of one path and are stroked together.
    for (int i = 0; i < 3; ++i) {
        const double x = w * (0.3 + i * 0.2);
        cairo_move_to(cr, x, h * 0.64);
        cairo_line_to(cr, x + (i - 1) * w * 0.06, h * 0.82);
    }
    outline(cr, kInk, h * 0.07);
}

void paintBrow(Canvas& canvas, const Colour& colour) {
    cairo_t* cr = canvas.cr();
    const double w = canvas.width(), h = canvas.height();
    // The brow is a single fat stroke rather than a filled shape. Its left end lies lower than its
    // right, so the other side of a face needs it mirrored.
    cairo_move_to(cr, w * 0.12, h * 0.7);
    cairo_curve_to(cr, w * 0.35, h * 0.2, w * 0.65, h * 0.2, w * 0.88, h * 0.55);
    outline(cr, colour, h * 0.34);
}

void paintSmile(Canvas& canvas) {
    cairo_t* cr = canvas.cr();
    const double w = canvas.width(), h = canvas.height();
    cairo_move_to(cr, w * 0.1, h * 0.25);
    // Two curves share the mouth's corners and the lower one sags more. At the middle they pass
    // 0.775 and 0.4 of the height, which leaves a crescent between them.
    cairo_curve_to(cr, w * 0.25, h * 0.95, w * 0.75, h * 0.95, w * 0.9, h * 0.25);
    cairo_curve_to(cr, w * 0.7, h * 0.45, w * 0.3, h * 0.45, w * 0.1, h * 0.25);
    cairo_close_path(cr);
    setColour(cr, Colour::rgb(150, 30, 50));
    cairo_fill_preserve(cr);
    outline(cr, kInk, h * 0.09);
    // The tongue peeking out.
    cairo_arc(cr, w * 0.5, h * 0.72, w * 0.14, 0, 2 * M_PI);
    setColour(cr, Colour::rgb(255, 110, 130));
    cairo_fill(cr);
}

void paintMouthOpen(Canvas& canvas) {
    cairo_t* cr = canvas.cr();
    const double cx = centreX(canvas), cy = centreY(canvas);
    const double rx = canvas.width() * 0.45, ry = canvas.height() * 0.43;
    traceScaled(cr, shapes::circle, cx, cy, rx, ry);
    cairo_pattern_t* inside = cairo_pattern_create_radial(cx, cy, 0, cx, cy, rx);
    addStop(inside, 0, Colour::rgb(90, 10, 30));
    addStop(inside, 1, Colour::rgb(160, 30, 60));
    cairo_set_source(cr, inside);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(inside);
    cairo_save(cr);
    // Tongue and teeth are drawn larger than the mouth has room for, and this clip trims them to
    // the ellipse.
    cairo_clip_preserve(cr);
    // Tongue at the bottom, teeth along the top and the bottom.
    setColour(cr, Colour::rgb(255, 105, 130));
    cairo_new_path(cr);
    traceScaled(cr, shapes::circle, cx, cy + ry * 0.85, rx * 0.6, ry * 0.45);
    cairo_fill(cr);
    for (int row = 0; row < 2; ++row) {
        const double edge = row == 0 ? cy - ry : cy + ry;
        // The sign of the reach gives the direction: upper teeth point down by 0.42 of ry, lower
        // ones up by 0.32. The bases lie level with the ellipse's top and bottom, so the clip cuts
        // away more towards the corners, where the outermost lower teeth disappear altogether.
        const double reach = row == 0 ? ry * 0.42 : -ry * 0.32;
        for (int i = 0; i < 5; ++i) {
            const double x = cx - rx * 0.8 + i * rx * 0.4;
            cairo_move_to(cr, x - rx * 0.15, edge);
            cairo_line_to(cr, x, edge + reach);
            cairo_line_to(cr, x + rx * 0.15, edge);
            cairo_close_path(cr);
        }
        setColour(cr, kWhite);
        cairo_fill(cr);
    }
    cairo_restore(cr);
    // The teeth used up the mouth's path, so it is traced again. Stroking after the restore keeps
    // the clip from cutting off the outer half of the rim and covers the cut ends of the teeth.
    traceScaled(cr, shapes::circle, cx, cy, rx, ry);
    outline(cr, kInk, ry * 0.1);
}

void paintFangs(Canvas& canvas) {
    cairo_t* cr = canvas.cr();
    const double w = canvas.width(), h = canvas.height();
    // The bases lie on the canvas's top edge, so the fangs can hang directly from whatever is
    // above them. Both triangles form one path and share a fill and a stroke.
    for (const double x : {w * 0.22, w * 0.78}) {
        cairo_move_to(cr, x - w * 0.12, 0);
        cairo_line_to(cr, x, h * 0.9);
        cairo_line_to(cr, x + w * 0.12, 0);
        cairo_close_path(cr);
    }
    setColour(cr, kWhite);
    cairo_fill_preserve(cr);
    outline(cr, kInk, h * 0.08);
}

void paintCheek(Canvas& canvas) {
    // A radius of 0.48 of the width lets the blush fade out just before the canvas edge.
    paintGlow(canvas.cr(), centreX(canvas), centreY(canvas), canvas.width() * 0.48,
              Colour::rgb(255, 90, 130, 0.7));
}

void paintLimb(Canvas& canvas, const Colour& colour) {
    cairo_t* cr = canvas.cr();
    const double w = canvas.width(), h = canvas.height();
    const double inset = h * 0.1;
    // The limb lies along x, with half its inner height as corner radius: a 100 by 40 canvas gives
    // a bar 92 by 32 with radius 16. The canvas should be at least as wide as it is high, or the
    // round ends do not fit.
    roundedRectangle(cr, inset, inset, w - 2 * inset, h - 2 * inset, (h - 2 * inset) / 2);
    cairo_pattern_t* body = cairo_pattern_create_linear(0, inset, 0, h - inset);
    addStop(body, 0, colour.lighter(0.35));
    addStop(body, 0.5, colour);
    addStop(body, 1, colour.darker(0.3));
    cairo_set_source(cr, body);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(body);
    outline(cr, colour.darker(0.6), h * 0.09);
}

void paintHand(Canvas& canvas, const Colour& colour) {
    GlossStyle style;
    style.base = colour;
    style.shadow = 0;
    style.outline = 0.08;
    style.sparkle = false;
    paintGlossyShape(canvas, shapes::circle, centreX(canvas), centreY(canvas), canvas.width() * 0.4,
                     style);
}

void paintFoot(Canvas& canvas, const Colour& colour) {
    cairo_t* cr = canvas.cr();
    const double cx = centreX(canvas), cy = centreY(canvas);
    traceScaled(cr, shapes::circle, cx, cy, canvas.width() * 0.44, canvas.height() * 0.4);
    // Light comes from the upper left. The gradient is measured by the width although the foot is
    // an ellipse, so on a low canvas the dark tone gathers at the two ends.
    cairo_pattern_t* body = cairo_pattern_create_radial(
        cx - canvas.width() * 0.15, cy - canvas.height() * 0.2, 0, cx, cy, canvas.width() * 0.5);
    addStop(body, 0, colour.lighter(0.4));
    addStop(body, 0.6, colour);
    addStop(body, 1, colour.darker(0.35));
    cairo_set_source(cr, body);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(body);
    outline(cr, colour.darker(0.6), canvas.height() * 0.08);
}

void paintShadow(Canvas& canvas) {
    cairo_t* cr = canvas.cr();
    const double cx = centreX(canvas), cy = centreY(canvas);
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    // Squashes the round glow to the canvas's proportions, and the translations around it keep the
    // centre in place. On a 100 by 40 canvas the radius of 48 becomes 19.2 vertically and just
    // fits the half height of 20.
    cairo_scale(cr, 1, canvas.height() / double(canvas.width()));
    cairo_translate(cr, -cx, -cy);
    paintGlow(cr, cx, cy, canvas.width() * 0.48, kBlack.withAlpha(0.45));
    cairo_restore(cr);
}

void paintSparkle(Canvas& canvas, const Colour& colour) {
    paintTwinkle(canvas.cr(), centreX(canvas), centreY(canvas), canvas.width() * 0.45, colour);
}

void paintGlowDot(Canvas& canvas, const Colour& colour) {
    paintGlow(canvas.cr(), centreX(canvas), centreY(canvas), canvas.width() * 0.48, colour);
}

void paintCream(Canvas& canvas, const Colour& colour) {
    cairo_t* cr = canvas.cr();
    const double w = canvas.width(), h = canvas.height();
    // A piped swirl: three stacked puffs narrowing to a curl.
    const double puffs[][3] = {{0.5, 0.72, 0.42}, {0.5, 0.48, 0.32}, {0.52, 0.28, 0.2}};
    // The largest puff comes first, so each higher one overlaps the one beneath it. The third
    // number sets both radii, the vertical one flattened by 0.55: on a 100 px square the bottom
    // puff is 42 by 23.1.
    for (const auto& p : puffs) {
        const double x = w * p[0], y = h * p[1], rx = w * p[2], ry = h * p[2] * 0.55;
        traceScaled(cr, shapes::circle, x, y, rx, ry);
        cairo_pattern_t* puff =
            cairo_pattern_create_radial(x - rx * 0.3, y - ry * 0.5, 0, x, y, rx);
        addStop(puff, 0, kWhite);
        addStop(puff, 0.7, colour);
        addStop(puff, 1, colour.darker(0.15));
        cairo_set_source(cr, puff);
        cairo_fill_preserve(cr);
        cairo_pattern_destroy(puff);
        outline(cr, colour.darker(0.4), w * 0.03);
    }
    // The curl begins at the tip of the top puff and so has to be drawn after the stack.
    cairo_move_to(cr, w * 0.5, h * 0.16);
    cairo_curve_to(cr, w * 0.58, h * 0.04, w * 0.66, h * 0.1, w * 0.6, h * 0.02);
    outline(cr, colour.darker(0.4), w * 0.05);
}

void paintStrawberry(Canvas& canvas) {
    cairo_t* cr = canvas.cr();
    // The berry is moved down by 8% of the height to make room for the leaves, whose tips on a
    // square canvas end about 5% below the top edge.
    const double cx = centreX(canvas), cy = centreY(canvas) + canvas.height() * 0.08;
    const double r = canvas.width() * 0.4;
    GlossStyle style;
    style.base = Colour::rgb(235, 40, 60);
    style.shadow = 0;
    const ShapePath berry = [](cairo_t* c) {
        cairo_move_to(c, 0, 1.0);
        cairo_curve_to(c, -0.7, 0.6, -1.0, -0.2, -0.75, -0.7);
        cairo_curve_to(c, -0.45, -1.05, 0.45, -1.05, 0.75, -0.7);
        cairo_curve_to(c, 1.0, -0.2, 0.7, 0.6, 0, 1.0);
        cairo_close_path(c);
    };
    paintGlossyShape(canvas, berry, cx, cy, r, style);
    setColour(cr, Colour::rgb(255, 230, 120));
    for (int i = 0; i < 9; ++i) {
        // The seeds form three rows of three: i % 3 is the column and the whole-number i / 3 the
        // row. Each row is drawn in by another quarter to follow the taper, so the outer seeds sit
        // at 0.5, 0.375 and 0.25 of the radius.
        const double x = cx + r * (-0.5 + (i % 3) * 0.5) * (1 - (i / 3) * 0.25);
        const double y = cy + r * (-0.35 + (i / 3) * 0.4);
        cairo_save(cr);
        cairo_translate(cr, x, y);
        cairo_scale(cr, 1, 1.6);
        cairo_arc(cr, 0, 0, r * 0.05, 0, 2 * M_PI);
        cairo_restore(cr);
        cairo_fill(cr);
    }
    // Leaves on top.
    for (int i = 0; i < 5; ++i) {
        const double angle = -M_PI / 2 + (i - 2) * 0.55;
        cairo_save(cr);
        cairo_translate(cr, cx, cy - r * 0.78);
        // The two quarter turns cancel, leaving (i - 2) * 0.55 radians: the middle leaf stands
        // upright and the outer ones lean about 63 degrees. A leaf reaches slightly below the
        // pivot, so the five join at the base.
        cairo_rotate(cr, angle + M_PI / 2);
        traceScaled(cr, shapes::circle, 0, -r * 0.25, r * 0.13, r * 0.3);
        cairo_restore(cr);
        setColour(cr, Colour::rgb(70, 180, 60));
        cairo_fill_preserve(cr);
        outline(cr, Colour::rgb(30, 90, 30), r * 0.05);
    }
}

void paintCherry(Canvas& canvas) {
    cairo_t* cr = canvas.cr();
    const double w = canvas.width(), h = canvas.height();
    // The stem is drawn first and starts inside the cherry, which then covers its lower end.
    cairo_move_to(cr, w * 0.5, h * 0.62);
    cairo_curve_to(cr, w * 0.5, h * 0.3, w * 0.6, h * 0.12, w * 0.82, h * 0.05);
    outline(cr, Colour::rgb(80, 120, 40), w * 0.07);
    GlossStyle style;
    style.base = Colour::rgb(220, 20, 50);
    style.shadow = 0;
    paintGlossyShape(canvas, shapes::circle, w * 0.5, h * 0.7, w * 0.3, style);
}

void paintCrown(Canvas& canvas) {
    cairo_t* cr = canvas.cr();
    const double w = canvas.width(), h = canvas.height();
    // Pairs of x and y as fractions of the canvas, going round from the bottom left over three
    // peaks and two dips. Another point also means raising the 14, the loop's bound and the 7
    // passed to roundedPolygon.
    const double points[] = {0.08, 0.9, 0.08, 0.35, 0.3,  0.6,  0.5,
                             0.12, 0.7, 0.6,  0.92, 0.35, 0.92, 0.9};
    double xy[14];
    for (int i = 0; i < 7; ++i) {
        xy[i * 2] = points[i * 2] * w;
        xy[i * 2 + 1] = points[i * 2 + 1] * h;
    }
    roundedPolygon(cr, xy, 7, 0.12);
    cairo_pattern_t* gold = cairo_pattern_create_linear(0, 0, 0, h);
    addStop(gold, 0, Colour::rgb(255, 245, 160));
    addStop(gold, 0.5, Colour::rgb(255, 200, 40));
    addStop(gold, 1, Colour::rgb(200, 130, 20));
    cairo_set_source(cr, gold);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(gold);
    outline(cr, Colour::rgb(120, 70, 10), w * 0.04);
    const Colour jewels[] = {Colour::rgb(255, 60, 120), Colour::rgb(60, 200, 255),
                             Colour::rgb(120, 230, 90)};
    for (int i = 0; i < 3; ++i) {
        GlossStyle style;
        style.base = jewels[i];
        style.shadow = 0;
        style.sparkle = false;
        // The jewels stand at a quarter, half and three quarters of the width, on the band below
        // the dips, which reach down to 0.6 of the height.
        paintGlossyShape(canvas, shapes::circle, w * (0.25 + i * 0.25), h * 0.76, w * 0.07, style);
    }
}

void paintDrip(Canvas& canvas, const Colour& colour) {
    cairo_t* cr = canvas.cr();
    const double w = canvas.width(), h = canvas.height();
    // The drip starts flush with the top edge and gets no outline, so no line separates it from
    // the icing it hangs from.
    cairo_move_to(cr, w * 0.1, 0);
    cairo_line_to(cr, w * 0.9, 0);
    cairo_curve_to(cr, w * 0.9, h * 0.5, w * 0.95, h * 0.95, w * 0.5, h * 0.95);
    cairo_curve_to(cr, w * 0.05, h * 0.95, w * 0.1, h * 0.5, w * 0.1, 0);
    cairo_close_path(cr);
    cairo_pattern_t* drip = cairo_pattern_create_linear(0, 0, w, 0);
    addStop(drip, 0, colour.darker(0.1));
    addStop(drip, 0.35, colour.lighter(0.35));
    addStop(drip, 1, colour.darker(0.25));
    cairo_set_source(cr, drip);
    cairo_fill(cr);
    cairo_pattern_destroy(drip);
    setColour(cr, kWhite.withAlpha(0.7));
    cairo_arc(cr, w * 0.38, h * 0.7, w * 0.1, 0, 2 * M_PI);
    cairo_fill(cr);
}

void paintBubble(Canvas& canvas) {
    cairo_t* cr = canvas.cr();
    const double cx = centreX(canvas), cy = centreY(canvas), r = canvas.width() * 0.42;
    cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
    // The inside is only faintly tinted so that whatever lies behind the bubble shows through; the
    // rim and the glint carry its shape.
    setColour(cr, kWhite.withAlpha(0.18));
    cairo_fill_preserve(cr);
    outline(cr, kWhite.withAlpha(0.8), r * 0.14);
    setColour(cr, kWhite.withAlpha(0.9));
    cairo_arc(cr, cx - r * 0.35, cy - r * 0.35, r * 0.22, 0, 2 * M_PI);
    cairo_fill(cr);
}

void paintLeaf(Canvas& canvas) {
    GlossStyle style;
    style.base = Colour::rgb(90, 200, 70);
    style.shadow = 0;
    style.sparkle = false;
    paintGlossyShape(canvas, shapes::leaf, centreX(canvas), centreY(canvas), canvas.width() * 0.42,
                     style);
}

void paintWafer(Canvas& canvas) {
    cairo_t* cr = canvas.cr();
    const double w = canvas.width(), h = canvas.height();
    roundedRectangle(cr, w * 0.1, h * 0.05, w * 0.8, h * 0.9, w * 0.12);
    setColour(cr, Colour::rgb(230, 170, 90));
    cairo_fill_preserve(cr);
    outline(cr, Colour::rgb(130, 80, 30), w * 0.06);
    cairo_set_line_width(cr, w * 0.05);
    setColour(cr, Colour::rgb(190, 120, 50));
    // Three grooves, at a quarter, half and three quarters of the height, are gathered into one
    // path and stroked once. They take the round caps left set by outline.
    for (int i = 1; i < 4; ++i) {
        cairo_move_to(cr, w * 0.15, h * i / 4.0);
        cairo_line_to(cr, w * 0.85, h * i / 4.0);
    }
    cairo_stroke(cr);
}

void paintWing(Canvas& canvas) {
    cairo_t* cr = canvas.cr();
    const double w = canvas.width(), h = canvas.height();
    // Two lobes like a butterfly's, of tinted glass.
    for (const auto& lobe : {std::array<double, 4>{0.5, 0.36, 0.44, 0.34},
                             std::array<double, 4>{0.42, 0.76, 0.34, 0.22}}) {
        cairo_save(cr);
        // The four numbers are the lobe's centre and its two radii, as fractions of the canvas.
        // Restoring before the stroke keeps the rim evenly wide on the stretched circle.
        cairo_translate(cr, w * lobe[0], h * lobe[1]);
        cairo_scale(cr, w * lobe[2], h * lobe[3]);
        cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
        cairo_restore(cr);
        // The gradient is placed on the canvas rather than on the lobe, so the tint runs on from
        // one lobe to the other. Both are translucent and look denser where they overlap.
        cairo_pattern_t* glass =
            cairo_pattern_create_radial(w * 0.3, h * 0.5, 0, w * 0.5, h * 0.5, h * 0.55);
        addStop(glass, 0, Colour::rgb(255, 255, 255, 0.85));
        addStop(glass, 0.5, Colour::rgb(150, 220, 255, 0.75));
        addStop(glass, 1, Colour::rgb(230, 140, 255, 0.7));
        cairo_set_source(cr, glass);
        cairo_fill_preserve(cr);
        cairo_pattern_destroy(glass);
        setColour(cr, Colour::rgb(140, 90, 200, 0.9));
        // This width and the twinkle's size of 10 are fixed and do not grow with the canvas,
        // unlike the lobes.
        cairo_set_line_width(cr, 3);
        cairo_stroke(cr);
    }
    paintTwinkle(cr, w * 0.55, h * 0.3, 10, kWhite);
}

}  // namespace assetgen::monster
