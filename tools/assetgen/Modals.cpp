// The dialog pictures: the panel of the simple dialogs and their four glossy buttons.
#include <cmath>
#include <string>

#include "Generators.h"

namespace assetgen {

// A candy-coloured pill with a dark rim, a body shaded from light to deep, a glassy top
// highlight and the word in white with a dark outline, readable on any background.
void paintPillButton(Canvas& canvas, const std::string& text, const Colour& base) {
    cairo_t* cr = canvas.cr();
    const double w = canvas.width(), h = canvas.height();
    const double margin = 8, radius = (h - 2 * margin) / 2;
    const double x = margin, y = margin - 2, bw = w - 2 * margin, bh = h - 2 * margin;

    canvas.blurredLayer(5, [&](cairo_t* layer) {
        roundedRectangle(layer, x, y + 5, bw, bh, radius);
        setColour(layer, kBlack.withAlpha(0.45));
        cairo_fill(layer);
    });
    // The rim and the darker underside that gives the button its thickness.
    roundedRectangle(cr, x, y, bw, bh, radius);
    setColour(cr, base.darker(0.55));
    cairo_fill(cr);
    roundedRectangle(cr, x + 3, y + 3, bw - 6, bh - 4, radius - 3);
    setColour(cr, base.darker(0.25));
    cairo_fill(cr);
    // The face.
    cairo_pattern_t* face = cairo_pattern_create_linear(0, y, 0, y + bh);
    addStop(face, 0.0, base.lighter(0.35));
    addStop(face, 0.55, base);
    addStop(face, 1.0, base.darker(0.15));
    roundedRectangle(cr, x + 4, y + 4, bw - 8, bh - 12, radius - 5);
    cairo_set_source(cr, face);
    cairo_fill(cr);
    cairo_pattern_destroy(face);
    // Glassy highlight over the upper half.
    cairo_pattern_t* gloss = cairo_pattern_create_linear(0, y + 6, 0, y + bh * 0.5);
    addStop(gloss, 0.0, kWhite.withAlpha(0.8));
    addStop(gloss, 1.0, kWhite.withAlpha(0.08));
    roundedRectangle(cr, x + 14, y + 7, bw - 28, bh * 0.42, radius * 0.6);
    cairo_set_source(cr, gloss);
    cairo_fill(cr);
    cairo_pattern_destroy(gloss);

    if (!text.empty())
        paintOutlinedText(cr, text, w / 2, y + bh / 2 - 2, bh * 0.5, kWhite, base.darker(0.6), 6);
    paintTwinkle(cr, x + radius * 0.8, y + bh * 0.3, bh * 0.16, kWhite);
}

// A cream card with a strawberry-pink frame and a soft drop shadow.
void paintPanel(Canvas& canvas) {
    cairo_t* cr = canvas.cr();
    const double w = canvas.width(), h = canvas.height();
    const double margin = 14, radius = 38;
    canvas.blurredLayer(9, [&](cairo_t* layer) {
        roundedRectangle(layer, margin, margin + 8, w - 2 * margin, h - 2 * margin, radius);
        setColour(layer, kBlack.withAlpha(0.5));
        cairo_fill(layer);
    });
    const Colour frame = Colour::rgb(240, 110, 150);
    roundedRectangle(cr, margin, margin, w - 2 * margin, h - 2 * margin, radius);
    setColour(cr, frame.darker(0.35));
    cairo_fill(cr);
    roundedRectangle(cr, margin + 4, margin + 4, w - 2 * margin - 8, h - 2 * margin - 8,
                     radius - 4);
    setColour(cr, frame);
    cairo_fill(cr);
    cairo_pattern_t* card = cairo_pattern_create_linear(0, margin, 0, h - margin);
    addStop(card, 0.0, Colour::rgb(255, 252, 240));
    addStop(card, 1.0, Colour::rgb(255, 236, 214));
    roundedRectangle(cr, margin + 16, margin + 16, w - 2 * margin - 32, h - 2 * margin - 32,
                     radius - 14);
    cairo_set_source(cr, card);
    cairo_fill(cr);
    cairo_pattern_destroy(card);
    // Sugar dots along the frame.
    setColour(cr, kWhite.withAlpha(0.85));
    for (double dx = margin + 40; dx < w - margin - 30; dx += 44) {
        cairo_arc(cr, dx, margin + 9, 3, 0, 2 * M_PI);
        cairo_fill(cr);
        cairo_arc(cr, dx, h - margin - 9, 3, 0, 2 * M_PI);
        cairo_fill(cr);
    }
}

void generateModals(AssetWriter& writer) {
    {
        Canvas canvas(560, 400);
        paintPanel(canvas);
        writer.writePicture("images/modal/simple/bg.png", canvas);
    }
    const struct {
        const char* name;
        const char* text;
        Colour base;
    } buttons[] = {
        // The word is the layout's (a title in the player's language), not the picture's.
        {"btn_ok", "", Colour::rgb(255, 150, 40)},
        {"btn_yes", "", Colour::rgb(90, 200, 80)},
        {"btn_cancel", "", Colour::rgb(150, 150, 170)},
        {"btn_no", "", Colour::rgb(235, 70, 90)},
        // Blank faces for dialogs that put a text of their own on the button.
        {"btn_blank_yes", "", Colour::rgb(90, 200, 80)},
        {"btn_blank_cancel", "", Colour::rgb(150, 150, 170)}};
    for (const auto& button : buttons) {
        Canvas canvas(220, 96);
        paintPillButton(canvas, button.text, button.base);
        writer.writePicture(std::string("images/modal/simple/") + button.name + ".png", canvas);
    }
}

}  // namespace assetgen
