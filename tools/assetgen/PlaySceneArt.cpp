// The pictures of the play scene and the dialogs around it: the eight area backgrounds, the
// header and footer, the board's tray, the bosses' arms, the item slots
// and badges, the tutorial lessons, and the item purchase dialog.
#include <cmath>
#include <string>

#include "Generators.h"
#include "Shapes.h"

namespace assetgen {

namespace {

constexpr double kPi = 3.14159265358979323846;
const Colour kInk = Colour::rgb(110, 40, 120);
const Colour kCream = Colour::rgb(255, 248, 252);

// Turns the loops' indices into the digits of file names; callers that count from 0 add 1 first.
std::string number(int n) {
    return std::to_string(n);
}

// A soft rounded panel with a vertical gradient, a light rim and a drop shadow.
void paintPanel(Canvas& canvas, const Colour& top, const Colour& bottom, const Colour& rim,
                double radius, double margin = 8) {
    cairo_t* cr = canvas.cr();
    const double w = canvas.width(), h = canvas.height();
    // The shadow lies 4 pixels below the panel, so its lower edge is at h - margin + 4. It has to
    // be drawn before the face, which then covers all but the soft edge; a margin under 4 would
    // push it off the canvas.
    canvas.blurredLayer(5, [&](cairo_t* layer) {
        roundedRectangle(layer, margin, margin + 4, w - 2 * margin, h - 2 * margin, radius);
        setColour(layer, kBlack.withAlpha(0.35));
        cairo_fill(layer);
    });
    roundedRectangle(cr, margin, margin, w - 2 * margin, h - 2 * margin, radius);
    // The gradient runs between the panel's own edges, not the canvas's, so the two colours are
    // reached exactly at the panel's top and bottom.
    cairo_pattern_t* face = cairo_pattern_create_linear(0, margin, 0, h - margin);
    addStop(face, 0, top);
    addStop(face, 1, bottom);
    cairo_set_source(cr, face);
    // Keeps the outline as the current path for the rim below. A plain cairo_fill would clear it
    // and the stroke would draw nothing.
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(face);
    setColour(cr, rim);
    // The stroke is centred on the outline, so 2.5 of its 5 pixels fall outside the panel. The
    // margin must be at least that wide or the rim is cut at the picture's edge.
    cairo_set_line_width(cr, 5);
    cairo_stroke(cr);
    // A glassy band along the top.
    roundedRectangle(cr, margin + 10, margin + 6, w - 2 * margin - 20, (h - 2 * margin) * 0.28,
                     radius * 0.7);
    setColour(cr, kWhite.withAlpha(0.28));
    cairo_fill(cr);
}

// Each area has its own sky and its own sweets drifting in it.
struct Area {
    // The sky blends from top to bottom; hill colours the front ridge as it is and the back ridge
    // after lightening.
    Colour top, bottom, hill;
};
// The order is part of the output: entry 0 becomes images/map/1, entry 7 images/map/8. Another
// area needs both a larger array and a larger loop bound in generatePlayScene.
const Area kAreas[8] = {
    {Colour::rgb(255, 214, 232), Colour::rgb(255, 170, 205),
     Colour::rgb(250, 130, 180)},  // strawberry
    {Colour::rgb(255, 240, 200), Colour::rgb(255, 200, 120), Colour::rgb(235, 160, 80)},  // caramel
    {Colour::rgb(210, 245, 220), Colour::rgb(140, 215, 170), Colour::rgb(90, 180, 130)},  // mint
    {Colour::rgb(215, 230, 255), Colour::rgb(150, 180, 250), Colour::rgb(110, 140, 230)},  // soda
    {Colour::rgb(235, 215, 255), Colour::rgb(190, 150, 245), Colour::rgb(150, 110, 220)},  // grape
    {Colour::rgb(255, 230, 210), Colour::rgb(215, 160, 120),
     Colour::rgb(150, 95, 70)},  // chocolate
    {Colour::rgb(255, 250, 205), Colour::rgb(250, 225, 110), Colour::rgb(225, 190, 60)},   // lemon
    {Colour::rgb(200, 235, 250), Colour::rgb(120, 200, 235), Colour::rgb(230, 240, 255)},  // ice
};

// The area must be 0 to 7, as it indexes kAreas directly. It also shifts the hills, candies and
// twinkles, so that the areas differ in more than colour and still come out the same on each run.
void paintAreaBackground(Canvas& canvas, int area) {
    cairo_t* cr = canvas.cr();
    const double w = canvas.width(), h = canvas.height();
    const Area& look = kAreas[area];
    cairo_pattern_t* sky = cairo_pattern_create_linear(0, 0, 0, h);
    addStop(sky, 0, look.top);
    addStop(sky, 1, look.bottom);
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_set_source(cr, sky);
    cairo_fill(cr);
    cairo_pattern_destroy(sky);
    // Soft stripes like a candy wrapper.
    cairo_save(cr);
    // The bands are 45 wide, 90 apart, and lean left by 0.4 h on the way down, so the loop has to
    // run well past the right edge. At height 1136 the lean is 454: band 12 starts at x = 1080,
    // outside a 640 wide picture, but ends near 626, inside it.
    for (int k = -6; k < 14; ++k) {
        cairo_move_to(cr, k * 90.0, 0);
        cairo_line_to(cr, k * 90.0 + 45, 0);
        cairo_line_to(cr, k * 90.0 + 45 - h * 0.4, h);
        cairo_line_to(cr, k * 90.0 - h * 0.4, h);
        cairo_close_path(cr);
    }
    // The loop has gathered the bands into one path, so a single fill paints them together.
    setColour(cr, kWhite.withAlpha(0.08));
    cairo_fill(cr);
    cairo_restore(cr);
    // Rolling hills of cream at the bottom.
    for (int layer = 0; layer < 2; ++layer) {
        // The back ridge comes first, around 0.84 h, and the front one then covers its foot from
        // around 0.91 h. The two sines move a ridge at most 58 pixels from its base.
        const double base = h * (0.84 + layer * 0.07);
        cairo_move_to(cr, 0, h);
        // 640 is the width generatePlayScene gives the canvas and a multiple of 8, so the last
        // point lands on the right edge. A different picture width needs this bound changed too.
        for (int x = 0; x <= 640; x += 8) {
            // Only the long wave is shifted by area and layer; the short one stays put, so the sum
            // changes shape instead of merely sliding sideways.
            const double y = base - 40 * std::sin((x + area * 70 + layer * 150) / 110.0) -
                             18 * std::sin(x / 47.0);
            cairo_line_to(cr, x, y);
        }
        cairo_line_to(cr, w, h);
        cairo_close_path(cr);
        setColour(cr, layer == 0 ? look.hill.lighter(0.35) : look.hill);
        cairo_fill(cr);
    }
    // Big candies floating faintly.
    const double spots[][3] = {{70, 120, 52}, {560, 210, 44}, {90, 900, 40}, {570, 980, 56},
                               {330, 60, 30}, {600, 620, 34}, {40, 520, 30}};
    // Each spot is a centre x, a centre y and a half-size in pixels of the 640 x 1136 picture. The
    // bound must match the number of rows.
    for (int k = 0; k < 7; ++k) {
        // The candy gets a canvas of its own so that it can be faded as one finished picture.
        // Fading its layers one by one would let the lower ones show through.
        Canvas candy(140, 140);
        // The remainder keeps the kind within the 0 to 5 that paintCandy takes: area 7 with k = 0
        // gives kind 1.
        paintCandy(candy, (area + k) % 6, 70, 70, 60);
        cairo_save(cr);
        // Moves to the top-left corner of the scaled candy, not its centre. The first spot, (70,
        // 120, 52), starts at (18, 68), and the scale of 52/70 turns the 140 pixel canvas into
        // 104, centred on the spot. Scaling before translating would shrink the offset as well.
        cairo_translate(cr, spots[k][0] - spots[k][2], spots[k][1] - spots[k][2]);
        cairo_scale(cr, spots[k][2] / 70.0, spots[k][2] / 70.0);
        cairo_set_source_surface(cr, candy.surface(), 0, 0);
        cairo_paint_with_alpha(cr, 0.35);
        cairo_restore(cr);
    }
    // Large steps wrapped by fmod scatter the twinkles without a random source. In area 0, k = 3
    // gives x = 789 - 640 = 149 and y = 543. The 0.8 h limit keeps their centres mostly clear of
    // the hills, and the sizes cycle through 6, 10 and 14.
    for (int k = 0; k < 24; ++k) {
        const double x = std::fmod(k * 263.0 + area * 91, w),
                     y = std::fmod(k * 181.0 + area * 37, h * 0.8);
        paintTwinkle(cr, x, y, 6 + (k % 3) * 4, kWhite.withAlpha(0.55));
    }
}

// An arm reaching over the board's edge: a chubby limb ending in a three-fingered paw.
void paintBossArm(Canvas& canvas, int boss) {
    cairo_t* cr = canvas.cr();
    const double w = canvas.width(), h = canvas.height();
    // The limbs of the five boss skeletons: strawberry cake, blue jelly, chocolate donut, lemon
    // pudding and grape gummy.
    const Colour bodies[5] = {Colour::rgb(255, 150, 175), Colour::rgb(70, 140, 240),
                              Colour::rgb(130, 75, 40), Colour::rgb(245, 190, 70),
                              Colour::rgb(135, 65, 195)};
    // Bosses count from 1, so 1 takes the first colour; a number above 5 wraps round to the start
    // of the table. The number must not be below 1.
    const Colour body = bodies[(boss - 1) % 5];
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_move_to(cr, w * 0.2, h * 0.1);
    cairo_curve_to(cr, w * 0.3, h * 0.5, w * 0.5, h * 0.6, w * 0.6, h * 0.7);
    // The same curve is stroked twice, dark at 34 and then in the body colour at 26, which leaves
    // a rim of 4 pixels on either side. The first stroke must preserve the path for the second.
    setColour(cr, body.darker(0.5));
    cairo_set_line_width(cr, 34);
    cairo_stroke_preserve(cr);
    setColour(cr, body);
    cairo_set_line_width(cr, 26);
    cairo_stroke(cr);
    GlossStyle paw;
    paw.base = body;
    paw.sparkle = false;
    // The paw is centred just beyond the limb's end, so it hides the round cap and has to be
    // painted after the limb.
    paintGlossyShape(canvas, shapes::circle, w * 0.62, h * 0.72, w * 0.2, paw);
    for (int k = -1; k <= 1; ++k) {
        // The spacing, 0.1 w, is twice the radius, so neighbouring fingers just touch: on a 110
        // wide canvas they are 11 apart with a radius of 5.5.
        cairo_arc(cr, w * 0.62 + k * w * 0.1, h * 0.88, w * 0.05, 0, 2 * kPi);
        setColour(cr, body.lighter(0.4));
        cairo_fill(cr);
    }
}

void paintCoin(Canvas& canvas) {
    // Both axes are measured from the width, so the canvas must be square.
    const double w = canvas.width();
    GlossStyle style;
    style.base = Colour::rgb(255, 200, 40);
    paintGlossyShape(canvas, shapes::circle, w / 2, w / 2, w * 0.42, style);
    paintOutlinedText(canvas.cr(), "C", w / 2, w / 2, w * 0.45, Colour::rgb(255, 240, 150),
                      Colour::rgb(190, 120, 10), 2);
}

void paintBadge(Canvas& canvas, const Colour& base, const std::string& mark) {
    const double w = canvas.width();
    GlossStyle style;
    style.base = base;
    style.sparkle = false;
    paintGlossyShape(canvas, shapes::circle, w / 2, w / 2, w * 0.42, style);
    // An empty mark leaves a bare disc, as for bg_count.png.
    if (!mark.empty())
        paintOutlinedText(canvas.cr(), mark, w / 2, w / 2 + 1, w * 0.55, kWhite, base.darker(0.5),
                          2);
}

}  // namespace

// Each table below drives one loop, so another picture of a known sort is just another row. The
// rows are filled by position and must follow the order of the struct's fields.
void generatePlayScene(AssetWriter& writer) {
    // The files keep the names the game loads; the pictures inside are PNG, which the engine
    // reads by their content.
    for (int area = 0; area < 8; ++area) {
        Canvas canvas(640, 1136);
        paintAreaBackground(canvas, area);
        writer.writePicture("images/map/" + number(area + 1) + "/bg.jpg", canvas);
    }

    // Header, footer, the board's tray, the countdown-bomb strip and the dialogs' boxes.
    const struct {
        // Width and height are those of the whole picture; the panel itself is smaller by the
        // margin on each side.
        const char* name;
        int width, height;
        Colour top, bottom, rim;
        double radius, margin;
    } panels[] = {
        {"images/play/header.png", 640, 176, Colour::rgb(255, 250, 255, 0.96),
         Colour::rgb(250, 220, 245, 0.96), Colour::rgb(190, 110, 200), 34, 6},
        {"images/play/footer.png", 640, 160, Colour::rgb(255, 235, 250, 0.94),
         Colour::rgb(240, 200, 235, 0.94), Colour::rgb(190, 110, 200), 40, 6},
        {"images/play/board_tray.png", 664, 664, Colour::rgb(255, 255, 255, 0.5),
         Colour::rgb(245, 220, 255, 0.55), Colour::rgb(255, 255, 255, 0.9), 30, 4},
        {"images/play/bakudan_panel.png", 640, 120, Colour::rgb(255, 140, 120, 0.95),
         Colour::rgb(230, 70, 90, 0.95), Colour::rgb(255, 230, 230), 30, 6},
        {"images/modal/stage/bg_condition.png", 470, 110, Colour::rgb(250, 226, 255),
         Colour::rgb(236, 206, 250), Colour::rgb(205, 150, 222), 36, 6},
        {"images/modal/stage/bg_ranking.png", 640, 160, Colour::rgb(255, 250, 255, 0.95),
         Colour::rgb(250, 225, 245, 0.95), Colour::rgb(190, 110, 200), 30, 6},
        {"images/modal/item/bg_coin.png", 260, 64, Colour::rgb(120, 60, 130),
         Colour::rgb(90, 40, 110), Colour::rgb(255, 220, 120), 28, 4},
    };
    for (const auto& panel : panels) {
        Canvas canvas(panel.width, panel.height);
        paintPanel(canvas, panel.top, panel.bottom, panel.rim, panel.radius, panel.margin);
        writer.writePicture(panel.name, canvas);
    }

    // Candy buttons; the purchase buttons carry a coin before their price.
    const struct {
        const char* name;
        int width, height;
        const char* text;
        Colour base;
        double radius;
        int coin;  // the coin's size, 0 for none
    } buttons[] = {
        {"images/play/btn_pause.png", 96, 96, "II", Colour::rgb(150, 110, 230), 36, 0},
        // A door arrow, not a word: the menu is the same in every language.
        {"images/menu/btn_exit.png", 96, 96, "\u21E6", Colour::rgb(235, 70, 90), 40, 0},
        {"images/play/btn_debug_auto.png", 130, 64, "AUTO", Colour::rgb(60, 190, 120), 24, 0},
        {"images/play/btn_debug_next.png", 130, 64, "NEXT", Colour::rgb(60, 150, 230), 24, 0},
        {"images/modal/item/btn_add.png", 60, 60, "+", Colour::rgb(90, 200, 80), 24, 0},
        {"images/modal/item/btn_buy.png", 240, 96, "", Colour::rgb(255, 150, 40), 38, 44},
        {"images/modal/item/btn_buy_small.png", 160, 80, "", Colour::rgb(255, 150, 40), 30, 36},
    };
    for (const auto& button : buttons) {
        Canvas canvas(button.width, button.height);
        paintButton(canvas, button.text, button.base, button.radius);
        if (button.coin > 0) {
            // paintCoin centres the coin on its own canvas, so it is painted apart and then copied
            // onto the button.
            Canvas coin(button.coin, button.coin);
            paintCoin(coin);
            // Sets the coin at the left, centred vertically, with about the same gap on both
            // sides: the 44 pixel coin on the 96 high button lies 26.4 from the left and 26 from
            // the top.
            cairo_set_source_surface(canvas.cr(), coin.surface(), button.coin * 0.6,
                                     (button.height - button.coin) / 2.0);
            cairo_paint(canvas.cr());
        }
        writer.writePicture(button.name, canvas);
    }

    // The item button's disc and badges.
    const struct {
        const char* name;
        // One size serves both sides, since paintBadge needs a square canvas.
        int size;
        Colour base;
        const char* mark;
    } badges[] = {
        {"images/item/using.png", 46, Colour::rgb(70, 200, 110), "\xE2\x9C\x93"},
        {"images/item/bg_count.png", 44, Colour::rgb(240, 80, 140), ""},
        {"images/item/add.png", 44, Colour::rgb(255, 170, 40), "+"},
    };
    for (const auto& badge : badges) {
        Canvas canvas(badge.size, badge.size);
        paintBadge(canvas, badge.base, badge.mark);
        writer.writePicture(badge.name, canvas);
    }
    {
        Canvas canvas(116, 116);
        GlossStyle style;
        style.base = Colour::rgb(255, 235, 250);
        style.sparkle = false;
        // A radius of 52 around the centre of 116 leaves 6 pixels free on each side.
        paintGlossyShape(canvas, shapes::circle, 58, 58, 52, style);
        writer.writePicture("images/item/bg_slot.png", canvas);
    }
    {
        Canvas canvas(60, 60);
        paintCoin(canvas);
        writer.writePicture("images/modal/item/coin.png", canvas);
    }

    // The number picks the limb's colour and names the file, so the two must keep counting from 1
    // together.
    for (int boss = 1; boss <= 5; ++boss) {
        Canvas arm(110, 130);
        paintBossArm(arm, boss);
        writer.writePicture("images/monster/boss/arm_" + number(boss) + ".png", arm);
    }
}

}  // namespace assetgen
