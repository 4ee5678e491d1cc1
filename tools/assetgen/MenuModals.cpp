// The menu pictures: the round entries of the fan-out settings menu, the on/off switch of the
// push settings and the close cross of the menu dialogs.
#include <cmath>
#include <string>
#include <utility>

#include "Generators.h"
#include "Shapes.h"

namespace assetgen {

namespace {

// A loudspeaker with two sound waves, the sign of the sound effects in every language.
void paintSpeaker(cairo_t* cr, double cx, double cy, double size, const Colour& outline) {
    // The outline runs from the small back plate up to the cone's full height, 0.9 * size at cx,
    // and back. The shape scales with size, but the line widths stay fixed in pixels.
    cairo_new_path(cr);
    cairo_move_to(cr, cx - size * 0.55, cy - size * 0.18);
    cairo_line_to(cr, cx - size * 0.3, cy - size * 0.18);
    cairo_line_to(cr, cx, cy - size * 0.45);
    cairo_line_to(cr, cx, cy + size * 0.45);
    cairo_line_to(cr, cx - size * 0.3, cy + size * 0.18);
    cairo_line_to(cr, cx - size * 0.55, cy + size * 0.18);
    cairo_close_path(cr);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_width(cr, 10);
    setColour(cr, outline);
    // The path is kept because the fill below uses it again. White then covers the inner half of
    // the 10-wide stroke and leaves 5 pixels of outline around the shape.
    cairo_stroke_preserve(cr);
    setColour(cr, kWhite);
    cairo_fill(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    for (const double radius : {size * 0.28, size * 0.52}) {
        // The same arc is stroked first 11 wide in the outline colour, then 5 wide in white, which
        // leaves a 3-pixel edge on both sides. The other order would bury the white.
        for (const auto& [width, colour] : {std::pair{11.0, outline}, std::pair{5.0, kWhite}}) {
            // cairo_arc draws a straight line from an existing current point to its start, so the
            // path has to be empty here.
            cairo_new_path(cr);
            cairo_arc(cr, cx + size * 0.05, cy, radius, -0.9, 0.9);
            cairo_set_line_width(cr, width);
            setColour(cr, colour);
            cairo_stroke(cr);
        }
    }
}

// A glossy candy disc with a white mark (the loudspeaker for "speaker"); a switched-off entry is
// greyed and struck through.
void paintRoundEntry(Canvas& canvas, const std::string& mark, const Colour& base, bool off) {
    const double w = canvas.width(), h = canvas.height();
    GlossStyle style;
    // The grey replaces the base before anything is derived from it, so the mark's outline, taken
    // from style.base, turns grey with the disc.
    style.base = off ? Colour::rgb(150, 150, 160) : base;
    paintGlossyShape(canvas, shapes::circle, w / 2, h / 2, w * 0.42, style);
    cairo_t* cr = canvas.cr();
    if (mark == "speaker")
        paintSpeaker(cr, w / 2, h / 2, h * 0.42, style.base.darker(0.6));
    else
        paintOutlinedText(cr, mark, w / 2, h / 2, h * 0.36, kWhite, style.base.darker(0.6), 5);
    // Comes last so that the bar crosses the mark: at 96 pixels it runs from about (25, 25) to
    // (71, 71), 8.6 wide. Cap and width are set anew because paintSpeaker leaves its own in the
    // context.
    if (off) {
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_width(cr, w * 0.09);
        setColour(cr, Colour::rgb(220, 50, 60));
        cairo_move_to(cr, w * 0.26, h * 0.26);
        cairo_line_to(cr, w * 0.74, h * 0.74);
        cairo_stroke(cr);
    }
}

// A rounded switch plate with its word.
void paintSwitch(Canvas& canvas, const std::string& text, const Colour& base) {
    cairo_t* cr = canvas.cr();
    const double w = canvas.width(), h = canvas.height();
    // A radius of half the plate's height makes the ends semicircles: for h = 70 the plate is 58
    // high and the radius 29.
    const double margin = 6, radius = (h - 2 * margin) / 2;
    roundedRectangle(cr, margin, margin, w - 2 * margin, h - 2 * margin, radius);
    setColour(cr, base.darker(0.45));
    cairo_fill(cr);
    cairo_pattern_t* face = cairo_pattern_create_linear(0, margin, 0, h - margin);
    addStop(face, 0.0, base.lighter(0.35));
    addStop(face, 1.0, base.darker(0.1));
    // The inset is 4 at the top and sides but 6 at the bottom, so the dark plate shows as a
    // thicker lower edge.
    roundedRectangle(cr, margin + 4, margin + 4, w - 2 * margin - 8, h - 2 * margin - 10,
                     radius - 4);
    cairo_set_source(cr, face);
    cairo_fill(cr);
    cairo_pattern_destroy(face);
    paintOutlinedText(cr, text, w / 2, h / 2 - 2, h * 0.45, kWhite, base.darker(0.6), 5);
}

}  // namespace

// Both pictures of an on/off pair pass the same colour, since paintRoundEntry swaps in the grey
// itself; the switches have no such flag and get their grey from here.
void generateMenuModals(AssetWriter& writer) {
    const Colour pink = Colour::rgb(240, 110, 150), blue = Colour::rgb(80, 160, 235),
                 green = Colour::rgb(90, 200, 80), orange = Colour::rgb(255, 150, 40);
    const struct {
        const char* file;
        const char* mark;
        Colour base;
        bool off;
    } entries[] = {{"images/menu/btn_bgm_on.png", "\u266A", pink, false},
                   {"images/menu/btn_bgm_off.png", "\u266A", pink, true},
                   {"images/menu/btn_se_on.png", "speaker", blue, false},
                   {"images/menu/btn_se_off.png", "speaker", blue, true},
                   {"images/menu/btn_help.png", "?", green, false},
                   {"images/menu/btn_close.png", "\u00D7", orange, false},
                   {"images/modal/menu/btn_close.png", "\u00D7", pink, false}};
    for (const auto& entry : entries) {
        Canvas canvas(96, 96);
        paintRoundEntry(canvas, entry.mark, entry.base, entry.off);
        writer.writePicture(entry.file, canvas);
    }
    {
        Canvas canvas(150, 70);
        paintSwitch(canvas, "", green);
        writer.writePicture("images/modal/push/btn_on.png", canvas);
    }
    {
        Canvas canvas(150, 70);
        paintSwitch(canvas, "", Colour::rgb(150, 150, 160));
        writer.writePicture("images/modal/push/btn_off.png", canvas);
    }
}

}  // namespace assetgen
