/*
 * Turns UTF-8 text into textures with SDL_ttf, using a process-wide cache of opened fonts. A
 * render breaks the text into lines once, draws each line into its own surface and copies these
 * onto one sheet; an outline is a second sheet, drawn with an outlined font and laid under the
 * fill. Measuring goes through the same render, so its numbers match what is drawn, while the line
 * and glyph queries need only the font. Surfaces are freed here until the finished one is handed
 * to Texture::fromSurface.
 */
#include "engine/render/TextRasterizer.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>

#include <cmath>
#include <map>
#include <tuple>

#include "engine/render/LineBreaker.h"

namespace engine {

namespace {

using FontKey = std::tuple<std::string, int, int>;

// Opened fonts stay open for the whole process (closing them at exit would race SDL_ttf's own
// shutdown), so the cache itself is never destroyed.
std::map<FontKey, TTF_Font*>& fonts() {
    static auto* cache = new std::map<FontKey, TTF_Font*>();
    return *cache;
}

bool initTtf(std::string* error) {
    // A failed start is not remembered, so the next call for a font tries again.
    if (TTF_WasInit() || TTF_Init() == 0) return true;
    if (error) *error = std::string("SDL_ttf: ") + TTF_GetError();
    return false;
}

// The breaker knows nothing of fonts: it asks this callback for the pixel width of each piece. A
// piece that cannot be measured counts as 0 wide.
BrokenLines breakFor(TTF_Font* font, const std::string& text, int wrapWidth) {
    return LineBreaker::breakLines(text, wrapWidth, [font](const std::string& piece) {
        int width = 0;
        TTF_SizeUTF8(font, piece.c_str(), &width, nullptr);
        return width;
    });
}

// The lines one under the other, `pitch` apart, each aligned in a box at least `boxWidth` wide.
// They are drawn one at a time: SDL_ttf's own wrapping measures a line that just fits a pixel wider
// than the breaker does, breaks it once more and leaves an empty line behind it.
SDL_Surface* renderLines(TTF_Font* font, const std::vector<std::string>& lines, int boxWidth,
                         int pitch, RGBA color, TextAlign align) {
    SDL_Color sdlColor{color.r, color.g, color.b, color.a};
    std::vector<SDL_Surface*> pictures;
    int width = boxWidth, height = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Empty lines get a null entry instead of a picture, which keeps index i equal to the
        // line's row.
        SDL_Surface* picture =
            lines[i].empty() ? nullptr : TTF_RenderUTF8_Blended(font, lines[i].c_str(), sdlColor);
        pictures.push_back(picture);
        if (!picture) continue;
        width = std::max(width, picture->w);
        height = std::max(height, static_cast<int>(i) * pitch + picture->h);
    }
    // Makes room for empty lines at the end as well: three lines with a pitch of 30 and a font
    // height of 28 need at least 2 * 30 + 28 = 88.
    height = std::max(height, static_cast<int>(lines.size() - 1) * pitch + TTF_FontHeight(font));
    SDL_Surface* sheet =
        SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        SDL_Surface* picture = pictures[i];
        if (!picture) continue;
        if (sheet) {
            int x = 0;
            if (align == TextAlign::Center) x = (width - picture->w) / 2;
            if (align == TextAlign::Right) x = width - picture->w;
            SDL_Rect where{x, static_cast<int>(i) * pitch, picture->w, picture->h};
            // Copies the glyphs' colour and alpha as they are; blending belongs to the later steps
            // that put the sheet over something else.
            SDL_SetSurfaceBlendMode(picture, SDL_BLENDMODE_NONE);
            SDL_BlitSurface(picture, nullptr, sheet, &where);
        }
        // Freed even when the sheet could not be made, so that a failure leaves no line pictures
        // behind.
        SDL_FreeSurface(picture);
    }
    return sheet;
}

}  // namespace

TTF_Font* TextRasterizer::font(const std::string& path, int size, int outline, std::string* error) {
    if (!initTtf(error)) return nullptr;
    // Clamped before the key is built, so sizes of 0 and below share the entry for size 1.
    size = std::max(1, size);
    FontKey key{path, size, outline};
    auto found = fonts().find(key);
    if (found != fonts().end()) return found->second;
    TTF_Font* font = TTF_OpenFontIndex(path.c_str(), size, 0);
    if (!font) {
        if (error) *error = path + ": " + TTF_GetError();
        return nullptr;
    }
    // The outline is a setting of the opened font itself, so the fill and the rim need separate
    // TTF_Font objects even at the same size.
    if (outline > 0) TTF_SetFontOutline(font, outline);
    // Only fonts that opened are stored; a path that failed is tried again on the next call.
    fonts()[key] = font;
    return font;
}

TexturePtr TextRasterizer::render(const std::string& utf8, const TextStyle& style,
                                  std::string* error) {
    // Fonts are opened at whole sizes: 23.6 becomes 24, and an outline of 0.4 becomes 0 and draws
    // no rim.
    const int size = static_cast<int>(std::lround(style.size));
    const int outline = static_cast<int>(std::lround(style.outline));
    TTF_Font* inner = font(style.fontPath, size, 0, error);
    if (!inner) return nullptr;
    // The breaker and the glyph drawing are skipped, but the height still includes the outline
    // above and below.
    if (utf8.empty()) {
        SDL_Surface* empty = SDL_CreateRGBSurfaceWithFormat(
            0, 0, TTF_FontHeight(inner) + 2 * outline, 32, SDL_PIXELFORMAT_RGBA32);
        return Texture::fromSurface(empty, "text");
    }
    // The lines are broken once, by the fill's font, so that the outline has the same lines.
    const std::vector<std::string> lines = breakFor(inner, utf8, style.wrapWidth).lines;
    const int pitch = TTF_FontLineSkip(inner);
    SDL_Surface* body =
        renderLines(inner, lines, std::max(0, style.wrapWidth), pitch, style.color, style.align);
    if (!body) {
        if (error) *error = std::string("text: ") + TTF_GetError();
        return nullptr;
    }
    if (outline <= 0) return Texture::fromSurface(body, "text");

    // The rim takes the fill's lines and pitch, not its own font's, so every row of the rim stays
    // under the matching row of the fill.
    TTF_Font* outer = font(style.fontPath, size, outline, error);
    SDL_Surface* rim = outer ? renderLines(outer, lines, std::max(0, style.wrapWidth), pitch,
                                           style.outlineColor, style.align)
                             : nullptr;
    if (!rim) {
        SDL_FreeSurface(body);
        return nullptr;
    }
    SDL_Surface* combined = SDL_ConvertSurfaceFormat(rim, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(rim);
    // Blending lets the rim show through wherever the fill is transparent; a plain copy would
    // erase it.
    SDL_SetSurfaceBlendMode(body, SDL_BLENDMODE_BLEND);
    // The outlined glyphs are 2 * outline wider; the fill sits in their middle.
    int offsetX = outline;
    // Sheets as wide as their text, 104 and 100 with an outline of 2, give 2. Inside a wrap box of
    // 200 both sheets are 200 wide and this gives 0, as each line is already centred.
    if (style.align == TextAlign::Center) offsetX = (combined->w - body->w) / 2;
    // In that box of 200 this gives -2: a fill line ending at 200 moves to end at 198, inside a
    // rim that ends at 200.
    if (style.align == TextAlign::Right) offsetX = combined->w - body->w - outline;
    SDL_Rect where{offsetX, outline, body->w, body->h};
    SDL_BlitSurface(body, nullptr, combined, &where);
    SDL_FreeSurface(body);
    return Texture::fromSurface(combined, "text");
}

// Does the whole drawing and throws the picture away, so it costs as much as a render. Either
// output pointer may be null.
bool TextRasterizer::measure(const std::string& utf8, const TextStyle& style, int* width,
                             int* height) {
    TexturePtr texture = render(utf8, style);
    if (!texture) return false;
    if (width) *width = texture->width();
    if (height) *height = texture->height();
    return true;
}

// On failure `out` is left as it was.
bool TextRasterizer::lines(const std::string& utf8, const TextStyle& style, BrokenLines* out) {
    TTF_Font* inner = font(style.fontPath, static_cast<int>(std::lround(style.size)), 0);
    if (!inner) return false;
    *out = breakFor(inner, utf8, style.wrapWidth);
    return true;
}

std::u32string TextRasterizer::missingGlyphs(const std::string& utf8, const TextStyle& style) {
    std::u32string missing;
    TTF_Font* inner = font(style.fontPath, static_cast<int>(std::lround(style.size)), 0);
    if (!inner) return missing;
    for (const char32_t code : LineBreaker::codePoints(utf8)) {
        // Control characters such as line feeds have no glyph to draw and are not reported.
        if (code < 0x20) continue;
        // Each missing character is listed once, in the order of first appearance.
        if (!TTF_GlyphIsProvided32(inner, static_cast<Uint32>(code)) &&
            missing.find(code) == std::u32string::npos)
            missing.push_back(code);
    }
    return missing;
}

// Font pointers handed out earlier are dangling after this, so nobody may keep one across the
// call. SDL_ttf itself stays initialised.
void TextRasterizer::closeAll() {
    for (auto& [key, font] : fonts()) TTF_CloseFont(font);
    fonts().clear();
}

}  // namespace engine
