#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/render/Texture.h"

struct _TTF_Font;

namespace engine {
struct BrokenLines;
}

namespace engine {

enum class TextAlign { Left, Center, Right };

struct RGBA {
    std::uint8_t r = 255, g = 255, b = 255, a = 255;
};

// What a label asks the rasteriser for. Sizes are in design points.
struct TextStyle {
    std::string fontPath;  // a full path to a TTF/OTF/TTC file
    float size = 24;
    RGBA color;
    float outline = 0;  // outline thickness; 0 for none
    RGBA outlineColor{0, 0, 0, 255};
    TextAlign align = TextAlign::Left;
    int wrapWidth = 0;  // 0: lines break only at line feeds
};

// Text rasterising with SDL_ttf. Works without a window: labels measure themselves headless too.
class TextRasterizer {
public:
    // The opened font, cached by path, size and outline. Null (with the reason in error) when the
    // file cannot be opened.
    static _TTF_Font* font(const std::string& path, int size, int outline = 0,
                           std::string* error = nullptr);

    // The text drawn into a new picture, lines aligned within the widest line (or wrapWidth).
    // An empty text gives a picture of zero width and the font's line height. Null on failure.
    static TexturePtr render(const std::string& utf8, const TextStyle& style,
                             std::string* error = nullptr);

    // Width and height the rendered text would have.
    static bool measure(const std::string& utf8, const TextStyle& style, int* width, int* height);

    // The lines the text is drawn in at the style's wrap width (the check of the layouts reads
    // them). False when the font cannot be opened.
    static bool lines(const std::string& utf8, const TextStyle& style, BrokenLines* out);

    // The characters of the text that the style's font has no glyph for (drawn as boxes).
    static std::u32string missingGlyphs(const std::string& utf8, const TextStyle& style);

    // Closes every cached font (tests; fonts reopen on demand).
    static void closeAll();
};

}  // namespace engine
