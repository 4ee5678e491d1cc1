/*
 * Walks a node tree in drawing order and gathers the pictures and colour areas a text can sit on,
 * along with the texts themselves, then turns broken reading rules into Fault entries. The walk
 * must end before the checks start, since they compare a text with the complete lists. Each text
 * records how many backdrops came before it, which tells what lies under it from what is drawn
 * later. Geometry is in world coordinates with y pointing up. Placeholder marks are filled in on
 * the nodes themselves, so a walk can change the tree it is given.
 */
#include "LayoutCheck.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "engine/render/LineBreaker.h"
#include "engine/render/TextRasterizer.h"
#include "engine/ui/LayerColor.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/TextField.h"
#include "engine/ui/Widget.h"

namespace layoutcheck {

namespace {

using engine::Rect;

// A default one has alpha 0; sample returns it for "nothing here", and checkContrast then skips
// that backdrop.
struct Colour {
    double r = 0, g = 0, b = 0, a = 0;  // 0-255, alpha 0-1
};

// Something drawn that a text can sit on.
struct Backdrop {
    // Not owned, so the tree must outlive the walk and its checks. checkOne compares this pointer
    // with a text's ancestors.
    const engine::Node* node = nullptr;
    Rect rect;
    // Empty for panels, layers and sprites, which keeps them out of the two checks that go by
    // picture.
    std::string picture;  // the file, for pictures
    const engine::Texture* texture = nullptr;
    // When there is a texture only the alpha counts, as the node's opacity.
    Colour flat;  // for colour panels and layers
};

// One text as measured during the walk; the checks work from these figures and don't lay it out
// again, except to look for broken words.
struct Writing {
    engine::Node* node = nullptr;
    std::string path;
    std::string text;
    engine::TextStyle style;
    Rect box;    // the node's box
    Rect drawn;  // where the glyphs are
    bool wraps = false;
    // A side of 0 sets no limit in that direction.
    engine::Size area;  // the fixed box it must fit, when it has one
    Colour fill, outline;
    float outlineSize = 0;
    std::size_t drawOrder = 0;  // backdrops before this index are drawn under it
};

// Taking the smaller corner and the absolute difference keeps the size positive for a mirrored
// node: corners at x 100 and x 20 give a left edge of 20 and a width of 80.
Rect worldRect(const engine::Node* node, engine::Vec2 from, engine::Vec2 to) {
    const engine::Vec2 a = node->toWorldSpace(from), b = node->toWorldSpace(to);
    return Rect(std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y));
}

Rect worldRect(const engine::Node* node) {
    const engine::Size size = node->contentSize();
    return worldRect(node, {0, 0}, {size.width, size.height});
}

// A line's picture is as tall as the font's line, leading and descent included; the ink sits in
// the middle of it.
Rect glyphBox(const Rect& drawn) {
    // A drawn height of 40 loses 6 at the top and 6 at the bottom, leaving 28, so closely stacked
    // lines don't count as overlapping through their empty leading.
    const float inset = drawn.size.height * 0.15f;
    return Rect(drawn.minX(), drawn.minY() + inset, drawn.size.width,
                drawn.size.height - 2 * inset);
}

// The length two spans share, 0 when they are apart or only touch: 0 to 10 and 8 to 20 share 2.
double overlap(double a0, double a1, double b0, double b1) {
    return std::max(0.0, std::min(a1, b1) - std::max(a0, b0));
}

// The shared part must exceed the margin both across and down, so boxes that share a long edge but
// no depth don't intersect.
bool intersects(const Rect& a, const Rect& b, double margin) {
    return overlap(a.minX(), a.maxX(), b.minX(), b.maxX()) > margin &&
           overlap(a.minY(), a.maxY(), b.minY(), b.maxY()) > margin;
}

bool contains(const Rect& outer, const Rect& inner, double tolerance) {
    return inner.minX() >= outer.minX() - tolerance && inner.maxX() <= outer.maxX() + tolerance &&
           inner.minY() >= outer.minY() - tolerance && inner.maxY() <= outer.maxY() + tolerance;
}

std::string describe(const Rect& r) {
    char text[96];
    std::snprintf(text, sizeof text, "(%.0f,%.0f %.0fx%.0f)", r.minX(), r.minY(), r.size.width,
                  r.size.height);
    return text;
}

// Missing glyphs arrive as code points while fault texts are bytes, so they are encoded here.
std::string utf8Of(const std::u32string& codes) {
    std::string out;
    for (char32_t c : codes) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            // U+00E9 becomes C3 A9: the upper bits, 3, go into the lead byte and the lower six,
            // 0x29, into the next.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// The tint multiplies each channel, and the colour's own alpha is multiplied by the node's
// displayed opacity: alpha 255 at opacity 51 gives 0.2.
Colour tinted(engine::Rgba8 colour, const engine::Node* node) {
    const engine::Rgb8 tint = node->color();
    return {colour.r * tint.r / 255.0, colour.g * tint.g / 255.0, colour.b * tint.b / 255.0,
            colour.a / 255.0 * node->displayedOpacity() / 255.0};
}

// Undoes the sRGB curve, because luminance has to be summed from linear light; very dark values
// lie on the curve's straight part.
double channel(double value) {
    const double c = value / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(const Colour& c) {
    return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b);
}

// The order of the arguments doesn't matter. Equal colours give 1, black and white give 1.05 /
// 0.05 = 21.
double ratio(const Colour& a, const Colour& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Treats the lower colour as opaque whatever its alpha, so a stack must be blended from the bottom
// up. White at alpha 0.25 over black gives 63.75 in each channel.
Colour over(const Colour& top, const Colour& below) {
    const double a = top.a;
    return {top.r * a + below.r * (1 - a), top.g * a + below.g * (1 - a),
            top.b * a + below.b * (1 - a), 1};
}

// The mean colour of the backdrop's pixels under the world rectangle, with their mean coverage.
Colour sample(const Backdrop& backdrop, const Rect& where) {
    if (!backdrop.texture) return backdrop.flat;
    SDL_Surface* surface = backdrop.texture->surface();
    // An empty box would divide by zero below.
    if (!surface || backdrop.rect.size.width <= 0 || backdrop.rect.size.height <= 0) return {};
    // Pixels per world unit: a picture 100 pixels wide drawn 200 wide gives 0.5, so a text from 50
    // to 150 inside it covers pixels 25 to 75.
    const double sx = surface->w / backdrop.rect.size.width;
    const double sy = surface->h / backdrop.rect.size.height;
    const int x0 = std::clamp(int((where.minX() - backdrop.rect.minX()) * sx), 0, surface->w - 1);
    // The lower bound x0 + 1 leaves at least one column to read even under a very thin text; x0
    // stops at the last column so that this bound stays inside the picture.
    const int x1 = std::clamp(int((where.maxX() - backdrop.rect.minX()) * sx), x0 + 1, surface->w);
    // Pictures run top-down; the world runs bottom-up.
    const int y0 = std::clamp(int((backdrop.rect.maxY() - where.maxY()) * sy), 0, surface->h - 1);
    const int y1 = std::clamp(int((backdrop.rect.maxY() - where.minY()) * sy), y0 + 1, surface->h);
    double r = 0, g = 0, b = 0, a = 0;
    long count = 0;
    SDL_LockSurface(surface);
    // Thins out large areas: 400 by 100 pixels are read at every 10th column and 5th row, 800
    // pixels instead of 40,000.
    const int stepX = std::max(1, (x1 - x0) / 40), stepY = std::max(1, (y1 - y0) / 20);
    for (int y = y0; y < y1; y += stepY) {
        const auto* row = static_cast<const std::uint8_t*>(surface->pixels) + y * surface->pitch;
        for (int x = x0; x < x1; x += stepX) {
            // Reads four bytes a pixel in the order red, green, blue, alpha, so the surface must
            // have that layout.
            const std::uint8_t* p = row + x * 4;
            const double alpha = p[3] / 255.0;
            // Weighting by alpha keeps the colour stored in clear pixels out of the mean.
            r += p[0] * alpha;
            g += p[1] * alpha;
            b += p[2] * alpha;
            a += alpha;
            ++count;
        }
    }
    SDL_UnlockSurface(surface);
    if (a <= 0) return {};
    // Colour is divided by the summed alpha, coverage by the pixel count: half solid red and half
    // clear gives full red at alpha 0.5.
    Colour mean{r / a, g / a, b / a, a / static_cast<double>(count)};
    mean.a *= backdrop.flat.a;  // the node's opacity
    return mean;
}

// Made for one tree: call walk on the root, then check once. The lists only grow, and the Pictures
// passed in must outlive the walker.
class Walker {
public:
    explicit Walker(const Pictures& pictures) : pictures_(pictures) {}

    void walk(engine::Node* node, const std::string& path) {
        // Skips the whole subtree, so hidden nodes are neither checked nor counted as something
        // behind a text.
        if (!node->isVisible() || node->displayedOpacity() == 0) return;
        const std::string here = path.empty() ? node->name() : path + "/" + node->name();
        // Children below zero are drawn before their parent.
        for (engine::Node* child : node->children())
            if (child->zOrder() < 0) walk(child, here);
        // Visiting between the two groups of children makes the order of backdrops_ the drawing
        // order, on which drawOrder depends.
        visit(node, here);
        for (engine::Node* child : node->children())
            if (child->zOrder() >= 0) walk(child, here);
    }

    // Tests each text alone, then each pair once by starting j after i. An overlap is filed under
    // the text that was drawn first.
    std::vector<Fault> check() {
        for (const Writing& w : writings_) checkOne(w);
        for (std::size_t i = 0; i < writings_.size(); ++i)
            for (std::size_t j = i + 1; j < writings_.size(); ++j) {
                const Writing& a = writings_[i];
                const Writing& b = writings_[j];
                // A text nested inside another belongs to it, so the two may share space.
                if (a.node->isAncestorOf(b.node) || b.node->isAncestorOf(a.node)) continue;
                if (intersects(glyphBox(a.drawn), glyphBox(b.drawn), 1))
                    faults_.push_back({a.path, "overlap",
                                       "\"" + a.text + "\" " + describe(a.drawn) + " and \"" +
                                           b.text + "\" " + describe(b.drawn) + " at " + b.path});
            }
        return faults_;
    }

private:
    // Records the node's own backdrop before its text, so a text's drawOrder takes in a backdrop
    // of the same node.
    void visit(engine::Node* node, const std::string& path) {
        const Rect rect = worldRect(node);
        const double opacity = node->displayedOpacity() / 255.0;
        if (auto* image = dynamic_cast<engine::ImageView*>(node)) {
            if (image->texture())
                addPicture(node, rect, image->file(), image->texture().get(), opacity);
        } else if (auto* button = dynamic_cast<engine::Button*>(node)) {
            // The colours come from the texture now showing but the name from the normal file, so
            // the search for painted words goes by the normal picture in whatever state the button
            // is.
            if (button->currentTexture())
                addPicture(node, rect, button->normalFile(), button->currentTexture().get(),
                           opacity);
        } else if (auto* panel = dynamic_cast<engine::Panel*>(node)) {
            // A panel with no background colour adds nothing; its texts are judged against what
            // lies further down.
            if (panel->hasBackgroundColor())
                backdrops_.push_back(
                    {node, rect, "", nullptr, tinted(panel->backgroundColor(), node)});
        } else if (auto* layer = dynamic_cast<engine::LayerColor*>(node)) {
            // White multiplied by the tint is the node's own colour; the alpha is then replaced by
            // the fill's.
            Colour flat = tinted(engine::Rgba8(255, 255, 255, 255), node);
            flat.a = layer->fillColor().a / 255.0;
            backdrops_.push_back({node, rect, "", nullptr, flat});
        } else if (auto* sprite = dynamic_cast<engine::Sprite*>(node)) {
            // With no file name a sprite counts for contrast only.
            if (sprite->texture()) addPicture(node, rect, "", sprite->texture().get(), opacity);
        }
        if (auto* text = dynamic_cast<engine::Text*>(node)) {
            addWriting(node, path, text->label(), text->label()->dimensions());
        } else if (auto* field = dynamic_cast<engine::TextField*>(node)) {
            engine::Label* label = field->label();
            addWriting(node, path, label, label->dimensions());
            // The typed text is drawn in its own colour over the same box.
            if (!writings_.empty() && writings_.back().node == node) {
                Writing typed = writings_.back();
                typed.fill = tinted(field->textColor(), node);
                // An empty field gets sample digits to name in a fault. The box stays the one
                // measured for the label's text.
                typed.text = field->string().empty() ? "0000" : field->string();
                typed.path += " (typed)";
                // Kept out of writings_, where it would be compared for overlap with the label's
                // text at the same place; only its contrast is checked.
                typedFields_.push_back(typed);
            }
        } else if (auto* label = dynamic_cast<engine::Label*>(node)) {
            // Labels inside texts and fields are covered by their owner.
            if (!dynamic_cast<engine::Text*>(node->parent()) &&
                !dynamic_cast<engine::TextField*>(node->parent()))
                addWriting(node, path, label, label->dimensions());
        }
    }

    void addPicture(const engine::Node* node, const Rect& rect, const std::string& file,
                    const engine::Texture* texture, double opacity) {
        Backdrop backdrop{node, rect, file, texture, {}};
        backdrop.flat.a = opacity;
        backdrops_.push_back(backdrop);
    }

    void addWriting(engine::Node* node, const std::string& path, engine::Label* label,
                    engine::Size area) {
        if (label->string().empty()) return;
        Writing w;
        w.node = node;
        w.path = path;
        w.text = label->string();
        // A layout may hold a table text with the marks its code fills in; measure it as filled.
        for (const auto& [mark, wide] : {std::pair{"%d", "888"}, std::pair{"%s", "88"}})
            for (auto at = w.text.find(mark); at != std::string::npos; at = w.text.find(mark, at))
                w.text.replace(at, 2, wide);
        // "%d/%d" has become "888/888" and is set on the node, so that the sizes read below are
        // those of the filled text. Neither filler contains a mark, so the replacing ends.
        if (w.text != label->string()) {
            if (auto* text = dynamic_cast<engine::Text*>(node))
                text->setString(w.text);
            else
                label->setString(w.text);
        }
        w.style = label->textStyle();
        w.box = worldRect(node);
        w.area = area;
        const engine::Size size = label->textSize();
        // The glyphs sit inside the label's box as it aligns them; a text or field draws its
        // label at its own origin, in its own size.
        const Rect labelBox = worldRect(node);
        // Scale from label units to world units: a label 200 wide shown 100 wide gives 0.5, and
        // text measuring 80 is then 40 wide.
        const engine::Size own = label->contentSize();
        const double scaleX = own.width > 0 ? labelBox.size.width / own.width : 1;
        const double scaleY = own.height > 0 ? labelBox.size.height / own.height : 1;
        const double width = size.width * scaleX, height = size.height * scaleY;
        // Starts at the left and top. As y points up, a text 30 high in a box from 0 to 100 begins
        // at 70.
        double x = labelBox.minX(), y = labelBox.maxY() - height;
        // As the label draws: across only inside a fixed width.
        if (area.width > 0 && label->horizontalAlignment() == engine::TextAlign::Center)
            x = labelBox.midX() - width / 2;
        else if (area.width > 0 && label->horizontalAlignment() == engine::TextAlign::Right)
            x = labelBox.maxX() - width;
        if (label->verticalAlignment() == engine::VerticalAlign::Center)
            y = labelBox.midY() - height / 2;
        else if (label->verticalAlignment() == engine::VerticalAlign::Bottom)
            y = labelBox.minY();
        w.drawn = Rect(x, y, width, height);
        w.fill = tinted(label->textColor(), node);
        w.outlineSize = label->hasOutline() ? label->outlineSize() : 0;
        w.outline = tinted(label->outlineColor(), node);
        // Backdrops recorded from here on are drawn later and can't be behind this text.
        w.drawOrder = backdrops_.size();
        writings_.push_back(w);
    }

    // The tests don't exclude one another, so one text can yield several faults.
    void checkOne(const Writing& w) {
        const std::u32string missing = engine::TextRasterizer::missingGlyphs(w.text, w.style);
        if (!missing.empty())
            faults_.push_back({w.path, "missing-glyphs",
                               "\"" + w.text + "\": the font " + w.style.fontPath + " has no \"" +
                                   utf8Of(missing) + "\""});
        if (w.area.width > 0) {
            engine::BrokenLines lines;
            // Only a text with a fixed width is broken into lines, so others skip this.
            if (engine::TextRasterizer::lines(w.text, w.style, &lines) && lines.brokeInsideWord)
                faults_.push_back({w.path, "word-broken",
                                   "\"" + w.text + "\" is cut inside a word in a box " +
                                       std::to_string(int(w.area.width)) + " wide"});
        }
        // A text fits its own box ...
        if (w.area.width > 0 || w.area.height > 0) {
            // Two units of slack absorb rounding: in a box 100 wide, 102 passes and 103 is a
            // fault. Only the sides with a fixed size are held to it.
            const Rect& d = w.drawn;
            if ((w.area.width > 0 && d.size.width > w.box.size.width + 2) ||
                (w.area.height > 0 && d.size.height > w.box.size.height + 2))
                faults_.push_back({w.path, "overflow",
                                   "\"" + w.text + "\" needs " + describe(d) + ", its box is " +
                                       describe(w.box)});
        }
        // ... and the picture it belongs to.
        for (const engine::Node* up = w.node->parent(); up; up = up->parent()) {
            const auto found = std::find_if(backdrops_.begin(), backdrops_.end(),
                                            [up](const Backdrop& b) { return b.node == up; });
            // Passes over ancestors without a named picture, such as plain nodes, panels and
            // sprites, and goes on upwards.
            if (found == backdrops_.end() || found->picture.empty()) continue;
            if (!contains(found->rect, w.drawn, 2))
                faults_.push_back({w.path, "outside-picture",
                                   "\"" + w.text + "\" " + describe(w.drawn) + " runs out of " +
                                       found->picture + " " + describe(found->rect)});
            // Only the nearest pictured ancestor counts; a text isn't measured against the
            // pictures around that one.
            break;
        }
        // Stops at drawOrder, since a picture drawn after the text isn't under it.
        for (std::size_t i = 0; i < w.drawOrder; ++i) {
            const Backdrop& b = backdrops_[i];
            if (!b.picture.empty() && pictures_.withWords.count(b.picture) &&
                intersects(b.rect, w.drawn, 2))
                faults_.push_back({w.path, "on-picture-words",
                                   "\"" + w.text + "\" is drawn over the words of " + b.picture});
        }
        checkContrast(w);
        for (const Writing& typed : typedFields_)
            if (typed.node == w.node) checkContrast(typed);
    }

    // Collects the layers under the text, blends them into one colour and compares the text with
    // that.
    void checkContrast(const Writing& w) {
        // What is behind the glyphs, from the topmost backdrop down until it is opaque.
        Colour behind{255, 255, 255, 0};
        std::vector<Colour> layers;
        for (std::size_t i = w.drawOrder; i-- > 0;) {
            const Backdrop& b = backdrops_[i];
            if (!intersects(b.rect, w.drawn, 0.5)) continue;
            const Colour c = sample(b, w.drawn);
            // Too faint to matter, such as a picture's clear corner under the text.
            if (c.a <= 0.02) continue;
            layers.push_back(c);
            // Less than a twentieth of anything lower would show through.
            if (c.a >= 0.95) break;
        }
        if (layers.empty()) return;  // over whatever the scene shows: not this tree's to judge
        behind = Colour{0, 0, 0, 1};
        // The last layer collected is the deepest, so blending runs backwards. If none was opaque,
        // black stands in below: white at alpha 0.5 alone becomes 127.5.
        for (std::size_t i = layers.size(); i-- > 0;) behind = over(layers[i], behind);
        // A translucent text is blended first, so fading it lowers its contrast.
        const Colour fill = over(w.fill, behind);
        double best = ratio(fill, behind);
        // A rim of two points or more is what the eye finds the glyphs by.
        if (w.outlineSize >= 2) best = std::max(best, ratio(over(w.outline, behind), behind));
        if (best < 3.0) {
            char detail[200];
            std::snprintf(detail, sizeof detail,
                          "\"%s\" in (%.0f,%.0f,%.0f) on (%.0f,%.0f,%.0f): contrast %.2f, needs 3",
                          w.text.c_str(), fill.r, fill.g, fill.b, behind.r, behind.g, behind.b,
                          best);
            faults_.push_back({w.path, "contrast", detail});
        }
    }

    const Pictures& pictures_;
    std::vector<Backdrop> backdrops_;
    std::vector<Writing> writings_;
    std::vector<Writing> typedFields_;
    std::vector<Fault> faults_;
};

}  // namespace

// Each call starts with empty lists, so no result carries over between trees. The root must not be
// null, and its own name begins each path.
std::vector<Fault> checkTree(engine::Node* root, const Pictures& pictures) {
    Walker walker(pictures);
    walker.walk(root, "");
    return walker.check();
}

}  // namespace layoutcheck
