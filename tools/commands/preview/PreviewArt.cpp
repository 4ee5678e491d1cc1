/*
 * Paints rounded panels pixel by pixel and sets up outlined, centred text. A panel's size and look
 * are turned into a name, and the texture cache is asked for that name before anything is painted,
 * so the costly painting happens once per look. What callers receive is a new sprite over the
 * shared picture, which they can move and scale on their own.
 */
#include "PreviewArt.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/render/Texture.h"
#include "engine/render/TextureCache.h"

namespace preview {

namespace {

// Whatever changes the pixels has to be in this name, or two looks would share one picture. White
// at alpha 236 becomes ffffffec, and a 540 by 440 panel starts with preview/panel_540x440. Size,
// radius and border width lose their fractions here.
std::string panelName(engine::Size size, const PanelLook& look) {
    char name[160];
    std::snprintf(
        name, sizeof name, "preview/panel_%dx%d_%08x_%08x_%08x_%d_%d", static_cast<int>(size.width),
        static_cast<int>(size.height),
        static_cast<unsigned>(look.top.r << 24 | look.top.g << 16 | look.top.b << 8 | look.top.a),
        static_cast<unsigned>(look.bottom.r << 24 | look.bottom.g << 16 | look.bottom.b << 8 |
                              look.bottom.a),
        static_cast<unsigned>(look.border.r << 24 | look.border.g << 16 | look.border.b << 8 |
                              look.border.a),
        static_cast<int>(look.radius), static_cast<int>(look.borderWidth));
    return name;
}

// Amount runs from 0 (from) to 1 (to), which keeps the result within a byte. Going down works too:
// 200 to 100 at 0.25 gives 175.
std::uint8_t mix(std::uint8_t from, std::uint8_t to, float amount) {
    return static_cast<std::uint8_t>(std::lround(from + (to - from) * amount));
}

// Signed distance from a pixel centre to the rounded rectangle's edge (negative inside).
float roundedDistance(float x, float y, float width, float height, float radius) {
    // qx and qy measure how far the point lies beyond the centre of the corner's circle along each
    // axis. In a 540 by 440 panel with radius 44, the middle of the left edge has qx 44 and qy
    // -176, and the result is 0.
    const float qx = std::fabs(x - width / 2) - (width / 2 - radius);
    const float qy = std::fabs(y - height / 2) - (height / 2 - radius);
    const float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
    // The min term counts for points where both values are negative, deep inside. With a radius of
    // half the size the shape becomes a circle, as for the round discs.
    return outside + std::min(std::max(qx, qy), 0.0f) - radius;
}

engine::TexturePtr paintPanel(int width, int height, const PanelLook& look,
                              const std::string& name) {
    // RGBA32 means the bytes lie in the order R, G, B, A on either kind of machine, which the four
    // pixel writes below rely on.
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
    if (!surface) return nullptr;
    SDL_LockSurface(surface);
    for (int y = 0; y < height; ++y) {
        // Rows are stepped by the pitch, as a surface may pad them beyond width times 4.
        auto* row = static_cast<std::uint8_t*>(surface->pixels) + y * surface->pitch;
        // 0 on the first row and 1 on the last; the test avoids dividing by zero for a panel one
        // pixel high.
        const float down = height > 1 ? static_cast<float>(y) / (height - 1) : 0.0f;
        for (int x = 0; x < width; ++x) {
            const float distance = roundedDistance(x + 0.5f, y + 0.5f, static_cast<float>(width),
                                                   static_cast<float>(height), look.radius);
            // One pixel of soft edge outside, the border inside it, the fill within.
            const float coverage = std::clamp(0.5f - distance, 0.0f, 1.0f);
            // With a border of 4 this is 1 from distance -3.5 outwards, 0 from -4.5 inwards and
            // blends between.
            const float inBorder = std::clamp(distance + look.borderWidth + 0.5f, 0.0f, 1.0f);
            engine::Rgba8 fill(
                mix(look.top.r, look.bottom.r, down), mix(look.top.g, look.bottom.g, down),
                mix(look.top.b, look.bottom.b, down), mix(look.top.a, look.bottom.a, down));
            // A soft highlight along the top edge.
            const float shine =
                std::clamp(1.0f - (y - look.borderWidth) / (height * 0.18f), 0.0f, 1.0f) * 0.35f;
            // White is mixed in at 35 percent down to the border's depth, then fades over 18
            // percent of the height: at height 100 and border 4 it is gone by row 22. Alpha is
            // kept.
            fill = engine::Rgba8(mix(fill.r, 255, shine), mix(fill.g, 255, shine),
                                 mix(fill.b, 255, shine), fill.a);
            const engine::Rgba8 color(
                mix(fill.r, look.border.r, inBorder), mix(fill.g, look.border.g, inBorder),
                mix(fill.b, look.border.b, inBorder), mix(fill.a, look.border.a, inBorder));
            std::uint8_t* pixel = row + x * 4;
            pixel[0] = color.r;
            pixel[1] = color.g;
            pixel[2] = color.b;
            // Coverage thins the alpha alone and leaves the colour at full strength, so soft edges
            // do not darken.
            pixel[3] = static_cast<std::uint8_t>(std::lround(color.a * coverage));
        }
    }
    SDL_UnlockSurface(surface);
    return engine::Texture::fromSurface(surface, name);
}

}  // namespace

engine::Sprite* makePanel(engine::Size size, const PanelLook& look) {
    const std::string name = panelName(size, look);
    auto& cache = engine::TextureCache::shared();
    // Painting is skipped when an equal panel was made before, such as the footer's four discs.
    if (!cache.contains(name)) {
        cache.add(name, paintPanel(static_cast<int>(size.width), static_cast<int>(size.height),
                                   look, name));
    }
    return engine::Sprite::createWithTexture(cache.get(name));
}

engine::Label* makeTitle(const std::string& text, float size, engine::Rgba8 color,
                         engine::Rgba8 outline, float outlineWidth) {
    engine::Label* label = engine::Label::createWithTTF(text, kDisplayFont, size, engine::Size(),
                                                        engine::TextAlign::Center);
    label->setTextColor(color);
    // A width of 0 leaves the text plain, and the outline colour then has no effect.
    if (outlineWidth > 0) label->enableOutline(outline, outlineWidth);
    label->setAnchor({0.5f, 0.5f});
    return label;
}

}  // namespace preview
