// The title screen (its sweets landscape, the logo and its buttons), the loading screen's
// animation frames and the language dialog's button.
#include <cmath>
#include <functional>
#include <random>
#include <string>

#include "Generators.h"
#include "Shapes.h"

namespace assetgen {

namespace {

// Each call gets a fresh Canvas of the given size, so no line width, dash or source colour carries
// over from one picture to the next. The painter runs to its end before the canvas is written, so
// a lambda passed here may hold references to the caller's locals.
void picture(AssetWriter& writer, const std::string& name, int width, int height,
             const std::function<void(Canvas&)>& paint) {
    Canvas canvas(width, height);
    paint(canvas);
    writer.writePicture(name, canvas);
}

// Leaves a path and paints nothing; the caller sets a colour and fills it. Cairo keeps the path
// outside the state that cairo_restore brings back, so the stretched circle survives while the
// scale does not. Both radii must be non-zero, since cairo cannot invert a scale of 0.
void ellipse(cairo_t* cr, double cx, double cy, double rx, double ry) {
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    cairo_new_path(cr);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(cr);
}

// A pastel sky over rolling cream hills, a candy castle in the distance and sweets in front.
void paintTitleBackground(Canvas& canvas) {
    cairo_t* cr = canvas.cr();
    const double w = canvas.width(), h = canvas.height();
    cairo_pattern_t* sky = cairo_pattern_create_linear(0, 0, 0, h);
    addStop(sky, 0.0, Colour::rgb(120, 200, 255));
    addStop(sky, 0.45, Colour::rgb(255, 206, 232));
    addStop(sky, 1.0, Colour::rgb(255, 236, 200));
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_set_source(cr, sky);
    cairo_fill(cr);
    // cairo_set_source holds its own reference to the gradient, so this gives back the one from
    // the create call.
    cairo_pattern_destroy(sky);
    // Sun rays.
    for (int i = 0; i < 14; ++i) {
        // Rays start π/7 apart and span π/14, so 14 of them go once round with gaps as wide as the
        // rays. The radius h reaches past the corners: on 640 by 1136 the farthest is about 732
        // from the centre.
        const double a = i * M_PI / 7;
        cairo_new_path(cr);
        cairo_move_to(cr, w / 2, h * 0.42);
        cairo_arc(cr, w / 2, h * 0.42, h, a, a + M_PI / 14);
        cairo_close_path(cr);
        setColour(cr, kWhite.withAlpha(0.12));
        cairo_fill(cr);
    }
    // Clouds.
    std::mt19937 random(31);
    // The clouds and the sweets in front draw from this one fixed-seed sequence, in turn. Adding
    // or removing a draw in the cloud loop therefore moves the sweets as well.
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    canvas.blurredLayer(4, [&](cairo_t* layer) {
        for (int i = 0; i < 5; ++i) {
            const double cx = unit(random) * w, cy = 80 + unit(random) * 260;
            for (int j = 0; j < 5; ++j) {
                cairo_new_path(layer);
                // Puffs sit 28 apart with radii of 30 to 44, so neighbours overlap and read as one
                // cloud; the second and fourth hang 10 lower to break the outline.
                cairo_arc(layer, cx + (j - 2) * 28, cy + (j % 2) * 10, 30 + unit(random) * 14, 0,
                          2 * M_PI);
                setColour(layer, kWhite.withAlpha(0.9));
                cairo_fill(layer);
            }
        }
    });
    // The candy castle.
    const double baseY = h * 0.62;
    const Colour wall = Colour::rgb(255, 176, 206), roof = Colour::rgb(180, 110, 240);
    for (int tower = -2; tower <= 2; ++tower) {
        // The middle tower is the tallest. With h = 1136, baseY is 704.3, so its top is at 484.3,
        // and the outermost pair, 100 lower, start at 584.3.
        const double tx = w / 2 + tower * 70, top = baseY - 220 + std::abs(tower) * 50;
        roundedRectangle(cr, tx - 26, top, 52, baseY - top, 8);
        setColour(cr, wall.darker(std::abs(tower) * 0.06));
        cairo_fill(cr);
        cairo_new_path(cr);
        cairo_move_to(cr, tx - 36, top + 4);
        cairo_line_to(cr, tx, top - 70);
        cairo_line_to(cr, tx + 36, top + 4);
        cairo_close_path(cr);
        setColour(cr, roof.lighter(std::abs(tower) * 0.1));
        cairo_fill(cr);
        cairo_new_path(cr);
        cairo_arc(cr, tx, top - 72, 8, 0, 2 * M_PI);
        setColour(cr, Colour::rgb(255, 220, 80));
        cairo_fill(cr);
        roundedRectangle(cr, tx - 9, top + 30, 18, 26, 9);
        setColour(cr, Colour::rgb(120, 70, 140));
        cairo_fill(cr);
    }
    // Hills of cream and jelly.
    const Colour hills[] = {Colour::rgb(170, 230, 140), Colour::rgb(130, 210, 120),
                            Colour::rgb(255, 214, 150)};
    for (int layer = 0; layer < 3; ++layer) {
        const double y = baseY + layer * 120;
        cairo_new_path(cr);
        // The outline starts and ends in the bottom corners, so the fill reaches the picture's
        // lower edge. Layers go from back to front, 120 apart, and the 1.7 phase shift keeps their
        // crests from lining up.
        cairo_move_to(cr, 0, h);
        for (int s = 0; s <= 32; ++s) {
            const double x = s * w / 32;
            cairo_line_to(cr, x, y + std::sin(s * 0.5 + layer * 1.7) * 26);
        }
        cairo_line_to(cr, w, h);
        cairo_close_path(cr);
        setColour(cr, hills[layer]);
        cairo_fill(cr);
    }
    // Sweets in front: lollipops and scattered candies of the six colours.
    for (int i = 0; i < 14; ++i) {
        const double x = 30 + unit(random) * (w - 60), y = h * 0.82 + unit(random) * h * 0.16;
        paintCandy(canvas, i % 6, x, y, 20 + unit(random) * 12);
    }
    for (int side : {-1, 1}) {
        const double x = w / 2 + side * 250, y = h * 0.72;
        cairo_set_line_width(cr, 12);
        setColour(cr, kWhite);
        cairo_move_to(cr, x, y);
        cairo_line_to(cr, x, y + 200);
        cairo_stroke(cr);
        paintGlossyShape(canvas, shapes::circle, x, y, 56,
                         {side < 0 ? Colour::rgb(255, 90, 140) : Colour::rgb(90, 180, 255)});
        cairo_set_line_width(cr, 9);
        setColour(cr, kWhite.withAlpha(0.85));
        for (int turn = 0; turn < 3; ++turn) {
            cairo_new_path(cr);
            // Three arcs of 3.6 radians, a little over half a turn, with radii 14, 28 and 42.
            // Starting each 1.3 radians after the last makes them read as a swirl, and the widest
            // still ends inside the head's radius of 56.
            cairo_arc(cr, x, y, 14 + turn * 14, turn * 1.3, turn * 1.3 + 3.6);
            cairo_stroke(cr);
        }
    }
}

// "Bonbon" in fat candy letters, each its own colour, over a ribbon: the name is the logo in every
// language; the title writes the tagline on the ribbon in the player's.
void paintLogo(Canvas& canvas) {
    cairo_t* cr = canvas.cr();
    const double w = canvas.width(), h = canvas.height();
    canvas.blurredLayer(8, [&](cairo_t* layer) {
        roundedRectangle(layer, 30, h * 0.62, w - 60, h * 0.26, 30);
        setColour(layer, kBlack.withAlpha(0.35));
        cairo_fill(layer);
    });
    // The shadow above lies 0.02 h lower than this, 6 pixels on the 300-high logo, so it shows
    // beneath the ribbon.
    roundedRectangle(cr, 30, h * 0.6, w - 60, h * 0.26, 30);
    setColour(cr, Colour::rgb(180, 40, 90));
    cairo_fill(cr);
    // Deep enough for the white tagline to read on it.
    roundedRectangle(cr, 38, h * 0.6 + 6, w - 76, h * 0.26 - 14, 24);
    setColour(cr, Colour::rgb(225, 70, 120));
    cairo_fill(cr);
    const std::string word = "Bonbon";
    // Indexed by letter, so it needs at least as many entries as the word has letters.
    const Colour colours[] = {Colour::rgb(255, 80, 120),  Colour::rgb(255, 170, 40),
                              Colour::rgb(110, 200, 90),  Colour::rgb(70, 170, 255),
                              Colour::rgb(190, 110, 240), Colour::rgb(255, 110, 190)};
    // For a width of 560 the step is 80, which puts the six letter centres at 80, 160 and so on to
    // 480. They alternate 8 above and 8 below the line.
    const double step = (w - 80) / word.size();
    for (std::size_t i = 0; i < word.size(); ++i) {
        const double cx = 40 + step * (i + 0.5), cy = h * 0.34 + (i % 2 ? 8 : -8);
        paintOutlinedText(cr, std::string(1, word[i]), cx, cy, h * 0.52, colours[i],
                          Colour::rgb(90, 30, 50), 7);
    }
    paintTwinkle(cr, w * 0.9, h * 0.12, 18, kWhite);
    paintTwinkle(cr, w * 0.08, h * 0.5, 12, kWhite);
}

void paintPill(Canvas& canvas, const Colour& base, const std::string& text) {
    cairo_t* cr = canvas.cr();
    const double w = canvas.width(), h = canvas.height();
    // Half the body's height, so its ends are full half circles: 52 for the 120-high play button.
    const double r = (h - 16) / 2;
    canvas.blurredLayer(5, [&](cairo_t* layer) {
        roundedRectangle(layer, 8, 12, w - 16, h - 18, r);
        setColour(layer, kBlack.withAlpha(0.4));
        cairo_fill(layer);
    });
    roundedRectangle(cr, 8, 6, w - 16, h - 16, r);
    setColour(cr, base.darker(0.45));
    cairo_fill(cr);
    cairo_pattern_t* face = cairo_pattern_create_linear(0, 10, 0, h - 14);
    addStop(face, 0, base.lighter(0.35));
    addStop(face, 0.6, base);
    addStop(face, 1, base.darker(0.12));
    roundedRectangle(cr, 12, 10, w - 24, h - 26, r - 4);
    cairo_set_source(cr, face);
    cairo_fill(cr);
    cairo_pattern_destroy(face);
    roundedRectangle(cr, 24, 14, w - 48, (h - 26) * 0.42, r * 0.6);
    setColour(cr, kWhite.withAlpha(0.35));
    cairo_fill(cr);
    if (!text.empty())
        paintOutlinedText(cr, text, w / 2, h / 2 - 4, h * 0.42, kWhite, base.darker(0.6), 5);
}

// The loading mark: a cupcake hopping and squashing, eight frames of one hop.
void paintLoadingFrame(Canvas& canvas, int frame) {
    cairo_t* cr = canvas.cr();
    const double w = canvas.width(), h = canvas.height();
    // Frames count from 1, so t runs from 0 to 0.875. The next step would be t = 1, back on the
    // ground as in frame 1, so the eight pictures loop without a doubled frame.
    const double t = (frame - 1) / 8.0;
    const double hop = std::sin(t * M_PI) * 40;
    // 1.18 on the ground and 0.82 at the peak in frame 5, where hop is 40. The width below is
    // scaled by one over the square root, so a taller cupcake is thinner, as a soft body of
    // constant volume would be.
    const double squash = 1 + 0.18 * std::cos(t * 2 * M_PI);
    canvas.blurredLayer(4, [&](cairo_t* layer) {
        ellipse(layer, w / 2, h - 22, 46 - hop * 0.4, 10);
        setColour(layer, kBlack.withAlpha(0.3));
        cairo_fill(layer);
    });
    cairo_save(cr);
    // The origin moves to the foot of the cup, with negative y going up, so the squash stretches
    // the cupcake from its base and leaves that at the height of the hop.
    cairo_translate(cr, w / 2, h - 30 - hop);
    cairo_scale(cr, 1.0 / std::sqrt(squash), squash);
    const double xy[] = {-44, -70, 44, -70, 32, 0, -32, 0};
    roundedPolygon(cr, xy, 4, 0.12);
    setColour(cr, Colour::rgb(120, 190, 255));
    cairo_fill(cr);
    setColour(cr, Colour::rgb(70, 130, 210));
    cairo_set_line_width(cr, 3);
    for (int i = -2; i <= 2; ++i) {
        cairo_move_to(cr, i * 16, -66);
        cairo_line_to(cr, i * 12, -4);
    }
    cairo_stroke(cr);
    const Colour cream = Colour::rgb(255, 190, 214);
    for (int i = 0; i < 3; ++i) {
        cairo_new_path(cr);
        cairo_arc(cr, (i - 1) * 30, -84 - (i == 1 ? 16 : 0), i == 1 ? 36 : 30, 0, 2 * M_PI);
        setColour(cr, cream);
        cairo_fill(cr);
    }
    cairo_new_path(cr);
    cairo_arc(cr, 0, -138, 12, 0, 2 * M_PI);
    setColour(cr, Colour::rgb(230, 30, 60));
    cairo_fill(cr);
    setColour(cr, Colour::rgb(70, 40, 50));
    for (int side : {-1, 1}) {
        cairo_new_path(cr);
        cairo_arc(cr, side * 14, -40, 5, 0, 2 * M_PI);
        cairo_fill(cr);
    }
    cairo_set_line_width(cr, 3);
    cairo_new_path(cr);
    // With y pointing down, angles from 0 to π run through the lower half of the circle, which
    // makes the arc a smile.
    cairo_arc(cr, 0, -32, 8, 0.3, M_PI - 0.3);
    cairo_stroke(cr);
    cairo_restore(cr);
    // Sprinkles that fly up off the top of the hop.
    for (int i = 0; i < 5; ++i) {
        // Painted after cairo_restore, so the squash does not bend this ring. The five points are
        // 1.25 radians apart, close to an even fifth of a turn, and t * 6 takes them almost once
        // round during the loop.
        const double a = i * 1.25 + t * 6;
        paintTwinkle(cr, w / 2 + std::cos(a) * 70, 40 + std::sin(a) * 16, 6, kWhite.withAlpha(0.8));
    }
}

void paintMonster(Canvas& canvas) {
    // Drawn in near-white so the map tints each monster in its area's colours.
    const double w = canvas.width(), h = canvas.height();
    cairo_t* cr = canvas.cr();
    canvas.blurredLayer(4, [&](cairo_t* layer) {
        ellipse(layer, w / 2, h - 12, w * 0.36, 8);
        setColour(layer, kBlack.withAlpha(0.3));
        cairo_fill(layer);
    });
    GlossStyle style{Colour::rgb(250, 250, 250)};
    paintGlossyShape(canvas, shapes::circle, w / 2, h * 0.52, w * 0.4, style);
    for (int side : {-1, 1}) {
        cairo_new_path(cr);
        cairo_arc(cr, w / 2 + side * w * 0.14, h * 0.46, w * 0.09, 0, 2 * M_PI);
        setColour(cr, kWhite);
        cairo_fill(cr);
        cairo_new_path(cr);
        cairo_arc(cr, w / 2 + side * w * 0.13, h * 0.47, w * 0.05, 0, 2 * M_PI);
        setColour(cr, Colour::rgb(40, 30, 50));
        cairo_fill(cr);
        cairo_new_path(cr);
        cairo_arc(cr, w / 2 + side * w * 0.25, h * 0.6, w * 0.05, 0, 2 * M_PI);
        setColour(cr, Colour::rgb(255, 120, 150, 0.6));
        cairo_fill(cr);
    }
    setColour(cr, Colour::rgb(40, 30, 50));
    cairo_set_line_width(cr, 3);
    cairo_new_path(cr);
    cairo_arc(cr, w / 2, h * 0.6, w * 0.08, 0.2, M_PI - 0.2);
    cairo_stroke(cr);
}

}  // namespace

void generateTitleAndLoading(AssetWriter& writer) {
    picture(writer, "images/title/bg.png", 640, 1136, paintTitleBackground);
    picture(writer, "images/title/logo.png", 560, 300, paintLogo);
    picture(writer, "images/title/btn_play.png", 330, 120,
            [](Canvas& c) { paintPill(c, Colour::rgb(255, 110, 150), ""); });
    picture(writer, "images/title/btn_facebook_login.png", 330, 96,
            [](Canvas& c) { paintPill(c, Colour::rgb(66, 103, 178), ""); });
    picture(writer, "images/title/btn_take_over.png", 250, 80,
            [](Canvas& c) { paintPill(c, Colour::rgb(120, 190, 120), ""); });
    picture(writer, "images/title/btn_setting.png", 100, 100, paintSettingButton);
    picture(writer, "images/title/btn_menu.png", 100, 100, [](Canvas& c) {
        // paintRoundButton passes half the canvas width as r, which serves as the centre on both
        // axes, so the three bars lie at r - 14, r and r + 14.
        paintRoundButton(c, Colour::rgb(255, 180, 60), [](cairo_t* cr, double r) {
            cairo_set_line_width(cr, 7);
            cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
            setColour(cr, kWhite);
            for (int i = -1; i <= 1; ++i) {
                cairo_move_to(cr, r - 20, r + i * 14);
                cairo_line_to(cr, r + 20, r + i * 14);
            }
            cairo_stroke(cr);
        });
    });
    picture(writer, "images/loading/bg.png", 640, 1136, [](Canvas& c) {
        cairo_t* cr = c.cr();
        // Centre and size are written out for 640 by 1136. The corners lie about 652 from the
        // centre, inside the outer radius of 700, so the gradient covers the whole picture.
        cairo_pattern_t* fill = cairo_pattern_create_radial(320, 568, 40, 320, 568, 700);
        addStop(fill, 0, Colour::rgb(255, 214, 232));
        addStop(fill, 1, Colour::rgb(200, 110, 170));
        cairo_rectangle(cr, 0, 0, 640, 1136);
        cairo_set_source(cr, fill);
        cairo_fill(cr);
        cairo_pattern_destroy(fill);
        std::mt19937 random(12);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        for (int i = 0; i < 40; ++i)
            paintCandy(c, i % 6, unit(random) * 640, unit(random) * 1136, 10 + unit(random) * 10);
    });
    for (int frame = 1; frame <= 8; ++frame) {
        picture(writer, "images/loading/loading_" + std::to_string(frame) + ".png", 220, 220,
                [frame](Canvas& c) { paintLoadingFrame(c, frame); });
    }
    picture(writer, "images/modal/language/btn.png", 380, 88,
            [](Canvas& c) { paintPill(c, Colour::rgb(255, 150, 80), ""); });
    picture(writer, "images/monsters/map_monster.png", 90, 90, paintMonster);
}

}  // namespace assetgen
