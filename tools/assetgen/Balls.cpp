// The balls: six candies with their bomb, stick and countdown forms, the miracle and wheel, the
// gimmick balls (blocks, drops, chocolate, waffle) and the condition icons built from them.
#include <cmath>
#include <string>

#include "Generators.h"
#include "Shapes.h"

namespace assetgen {

namespace {

constexpr double kCentre = kBallImageSize / 2.0;
// Leaves 0.5 - 0.43 = 7% of the picture free on each side, room for shadows and glows.
constexpr double kRadius = kBallImageSize * 0.43;

const Colour kChocolate = Colour::rgb(110, 58, 30);
const Colour kBiscuit = Colour::rgb(226, 166, 88);
const Colour kCream = Colour::rgb(255, 248, 232);

// paintWheel() indexes this with 0 to 5 and the sprinkle loops use i % 6, so it must keep at least
// six entries.
const Colour kSprinkles[] = {Colour::rgb(255, 70, 90),   Colour::rgb(60, 150, 255),
                             Colour::rgb(255, 214, 40),  Colour::rgb(80, 210, 80),
                             Colour::rgb(255, 130, 210), Colour::rgb(170, 90, 240)};

// cairo_fill() also clears the current path, so a caller has to build a new one before the next
// fill.
void fillPath(cairo_t* cr, const Colour& colour) {
    setColour(cr, colour);
    cairo_fill(cr);
}

// At angle 0 the head points right. With size 10 its corners are (10, 0), (-5.5, -8.5) and (-5.5,
// 8.5). The line join, line width and white source stay set on the context afterwards.
void arrowHead(cairo_t* cr, double x, double y, double size, double angle) {
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_rotate(cr, angle);
    const double points[] = {size, 0, -size * 0.55, -size * 0.85, -size * 0.55, size * 0.85};
    cairo_new_path(cr);
    roundedPolygon(cr, points, 3, 0.18);
    // The path outlives the restore: its points were already transformed when they were added, so
    // only the rotation and the shift are undone here.
    cairo_restore(cr);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_width(cr, size * 0.32);
    setColour(cr, kBlack.withAlpha(0.45));
    // The outline goes first and keeps the path. The white fill then covers the inner half of the
    // stroke, which leaves a dark edge of 0.16 of the size.
    cairo_stroke_preserve(cr);
    setColour(cr, kWhite);
    cairo_fill(cr);
}

// A round candy with no colour of its own, for icons that count bombs of any colour.
const CandyKind& neutralKind() {
    // Static because kindOf() hands out a reference to it, which callers keep while they paint.
    static const CandyKind kind{"any", Colour::rgb(255, 150, 40), shapes::circle, 0.86};
    return kind;
}

// A negative colour means "any colour". Other values index candyKinds() unchecked, so they have to
// be valid there; generateBalls() passes 0 to 5.
const CandyKind& kindOf(int colour) {
    return colour < 0 ? neutralKind() : candyKinds()[colour];
}

// paintCandy() gets the plain radius, while the neutral branch applies the kind's scale here:
// radius 100 is drawn at 86. paintLineBomb() uses the same product for its clip, so the two have
// to change together.
void paintBody(Canvas& canvas, int colour, double cx, double cy, double radius) {
    if (colour >= 0) {
        paintCandy(canvas, colour, cx, cy, radius);
        return;
    }
    GlossStyle style;
    style.base = neutralKind().base;
    paintGlossyShape(canvas, neutralKind().shape, cx, cy, radius * neutralKind().scale, style);
}

}  // namespace

// Builds the bomb from the bottom up: body, stripes clipped to its outline, a highlight, then the
// arrow heads. A vertical bomb gets upright bands side by side and arrows at top and bottom;
// otherwise the bands lie flat and the arrows sit left and right.
void paintLineBomb(Canvas& canvas, int colour, double cx, double cy, double radius, bool vertical) {
    cairo_t* cr = canvas.cr();
    const CandyKind& kind = kindOf(colour);
    const double r = radius * kind.scale;
    paintBody(canvas, colour, cx, cy, radius);
    cairo_save(cr);
    tracePath(cr, kind.shape, cx, cy, r);
    cairo_clip(cr);
    // Candy stripes across the line the bomb clears.
    for (int k = -3; k <= 3; ++k) {
        // Seven bands are centred from -1.02 r to 1.02 r. With r = 50 the offsets are -51, -34,
        // -17, 0, 17, 34 and 51, and each band is 6.5 thick. They are 2.4 r long, more than the
        // shape needs, and the clip trims them.
        const double offset = k * r * 0.34;
        const double band = r * 0.13;
        if (vertical)
            cairo_rectangle(cr, cx + offset - band / 2, cy - r * 1.2, band, r * 2.4);
        else
            cairo_rectangle(cr, cx - r * 1.2, cy + offset - band / 2, r * 2.4, band);
    }
    // The loop only gathers rectangles, so one fill paints all the bands before the clip is
    // lifted.
    fillPath(cr, kWhite.withAlpha(0.88));
    cairo_restore(cr);
    // Painted after the stripes so that the gloss lies over them and the candy still looks
    // rounded.
    paintHighlight(cr, kind.shape, cx, cy, r, 0.55);
    const double reach = r * 0.62;
    if (vertical) {
        // Cairo's y axis points down, so -M_PI / 2 turns the head upwards and M_PI / 2 downwards.
        arrowHead(cr, cx, cy - reach, r * 0.2, -M_PI / 2);
        arrowHead(cr, cx, cy + reach, r * 0.2, M_PI / 2);
    } else {
        arrowHead(cr, cx - reach, cy, r * 0.2, M_PI);
        arrowHead(cr, cx + reach, cy, r * 0.2, 0);
    }
}

void paintCircleBomb(Canvas& canvas, int colour, double cx, double cy, double radius) {
    cairo_t* cr = canvas.cr();
    const CandyKind& kind = kindOf(colour);
    // A golden wrapper ring with bulbs, like a wrapped sweet about to burst.
    paintGlow(cr, cx, cy, radius * 1.15, Colour::rgb(255, 240, 150, 0.85));
    // Drops a leftover path; otherwise cairo_arc() would join its last point to the ring with a
    // straight line.
    cairo_new_path(cr);
    cairo_arc(cr, cx, cy, radius * 0.93, 0, 2 * M_PI);
    // The stroke is centred on 0.93 of the radius, so the ring covers 0.86 to 1.00. The body is
    // drawn later at 0.74 and leaves a gap inside the ring.
    cairo_set_line_width(cr, radius * 0.14);
    cairo_pattern_t* ring = cairo_pattern_create_linear(cx, cy - radius, cx, cy + radius);
    addStop(ring, 0, Colour::rgb(255, 250, 200));
    addStop(ring, 0.5, Colour::rgb(255, 196, 40));
    addStop(ring, 1, Colour::rgb(200, 120, 20));
    cairo_set_source(cr, ring);
    cairo_stroke(cr);
    // The context holds its own reference while the pattern is its source; this gives up the one
    // from the create call.
    cairo_pattern_destroy(ring);
    for (int i = 0; i < 12; ++i) {
        // Twelve bulbs stand 30 degrees apart on the middle of the ring. Odd ones are white and
        // even ones take a light tint of the candy's colour.
        double angle = i * M_PI / 6;
        double x = cx + std::cos(angle) * radius * 0.93;
        double y = cy + std::sin(angle) * radius * 0.93;
        cairo_arc(cr, x, y, radius * 0.055, 0, 2 * M_PI);
        fillPath(cr, i % 2 ? kWhite : kind.base.lighter(0.45));
    }
    paintBody(canvas, colour, cx, cy, radius * 0.74);
    paintTwinkle(cr, cx + radius * 0.62, cy - radius * 0.62, radius * 0.22, kWhite);
}

void paintPocky(cairo_t* cr, double x, double y, double length, double width, double angle) {
    // A biscuit stick dipped in chocolate; (x, y) is the dipped tip, the stick points along angle.
    cairo_save(cr);
    cairo_translate(cr, x, y);
    // From here the stick lies along the x axis from 0 to length, centred on y = 0, so the steps
    // below need no trigonometry.
    cairo_rotate(cr, angle);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    // The dark underlay is 1.35 times as wide as the stick: for width 10 it is 13.5, which leaves
    // an edge of 1.75 on each side once the stick covers it.
    cairo_set_line_width(cr, width + width * 0.35);
    setColour(cr, kChocolate.darker(0.45));
    cairo_move_to(cr, 0, 0);
    cairo_line_to(cr, length, 0);
    cairo_stroke(cr);
    cairo_set_line_width(cr, width);
    setColour(cr, kBiscuit);
    // The biscuit comes before the chocolate, so the rounded end of the coat overlaps it at 0.72
    // of the length and hides the biscuit's own round cap there.
    cairo_move_to(cr, length * 0.72, 0);
    cairo_line_to(cr, length, 0);
    cairo_stroke(cr);
    // The gradient runs across the stick and is set under the rotated matrix, so its light side
    // turns with the stick.
    cairo_pattern_t* coat = cairo_pattern_create_linear(0, -width / 2, 0, width / 2);
    addStop(coat, 0, Colour::rgb(170, 100, 60));
    addStop(coat, 0.45, kChocolate);
    addStop(coat, 1, kChocolate.darker(0.4));
    cairo_set_source(cr, coat);
    cairo_move_to(cr, 0, 0);
    cairo_line_to(cr, length * 0.72, 0);
    cairo_stroke(cr);
    cairo_pattern_destroy(coat);
    // Pink sugar drizzle across the chocolate.
    cairo_set_line_width(cr, width * 0.18);
    setColour(cr, Colour::rgb(255, 160, 200));
    // t takes the values 0.08, 0.20, 0.32, 0.44 and 0.56. The last slanted line ends at 0.61 of
    // the length, short of the biscuit at 0.72.
    for (double t = 0.08; t < 0.66; t += 0.12) {
        cairo_move_to(cr, length * t, -width * 0.42);
        cairo_line_to(cr, length * (t + 0.05), width * 0.42);
    }
    cairo_stroke(cr);
    setColour(cr, kWhite.withAlpha(0.45));
    cairo_set_line_width(cr, width * 0.16);
    cairo_move_to(cr, length * 0.05, -width * 0.22);
    cairo_line_to(cr, length * 0.95, -width * 0.22);
    cairo_stroke(cr);
    // Also puts back the caller's line cap, line width and source, so several sticks can be drawn
    // in a row.
    cairo_restore(cr);
}

void paintStickBomb(Canvas& canvas, int colour, double cx, double cy, double radius) {
    cairo_t* cr = canvas.cr();
    // Three sticks fanned out behind the candy, ready to be thrown.
    for (int i = -1; i <= 1; ++i) {
        // The middle stick points straight up and the others lean 0.55 radians, about 32 degrees,
        // to each side.
        double angle = -M_PI / 2 + i * 0.55;
        double tipX = cx + std::cos(angle) * radius * 1.05;
        double tipY = cy + radius * 0.1 + std::sin(angle) * radius * 1.05;
        // The tip lies 1.05 radius out from a point just below the centre, and angle + M_PI sends
        // the stick back inwards. At 0.9 radius long it ends 0.15 from that point, where the candy
        // drawn afterwards covers it.
        paintPocky(cr, tipX, tipY, radius * 0.9, radius * 0.17, angle + M_PI);
    }
    paintBody(canvas, colour, cx, cy + radius * 0.16, radius * 0.78);
}

void paintMiracleBall(Canvas& canvas, double cx, double cy, double radius) {
    cairo_t* cr = canvas.cr();
    paintGlow(cr, cx, cy, radius * 1.18, Colour::rgb(255, 255, 255, 0.7));
    GlossStyle style;
    style.base = kChocolate;
    style.sparkle = false;
    paintGlossyShape(canvas, shapes::circle, cx, cy, radius * 0.9, style);
    // Rainbow sprinkles spread evenly over the visible face.
    cairo_save(cr);
    // The outermost sprinkles are centred at about 0.79 of the radius and can reach past 0.84 with
    // their length and round caps; the clip keeps them off the ball's edge.
    cairo_arc(cr, cx, cy, radius * 0.84, 0, 2 * M_PI);
    cairo_clip(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, radius * 0.1);
    // The golden angle, about 137.5 degrees. Turning by it each time keeps the sprinkles from
    // lining up in rows or spokes.
    const double golden = M_PI * (3 - std::sqrt(5.0));
    for (int i = 0; i < 26; ++i) {
        // The square root gives each sprinkle an equal share of the area; without it they would
        // crowd the middle. The first lies at 0.11 of the radius, the thirteenth at 0.55 and the
        // last at 0.79.
        double distance = radius * 0.8 * std::sqrt((i + 0.5) / 26.0);
        double angle = i * golden;
        double x = cx + std::cos(angle) * distance, y = cy + std::sin(angle) * distance;
        // Turns the sprinkles at a different rate from their position, so they do not all point
        // away from the centre.
        double tilt = angle * 1.7;
        double half = radius * 0.09;
        setColour(cr, kSprinkles[i % 6]);
        cairo_move_to(cr, x - std::cos(tilt) * half, y - std::sin(tilt) * half);
        cairo_line_to(cr, x + std::cos(tilt) * half, y + std::sin(tilt) * half);
        cairo_stroke(cr);
    }
    cairo_restore(cr);
    // Highlight and twinkle come last, since the sprinkles would otherwise be painted over them.
    paintHighlight(cr, shapes::circle, cx, cy, radius * 0.9, 0.7);
    paintTwinkle(cr, cx - radius * 0.45, cy - radius * 0.45, radius * 0.2, kWhite);
}

void paintWheel(Canvas& canvas, double cx, double cy, double radius) {
    cairo_t* cr = canvas.cr();
    // The shadow sits 0.08 of the radius below the wheel. The blur argument is cut to a whole
    // number, so a radius of 55 gives 5.
    canvas.blurredLayer(int(radius * 0.1), [&](cairo_t* layer) {
        cairo_arc(layer, cx, cy + radius * 0.08, radius, 0, 2 * M_PI);
        setColour(layer, kBlack.withAlpha(0.4));
        cairo_fill(layer);
    });
    // Tyre of striped candy cane.
    cairo_arc(cr, cx, cy, radius * 0.97, 0, 2 * M_PI);
    setColour(cr, Colour::rgb(150, 20, 40));
    cairo_fill(cr);
    cairo_arc(cr, cx, cy, radius * 0.90, 0, 2 * M_PI);
    fillPath(cr, kWhite);
    cairo_save(cr);
    cairo_arc(cr, cx, cy, radius * 0.90, 0, 2 * M_PI);
    // The inner circle runs the other way round, so under Cairo's default winding rule it cuts a
    // hole and the clip is just the ring between 0.70 and 0.90.
    cairo_arc_negative(cr, cx, cy, radius * 0.70, 2 * M_PI, 0);
    cairo_clip(cr);
    for (int i = 0; i < 16; ++i) {
        double a = i * M_PI / 8;
        cairo_move_to(cr, cx, cy);
        // Sixteen red wedges, each half as wide as the step of 22.5 degrees, leave equal white
        // stripes between them. They start at the centre and overshoot the rim; the clip cuts both
        // ends.
        cairo_arc(cr, cx, cy, radius, a, a + M_PI / 16);
        cairo_close_path(cr);
    }
    fillPath(cr, Colour::rgb(235, 40, 60));
    cairo_restore(cr);
    // Rainbow swirl disc with spokes.
    for (int i = 0; i < 6; ++i) {
        // The first sector starts at the top, and each of the six covers 60 degrees, so together
        // they close the disc.
        double a = i * M_PI / 3 - M_PI / 2;
        cairo_move_to(cr, cx, cy);
        cairo_arc(cr, cx, cy, radius * 0.70, a, a + M_PI / 3);
        cairo_close_path(cr);
        fillPath(cr, kSprinkles[i]);
    }
    cairo_save(cr);
    cairo_arc(cr, cx, cy, radius * 0.70, 0, 2 * M_PI);
    cairo_clip(cr);
    cairo_set_line_width(cr, radius * 0.09);
    setColour(cr, kWhite.withAlpha(0.9));
    cairo_new_path(cr);
    for (int i = 0; i <= 120; ++i) {
        double t = i / 120.0;
        // Two full turns in 120 steps of 6 degrees, short enough for the straight pieces to look
        // curved. The radius grows evenly with t: at i = 60 one turn is done and the line is at
        // 0.35 of the wheel's radius, half way out.
        double a = t * 4 * M_PI;
        double r = radius * 0.70 * t;
        double x = cx + std::cos(a) * r, y = cy + std::sin(a) * r;
        if (i == 0)
            cairo_move_to(cr, x, y);
        else
            cairo_line_to(cr, x, y);
    }
    cairo_stroke(cr);
    cairo_restore(cr);
    // Stroked after the swirl's clip is lifted, so the line covers the seam between disc and tyre
    // at its full width.
    cairo_arc(cr, cx, cy, radius * 0.70, 0, 2 * M_PI);
    cairo_set_line_width(cr, radius * 0.05);
    setColour(cr, Colour::rgb(150, 20, 40, 0.8));
    cairo_stroke(cr);
    // Hub.
    cairo_pattern_t* hub = cairo_pattern_create_radial(cx - radius * 0.05, cy - radius * 0.06, 0,
                                                       cx, cy, radius * 0.2);
    addStop(hub, 0, Colour::rgb(255, 255, 230));
    addStop(hub, 1, Colour::rgb(230, 170, 40));
    cairo_set_source(cr, hub);
    // Destroying the pattern before the fill is fine: cairo_set_source() took a reference that
    // lasts until the source is replaced.
    cairo_pattern_destroy(hub);
    cairo_arc(cr, cx, cy, radius * 0.18, 0, 2 * M_PI);
    cairo_fill_preserve(cr);
    setColour(cr, Colour::rgb(150, 90, 20));
    cairo_set_line_width(cr, radius * 0.04);
    cairo_stroke(cr);
    paintHighlight(cr, shapes::circle, cx, cy, radius * 0.95, 0.55);
}

namespace {

// Colour must be a real candy index, as there is no neutral form here. Fuse and dial use fixed
// pixel offsets from the centre, so they do not follow a change of kBallImageSize by themselves.
void paintCountdownBomb(Canvas& canvas, int colour) {
    cairo_t* cr = canvas.cr();
    // Moved 4 pixels up and right and drawn at 95%, which makes room for the dial at the lower
    // left.
    paintCandy(canvas, colour, kCentre + 4, kCentre - 4, kRadius * 0.95);
    // A fuse with a spark on top: the candy is a bomb now.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, 5);
    setColour(cr, Colour::rgb(90, 60, 40));
    cairo_move_to(cr, kCentre + 30, kCentre - 36);
    cairo_curve_to(cr, kCentre + 38, kCentre - 48, kCentre + 44, kCentre - 44, kCentre + 46,
                   kCentre - 52);
    cairo_stroke(cr);
    // The spark is centred one pixel beyond the end of the fuse at (46, -52), so it covers the
    // fuse's tip.
    paintGlow(cr, kCentre + 47, kCentre - 53, 12, Colour::rgb(255, 200, 60, 0.95));
    paintTwinkle(cr, kCentre + 47, kCentre - 53, 9, Colour::rgb(255, 255, 220));
    // The dial the countdown number is written on (lower left, where the label sits).
    const double bx = kCentre - 30.5, by = kCentre + 30.5;
    canvas.blurredLayer(3, [&](cairo_t* layer) {
        cairo_arc(layer, bx, by + 3, 25, 0, 2 * M_PI);
        setColour(layer, kBlack.withAlpha(0.5));
        cairo_fill(layer);
    });
    cairo_pattern_t* dial = cairo_pattern_create_radial(bx - 8, by - 10, 2, bx, by, 25);
    addStop(dial, 0, Colour::rgb(110, 110, 130));
    addStop(dial, 1, Colour::rgb(25, 25, 35));
    cairo_set_source(cr, dial);
    cairo_pattern_destroy(dial);
    // Radius 24 plus half of the 3.5 wide rim reaches 25.75. The path is kept after the fill so
    // that the rim follows the same circle.
    cairo_arc(cr, bx, by, 24, 0, 2 * M_PI);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 3.5);
    // The rim takes a light tint of the candy's colour, which ties the dark dial to its ball.
    setColour(cr, candyKinds()[colour].base.lighter(0.5));
    cairo_stroke(cr);
    setColour(cr, kWhite.withAlpha(0.35));
    cairo_save(cr);
    cairo_translate(cr, bx - 6, by - 12);
    // A unit circle under this scale becomes an ellipse 24 wide and 12 high. The white was set
    // before the save, so it is still the source when the fill follows the restore.
    cairo_scale(cr, 12, 6);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(cr);
    cairo_fill(cr);
}

void paintEffectLine(Canvas& canvas, int colour) {
    cairo_t* cr = canvas.cr();
    // Every measure below comes from the canvas, so the beam fits the size the caller chose. For
    // 256 by 64 the glow is 244 by 35.84, and its corner radius of 17.92 is half that height,
    // which rounds the ends fully.
    const double w = canvas.width(), h = canvas.height();
    const Colour base = candyKinds()[colour].base;
    canvas.blurredLayer(8, [&](cairo_t* layer) {
        roundedRectangle(layer, 6, h * 0.22, w - 12, h * 0.56, h * 0.28);
        setColour(layer, base.withAlpha(0.95));
        cairo_fill(layer);
    });
    // The core fades to nothing at its top and bottom edges, so it melts into the blurred glow
    // instead of showing a hard border.
    cairo_pattern_t* core = cairo_pattern_create_linear(0, h * 0.3, 0, h * 0.7);
    addStop(core, 0, base.lighter(0.5).withAlpha(0.0));
    addStop(core, 0.3, base.lighter(0.6));
    addStop(core, 0.5, kWhite);
    addStop(core, 0.7, base.lighter(0.6));
    addStop(core, 1, base.lighter(0.5).withAlpha(0.0));
    cairo_set_source(cr, core);
    roundedRectangle(cr, 14, h * 0.3, w - 28, h * 0.4, h * 0.2);
    cairo_fill(cr);
    cairo_pattern_destroy(core);
    for (int i = 0; i < 7; ++i) {
        // Seven twinkles run from 24 pixels inside the left end to 24 inside the right, about 34.7
        // apart at width 256. Odd ones sit above the middle line and even ones below.
        double x = 24 + i * (w - 48) / 6.0;
        paintTwinkle(cr, x, h / 2 + ((i % 2) ? -h * 0.22 : h * 0.22), h * 0.12,
                     kWhite.withAlpha(0.9));
    }
}

// Layers must be 1 to 4: layers - 1 indexes the sponge and icing tables, which hold four colours
// each. The number also sets the slabs, the sprinkles and the pips.
void paintBlock(Canvas& canvas, int layers) {
    cairo_t* cr = canvas.cr();
    const double size = kBallImageSize * 0.86;
    const double x = (kBallImageSize - size) / 2, y = (kBallImageSize - size) / 2;
    canvas.blurredLayer(4, [&](cairo_t* layer) {
        roundedRectangle(layer, x, y + 5, size, size, 16);
        setColour(layer, kBlack.withAlpha(0.45));
        cairo_fill(layer);
    });
    // A layered cake: one sponge slab per layer, cream between, icing on top.
    const Colour sponge[] = {Colour::rgb(236, 186, 110), Colour::rgb(216, 150, 80),
                             Colour::rgb(186, 112, 60), Colour::rgb(140, 80, 44)};
    const Colour icing[] = {Colour::rgb(255, 244, 220), Colour::rgb(255, 200, 220),
                            Colour::rgb(200, 235, 255), Colour::rgb(255, 150, 190)};
    const Colour deep = sponge[layers - 1].darker(0.55);
    roundedRectangle(cr, x, y, size, size, 16);
    setColour(cr, deep);
    cairo_fill(cr);
    cairo_save(cr);
    // The clip lies 3.5 pixels inside the block, so slabs, cream and icing leave the dark base
    // showing as a rim.
    roundedRectangle(cr, x + 3.5, y + 3.5, size - 7, size - 7, 13);
    cairo_clip(cr);
    const double top = y + size * 0.30;
    // The icing takes the top 30% and the slabs share the other 70%: one layer fills it all, four
    // layers get 17.5% of the block each.
    const double slab = (y + size - top) / layers;
    for (int i = 0; i < layers; ++i) {
        double sy = top + i * slab;
        cairo_pattern_t* body = cairo_pattern_create_linear(0, sy, 0, sy + slab);
        addStop(body, 0, sponge[layers - 1].lighter(0.25));
        addStop(body, 1, sponge[layers - 1].darker(0.12));
        cairo_set_source(cr, body);
        cairo_rectangle(cr, x, sy, size, slab);
        cairo_fill(cr);
        cairo_pattern_destroy(body);
        // Cream is centred on the joint above each slab. The first slab is skipped because its top
        // edge lies under the icing.
        if (i > 0) {
            cairo_rectangle(cr, x, sy - 3, size, 6);
            setColour(cr, icing[(i - 1) % 4].mix(kWhite, 0.3));
            cairo_fill(cr);
        }
        // Crumb dots.
        setColour(cr, sponge[layers - 1].darker(0.3).withAlpha(0.5));
        for (int d = 0; d < 5; ++d) {
            // The dots stand at 0.14, 0.32, 0.50, 0.68 and 0.86 of the width, alternating between
            // 0.45 and 0.63 of the slab's height.
            cairo_arc(cr, x + size * (0.14 + d * 0.18), sy + slab * (0.45 + 0.18 * (d % 2)), 1.8, 0,
                      2 * M_PI);
            cairo_fill(cr);
        }
    }
    // Icing with drips.
    const Colour top_icing = icing[layers - 1];
    cairo_new_path(cr);
    cairo_move_to(cr, x, y);
    cairo_line_to(cr, x + size, y);
    cairo_line_to(cr, x + size, top + 2);
    const int drips = 5;
    // Runs from right to left because the path has just reached the right edge. Each drip ends at
    // its left border, which is the right border of the next, so the edge stays unbroken.
    for (int i = drips; i > 0; --i) {
        double left = x + size * (i - 1) / drips, right = x + size * i / drips;
        double mid = (left + right) / 2;
        // Drips 5, 3 and 1 are long and the two between them short, so both ends of the icing
        // match. Their tips lie 17 and 11 pixels below top.
        double depth = (i % 2) ? 11 : 5;
        cairo_curve_to(cr, right - 2, top + 2, mid + 6, top + depth + 6, mid, top + depth + 6);
        cairo_curve_to(cr, mid - 6, top + depth + 6, left + 2, top + 2, left, top + 2);
    }
    cairo_close_path(cr);
    cairo_pattern_t* glaze = cairo_pattern_create_linear(0, y, 0, top + 14);
    addStop(glaze, 0, kWhite);
    addStop(glaze, 1, top_icing);
    cairo_set_source(cr, glaze);
    cairo_fill(cr);
    cairo_pattern_destroy(glaze);
    // Sprinkles on the icing, more for the tougher blocks.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, 3);
    for (int i = 0; i < layers * 3; ++i) {
        // The modulo scatters the sprinkles without random numbers, so the picture comes out the
        // same on every run. The row offset (i * 13) % 18 starts 0, 13, 8, 3, and the column keeps
        // 14 pixels from the left edge.
        double sx = x + 14 + (i * 37) % int(size - 28);
        double sy = y + 9 + (i * 13) % 18;
        setColour(cr, kSprinkles[i % 6]);
        cairo_move_to(cr, sx, sy);
        cairo_line_to(cr, sx + 5, sy + 2);
        cairo_stroke(cr);
    }
    cairo_restore(cr);
    cairo_save(cr);
    // This clip is the whole block and not the inset one, so the shine also runs over the dark
    // rim.
    roundedRectangle(cr, x, y, size, size, 16);
    cairo_clip(cr);
    cairo_pattern_t* shine = cairo_pattern_create_linear(x, y, x + size, y + size);
    addStop(shine, 0, kWhite.withAlpha(0.35));
    addStop(shine, 0.45, kWhite.withAlpha(0.0));
    cairo_set_source(cr, shine);
    cairo_paint(cr);
    cairo_pattern_destroy(shine);
    cairo_restore(cr);
    // Layer pips so the remaining hits read at a glance.
    for (int i = 0; i < layers; ++i) {
        // Centres the row for any count: four pips sit at -24, -8, 8 and 24 pixels from the
        // middle, a single one at 0. They are painted after the shine, so it does not dull them.
        double px = kCentre + (i - (layers - 1) / 2.0) * 16;
        double py = y + size - 12;
        cairo_arc(cr, px, py, 5.5, 0, 2 * M_PI);
        setColour(cr, deep);
        cairo_fill(cr);
        cairo_arc(cr, px, py, 4, 0, 2 * M_PI);
        setColour(cr, kWhite);
        cairo_fill(cr);
    }
}

void paintAcorn(Canvas& canvas) {
    cairo_t* cr = canvas.cr();
    const double cx = kCentre, cy = kCentre + 6;
    // Nut body.
    GlossStyle style;
    style.base = Colour::rgb(214, 140, 50);
    // The outline is written in units of the radius around (0, 0); paintGlossyShape() is given the
    // centre and size to draw it at.
    auto nut = [](cairo_t* c) {
        cairo_move_to(c, -0.8, -0.35);
        cairo_curve_to(c, -0.85, 0.45, -0.35, 0.9, 0, 1.0);
        cairo_curve_to(c, 0.35, 0.9, 0.85, 0.45, 0.8, -0.35);
        cairo_close_path(c);
    };
    paintGlossyShape(canvas, nut, cx, cy, kRadius * 0.9, style);
    // Cap with a criss-cross pattern and a stem.
    auto cap = [](cairo_t* c) {
        cairo_move_to(c, -1.0, 0.05);
        cairo_curve_to(c, -1.0, -0.75, 1.0, -0.75, 1.0, 0.05);
        cairo_curve_to(c, 0.5, 0.3, -0.5, 0.3, -1.0, 0.05);
        cairo_close_path(c);
    };
    GlossStyle capStyle;
    capStyle.base = Colour::rgb(120, 72, 36);
    capStyle.shadow = 0.04;
    capStyle.sparkle = false;
    // In the middle the cap reaches down to about 0.15 kRadius above cy. The nut's flat top is at
    // 0.315 kRadius above it, so the cap, painted second, hides that edge.
    const double capY = cy - kRadius * 0.38;
    paintGlossyShape(canvas, cap, cx, capY, kRadius * 0.95, capStyle);
    cairo_save(cr);
    // Uses the same shape, centre and radius as the painted cap, so the lines stop exactly at its
    // outline.
    tracePath(cr, cap, cx, capY, kRadius * 0.95);
    cairo_clip(cr);
    cairo_set_line_width(cr, 1.6);
    setColour(cr, Colour::rgb(70, 40, 20, 0.5));
    // Each pass draws two lines from one top point, 40 pixels to the right and 40 to the left over
    // a drop of 60. Twelve such pairs make the criss-cross, and the clip removes what lies outside
    // the cap.
    for (double d = -60; d < 60; d += 10) {
        cairo_move_to(cr, cx + d, capY - 40);
        cairo_line_to(cr, cx + d + 40, capY + 20);
        cairo_move_to(cr, cx + d, capY - 40);
        cairo_line_to(cr, cx + d - 40, capY + 20);
    }
    cairo_stroke(cr);
    cairo_restore(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, 7);
    setColour(cr, Colour::rgb(90, 55, 25));
    // The cap's top is about 0.52 kRadius above capY, so a stem that starts at 0.45 begins inside
    // it and shows no gap.
    cairo_move_to(cr, cx, capY - kRadius * 0.45);
    cairo_curve_to(cr, cx + 2, capY - kRadius * 0.65, cx + 8, capY - kRadius * 0.7, cx + 14,
                   capY - kRadius * 0.72);
    cairo_stroke(cr);
}

void paintIceCream(Canvas& canvas) {
    cairo_t* cr = canvas.cr();
    const double cx = kCentre;
    // Waffle cone.
    auto cone = [](cairo_t* c) {
        cairo_move_to(c, -0.62, -0.1);
        cairo_line_to(c, 0.62, -0.1);
        cairo_curve_to(c, 0.3, 0.6, 0.12, 0.95, 0, 1.0);
        cairo_curve_to(c, -0.12, 0.95, -0.3, 0.6, -0.62, -0.1);
        cairo_close_path(c);
    };
    GlossStyle coneStyle;
    coneStyle.base = Colour::rgb(230, 160, 70);
    coneStyle.sparkle = false;
    const double coneY = kCentre + 8, coneR = kRadius * 1.0;
    paintGlossyShape(canvas, cone, cx, coneY, coneR, coneStyle);
    cairo_save(cr);
    // Same shape, centre and radius as the painted cone; a change to one of them must be made in
    // both calls.
    tracePath(cr, cone, cx, coneY, coneR);
    cairo_clip(cr);
    cairo_set_line_width(cr, 2);
    setColour(cr, Colour::rgb(150, 90, 30, 0.6));
    // Works like the lines on the acorn's cap: pairs of opposite slants start from one point, 11
    // pixels from the next, and the clip cuts them to the cone.
    for (double d = -80; d < 80; d += 11) {
        cairo_move_to(cr, cx + d, coneY - 20);
        cairo_line_to(cr, cx + d + 50, coneY + 60);
        cairo_move_to(cr, cx + d, coneY - 20);
        cairo_line_to(cr, cx + d - 50, coneY + 60);
    }
    cairo_stroke(cr);
    cairo_restore(cr);
    // Mint scoop with chocolate chips.
    auto scoop = [](cairo_t* c) {
        cairo_move_to(c, -0.95, 0.35);
        cairo_curve_to(c, -1.1, -0.55, -0.4, -1.0, 0, -1.0);
        cairo_curve_to(c, 0.4, -1.0, 1.1, -0.55, 0.95, 0.35);
        // The lower edge is three curves that meet at x = 0.3 and -0.3. They give the scoop a
        // wavy, melting hem over the cone.
        cairo_curve_to(c, 0.7, 0.55, 0.55, 0.3, 0.3, 0.5);
        cairo_curve_to(c, 0.1, 0.65, -0.1, 0.35, -0.3, 0.5);
        cairo_curve_to(c, -0.55, 0.65, -0.75, 0.3, -0.95, 0.35);
        cairo_close_path(c);
    };
    GlossStyle scoopStyle;
    scoopStyle.base = Colour::rgb(110, 225, 190);
    const double scoopY = kCentre - 14, scoopR = kRadius * 0.68;
    paintGlossyShape(canvas, scoop, cx, scoopY, scoopR, scoopStyle);
    const double chips[][2] = {{-0.45, -0.2}, {0.2, -0.5}, {0.5, 0.05}, {-0.1, 0.15}, {-0.5, 0.3}};
    for (auto& chip : chips) {
        cairo_save(cr);
        // Chip positions are fractions of the scoop's radius, so they move and grow with it, while
        // the chips themselves stay 9 by 6 pixels.
        cairo_translate(cr, cx + chip[0] * scoopR, scoopY + chip[1] * scoopR);
        // Derives a different tilt from each chip's x position: 0.5 gives 1.5 radians, about 86
        // degrees, and -0.1 a slight turn the other way.
        cairo_rotate(cr, chip[0] * 3);
        cairo_scale(cr, 4.5, 3);
        cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
        cairo_restore(cr);
        setColour(cr, kChocolate.darker(0.3));
        cairo_fill(cr);
    }
    // A cherry on top.
    GlossStyle cherry;
    cherry.base = Colour::rgb(230, 30, 60);
    cherry.shadow = 0.05;
    // The scoop's top is one scoopR above its centre, so a cherry centred at 0.95 of that sits
    // partly in front of the ice cream.
    paintGlossyShape(canvas, shapes::circle, cx + 6, scoopY - scoopR * 0.95, 9, cherry);
}

void paintChocolateWall(Canvas& canvas) {
    cairo_t* cr = canvas.cr();
    const double size = kBallImageSize * 0.88;
    const double x = (kBallImageSize - size) / 2, y = x;
    canvas.blurredLayer(4, [&](cairo_t* layer) {
        roundedRectangle(layer, x, y + 5, size, size, 12);
        setColour(layer, kBlack.withAlpha(0.5));
        cairo_fill(layer);
    });
    roundedRectangle(cr, x, y, size, size, 12);
    setColour(cr, Colour::rgb(60, 30, 14));
    cairo_fill(cr);
    // Four embossed squares, lit from the top left.
    const double gap = 5, piece = (size - gap * 3) / 2;
    for (int i = 0; i < 4; ++i) {
        // i % 2 picks the column and i / 2 the row, so i = 3 is the lower right piece.
        double px = x + gap + (i % 2) * (piece + gap), py = y + gap + (i / 2) * (piece + gap);
        cairo_pattern_t* face = cairo_pattern_create_linear(px, py, px + piece, py + piece);
        addStop(face, 0, Colour::rgb(170, 100, 60));
        addStop(face, 0.5, Colour::rgb(120, 64, 32));
        addStop(face, 1, Colour::rgb(80, 40, 18));
        cairo_set_source(cr, face);
        roundedRectangle(cr, px, py, piece, piece, 6);
        cairo_fill(cr);
        cairo_pattern_destroy(face);
        // A smaller face with less contrast, 6 pixels in, leaves the first gradient visible around
        // it as a bevel.
        cairo_pattern_t* top = cairo_pattern_create_linear(px, py, px + piece, py + piece);
        addStop(top, 0, Colour::rgb(150, 86, 48));
        addStop(top, 1, Colour::rgb(100, 52, 26));
        cairo_set_source(cr, top);
        roundedRectangle(cr, px + 6, py + 6, piece - 12, piece - 12, 4);
        cairo_fill(cr);
        cairo_pattern_destroy(top);
        setColour(cr, kWhite.withAlpha(0.3));
        cairo_set_line_width(cr, 2);
        // One open line goes up the left side and along the top, the two edges that face the
        // light.
        cairo_move_to(cr, px + 8, py + piece - 9);
        cairo_line_to(cr, px + 8, py + 8);
        cairo_line_to(cr, px + piece - 9, py + 8);
        cairo_stroke(cr);
    }
    cairo_save(cr);
    roundedRectangle(cr, x, y, size, size, 12);
    cairo_clip(cr);
    // The gradient ends at 60% of the block. Cairo extends its last colour beyond that, here fully
    // transparent, so the lower right stays unchanged.
    cairo_pattern_t* shine = cairo_pattern_create_linear(x, y, x + size * 0.6, y + size * 0.6);
    addStop(shine, 0, kWhite.withAlpha(0.28));
    addStop(shine, 1, kWhite.withAlpha(0.0));
    cairo_set_source(cr, shine);
    cairo_paint(cr);
    cairo_pattern_destroy(shine);
    cairo_restore(cr);
}

}  // namespace

// x, y and size give the square cell, and inset is the margin kept free on each side.
// generateBalls() passes 6% of the size, so the waffle is 88% of the picture wide.
void paintWaffle(Canvas& canvas, double x, double y, double size, double inset) {
    cairo_t* cr = canvas.cr();
    canvas.blurredLayer(4, [&](cairo_t* layer) {
        roundedRectangle(layer, x + inset, y + inset + 4, size - inset * 2, size - inset * 2, 14);
        setColour(layer, kBlack.withAlpha(0.45));
        cairo_fill(layer);
    });
    const double bx = x + inset, by = y + inset, bs = size - inset * 2;
    roundedRectangle(cr, bx, by, bs, bs, 14);
    setColour(cr, Colour::rgb(170, 100, 30));
    cairo_fill(cr);
    cairo_pattern_t* face = cairo_pattern_create_radial(bx + bs * 0.3, by + bs * 0.3, 0,
                                                        bx + bs / 2, by + bs / 2, bs * 0.75);
    addStop(face, 0, Colour::rgb(255, 214, 120));
    addStop(face, 1, Colour::rgb(220, 150, 50));
    cairo_set_source(cr, face);
    roundedRectangle(cr, bx + 3, by + 3, bs - 6, bs - 6, 12);
    cairo_fill(cr);
    cairo_pattern_destroy(face);
    // The pockets of the waffle grid.
    const int cells = 4;
    // The grid keeps 5 pixels from each edge. A pocket takes 0.68 of the pitch with 0.16 free on
    // both sides: for bs = 90 the pitch is 20, a pocket 13.6 and the rib between two pockets 6.4.
    const double pitch = (bs - 10) / cells;
    for (int i = 0; i < cells; ++i) {
        for (int j = 0; j < cells; ++j) {
            double px = bx + 5 + i * pitch + pitch * 0.16, py = by + 5 + j * pitch + pitch * 0.16;
            double ps = pitch * 0.68;
            cairo_pattern_t* pocket = cairo_pattern_create_linear(px, py, px + ps, py + ps);
            // Dark at the top left and light at the bottom right, the reverse of the waffle's
            // face, so the pockets look sunken.
            addStop(pocket, 0, Colour::rgb(170, 96, 26));
            addStop(pocket, 1, Colour::rgb(232, 164, 70));
            cairo_set_source(cr, pocket);
            roundedRectangle(cr, px, py, ps, ps, 3);
            cairo_fill(cr);
            cairo_pattern_destroy(pocket);
        }
    }
    // Syrup and a pat of butter.
    cairo_new_path(cr);
    // The three curves return to this starting point, which closes the puddle. Its points are
    // fractions of bs, so it scales with the waffle, and the thin colour lets the pockets show
    // through.
    cairo_move_to(cr, bx + bs * 0.2, by + bs * 0.35);
    cairo_curve_to(cr, bx + bs * 0.35, by + bs * 0.1, bx + bs * 0.7, by + bs * 0.15, bx + bs * 0.8,
                   by + bs * 0.4);
    cairo_curve_to(cr, bx + bs * 0.85, by + bs * 0.62, bx + bs * 0.6, by + bs * 0.72,
                   bx + bs * 0.45, by + bs * 0.66);
    cairo_curve_to(cr, bx + bs * 0.3, by + bs * 0.62, bx + bs * 0.1, by + bs * 0.55, bx + bs * 0.2,
                   by + bs * 0.35);
    setColour(cr, Colour::rgb(180, 80, 10, 0.45));
    cairo_fill(cr);
    roundedRectangle(cr, bx + bs * 0.38, by + bs * 0.3, bs * 0.24, bs * 0.18, 4);
    setColour(cr, Colour::rgb(255, 240, 160));
    // Keeps the path so that the outline follows the same rounded rectangle.
    cairo_fill_preserve(cr);
    setColour(cr, Colour::rgb(200, 160, 60));
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    setColour(cr, kWhite.withAlpha(0.7));
    cairo_rectangle(cr, bx + bs * 0.41, by + bs * 0.32, bs * 0.08, bs * 0.04);
    cairo_fill(cr);
}

namespace {

// Two bombs side by side, as the icon of a combination condition.
void paintPair(AssetWriter& writer, const std::string& name,
               const std::function<void(Canvas&, double, double, double)>& first,
               const std::function<void(Canvas&, double, double, double)>& second) {
    Canvas canvas(kBallImageSize, kBallImageSize);
    // Both bombs are drawn at 66% size. The second is 40 pixels further right and 28 further down
    // and is painted later, so it lies in front where they overlap.
    first(canvas, kCentre - 20, kCentre - 14, kRadius * 0.66);
    second(canvas, kCentre + 20, kCentre + 14, kRadius * 0.66);
    paintTwinkle(canvas.cr(), kCentre + 2, kCentre - 2, 12, Colour::rgb(255, 255, 200));
    writer.writePicture(name, canvas);
}

}  // namespace

// Writes 60 pictures: seven for each of the six colours, then 18 that belong to no colour. Each
// one gets a fresh canvas in its own block, freed before the next. The results of writePicture()
// are not looked at here; the writer remembers a fault in failed(), and the remaining pictures are
// still made.
void generateBalls(AssetWriter& writer) {
    const int size = kBallImageSize;
    for (int colour = 0; colour < 6; ++colour) {
        const std::string prefix = "images/ball/" + candyKinds()[colour].folder + "/";
        {
            Canvas canvas(size, size);
            paintCandy(canvas, colour, kCentre, kCentre, kRadius);
            writer.writePicture(prefix + "ball.png", canvas);
        }
        {
            Canvas canvas(size, size);
            paintCountdownBomb(canvas, colour);
            writer.writePicture(prefix + "ball_b.png", canvas);
        }
        // The same flag picks the painting and the file name, so ball_h.png holds the flat bands
        // and ball_v.png the upright ones.
        for (bool vertical : {false, true}) {
            Canvas canvas(size, size);
            paintLineBomb(canvas, colour, kCentre, kCentre, kRadius, vertical);
            writer.writePicture(prefix + (vertical ? "ball_v.png" : "ball_h.png"), canvas);
        }
        {
            Canvas canvas(size, size);
            paintCircleBomb(canvas, colour, kCentre, kCentre, kRadius);
            writer.writePicture(prefix + "ball_c.png", canvas);
        }
        {
            Canvas canvas(size, size);
            paintStickBomb(canvas, colour, kCentre, kCentre, kRadius);
            writer.writePicture(prefix + "ball_s.png", canvas);
        }
        {
            // The one picture here that is not ball sized; paintEffectLine() reads its measures
            // from the canvas.
            Canvas canvas(256, 64);
            paintEffectLine(canvas, colour);
            writer.writePicture(prefix + "effect_line.png", canvas);
        }
    }
    {
        Canvas canvas(size, size);
        paintMiracleBall(canvas, kCentre, kCentre, kRadius * 1.02);
        writer.writePicture("images/ball/bomb_miracle.png", canvas);
    }
    {
        Canvas canvas(size, size);
        paintWheel(canvas, kCentre, kCentre, kRadius * 1.0);
        writer.writePicture("images/ball/item_wheel.png", canvas);
    }
    // Stops at 4, the highest number paintBlock() has colours for. The names block_5 to block_8 go
    // on with pictures that have painters of their own.
    for (int layers = 1; layers <= 4; ++layers) {
        Canvas canvas(size, size);
        paintBlock(canvas, layers);
        writer.writePicture("images/ball/block_" + std::to_string(layers) + ".png", canvas);
    }
    {
        Canvas canvas(size, size);
        paintAcorn(canvas);
        writer.writePicture("images/ball/block_5.png", canvas);
    }
    {
        Canvas canvas(size, size);
        paintIceCream(canvas);
        writer.writePicture("images/ball/block_6.png", canvas);
    }
    {
        Canvas canvas(size, size);
        paintChocolateWall(canvas);
        writer.writePicture("images/ball/block_7.png", canvas);
    }
    {
        Canvas canvas(size, size);
        paintWaffle(canvas, 0, 0, size, size * 0.06);
        writer.writePicture("images/ball/block_8.png", canvas);
    }

    // Condition icons: bombs of any colour and the combinations.
    auto line = [](Canvas& c, double x, double y, double r) {
        // Colour -1 selects the neutral candy. These small wrappers give the painters the one
        // signature paintPair() calls.
        paintLineBomb(c, -1, x, y, r, false);
    };
    auto lineV = [](Canvas& c, double x, double y, double r) {
        paintLineBomb(c, -1, x, y, r, true);
    };
    auto circle = [](Canvas& c, double x, double y, double r) { paintCircleBomb(c, -1, x, y, r); };
    auto miracle = [](Canvas& c, double x, double y, double r) { paintMiracleBall(c, x, y, r); };
    {
        Canvas canvas(size, size);
        paintLineBomb(canvas, -1, kCentre, kCentre, kRadius, false);
        writer.writePicture("images/ball/bomb_line.png", canvas);
    }
    {
        Canvas canvas(size, size);
        paintCircleBomb(canvas, -1, kCentre, kCentre, kRadius);
        writer.writePicture("images/ball/bomb_circle.png", canvas);
    }
    // The flat and the upright line bomb are paired here, so the two halves of the icon can be
    // told apart.
    paintPair(writer, "images/ball/bomb_ll.png", line, lineV);
    paintPair(writer, "images/ball/bomb_lc.png", line, circle);
    paintPair(writer, "images/ball/bomb_cc.png", circle, circle);
    paintPair(writer, "images/ball/bomb_ml.png", miracle, line);
    paintPair(writer, "images/ball/bomb_mc.png", miracle, circle);
    paintPair(writer, "images/ball/bomb_mm.png", miracle, miracle);
}

}  // namespace assetgen
