// Effect pictures, item pictures and the play header's gauge, stars and message banners.
#include <cmath>
#include <string>

#include "Generators.h"
#include "Shapes.h"

namespace assetgen {

namespace {

std::string number(int n) {
    return std::to_string(n);
}

// Ordered from red to violet. paintRainbowRing() uses all six from the outside in, and
// paintPipingBag() takes the first five for its sprinkles, so their loops depend on the length of
// this table.
const Colour kRainbow[] = {Colour::rgb(255, 70, 90),  Colour::rgb(255, 160, 40),
                           Colour::rgb(255, 226, 50), Colour::rgb(80, 210, 90),
                           Colour::rgb(60, 150, 255), Colour::rgb(170, 90, 240)};

// The gradient runs from radius - width to radius + width, so its midpoint, the core colour, falls
// exactly on the radius and the halo fades out on both sides. Width is thus half the ring's
// thickness and must not exceed the radius. Inside the inner circle cairo goes on with the first
// stop, which is transparent, so filling the whole disc leaves the centre untouched.
void paintRing(cairo_t* cr, double cx, double cy, double radius, double width, const Colour& core,
               const Colour& halo) {
    cairo_pattern_t* ring =
        cairo_pattern_create_radial(cx, cy, radius - width, cx, cy, radius + width);
    addStop(ring, 0, halo.withAlpha(0));
    addStop(ring, 0.35, halo);
    addStop(ring, 0.5, core);
    addStop(ring, 0.65, halo);
    addStop(ring, 1, halo.withAlpha(0));
    cairo_set_source(cr, ring);
    cairo_arc(cr, cx, cy, radius + width, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_pattern_destroy(ring);
}

void paintBlastCircle(Canvas& canvas) {
    cairo_t* cr = canvas.cr();
    // On the 200 pixel canvas c is 100 and r is 92. The ring is centred at about 72 and reaches
    // about 90, which keeps it clear of the edge.
    const double c = canvas.width() / 2.0, r = c * 0.92;
    paintGlow(cr, c, c, r, Colour::rgb(255, 200, 80, 0.55));
    paintRing(cr, c, c, r * 0.78, r * 0.2, Colour::rgb(255, 255, 230),
              Colour::rgb(255, 140, 30, 0.85));
    // Sparks thrown out of the ring.
    for (int i = 0; i < 12; ++i) {
        double a = i * M_PI / 6 + 0.2;
        // The sparks sit at 0.8 r, almost on the ring's centre line at 0.78 r, and every second
        // one is smaller.
        paintTwinkle(cr, c + std::cos(a) * r * 0.8, c + std::sin(a) * r * 0.8,
                     r * (i % 2 ? 0.09 : 0.13), Colour::rgb(255, 250, 210));
    }
}

void paintSmoke(Canvas& canvas, int frame) {
    cairo_t* cr = canvas.cr();
    const double c = canvas.width() / 2.0;
    // Turns frames 0 to 4 into a time from 0 to 1; the 4.0 also keeps the division from being an
    // integer one. Over that time the puffs move from 14 to 36 pixels out, their opacity falls
    // from 0.95 to 0.25, and the larger ones grow from 12 to 20 pixels. Another number of frames
    // needs another divisor.
    const double t = frame / 4.0;
    const double spread = 14 + t * 22;
    const double alpha = 0.95 - t * 0.7;
    for (int i = 0; i < 6; ++i) {
        double a = i * M_PI / 3 + t * 0.6;
        double x = c + std::cos(a) * spread, y = c + std::sin(a) * spread * 0.85;
        double r = 12 + t * 8 - (i % 2) * 3;
        // The gradient starts up and to the left of the puff's centre, which makes the puff look
        // lit from there.
        cairo_pattern_t* puff = cairo_pattern_create_radial(x - r * 0.3, y - r * 0.3, 0, x, y, r);
        addStop(puff, 0, kWhite.withAlpha(alpha));
        addStop(puff, 0.7, Colour::rgb(236, 230, 246, alpha * 0.85));
        addStop(puff, 1, Colour::rgb(220, 210, 240, 0));
        cairo_set_source(cr, puff);
        cairo_arc(cr, x, y, r, 0, 2 * M_PI);
        cairo_fill(cr);
        cairo_pattern_destroy(puff);
    }
    // The flash belongs to the first two frames, with a radius of 18 and then 12.
    if (frame < 2) paintGlow(cr, c, c, 18 - frame * 6, kWhite.withAlpha(0.9));
}

void paintComboCircle(Canvas& canvas) {
    cairo_t* cr = canvas.cr();
    const double c = canvas.width() / 2.0, r = c * 0.9;
    paintGlow(cr, c, c, r, Colour::rgb(255, 220, 120, 0.7));
    paintRing(cr, c, c, r * 0.82, r * 0.12, kWhite, Colour::rgb(255, 170, 40, 0.9));
    paintRing(cr, c, c, r * 0.55, r * 0.08, Colour::rgb(255, 255, 220),
              Colour::rgb(255, 120, 60, 0.7));
    // Sixteen twinkles, one every 22.5 degrees, on the centre line of the outer ring.
    for (int i = 0; i < 16; ++i) {
        double a = i * M_PI / 8;
        paintTwinkle(cr, c + std::cos(a) * r * 0.82, c + std::sin(a) * r * 0.82, r * 0.06, kWhite);
    }
}

void paintComboLine(Canvas& canvas) {
    cairo_t* cr = canvas.cr();
    const double size = canvas.width(), c = size / 2.0;
    // This is half a beam's thickness: on the 420 pixel canvas it is 84, so each beam is 168
    // thick. Used as the corner radius too, it makes the ends fully round.
    const double beam = size * 0.2;
    // Axis 0 paints the horizontal beam and axis 1 the vertical one. The gradient runs across the
    // beam, not along it, so the light fades towards the long edges.
    for (int axis = 0; axis < 2; ++axis) {
        cairo_pattern_t* glow = axis ? cairo_pattern_create_linear(c - beam, 0, c + beam, 0)
                                     : cairo_pattern_create_linear(0, c - beam, 0, c + beam);
        addStop(glow, 0, Colour::rgb(255, 160, 60, 0));
        addStop(glow, 0.3, Colour::rgb(255, 190, 80, 0.7));
        addStop(glow, 0.5, kWhite);
        addStop(glow, 0.7, Colour::rgb(255, 190, 80, 0.7));
        addStop(glow, 1, Colour::rgb(255, 160, 60, 0));
        cairo_set_source(cr, glow);
        if (axis)
            roundedRectangle(cr, c - beam, 4, beam * 2, size - 8, beam);
        else
            roundedRectangle(cr, 4, c - beam, size - 8, beam * 2, beam);
        cairo_fill(cr);
        cairo_pattern_destroy(glow);
    }
    paintGlow(cr, c, c, size * 0.3, kWhite.withAlpha(0.95));
    // The first four twinkles lie on the horizontal beam and the last four on the vertical one,
    // odd ones on the positive side. Their distances grow from 0.12 to 0.39 of the size, so they
    // are not symmetrical about the centre.
    for (int i = 0; i < 8; ++i) {
        double d = size * (0.12 + 0.09 * (i % 4));
        double x = c + ((i & 1) ? d : -d) * (i < 4 ? 1 : 0),
               y = c + ((i & 1) ? d : -d) * (i < 4 ? 0 : 1);
        paintTwinkle(cr, x, y, size * 0.03, kWhite);
    }
}

void paintRainbowRing(Canvas& canvas) {
    cairo_t* cr = canvas.cr();
    const double c = canvas.width() / 2.0, r = c * 0.86;
    paintGlow(cr, c, c, c, kWhite.withAlpha(0.6));
    // Each band is 0.05 r wide but only 0.045 r further in than the last, so neighbours overlap a
    // little and no gap shows between the colours.
    for (int i = 0; i < 6; ++i) {
        // Without a fresh path cairo_arc would draw a line from any point left over to the start
        // of the circle.
        cairo_new_path(cr);
        cairo_arc(cr, c, c, r - i * r * 0.045, 0, 2 * M_PI);
        cairo_set_line_width(cr, r * 0.05);
        setColour(cr, kRainbow[i].withAlpha(0.9));
        cairo_stroke(cr);
    }
    for (int i = 0; i < 12; ++i) {
        double a = i * M_PI / 6 + 0.26;
        paintTwinkle(cr, c + std::cos(a) * r * 0.88, c + std::sin(a) * r * 0.88, r * 0.07, kWhite);
    }
}

void paintFork(Canvas& canvas) {
    cairo_t* cr = canvas.cr();
    const double cx = canvas.width() / 2.0;
    cairo_save(cr);
    // Moves the origin to the pivot, turns by half a radian and moves back, so the fork tilts
    // about (cx, 60) instead of the canvas corner. The vertical places and sizes here are fixed
    // pixels and do not follow the canvas size.
    cairo_translate(cr, cx, 60);
    cairo_rotate(cr, 0.5);
    cairo_translate(cr, -cx, -60);
    // The outline goes up the left side, across the four tines and down the right side, each point
    // on the right mirroring one on the left. Change both sides together or the fork becomes
    // lopsided.
    auto fork = [](cairo_t* c) {
        // Handle and tines in one outline, centred, half-size 1 (tall shape).
        cairo_move_to(c, -0.08, 0.95);
        cairo_curve_to(c, -0.16, 0.95, -0.16, 0.1, -0.1, 0.0);
        cairo_curve_to(c, -0.3, -0.06, -0.34, -0.2, -0.34, -0.35);
        cairo_line_to(c, -0.34, -0.92);
        cairo_line_to(c, -0.26, -0.92);
        cairo_line_to(c, -0.26, -0.42);
        cairo_line_to(c, -0.16, -0.42);
        cairo_line_to(c, -0.16, -0.95);
        cairo_line_to(c, -0.06, -0.95);
        cairo_line_to(c, -0.06, -0.42);
        cairo_line_to(c, 0.06, -0.42);
        cairo_line_to(c, 0.06, -0.95);
        cairo_line_to(c, 0.16, -0.95);
        cairo_line_to(c, 0.16, -0.42);
        cairo_line_to(c, 0.26, -0.42);
        cairo_line_to(c, 0.26, -0.92);
        cairo_line_to(c, 0.34, -0.92);
        cairo_line_to(c, 0.34, -0.35);
        cairo_curve_to(c, 0.34, -0.2, 0.3, -0.06, 0.1, 0.0);
        cairo_curve_to(c, 0.16, 0.1, 0.16, 0.95, 0.08, 0.95);
        cairo_close_path(c);
    };
    GlossStyle silver;
    silver.base = Colour::rgb(200, 206, 222);
    silver.outline = 0.03;
    silver.sparkle = false;
    paintGlossyShape(canvas, fork, cx, 60, 54, silver);
    // A pink handle grip.
    auto grip = [](cairo_t* c) { roundedRectangle(c, -0.16, -0.6, 0.32, 1.2, 0.16); };
    GlossStyle pink;
    pink.base = Colour::rgb(255, 100, 160);
    pink.outline = 0.05;
    pink.shadow = 0;
    // The grip is centred at about 93.5 and reaches 18 either way, so it ends at about 111.5,
    // level with the handle's end at 60 + 0.95 * 54.
    paintGlossyShape(canvas, grip, cx, 60 + 54 * 0.62, 30, pink);
    // Ends the tilt, so the twinkle is placed in plain canvas coordinates.
    cairo_restore(cr);
    paintTwinkle(cr, 30, 26, 9, kWhite);
}

void paintPipingBag(Canvas& canvas) {
    cairo_t* cr = canvas.cr();
    auto bag = [](cairo_t* c) {
        cairo_move_to(c, -0.75, -0.7);
        cairo_curve_to(c, -0.35, -1.0, 0.35, -1.0, 0.75, -0.7);
        cairo_line_to(c, 0.12, 0.62);
        cairo_line_to(c, -0.12, 0.62);
        cairo_close_path(c);
    };
    GlossStyle style;
    style.base = Colour::rgb(120, 200, 255);
    cairo_save(cr);
    // Bag, nozzle and twisted top are all placed upright and tilted together about (60, 60), so
    // they stay joined whatever the angle.
    cairo_translate(cr, 60, 60);
    cairo_rotate(cr, -0.6);
    cairo_translate(cr, -60, -60);
    paintGlossyShape(canvas, bag, 60, 50, 46, style);
    // Star nozzle.
    GlossStyle nozzle;
    nozzle.base = Colour::rgb(230, 230, 240);
    nozzle.shadow = 0;
    nozzle.sparkle = false;
    auto tip = [](cairo_t* c) {
        const double p[] = {-0.5, -0.6, 0.5, -0.6, 0.25, 0.7, -0.25, 0.7};
        roundedPolygon(c, p, 4, 0.12);
    };
    // The nozzle begins at about 77.6, just above the bag's narrow end at about 78.5, and is
    // painted after it, so the join is covered.
    paintGlossyShape(canvas, tip, 60, 86, 14, nozzle);
    // A twisted top.
    cairo_set_line_width(cr, 7);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    setColour(cr, Colour::rgb(255, 90, 150));
    cairo_move_to(cr, 44, 12);
    cairo_line_to(cr, 76, 12);
    cairo_stroke(cr);
    cairo_restore(cr);
    // Cream coming out in a swirl, with sprinkles.
    GlossStyle cream;
    cream.base = Colour::rgb(255, 246, 236);
    cream.sparkle = false;
    cream.shadow = 0.05;
    // Painted after the tilt has ended, so its place is worked out by hand: the nozzle's end at
    // (60, 95.8) turns to about (80, 89.5), which the cream at (92, 92) just covers. Changing the
    // tilt means moving the cream and its sprinkles as well.
    paintGlossyShape(canvas, shapes::flower, 92, 92, 14, cream);
    for (int i = 0; i < 5; ++i) {
        // A step of 1.25 radians is close to a fifth of a turn, so the five sprinkles spread
        // almost evenly around the cream.
        double a = i * 1.25;
        cairo_set_line_width(cr, 3);
        setColour(cr, kRainbow[i]);
        cairo_move_to(cr, 92 + std::cos(a) * 8, 92 + std::sin(a) * 8);
        cairo_line_to(cr, 92 + std::cos(a) * 8 + 3, 92 + std::sin(a) * 8 + 2);
        cairo_stroke(cr);
    }
}

void paintFairy(Canvas& canvas) {
    cairo_t* cr = canvas.cr();
    // Wings.
    GlossStyle wing;
    wing.base = Colour::rgb(160, 230, 255, 0.85);
    wing.sparkle = false;
    wing.shadow = 0.04;
    auto wingShape = [](cairo_t* c) {
        cairo_move_to(c, 0, 0);
        cairo_curve_to(c, -0.3, -1.0, -1.1, -1.0, -1.0, -0.3);
        cairo_curve_to(c, -0.95, 0.25, -0.4, 0.3, 0, 0);
        cairo_close_path(c);
    };
    // The parts are painted from back to front, so the wings come first and the dress and head
    // cover their roots. One outline serves both wings, with its root at the origin.
    paintGlossyShape(canvas, wingShape, 56, 54, 34, wing);
    paintGlossyShape(canvas, wingShape, 64, 54, 34, wing, M_PI / 2);
    // Body: a little pink dress and a round face.
    GlossStyle dress;
    dress.base = Colour::rgb(255, 110, 180);
    auto dressShape = [](cairo_t* c) {
        cairo_move_to(c, -0.3, -0.7);
        cairo_line_to(c, 0.3, -0.7);
        cairo_curve_to(c, 0.6, 0.2, 1.0, 0.8, 0.8, 0.9);
        cairo_curve_to(c, 0.3, 1.05, -0.3, 1.05, -0.8, 0.9);
        cairo_curve_to(c, -1.0, 0.8, -0.6, 0.2, -0.3, -0.7);
        cairo_close_path(c);
    };
    paintGlossyShape(canvas, dressShape, 60, 78, 24, dress);
    GlossStyle face;
    face.base = Colour::rgb(255, 220, 190);
    face.sparkle = false;
    // The face reaches down to 63 and the dress begins at about 61, so painting the face second
    // hides the neckline.
    paintGlossyShape(canvas, shapes::circle, 60, 46, 17, face);
    // Hair bun and eyes.
    GlossStyle hair;
    hair.base = Colour::rgb(255, 190, 60);
    hair.sparkle = false;
    auto fringe = [](cairo_t* c) {
        // With y pointing down, these angles run from left to right over the top of the head. The
        // two curves then return along the forehead and end near (-0.98, -0.05), close to where
        // the arc began, so the closing line is too short to notice.
        cairo_arc(c, 0, 0.1, 1.0, M_PI * 1.05, M_PI * 1.95);
        cairo_curve_to(c, 0.6, -0.1, 0.3, -0.3, 0, -0.2);
        cairo_curve_to(c, -0.3, -0.3, -0.6, -0.1, -0.98, -0.05);
        cairo_close_path(c);
    };
    paintGlossyShape(canvas, fringe, 60, 42, 18, hair);
    paintGlossyShape(canvas, shapes::circle, 60, 24, 7, hair);
    setColour(cr, Colour::rgb(70, 40, 40));
    // Eyes and cheeks are set in pairs at equal distances from x = 60, the middle of the face.
    // Each is filled before the next arc begins, because cairo_fill clears the path and so keeps
    // the circles from being joined.
    cairo_arc(cr, 54, 48, 2.4, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_arc(cr, 66, 48, 2.4, 0, 2 * M_PI);
    cairo_fill(cr);
    setColour(cr, Colour::rgb(255, 120, 140, 0.6));
    cairo_arc(cr, 50, 54, 3, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_arc(cr, 70, 54, 3, 0, 2 * M_PI);
    cairo_fill(cr);
    // Wand with a star.
    cairo_set_line_width(cr, 3.5);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    setColour(cr, Colour::rgb(150, 90, 50));
    // The stick is drawn before the star, whose shape then covers the stick's upper end.
    cairo_move_to(cr, 80, 76);
    cairo_line_to(cr, 96, 36);
    cairo_stroke(cr);
    GlossStyle star;
    star.base = Colour::rgb(255, 210, 40);
    star.shadow = 0.04;
    paintGlossyShape(canvas, shapes::star, 98, 30, 12, star);
    paintTwinkle(cr, 84, 16, 6, kWhite);
    paintTwinkle(cr, 110, 50, 5, kWhite);
}

void paintExtend(Canvas& canvas) {
    cairo_t* cr = canvas.cr();
    // A countdown bomb with a "+5" tag: five more moves for every countdown.
    GlossStyle bomb;
    bomb.base = Colour::rgb(60, 60, 80);
    paintGlossyShape(canvas, shapes::circle, 54, 66, 38, bomb);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, 6);
    setColour(cr, Colour::rgb(120, 80, 50));
    // The fuse starts about 35 pixels from the bomb's centre, inside its radius of 38, so no gap
    // shows between them. It ends beside (93, 14), where the glow and the twinkle are; move the
    // three together.
    cairo_move_to(cr, 72, 36);
    cairo_curve_to(cr, 80, 24, 88, 26, 92, 16);
    cairo_stroke(cr);
    paintGlow(cr, 93, 14, 14, Colour::rgb(255, 200, 60, 0.95));
    paintTwinkle(cr, 93, 14, 10, Colour::rgb(255, 255, 220));
    paintOutlinedText(cr, "+5", 74, 88, 40, Colour::rgb(120, 240, 90), Colour::rgb(20, 70, 20),
                      3.5);
}

void paintStickBundle(Canvas& canvas) {
    cairo_t* cr = canvas.cr();
    // The sticks stand at x = 40, 60 and 80, the outer two starting 6 pixels lower and leaning 0.2
    // radians in opposite directions.
    for (int i = -1; i <= 1; ++i)
        paintPocky(cr, 60 + i * 20, 14 + std::abs(i) * 6, 94, 14, M_PI / 2 - i * 0.2);
    cairo_set_line_width(cr, 8);
    setColour(cr, Colour::rgb(255, 80, 150));
    // The ribbon is stroked after the sticks so that it passes in front of them.
    cairo_move_to(cr, 34, 80);
    cairo_curve_to(cr, 50, 88, 70, 88, 86, 80);
    cairo_stroke(cr);
    paintTwinkle(cr, 96, 28, 9, kWhite);
}

void paintPlus(cairo_t* cr, double cx, double cy) {
    paintOutlinedText(cr, "+", cx, cy, 44, Colour::rgb(255, 230, 60), Colour::rgb(140, 60, 0), 4);
}

void paintGauge(Canvas& canvas) {
    cairo_t* cr = canvas.cr();
    // paintGaugeTrack() works out the same three values, and both canvases are 220 wide, giving a
    // radius of 90.2 and a width of 18.7. Keep the two in step, or the gauge will no longer fit
    // its track.
    const double c = canvas.width() / 2.0, r = c * 0.82, width = c * 0.17;
    // Colour changes with the angle, so any part of the ring the bar reveals is lively.
    const int steps = 180;
    for (int i = 0; i < steps; ++i) {
        // Each piece starts 2 degrees after the last but is 3 degrees long. The overlap hides the
        // fine seams that smoothed edges would leave between pieces.
        double a0 = 2 * M_PI * i / steps, a1 = 2 * M_PI * (i + 1.5) / steps;
        double t = double(i) / steps;
        // The weight is 0 at the start, 1 half way round and 0 again at the end, so the colours
        // meet without a jump where the ring closes.
        Colour colour = Colour::rgb(255, 80, 150)
                            .mix(Colour::rgb(255, 210, 40), 0.5 - 0.5 * std::cos(t * 2 * M_PI));
        cairo_new_path(cr);
        cairo_arc(cr, c, c, r + width / 2, a0, a1);
        // Going out along the outer arc and back along the inner one encloses a piece of the ring
        // instead of a slice reaching to the centre.
        cairo_arc_negative(cr, c, c, r - width / 2, a1, a0);
        cairo_close_path(cr);
        setColour(cr, colour);
        cairo_fill(cr);
    }
    // Tube shading: light along the middle, darker at both edges.
    cairo_pattern_t* tube = cairo_pattern_create_radial(c, c, r - width / 2, c, c, r + width / 2);
    addStop(tube, 0, kBlack.withAlpha(0.25));
    addStop(tube, 0.35, kWhite.withAlpha(0.45));
    addStop(tube, 0.55, kWhite.withAlpha(0.1));
    addStop(tube, 1, kBlack.withAlpha(0.3));
    cairo_set_source(cr, tube);
    cairo_new_path(cr);
    cairo_arc(cr, c, c, r + width / 2, 0, 2 * M_PI);
    // The inner circle runs the other way, so under cairo's default winding rule the two cancel in
    // the middle and the hole stays unpainted.
    cairo_arc_negative(cr, c, c, r - width / 2, 2 * M_PI, 0);
    cairo_fill(cr);
    cairo_pattern_destroy(tube);
}

void paintGaugeTrack(Canvas& canvas) {
    cairo_t* cr = canvas.cr();
    const double c = canvas.width() / 2.0, r = c * 0.82, width = c * 0.17;
    paintGlow(cr, c, c, c, Colour::rgb(255, 255, 255, 0.2));
    cairo_new_path(cr);
    cairo_arc(cr, c, c, r, 0, 2 * M_PI);
    // One circle is stroked three times, from wide to narrow, and each stroke leaves the edge of
    // the one before showing: 2.5 pixels of dark rim, then 1.5 of light, then the groove. The
    // preserving calls keep the path, and the last stroke clears it before the disc.
    cairo_set_line_width(cr, width + 8);
    setColour(cr, Colour::rgb(110, 50, 100));
    cairo_stroke_preserve(cr);
    cairo_set_line_width(cr, width + 3);
    setColour(cr, Colour::rgb(255, 240, 248));
    cairo_stroke_preserve(cr);
    cairo_set_line_width(cr, width);
    setColour(cr, Colour::rgb(90, 40, 90));
    cairo_stroke(cr);
    // Inner disc for the score text.
    cairo_pattern_t* disc = cairo_pattern_create_radial(c - r * 0.3, c - r * 0.3, 0, c, c, r);
    addStop(disc, 0, Colour::rgb(255, 250, 255));
    addStop(disc, 1, Colour::rgb(240, 210, 240));
    cairo_set_source(cr, disc);
    // The radius, about 76.9 here, is exactly the inner edge of the widest stroke, so the disc
    // meets the rim without covering it.
    cairo_arc(cr, c, c, r - width / 2 - 4, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_pattern_destroy(disc);
}

// Both states share one centre and size, so exchanging the pictures does not shift the star. The
// glow is painted first, to lie behind it, and is left out for the unlit star.
void paintScoreStar(Canvas& canvas, bool lit) {
    GlossStyle style;
    style.base = lit ? Colour::rgb(255, 206, 30) : Colour::rgb(150, 140, 170);
    style.highlight = lit ? 0.9 : 0.5;
    const double c = canvas.width() / 2.0;
    if (lit) paintGlow(canvas.cr(), c, c, c, Colour::rgb(255, 240, 160, 0.6));
    paintGlossyShape(canvas, shapes::star, c, c, c * 0.78, style);
}

// A banner's glow and sparkles: the game writes its word over them in the player's language.
void paintBanner(Canvas& canvas, const Colour& fill) {
    cairo_t* cr = canvas.cr();
    const double w = canvas.width(), h = canvas.height();
    canvas.blurredLayer(14, [&](cairo_t* layer) {
        cairo_save(layer);
        cairo_translate(layer, w / 2, h / 2);
        cairo_scale(layer, w * 0.4, h * 0.3);
        cairo_new_path(layer);
        cairo_arc(layer, 0, 0, 1, 0, 2 * M_PI);
        // The scale turns the unit circle into an ellipse, 192 by 36 in half-axes on a 480 by 120
        // banner. Cairo's saved state does not include the path, so the ellipse survives this
        // restore and is filled in plain coordinates.
        cairo_restore(layer);
        setColour(layer, fill.lighter(0.6).withAlpha(0.45));
        cairo_fill(layer);
    });
    paintTwinkle(cr, w * 0.06, h * 0.25, h * 0.14, kWhite);
    paintTwinkle(cr, w * 0.94, h * 0.72, h * 0.11, kWhite);
}

}  // namespace

// Gives every picture a canvas of its own, so nothing carries over from one to the next. Results
// of writePicture() are not looked at here; the writer remembers a failure itself.
void generateEffects(AssetWriter& writer) {
    {
        Canvas canvas(200, 200);
        paintBlastCircle(canvas);
        writer.writePicture("images/effect/bakudan/circle.png", canvas);
    }
    {
        Canvas canvas(28, 112);
        paintPocky(canvas.cr(), 14, 8, 98, 13, M_PI / 2);
        writer.writePicture("images/effect/stick/stick.png", canvas);
    }
    // The frame number is both the file name and the moment painted; paintSmoke() expects 0 to 4.
    for (int frame = 0; frame < 5; ++frame) {
        Canvas canvas(100, 100);
        paintSmoke(canvas, frame);
        writer.writePicture("images/effect/kemuri/" + number(frame) + ".png", canvas);
    }
    {
        Canvas canvas(360, 360);
        paintComboCircle(canvas);
        writer.writePicture("images/effect/circle/circle.png", canvas);
    }
    {
        Canvas canvas(420, 420);
        paintComboLine(canvas);
        writer.writePicture("images/effect/line/line.png", canvas);
    }
    {
        Canvas canvas(400, 400);
        paintRainbowRing(canvas);
        writer.writePicture("images/effect/miracle/circle.png", canvas);
    }
}

// Items 1 to 4 have figures of their own. Items 5 to 8 are put together from shared painters,
// mostly moved down and left to leave the upper right corner to the plus sign, which must come
// last to lie on top. A number outside 1 to 8 leaves the canvas as it was.
void paintItem(Canvas& canvas, int item) {
    const int size = kBallImageSize;
    const double c = size / 2.0, r = size * 0.43;
    switch (item) {
        case 1:
            paintFork(canvas);
            break;
        case 2:
            paintPipingBag(canvas);
            break;
        case 3:
            paintFairy(canvas);
            break;
        case 4:
            paintExtend(canvas);
            break;
        case 5:
            paintLineBomb(canvas, 0, c - 8, c - 4, r * 0.72, false);
            // Painted second, so the smaller bomb overlaps the lower right of the line bomb.
            paintCircleBomb(canvas, 1, c + 18, c + 18, r * 0.5);
            paintPlus(canvas.cr(), size - 20, 22);
            break;
        case 6:
            paintMiracleBall(canvas, c - 4, c + 4, r * 0.9);
            paintPlus(canvas.cr(), size - 20, 22);
            break;
        case 7:
            paintStickBundle(canvas);
            paintPlus(canvas.cr(), size - 18, 24);
            break;
        case 8:
            paintWheel(canvas, c - 4, c + 4, r * 0.88);
            paintPlus(canvas.cr(), size - 20, 22);
            break;
    }
}

void generateItems(AssetWriter& writer) {
    // The range must match the cases in paintItem(): a ninth item needs a case there as well as a
    // higher limit here.
    for (int item = 1; item <= 8; ++item) {
        Canvas canvas(kBallImageSize, kBallImageSize);
        paintItem(canvas, item);
        writer.writePicture("images/item/item_" + number(item) + ".png", canvas);
    }
}

void generateHud(AssetWriter& writer) {
    {
        Canvas canvas(220, 220);
        paintGauge(canvas);
        writer.writePicture("images/play/gauge.png", canvas);
    }
    {
        Canvas canvas(220, 220);
        paintGaugeTrack(canvas);
        writer.writePicture("images/play/bg_gauge.png", canvas);
    }
    for (bool lit : {true, false}) {
        Canvas canvas(56, 56);
        paintScoreStar(canvas, lit);
        writer.writePicture(lit ? "images/play/star.png" : "images/play/star_empty.png", canvas);
    }
    // Each name becomes the file name and each colour tints the glow, so a further banner needs
    // just another row here.
    const struct {
        const char* name;
        Colour fill;
    } banners[] = {{"nice", Colour::rgb(80, 200, 255)},
                   {"juicy", Colour::rgb(255, 120, 60)},
                   {"amazing", Colour::rgb(255, 80, 170)},
                   {"last_bonus", Colour::rgb(255, 210, 40)},
                   {"shuffle", Colour::rgb(120, 220, 90)}};
    for (const auto& banner : banners) {
        Canvas canvas(480, 120);
        paintBanner(canvas, banner.fill);
        writer.writePicture(std::string("images/message/") + banner.name + ".png", canvas);
    }
}

}  // namespace assetgen
