#pragma once

#include <cairo.h>

#include <functional>
#include <string>

namespace assetgen {

struct Colour {
    double r = 0, g = 0, b = 0, a = 1;

    static Colour rgb(int red, int green, int blue, double alpha = 1.0) {
        return {red / 255.0, green / 255.0, blue / 255.0, alpha};
    }
    Colour withAlpha(double alpha) const { return {r, g, b, alpha}; }
    // Moves the colour towards white (amount 1 = white) or black, keeping its alpha.
    Colour lighter(double amount) const;
    Colour darker(double amount) const;
    Colour mix(const Colour& other, double amount) const;
};

const Colour kWhite = {1, 1, 1, 1};
const Colour kBlack = {0, 0, 0, 1};

// An ARGB picture being drawn. Owns its cairo surface and context.
class Canvas {
public:
    Canvas(int width, int height);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    cairo_t* cr() const { return cr_; }
    cairo_surface_t* surface() const { return surface_; }
    int width() const { return width_; }
    int height() const { return height_; }

    // Draws `paint` into a scratch layer, blurs it and composites it here: soft shadows and glows.
    void blurredLayer(int radius, const std::function<void(cairo_t*)>& paint, double offsetX = 0,
                      double offsetY = 0);
    // Clears the whole canvas to transparent.
    void clear();

private:
    int width_;
    int height_;
    cairo_surface_t* surface_;
    cairo_t* cr_;
};

void setColour(cairo_t* cr, const Colour& colour);
void addStop(cairo_pattern_t* pattern, double offset, const Colour& colour);

// Box blur (three passes, close to a gaussian) over a premultiplied ARGB image surface.
void blurSurface(cairo_surface_t* surface, int radius);

// A path-building function: draws a closed outline centred on (0, 0) with half-size 1 into cr.
using ShapePath = std::function<void(cairo_t*)>;

// Replays `shape` centred on (cx, cy) scaled to half-size `radius` (the current path is replaced).
void tracePath(cairo_t* cr, const ShapePath& shape, double cx, double cy, double radius,
               double rotation = 0);

// A polygon with softened corners: each corner becomes a curve starting `round` of the way
// along its edges.
void roundedPolygon(cairo_t* cr, const double* xy, int count, double round);
void roundedRectangle(cairo_t* cr, double x, double y, double w, double h, double radius);

// The glossy candy look: soft shadow, dark outline, radial body gradient, inner shading, a
// glassy highlight and a sparkle. `radius` is the shape's half-size.
struct GlossStyle {
    Colour base;
    double outline = 0.075;   // outline width relative to the radius
    double shadow = 0.10;     // shadow drop relative to the radius, 0 for none
    double highlight = 0.85;  // highlight opacity
    bool sparkle = true;
};
void paintGlossyShape(Canvas& canvas, const ShapePath& shape, double cx, double cy, double radius,
                      const GlossStyle& style, double rotation = 0);
// The highlight alone, for reapplying over stripes or marks drawn on a body.
void paintHighlight(cairo_t* cr, const ShapePath& shape, double cx, double cy, double radius,
                    double opacity, double rotation = 0);

// A soft radial glow centred on (cx, cy).
void paintGlow(cairo_t* cr, double cx, double cy, double radius, const Colour& colour);
// A four-pointed twinkle.
void paintTwinkle(cairo_t* cr, double cx, double cy, double size, const Colour& colour);
// Whether paintOutlinedText wrote a word (two letters or more) onto the surface: the layouts must
// then put no text of their own over the picture.
bool paintedWords(cairo_surface_t* surface);
// Bold centred text with a dark outline (uses the system sans font).
void paintOutlinedText(cairo_t* cr, const std::string& text, double cx, double cy, double size,
                       const Colour& fill, const Colour& outline, double outlineWidth);

}  // namespace assetgen
