// The pictures of the online dialogs: the coin shop and its product cells, the buy-lives dialog
// and its sulking candy, the scratch lottery (board, foil covers, prize icons and the result
// ribbon), the ranking rows, the players' icons, and the plain sheets of the desktop stand-ins.
#include <cmath>
#include <string>

#include "Generators.h"
#include "Shapes.h"

namespace assetgen {

namespace {

// The coin's rim, face and star are all shades derived from this one value, so a change here
// recolours the shop, the coin prize and the edge of cell_me.png together.
const Colour kGold = Colour::rgb(255, 196, 40);
// The face of the product cells and of the plain ranking row; paintStrip lightens it towards the
// top.
const Colour kCream = Colour::rgb(255, 248, 232);
const Colour kChocolate = Colour::rgb(120, 66, 40);
const Colour kStrawberry = Colour::rgb(240, 110, 150);
const Colour kMint = Colour::rgb(90, 200, 160);

// A gold coin seen from the front: rim, face, a star stamped in the middle and a glint.
void paintCoin(cairo_t* cr, double cx, double cy, double r) {
    // The underside is a full disc moved down by 0.08 r. The next disc covers all but a thin
    // crescent of it, which reads as the coin's thickness. A coin therefore reaches from cy - r to
    // cy + 1.08 r.
    cairo_arc(cr, cx, cy + r * 0.08, r, 0, 2 * M_PI);
    setColour(cr, kGold.darker(0.55));
    cairo_fill(cr);
    cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
    setColour(cr, kGold.darker(0.3));
    cairo_fill(cr);
    // The inner circle sits up and to the left, so the light seems to come from there. The outer
    // circle has radius r while the face is filled only to 0.84 r, so the darkest stop is
    // approached but not reached.
    cairo_pattern_t* face =
        cairo_pattern_create_radial(cx - r * 0.3, cy - r * 0.3, r * 0.1, cx, cy, r);
    addStop(face, 0.0, kGold.lighter(0.6));
    addStop(face, 0.7, kGold);
    addStop(face, 1.0, kGold.darker(0.15));
    cairo_arc(cr, cx, cy, r * 0.84, 0, 2 * M_PI);
    cairo_set_source(cr, face);
    cairo_fill(cr);
    cairo_pattern_destroy(face);
    // Two stars make the relief: a dark one of 0.45 r, then a lighter one of 0.4 r shifted up and
    // left, which leaves the dark showing mostly at the lower right.
    tracePath(cr, shapes::star, cx, cy, r * 0.45);
    setColour(cr, kGold.darker(0.25));
    cairo_fill(cr);
    tracePath(cr, shapes::star, cx - r * 0.04, cy - r * 0.04, r * 0.4);
    setColour(cr, kGold.lighter(0.45));
    cairo_fill(cr);
    paintTwinkle(cr, cx + r * 0.45, cy - r * 0.5, r * 0.28, kWhite);
}

// A heap of coins: more coins, a bigger heap.
void paintCoinPile(cairo_t* cr, double cx, double baseY, double r, int coins) {
    // baseY is the centre line of the bottom row, not the foot of the heap. Rows rise by 0.9 r,
    // less than a coin's height, so each row overlaps the one below and is painted over it. A
    // count of zero draws nothing.
    int placed = 0;
    for (int row = 0; placed < coins; ++row) {
        // Rows hold 4, 3, 2 and 1 coins, ten in all. The lower limit of 1 keeps the outer loop
        // moving beyond that: with 0 coins in a row, placed would never reach an eleventh coin.
        const int inRow = std::max(1, 4 - row);
        for (int i = 0; i < inRow && placed < coins; ++i, ++placed) {
            // The slots are centred for a full row, at -1.5, -0.5, 0.5 and 1.5 steps of 1.25 r for
            // the bottom one. A part-filled row takes its slots from the left: 6 coins give a full
            // row of 4, then two coins at -1 and 0 steps.
            const double x = cx + (i - (inRow - 1) / 2.0) * r * 1.25;
            paintCoin(cr, x, baseY - row * r * 0.9, r);
        }
    }
}

// Leaves the colour set as the context's source and the path used up, so a caller that draws
// something else next has to set its own source.
void fillRounded(cairo_t* cr, double x, double y, double w, double h, double radius,
                 const Colour& colour) {
    roundedRectangle(cr, x, y, w, h, radius);
    setColour(cr, colour);
    cairo_fill(cr);
}

// A cream strip with a coloured edge and a soft shadow: shop product cells and ranking rows.
void paintStrip(Canvas& canvas, const Colour& edge, const Colour& face) {
    cairo_t* cr = canvas.cr();
    const double w = canvas.width(), h = canvas.height(), m = 6, radius = 22;
    // The shadow goes down before the plates so that they cover it. It is moved 4 pixels lower, so
    // it shows mainly beneath the strip.
    canvas.blurredLayer(4, [&](cairo_t* layer) {
        roundedRectangle(layer, m, m + 4, w - 2 * m, h - 2 * m, radius);
        setColour(layer, kBlack.withAlpha(0.35));
        cairo_fill(layer);
    });
    // Three plates lie on top of each other: a dark rim 3 pixels wide, the edge colour for the
    // next 6, and the shaded face from 9 inwards. The radius shrinks with the inset (22, 19, 14)
    // to keep the corners close to parallel.
    fillRounded(cr, m, m, w - 2 * m, h - 2 * m, radius, edge.darker(0.3));
    fillRounded(cr, m + 3, m + 3, w - 2 * m - 6, h - 2 * m - 6, radius - 3, edge);
    cairo_pattern_t* body = cairo_pattern_create_linear(0, m, 0, h - m);
    addStop(body, 0.0, face.lighter(0.4));
    addStop(body, 1.0, face);
    roundedRectangle(cr, m + 9, m + 9, w - 2 * m - 18, h - 2 * m - 18, radius - 8);
    cairo_set_source(cr, body);
    cairo_fill(cr);
    cairo_pattern_destroy(body);
}

// A product cell: the strip with a heap of coins on the left, its size telling the pack's size,
// and a ribbon in the corner when the cell has one (with its mark, or bare for a word the shop
// writes in the player's language).
void paintProductCell(Canvas& canvas, int coins, const Colour& edge, bool ribbon,
                      const std::string& badge) {
    paintStrip(canvas, edge, kCream);
    cairo_t* cr = canvas.cr();
    const double h = canvas.height();
    // For a cell 130 high the coins have r = 19.5 and the bottom row is centred at y = 88.4. A
    // full row of four then spans about x = 24 to 136, and the third row of a 9-coin heap tops out
    // near y = 34, inside the strip.
    paintGlow(cr, 80, h / 2, h * 0.5, kGold.withAlpha(0.35));
    paintCoinPile(cr, 80, h * 0.68, h * 0.15, coins);
    if (ribbon) {
        cairo_save(cr);
        // Moving the origin to the ribbon's centre lets the rectangle and its mark be given around
        // (0, 0) and turn together. The y axis points down, so the negative angle lifts the right
        // end, by about 20 degrees. The restore takes both changes back.
        cairo_translate(cr, 44, 30);
        cairo_rotate(cr, -0.35);
        fillRounded(cr, -40, -13, 80, 26, 10, Colour::rgb(235, 70, 90));
        paintOutlinedText(cr, badge, 0, 0, 18, kWhite, Colour::rgb(140, 20, 40), 3);
        cairo_restore(cr);
    }
}

// A round candy face with two eyes; `sad` draws it sulking with a tear.
void paintCandyFace(Canvas& canvas, const Colour& base, bool sad) {
    // All features are fractions of r, so the same face works at 96 pixels (r = 38.4) and at 180
    // (r = 72).
    const double w = canvas.width(), h = canvas.height(), r = w * 0.4;
    GlossStyle style;
    style.base = base;
    paintGlossyShape(canvas, shapes::circle, w / 2, h / 2, r, style);
    cairo_t* cr = canvas.cr();
    const double eyeY = h / 2 - r * 0.05, eyeX = r * 0.35, eye = r * 0.13;
    // The side factor mirrors eyes and brows about the middle. The glint's own offset is not
    // multiplied by it, so both eyes catch the light from the upper left.
    for (const double side : {-1.0, 1.0}) {
        cairo_arc(cr, w / 2 + side * eyeX, eyeY, eye, 0, 2 * M_PI);
        setColour(cr, Colour::rgb(60, 30, 30));
        cairo_fill(cr);
        cairo_arc(cr, w / 2 + side * eyeX - eye * 0.3, eyeY - eye * 0.35, eye * 0.35, 0, 2 * M_PI);
        setColour(cr, kWhite);
        cairo_fill(cr);
        if (sad) {
            cairo_set_line_width(cr, r * 0.05);
            // The inner end of the brow is higher than the outer one, 2.2 against 1.5 eye radii
            // above the eye's centre, and this slope gives the worried look.
            cairo_move_to(cr, w / 2 + side * (eyeX - eye * 1.2), eyeY - eye * 2.2);
            cairo_line_to(cr, w / 2 + side * (eyeX + eye * 1.1), eyeY - eye * 1.5);
            setColour(cr, Colour::rgb(60, 30, 30));
            cairo_stroke(cr);
        }
    }
    cairo_set_line_width(cr, r * 0.06);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    // Angles grow clockwise on screen because y points down. The sulking arc passes through 1.5
    // pi, the top of its circle, and curves down at the ends; the smile passes through 0.5 pi, the
    // bottom. The sulking circle's centre is set lower, which keeps both mouths at a similar
    // height.
    if (sad) {
        cairo_arc(cr, w / 2, h / 2 + r * 0.55, r * 0.22, M_PI * 1.15, M_PI * 1.85);
    } else {
        cairo_arc(cr, w / 2, h / 2 + r * 0.2, r * 0.25, M_PI * 0.15, M_PI * 0.85);
    }
    setColour(cr, Colour::rgb(60, 30, 30));
    cairo_stroke(cr);
    // Rosy cheeks.
    for (const double side : {-1.0, 1.0}) {
        cairo_arc(cr, w / 2 + side * r * 0.6, h / 2 + r * 0.25, r * 0.12, 0, 2 * M_PI);
        // Half transparent, so the shading of the disc still shows through the blush.
        setColour(cr, Colour::rgb(255, 120, 150, 0.5));
        cairo_fill(cr);
    }
    // A single tear below the right-hand eye, painted after the cheeks so that it lies over them.
    if (sad) {
        tracePath(cr, shapes::drop, w / 2 + eyeX + eye * 0.6, eyeY + eye * 2.2, eye * 1.1);
        setColour(cr, Colour::rgb(120, 190, 255, 0.9));
        cairo_fill(cr);
    }
}

// A label on a candy disc: the continue bonuses among the prizes.
void paintBonusDisc(Canvas& canvas, const Colour& base, const std::string& text) {
    // Disc and text scale with the canvas, but the outline stays 5: the text size is 36 on a
    // 120-pixel icon and 78 on a 260-pixel picture, where the outline looks finer.
    const double w = canvas.width(), h = canvas.height();
    GlossStyle style;
    style.base = base;
    paintGlossyShape(canvas, shapes::circle, w / 2, h / 2, w * 0.42, style);
    paintOutlinedText(canvas.cr(), text, w / 2, h / 2, w * 0.3, kWhite, base.darker(0.6), 5);
}

// The picture of one lottery prize (a kPresentItem type) filling the canvas.
void paintPrize(Canvas& canvas, int prize) {
    const double w = canvas.width(), h = canvas.height();
    cairo_t* cr = canvas.cr();
    // Prizes 1 to 5 are painted here and return; the others leave the switch and are looked up in
    // the item table. Prizes 2 and 4 carry the same "+5" and differ only in the disc's colour.
    switch (prize) {
        case 1:
            paintGlow(cr, w / 2, h / 2, w * 0.48, kGold.withAlpha(0.5));
            // Four coins in the bottom row reach 2.875 r to each side, which is 0.489 w at this
            // radius, so the heap just fits the canvas width.
            paintCoinPile(cr, w / 2, h * 0.7, w * 0.17, 6);
            return;
        case 2:
            paintBonusDisc(canvas, Colour::rgb(80, 160, 235), "+5");
            return;
        case 3:
            paintBonusDisc(canvas, Colour::rgb(90, 200, 80), "+15");
            return;
        case 4:
            paintBonusDisc(canvas, Colour::rgb(255, 150, 40), "+5");
            return;
        // The braces limit the scope of style; without them the jump to default would cross its
        // initialisation, which C++ does not allow.
        case 5: {
            GlossStyle style;
            style.base = Colour::rgb(235, 60, 90);
            paintGlossyShape(canvas, shapes::heart, w / 2, h / 2, w * 0.42, style);
            paintOutlinedText(cr, "\u221E", w / 2, h / 2, w * 0.38, kWhite,
                              Colour::rgb(130, 20, 40), 5);
            return;
        }
        default:
            break;
    }
    // Prizes 6 to 12 are the in-play items 1, 2, 3, 5, 6, 7 and 8.
    static const int kItems[] = {1, 2, 3, 5, 6, 7, 8};
    // Has to come before the lookup, which would otherwise read outside the table. A number out of
    // range leaves the canvas as it was. Inside it, prize 9 takes index 3 and so item 5; no prize
    // leads to item 4.
    if (prize < 6 || prize > 12) return;
    // The item is painted on a canvas of its own at kBallImageSize and then stretched to the
    // prize's size, so one drawing serves both the small and the large picture.
    Canvas item(kBallImageSize, kBallImageSize);
    paintItem(item, kItems[prize - 6]);
    paintGlow(cr, w / 2, h / 2, w * 0.45, kWhite.withAlpha(0.7));
    cairo_save(cr);
    // The scale must be set before the source: cairo ties a source to the coordinates in force
    // when it is set, so a later scale would not enlarge the picture.
    cairo_scale(cr, w / kBallImageSize, h / kBallImageSize);
    cairo_set_source_surface(cr, item.surface(), 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
}

// The lottery board: a bar of chocolate whose nine squares hold the cards.
void paintScratchBoard(Canvas& canvas) {
    cairo_t* cr = canvas.cr();
    const double w = canvas.width(), h = canvas.height();
    canvas.blurredLayer(8, [&](cairo_t* layer) {
        // The shadow starts 8 pixels below the board's top and ends 4 below its bottom edge, so
        // only its lower part shows.
        roundedRectangle(layer, 12, 20, w - 24, h - 28, 30);
        setColour(layer, kBlack.withAlpha(0.5));
        cairo_fill(layer);
    });
    fillRounded(cr, 12, 12, w - 24, h - 24, 30, kChocolate.darker(0.35));
    fillRounded(cr, 18, 18, w - 36, h - 36, 26, kChocolate);
    // Both directions use this one size, taken from the width, so the canvas has to be square. At
    // 560 a cell is 166.67 and the grid runs from 30 to 530.
    const double cell = (w - 60) / 3;
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            const double x = 30 + column * cell, y = 30 + row * cell;
            fillRounded(cr, x + 4, y + 4, cell - 8, cell - 8, 14, kChocolate.darker(0.25));
            // The lighter square leaves 4 pixels of the dark one at the sides, 2 at the top and 6
            // at the bottom, which makes it look raised. On the 560 board it is 150.67 wide, close
            // to the 150 of the foil cover.
            fillRounded(cr, x + 8, y + 6, cell - 16, cell - 16, 12, kChocolate.lighter(0.12));
        }
    }
}

// The foil over a card: silver with a shine and a question mark, begging to be scratched.
void paintFoil(Canvas& canvas) {
    cairo_t* cr = canvas.cr();
    const double w = canvas.width(), h = canvas.height();
    // The gradient runs from corner to corner. The quick change from dark to light between 0.45
    // and 0.55 makes the slanting streak of shine.
    cairo_pattern_t* foil = cairo_pattern_create_linear(0, 0, w, h);
    addStop(foil, 0.0, Colour::rgb(240, 240, 250));
    addStop(foil, 0.45, Colour::rgb(175, 180, 200));
    addStop(foil, 0.55, Colour::rgb(230, 232, 245));
    addStop(foil, 1.0, Colour::rgb(150, 155, 175));
    roundedRectangle(cr, 6, 6, w - 12, h - 12, 16);
    cairo_set_source(cr, foil);
    cairo_fill(cr);
    cairo_pattern_destroy(foil);
    // The fill used up the path, so the outline is traced again for the border. Its 4-pixel line
    // lies half inside and half outside the foil's edge.
    roundedRectangle(cr, 6, 6, w - 12, h - 12, 16);
    cairo_set_line_width(cr, 4);
    setColour(cr, Colour::rgb(120, 120, 140));
    cairo_stroke(cr);
    paintOutlinedText(cr, "?", w / 2, h / 2, h * 0.5, kStrawberry, kWhite, 6);
    paintTwinkle(cr, w * 0.25, h * 0.25, w * 0.08, kWhite);
    paintTwinkle(cr, w * 0.78, h * 0.72, w * 0.06, kWhite);
}

// The ribbon the prize's name sits on.
void paintRibbon(Canvas& canvas, const Colour& base) {
    cairo_t* cr = canvas.cr();
    const double w = canvas.width(), h = canvas.height(), tail = h * 0.45;
    // The tails come first so that the band hides their inner ends. Each is 1.6 * tail wide and
    // the band starts at tail: for h = 130 that is 93.6 and 58.5, so 35.1 pixels of each tail lie
    // underneath.
    for (const double side : {0.0, 1.0}) {
        const double x = side == 0 ? 0 : w - tail * 1.6;
        // The choices on side mirror the shape: the path starts at the outer edge, x = 0 on the
        // left and x = w on the right, goes to the inner edge and back.
        cairo_move_to(cr, x + (side == 0 ? 0 : tail * 1.6), h * 0.3);
        cairo_line_to(cr, x + (side == 0 ? tail * 1.6 : 0), h * 0.3);
        cairo_line_to(cr, x + (side == 0 ? tail * 1.6 : 0), h * 0.95);
        cairo_line_to(cr, x + (side == 0 ? 0 : tail * 1.6), h * 0.95);
        // The notch cuts 0.6 * tail into the tail from the outer edge. On the right that is x +
        // tail, because x is the inner edge there.
        cairo_line_to(cr, x + (side == 0 ? tail * 0.6 : tail), h * 0.62);
        cairo_close_path(cr);
        setColour(cr, base.darker(0.3));
        cairo_fill(cr);
    }
    cairo_pattern_t* face = cairo_pattern_create_linear(0, 0, 0, h);
    addStop(face, 0.0, base.lighter(0.3));
    addStop(face, 1.0, base.darker(0.1));
    roundedRectangle(cr, tail, h * 0.08, w - 2 * tail, h * 0.74, 10);
    cairo_set_source(cr, face);
    cairo_fill(cr);
    cairo_pattern_destroy(face);
}

// A plain, neutral sheet and button: the stand-ins are not part of the game's candy world.
void paintSheet(Canvas& canvas, const Colour& face, double radius) {
    cairo_t* cr = canvas.cr();
    const double w = canvas.width(), h = canvas.height();
    // The grey plate shows as a 2-pixel border around the face, whose radius is smaller by the
    // same 2 pixels.
    fillRounded(cr, 1, 1, w - 2, h - 2, radius, Colour::rgb(200, 200, 205));
    fillRounded(cr, 3, 3, w - 6, h - 6, radius - 2, face);
}

}  // namespace

// Each picture gets a fresh Canvas, so no line width, source or transform carries over from one to
// the next. The panels and pill buttons come from the painters of the simple dialogs, so a change
// to those shows up here too.
void generateOnlineModals(AssetWriter& writer) {
    // --- coin shop ---------------------------------------------------------------------------
    {
        Canvas canvas(600, 860);
        paintPanel(canvas);
        writer.writePicture("images/modal/shop/bg.png", canvas);
    }
    {
        Canvas canvas(600, 220);
        paintPanel(canvas);
        writer.writePicture("images/modal/shop/bg_sub.png", canvas);
    }
    // coins is the number of coins drawn in the heap, not the amount sold. The ribbon has a flag
    // of its own, apart from badge, so a cell can carry a ribbon without a mark.
    const struct {
        const char* name;
        int coins;
        Colour edge;
        bool ribbon;
        const char* badge;
    } cells[] = {{"bg_coin_1", 1, kStrawberry, false, ""},
                 {"bg_coin_2", 3, kStrawberry, false, ""},
                 {"bg_coin_3", 5, Colour::rgb(255, 150, 40), true, "+20%"},
                 {"bg_coin_4", 7, Colour::rgb(255, 150, 40), true, "+30%"},
                 {"bg_coin_5", 9, Colour::rgb(170, 100, 230), true, ""},
                 {"bg_starter", 3, kMint, true, ""}};
    for (const auto& cell : cells) {
        Canvas canvas(520, 130);
        paintProductCell(canvas, cell.coins, cell.edge, cell.ribbon, cell.badge);
        writer.writePicture(std::string("images/modal/shop/") + cell.name + ".png", canvas);
    }
    {
        Canvas canvas(180, 86);
        paintPillButton(canvas, "", Colour::rgb(90, 200, 80));
        writer.writePicture("images/modal/shop/btn_price.png", canvas);
    }
    {
        Canvas canvas(200, 80);
        paintPillButton(canvas, "", Colour::rgb(80, 160, 235));
        writer.writePicture("images/modal/shop/btn_rule.png", canvas);
    }
    {
        Canvas canvas(64, 64);
        // Set 2 pixels above the middle because the underside hangs lower than the rim: the coin
        // covers y = 4 to about 58 of the 64.
        paintCoin(canvas.cr(), 32, 30, 26);
        writer.writePicture("images/modal/shop/icon_coin.png", canvas);
    }
    {
        // Written without any painting; only its size, 520 by 24, matters.
        Canvas canvas(520, 24);
        writer.writePicture("images/modal/shop/spacer.png", canvas);
    }

    // --- buying lives --------------------------------------------------------------------------
    {
        Canvas canvas(180, 180);
        paintCandyFace(canvas, kStrawberry, true);
        writer.writePicture("images/modal/heart/monster.png", canvas);
    }
    {
        Canvas canvas(110, 110);
        GlossStyle style;
        style.base = Colour::rgb(235, 60, 90);
        paintGlossyShape(canvas, shapes::heart, 55, 55, 46, style);
        writer.writePicture("images/modal/heart/heart.png", canvas);
    }
    {
        Canvas canvas(240, 96);
        paintPillButton(canvas, "", Colour::rgb(255, 150, 40));
        writer.writePicture("images/modal/heart/btn_buy.png", canvas);
    }
    {
        Canvas canvas(72, 72);
        GlossStyle style;
        style.base = Colour::rgb(90, 200, 80);
        paintGlossyShape(canvas, shapes::circle, 36, 36, 30, style);
        paintOutlinedText(canvas.cr(), "+", 36, 34, 44, kWhite, Colour::rgb(30, 100, 30), 5);
        writer.writePicture("images/modal/heart/btn_add.png", canvas);
    }

    // --- scratch lottery -------------------------------------------------------------------------
    {
        Canvas canvas(560, 560);
        paintScratchBoard(canvas);
        writer.writePicture("images/modal/scratch/bg.png", canvas);
    }
    {
        Canvas canvas(150, 150);
        paintFoil(canvas);
        writer.writePicture("images/modal/scratch/cover.png", canvas);
    }
    // The range matches what paintPrize knows. A further prize needs a case or a table entry
    // there, its range check widened and this limit raised, or its files come out without a
    // picture.
    for (int prize = 1; prize <= 12; ++prize) {
        Canvas icon(120, 120);
        paintPrize(icon, prize);
        writer.writePicture("images/modal/scratch/ic_" + std::to_string(prize) + ".png", icon);
        Canvas large(260, 260);
        paintPrize(large, prize);
        writer.writePicture("images/modal/scratch/item_" + std::to_string(prize) + ".png", large);
    }
    {
        Canvas canvas(560, 130);
        paintRibbon(canvas, kStrawberry);
        writer.writePicture("images/modal/scratch/bg_get.png", canvas);
    }
    {
        Canvas canvas(240, 96);
        paintPillButton(canvas, "", Colour::rgb(255, 150, 40));
        writer.writePicture("images/modal/scratch/btn_get.png", canvas);
    }
    {
        Canvas canvas(480, 110);
        // The ribbon only: its word is the layout's, in the player's language.
        paintRibbon(canvas, Colour::rgb(255, 150, 40));
        writer.writePicture("images/modal/scratch/title.png", canvas);
    }

    // --- rankings and players --------------------------------------------------------------------
    {
        Canvas canvas(520, 120);
        // Both rows share one size and painter and differ only in colour, so either can take the
        // other's place in a list.
        paintStrip(canvas, kStrawberry, kCream);
        writer.writePicture("images/ranking/cell.png", canvas);
    }
    {
        Canvas canvas(520, 120);
        paintStrip(canvas, kGold, Colour::rgb(255, 240, 190));
        writer.writePicture("images/ranking/cell_me.png", canvas);
    }
    {
        Canvas canvas(96, 96);
        cairo_t* cr = canvas.cr();
        // The white ring covers radii 38.5 to 45.5. The dark one, painted afterwards, covers 43.5
        // to 46.5, which leaves 5 pixels of white inside a dark rim and stays within the canvas.
        // The middle is left unpainted for the icon.
        cairo_set_line_width(cr, 7);
        cairo_arc(cr, 48, 48, 42, 0, 2 * M_PI);
        setColour(cr, kWhite);
        cairo_stroke(cr);
        cairo_set_line_width(cr, 3);
        cairo_arc(cr, 48, 48, 45, 0, 2 * M_PI);
        setColour(cr, kStrawberry.darker(0.3));
        cairo_stroke(cr);
        writer.writePicture("images/ranking/icon_frame.png", canvas);
    }
    {
        Canvas canvas(96, 96);
        paintCandyFace(canvas, Colour::rgb(255, 190, 120), false);
        writer.writePicture("images/user_icons/default.png", canvas);
    }
    // The position in this list becomes the file name, so reordering it gives the numbered icons
    // other colours. The loop's limit of 9 has to follow the list's length.
    const Colour faces[] = {
        Colour::rgb(240, 90, 110), Colour::rgb(80, 160, 235),  Colour::rgb(250, 200, 50),
        Colour::rgb(90, 200, 80),  Colour::rgb(245, 130, 200), Colour::rgb(160, 100, 230),
        Colour::rgb(255, 150, 40), Colour::rgb(90, 200, 200),  Colour::rgb(170, 120, 90)};
    for (int i = 0; i < 9; ++i) {
        Canvas canvas(96, 96);
        paintCandyFace(canvas, faces[i], false);
        writer.writePicture("images/user_icons/" + std::to_string(i) + ".png", canvas);
    }

    // --- the desktop stand-ins' own sheets -------------------------------------------------------
    {
        Canvas canvas(520, 420);
        paintSheet(canvas, Colour::rgb(248, 248, 250), 24);
        writer.writePicture("images/platform/sheet_panel.png", canvas);
    }
    {
        Canvas canvas(440, 72);
        paintSheet(canvas, Colour::rgb(236, 238, 242), 14);
        writer.writePicture("images/platform/sheet_button.png", canvas);
    }
}

}  // namespace assetgen
