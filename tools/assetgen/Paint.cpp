/*
 * Draws glossy shapes, glows, twinkles and outlined text with cairo, along with the Canvas that
 * holds a picture. A shape arrives as a function that builds a unit-size path; tracePath places
 * it, and the painters trace it again after a fill or clip has used the path up. Shadows go
 * through a scratch Canvas, which blurSurface softens before it is composited. The painters share
 * the context's current path, clip and source, so the order of trace, clip, fill and restore
 * matters. Painting words also marks the target surface, and paintedWords reads that mark.
 */
#include "Paint.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <vector>

namespace assetgen {

Colour Colour::lighter(double amount) const {
    // Passing the colour's own alpha in the target makes mix leave alpha unchanged.
    return mix({1, 1, 1, a}, amount);
}
Colour Colour::darker(double amount) const {
    return mix({0, 0, 0, a}, amount);
}
Colour Colour::mix(const Colour& other, double amount) const {
    return {r + (other.r - r) * amount, g + (other.g - g) * amount, b + (other.b - b) * amount,
            a + (other.a - a) * amount};
}

// Initialisers run in the order the class declares its members, so surface_ must stay declared
// before cr_, which is created from it.
Canvas::Canvas(int width, int height)
    : width_(width),
      height_(height),
      surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)),
      cr_(cairo_create(surface_)) {
    cairo_set_antialias(cr_, CAIRO_ANTIALIAS_BEST);
}

Canvas::~Canvas() {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
}

void Canvas::clear() {
    cairo_save(cr_);
    cairo_set_operator(cr_, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr_);
    cairo_restore(cr_);
}

void Canvas::blurredLayer(int radius, const std::function<void(cairo_t*)>& paint, double offsetX,
                          double offsetY) {
    // The layer matches this canvas in size, so paint can use the same coordinates.
    Canvas layer(width_, height_);
    paint(layer.cr());
    cairo_surface_flush(layer.surface());
    blurSurface(layer.surface(), radius);
    cairo_save(cr_);
    cairo_set_source_surface(cr_, layer.surface(), offsetX, offsetY);
    cairo_paint(cr_);
    cairo_restore(cr_);
}

void setColour(cairo_t* cr, const Colour& c) {
    cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
}

void addStop(cairo_pattern_t* pattern, double offset, const Colour& c) {
    cairo_pattern_add_color_stop_rgba(pattern, offset, c.r, c.g, c.b, c.a);
}

namespace {

// One horizontal or vertical running-sum pass of a box blur over the four channels.
void boxPass(const std::vector<uint32_t>& in, std::vector<uint32_t>& out, int width, int height,
             int stride, int radius, bool horizontal) {
    const int lines = horizontal ? height : width;
    const int length = horizontal ? width : height;
    const int window = radius * 2 + 1;
    for (int line = 0; line < lines; ++line) {
        auto at = [&](int i) -> size_t {
            // Repeats the edge pixel for positions outside the line, so the window keeps its full
            // number of samples there.
            i = std::clamp(i, 0, length - 1);
            return horizontal ? size_t(line) * stride + i : size_t(i) * stride + line;
        };
        // Undivided sums keep rounding errors from building up along the line. Colour and alpha
        // get the same window and truncation, so a premultiplied colour no larger than its alpha
        // stays that way.
        int sum[4] = {0, 0, 0, 0};
        for (int i = -radius; i <= radius; ++i) {
            uint32_t p = in[at(i)];
            for (int c = 0; c < 4; ++c) sum[c] += (p >> (c * 8)) & 0xff;
        }
        for (int i = 0; i < length; ++i) {
            uint32_t value = 0;
            for (int c = 0; c < 4; ++c) value |= uint32_t(sum[c] / window) << (c * 8);
            out[at(i)] = value;
            // Slides the window by one: with radius 1, going from pixel 4 to 5 adds pixel 6 and
            // drops pixel 3. Both come from in, which must not be the same buffer as out, because
            // out already holds averages behind the current pixel.
            uint32_t add = in[at(i + radius + 1)];
            uint32_t sub = in[at(i - radius)];
            for (int c = 0; c < 4; ++c)
                sum[c] += int((add >> (c * 8)) & 0xff) - int((sub >> (c * 8)) & 0xff);
        }
    }
}

}  // namespace

void blurSurface(cairo_surface_t* surface, int radius) {
    if (radius <= 0) return;
    cairo_surface_flush(surface);
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    // Cairo gives the stride in bytes and may pad rows; ARGB32 takes four bytes per pixel, so this
    // is the row step in pixels.
    const int stride = cairo_image_surface_get_stride(surface) / 4;
    auto* data = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface));
    std::vector<uint32_t> a(data, data + size_t(stride) * height);
    std::vector<uint32_t> b(a.size());
    // Three box passes each way approximate a gaussian of the given radius.
    const int box = std::max(1, radius / 2);
    // A radius of 9 gives a box of 4, so a window of 9 pixels. Each round goes from a to b and
    // back, which leaves the result in a.
    for (int pass = 0; pass < 3; ++pass) {
        boxPass(a, b, width, height, stride, box, true);
        boxPass(b, a, width, height, stride, box, false);
    }
    std::copy(a.begin(), a.end(), data);
    cairo_surface_mark_dirty(surface);
}

void tracePath(cairo_t* cr, const ShapePath& shape, double cx, double cy, double radius,
               double rotation) {
    cairo_new_path(cr);
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_rotate(cr, rotation);
    cairo_scale(cr, radius, radius);
    shape(cr);
    // The path is not part of the saved state, so it survives with its points placed while the
    // scale is undone; later line widths are therefore in canvas units. Unrotated, a shape point
    // (1, 0) at centre 16 with radius 14 lands on x = 30.
    cairo_restore(cr);
}

void roundedPolygon(cairo_t* cr, const double* xy, int count, double round) {
    // In C++ % keeps the sign, hence the second modulo: for i = -1 and count = 5 the index is (-1
    // + 5) % 5 = 4, the last corner.
    auto px = [&](int i) { return xy[((i % count + count) % count) * 2]; };
    auto py = [&](int i) { return xy[((i % count + count) % count) * 2 + 1]; };
    for (int i = 0; i < count; ++i) {
        // Keep round at 0.5 or below, or the curves at both ends of an edge overlap.
        double inX = px(i) + (px(i - 1) - px(i)) * round;
        double inY = py(i) + (py(i - 1) - py(i)) * round;
        double outX = px(i) + (px(i + 1) - px(i)) * round;
        double outY = py(i) + (py(i + 1) - py(i)) * round;
        if (i == 0)
            cairo_move_to(cr, inX, inY);
        else
            cairo_line_to(cr, inX, inY);
        cairo_curve_to(cr, px(i), py(i), px(i), py(i), outX, outY);
    }
    cairo_close_path(cr);
}

void roundedRectangle(cairo_t* cr, double x, double y, double w, double h, double r) {
    // Capping at half the shorter side keeps the arcs from overlapping.
    r = std::min({r, w / 2, h / 2});
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

void paintHighlight(cairo_t* cr, const ShapePath& shape, double cx, double cy, double radius,
                    double opacity, double rotation) {
    cairo_save(cr);
    tracePath(cr, shape, cx, cy, radius, rotation);
    cairo_clip(cr);
    // The window reflection: a wide soft ellipse near the top left.
    cairo_save(cr);
    cairo_translate(cr, cx - radius * 0.18, cy - radius * 0.50);
    cairo_rotate(cr, -0.35);
    cairo_scale(cr, radius * 0.58, radius * 0.30);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    // The ellipse's transform is undone before the gradient is set, so the fade runs straight down
    // the canvas instead of tilting with it.
    cairo_restore(cr);
    cairo_pattern_t* gloss =
        cairo_pattern_create_linear(0, cy - radius * 0.85, 0, cy - radius * 0.15);
    addStop(gloss, 0, kWhite.withAlpha(opacity));
    addStop(gloss, 1, kWhite.withAlpha(0.05 * opacity));
    cairo_set_source(cr, gloss);
    cairo_fill(cr);
    cairo_pattern_destroy(gloss);
    cairo_restore(cr);
}

void paintGlossyShape(Canvas& canvas, const ShapePath& shape, double cx, double cy, double radius,
                      const GlossStyle& style, double rotation) {
    cairo_t* cr = canvas.cr();
    const Colour base = style.base;
    const Colour edge = base.darker(0.62);
    if (style.shadow > 0) {
        // A radius of 14 gives int(1.4) = 1, raised to 2. The shadow comes first so that the rest
        // lies over it.
        canvas.blurredLayer(std::max(2, int(radius * 0.10)), [&](cairo_t* layer) {
            tracePath(layer, shape, cx, cy + radius * style.shadow, radius * 1.02, rotation);
            setColour(layer, kBlack.withAlpha(0.45 * base.a));
            cairo_fill(layer);
        });
    }
    // Outline: a wide dark stroke behind the body so the body keeps its full size.
    tracePath(cr, shape, cx, cy, radius, rotation);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    // The stroke straddles the path and an opaque body covers its inner half: radius 100 with
    // outline 0.075 strokes 15 and shows 7.5.
    cairo_set_line_width(cr, radius * style.outline * 2);
    setColour(cr, edge);
    cairo_stroke_preserve(cr);
    // Body: lit from the top left.
    cairo_pattern_t* body = cairo_pattern_create_radial(cx - radius * 0.32, cy - radius * 0.42,
                                                        radius * 0.05, cx, cy, radius * 1.25);
    addStop(body, 0, base.lighter(0.62));
    addStop(body, 0.42, base);
    addStop(body, 0.85, base.darker(0.28));
    addStop(body, 1, base.darker(0.45));
    cairo_set_source(cr, body);
    cairo_fill(cr);
    cairo_pattern_destroy(body);
    cairo_save(cr);
    tracePath(cr, shape, cx, cy, radius, rotation);
    // The clip hides the outer half of the rim stroke and stops the bounce light, painted with
    // cairo_paint, from spilling below the shape.
    cairo_clip_preserve(cr);
    // Inner rim shading gives the body its thickness.
    cairo_set_line_width(cr, radius * 0.22);
    setColour(cr, base.darker(0.5).withAlpha(0.30 * base.a));
    cairo_stroke(cr);
    // Light bouncing back from below.
    cairo_pattern_t* bounce =
        cairo_pattern_create_radial(cx + radius * 0.15, cy + radius * 0.95, 0, cx + radius * 0.15,
                                    cy + radius * 0.95, radius * 0.7);
    addStop(bounce, 0, base.lighter(0.7).withAlpha(0.55 * base.a));
    addStop(bounce, 1, base.lighter(0.7).withAlpha(0));
    cairo_set_source(cr, bounce);
    cairo_paint(cr);
    cairo_pattern_destroy(bounce);
    cairo_restore(cr);
    paintHighlight(cr, shape, cx, cy, radius, style.highlight, rotation);
    if (style.sparkle) {
        setColour(cr, kWhite.withAlpha(0.95));
        // The dots are placed by radius alone and drawn unclipped, so a shape using them has to
        // cover these spots.
        cairo_arc(cr, cx - radius * 0.52, cy - radius * 0.12, radius * 0.075, 0, 2 * M_PI);
        cairo_fill(cr);
        setColour(cr, kWhite.withAlpha(0.55));
        cairo_arc(cr, cx + radius * 0.42, cy + radius * 0.42, radius * 0.05, 0, 2 * M_PI);
        cairo_fill(cr);
    }
}

void paintGlow(cairo_t* cr, double cx, double cy, double radius, const Colour& colour) {
    cairo_pattern_t* glow = cairo_pattern_create_radial(cx, cy, 0, cx, cy, radius);
    addStop(glow, 0, colour);
    addStop(glow, 0.35, colour.withAlpha(colour.a * 0.55));
    addStop(glow, 1, colour.withAlpha(0));
    cairo_set_source(cr, glow);
    cairo_arc(cr, cx, cy, radius, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_pattern_destroy(glow);
}

void paintTwinkle(cairo_t* cr, double cx, double cy, double size, const Colour& colour) {
    paintGlow(cr, cx, cy, size * 0.6, colour.withAlpha(colour.a * 0.6));
    cairo_new_path(cr);
    const double thin = size * 0.14;
    cairo_move_to(cr, cx, cy - size);
    // Control points near the centre bend the sides inwards: at size 14 they sit 1.96 from it on
    // each axis.
    cairo_curve_to(cr, cx + thin, cy - thin, cx + thin, cy - thin, cx + size, cy);
    cairo_curve_to(cr, cx + thin, cy + thin, cx + thin, cy + thin, cx, cy + size);
    cairo_curve_to(cr, cx - thin, cy + thin, cx - thin, cy + thin, cx - size, cy);
    cairo_curve_to(cr, cx - thin, cy - thin, cx - thin, cy - thin, cx, cy - size);
    cairo_close_path(cr);
    setColour(cr, colour);
    cairo_fill(cr);
}

// Cairo tells user data keys apart by address, so setting and reading the mark must both use this
// one object.
const cairo_user_data_key_t kWordsPainted{};

bool paintedWords(cairo_surface_t* surface) {
    return cairo_surface_get_user_data(surface, &kWordsPainted) != nullptr;
}

void paintOutlinedText(cairo_t* cr, const std::string& text, double cx, double cy, double size,
                       const Colour& fill, const Colour& outline, double outlineWidth) {
    // Two letters make a word a player reads; a lone mark ("?", "+", a digit) is a picture.
    const auto letters = std::count_if(text.begin(), text.end(), [](char c) {
        return std::isalpha(static_cast<unsigned char>(c)) != 0;
    });
    // The stored value only has to be non-null, so the key's address serves and needs no destroy
    // function. The mark goes on the surface cr draws to, so words painted inside blurredLayer
    // mark only the scratch layer. Canvas::clear does not remove it.
    if (letters >= 2)
        cairo_surface_set_user_data(cairo_get_target(cr), &kWordsPainted,
                                    const_cast<cairo_user_data_key_t*>(&kWordsPainted), nullptr);
    cairo_save(cr);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, size);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.c_str(), &extents);
    // Centres the ink, not the text origin: with width 20, bearing 1 and cx = 50, x is 39 and the
    // ink spans 40 to 60.
    double x = cx - extents.width / 2 - extents.x_bearing;
    double y = cy - extents.height / 2 - extents.y_bearing;
    cairo_new_path(cr);
    cairo_move_to(cr, x, y);
    cairo_text_path(cr, text.c_str());
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_width(cr, outlineWidth * 2);
    setColour(cr, outline);
    cairo_stroke_preserve(cr);
    cairo_pattern_t* gradient = cairo_pattern_create_linear(0, cy - size / 2, 0, cy + size / 2);
    addStop(gradient, 0, fill.lighter(0.55));
    addStop(gradient, 0.5, fill);
    addStop(gradient, 1, fill.darker(0.2));
    cairo_set_source(cr, gradient);
    cairo_fill(cr);
    cairo_pattern_destroy(gradient);
    cairo_restore(cr);
}

}  // namespace assetgen
