// The pictures of the dialogs around a stage: their buttons, the stars of the result, the
// continue offers, the little waving arm and the tutorial's pointing finger.
#include <cmath>
#include <string>

#include "Generators.h"
#include "Shapes.h"

namespace assetgen {

// A rounded candy button with a dark rim, a shaded face, a glassy top and its word in white.
void paintButton(Canvas& canvas, const std::string& text, const Colour& base, double radius) {
    // The button is built from back to front: shadow, dark shape, shaded face, gloss, word. Each
    // step covers part of the one before, so the order matters. An empty text gives a blank
    // button, which the purchase buttons use to leave room for a coin.
    cairo_t* cr = canvas.cr();
    const double w = canvas.width(), h = canvas.height();
    // Room around the button for the shadow, which drops 4 pixels and so has its lower edge 2
    // pixels above the picture's.
    const double m = 6;
    canvas.blurredLayer(4, [&](cairo_t* layer) {
        roundedRectangle(layer, m, m + 4, w - 2 * m, h - 2 * m, radius);
        setColour(layer, kBlack.withAlpha(0.4));
        cairo_fill(layer);
    });
    roundedRectangle(cr, m, m, w - 2 * m, h - 2 * m, radius);
    setColour(cr, base.darker(0.55));
    cairo_fill(cr);
    cairo_pattern_t* face = cairo_pattern_create_linear(0, m, 0, h - m);
    addStop(face, 0.0, base.lighter(0.35));
    addStop(face, 0.6, base);
    addStop(face, 1.0, base.darker(0.2));
    // The face is inset by 4 at the top and sides but by 6 at the bottom, so the dark shape behind
    // shows as a rim that is thicker below. The radius shrinks by the same 4 to keep the corners
    // parallel.
    roundedRectangle(cr, m + 4, m + 4, w - 2 * m - 8, h - 2 * m - 10, radius - 4);
    cairo_set_source(cr, face);
    cairo_fill(cr);
    cairo_pattern_destroy(face);
    // The fade ends at half height, just below the band's own lower edge, so the gloss has almost
    // vanished where it stops: at height 96 the band ends at 46.6 and the fade at 48.
    cairo_pattern_t* gloss = cairo_pattern_create_linear(0, m + 6, 0, h * 0.5);
    addStop(gloss, 0.0, kWhite.withAlpha(0.75));
    addStop(gloss, 1.0, kWhite.withAlpha(0.05));
    roundedRectangle(cr, m + 12, m + 7, w - 2 * m - 24, (h - 2 * m) * 0.4, radius * 0.6);
    cairo_set_source(cr, gloss);
    cairo_fill(cr);
    cairo_pattern_destroy(gloss);
    // The word is limited by height or by width, whichever is tighter. "+15s" on 220 x 120 gets
    // min(50.4, 77) = 50.4. The length counts bytes, so a character of several bytes in UTF-8
    // weighs more than one letter. The floor of 1 avoids dividing by zero for an empty text.
    const double size = std::min(h * 0.42, w * 1.4 / std::max<std::size_t>(text.size(), 1));
    paintOutlinedText(cr, text, w / 2, h / 2 - 2, size, kWhite, base.darker(0.6), 5);
}

void paintStar(Canvas& canvas, const Colour& base) {
    // The width sets position and size on both axes, so the star needs a square canvas.
    const double w = canvas.width();
    GlossStyle style;
    style.base = base;
    paintGlossyShape(canvas, shapes::star, w / 2, w / 2, w * 0.44, style);
}

namespace {

// A chubby arm with a round mitten, pivoting at its shoulder (the picture's bottom).
void paintArm(Canvas& canvas) {
    cairo_t* cr = canvas.cr();
    const double w = canvas.width(), h = canvas.height();
    const Colour skin = Colour::rgb(255, 190, 120);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_move_to(cr, w / 2, h - 10);
    cairo_line_to(cr, w / 2, h * 0.35);
    // A dark stroke of 26 under a skin stroke of 18 leaves a 4 pixel rim on each side; the path is
    // preserved between the two.
    setColour(cr, skin.darker(0.45));
    cairo_set_line_width(cr, 26);
    cairo_stroke_preserve(cr);
    setColour(cr, skin);
    cairo_set_line_width(cr, 18);
    cairo_stroke(cr);
    GlossStyle style;
    style.base = skin;
    style.sparkle = false;
    // Painted last to hide the arm's upper end: at 60 x 120 the arm stops at y = 42, while the
    // mitten is centred at 30 with a radius of 18.
    paintGlossyShape(canvas, shapes::circle, w / 2, h * 0.25, w * 0.3, style);
}

// A white pointing hand, finger up, with a dark rim.
void paintFinger(Canvas& canvas) {
    cairo_t* cr = canvas.cr();
    const double w = canvas.width(), h = canvas.height();
    // Finger and palm are two overlapping shapes in one path. The path is traced anew for each
    // pass because cairo_stroke clears it.
    auto trace = [&] {
        cairo_new_path(cr);
        roundedRectangle(cr, w * 0.38, h * 0.05, w * 0.22, h * 0.55, w * 0.11);
        roundedRectangle(cr, w * 0.2, h * 0.42, w * 0.62, h * 0.5, w * 0.18);
    };
    // The rim must be stroked before the white fill. The fill then covers the inner half of the
    // line and also the edges that cross where finger and palm overlap, so both read as one hand
    // with a 5 pixel rim.
    trace();
    setColour(cr, Colour::rgb(60, 40, 40));
    cairo_set_line_width(cr, 10);
    cairo_stroke(cr);
    trace();
    setColour(cr, kWhite);
    cairo_fill(cr);
}

}  // namespace

void generateStageModals(AssetWriter& writer) {
    const struct {
        const char* name;
        const char* text;
        Colour base;
        int width, height;
    } buttons[] = {
        {"images/modal/stage/btn_start.png", "", Colour::rgb(255, 120, 60), 260, 104},
        {"images/modal/stage/btn_next.png", "", Colour::rgb(90, 200, 80), 200, 96},
        {"images/modal/stage/btn_retry.png", "", Colour::rgb(255, 170, 40), 200, 96},
        {"images/modal/stage/btn_skip.png", "", Colour::rgb(120, 140, 255), 200, 96},
        {"images/modal/stage/btn_close.png", "X", Colour::rgb(235, 70, 90), 84, 84},
        {"images/modal/continue/btn_spin.png", "", Colour::rgb(200, 90, 220), 220, 120},
        {"images/modal/continue/btn_hand.png", "+5", Colour::rgb(255, 150, 40), 220, 120},
        {"images/modal/continue/btn_time.png", "+15s", Colour::rgb(60, 170, 230), 220, 120},
        {"images/modal/continue/btn_bakudan.png", "+5", Colour::rgb(235, 70, 90), 220, 120},
    };
    for (const auto& button : buttons) {
        Canvas canvas(button.width, button.height);
        // Dividing the shorter side by 2.5 rounds the corners strongly but stops short of a full
        // half-circle: 41.6 for the 260 x 104 start button, 33.6 for the 84 pixel close button.
        paintButton(canvas, button.text, button.base, std::min(button.width, button.height) / 2.5);
        writer.writePicture(button.name, canvas);
    }
    {
        Canvas canvas(96, 96);
        paintStar(canvas, Colour::rgb(255, 210, 40));
        writer.writePicture("images/modal/stage/star.png", canvas);
    }
    {
        // Same canvas size and shape as the filled star, so the two line up exactly when one is
        // shown in place of the other.
        Canvas canvas(96, 96);
        paintStar(canvas, Colour::rgb(190, 180, 170));
        writer.writePicture("images/modal/stage/star_empty.png", canvas);
    }
    {
        // Taller than wide because paintArm runs the limb up the middle from the shoulder near the
        // bottom edge.
        Canvas canvas(60, 120);
        paintArm(canvas);
        writer.writePicture("images/modal/stage/arm.png", canvas);
    }
    {
        Canvas canvas(120, 160);
        paintFinger(canvas);
        writer.writePicture("images/tutorial/finger.png", canvas);
    }
}

}  // namespace assetgen
