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
    if (TTF_WasInit() || TTF_Init() == 0) return true;
    if (error) *error = std::string("SDL_ttf: ") + TTF_GetError();
    return false;
}

int wrappedAlign(TextAlign align) {
    switch (align) {
        case TextAlign::Center:
            return TTF_WRAPPED_ALIGN_CENTER;
        case TextAlign::Right:
            return TTF_WRAPPED_ALIGN_RIGHT;
        default:
            return TTF_WRAPPED_ALIGN_LEFT;
    }
}

BrokenLines breakFor(TTF_Font* font, const std::string& text, int wrapWidth) {
    return LineBreaker::breakLines(text, wrapWidth, [font](const std::string& piece) {
        int width = 0;
        TTF_SizeUTF8(font, piece.c_str(), &width, nullptr);
        return width;
    });
}

SDL_Surface* renderLines(TTF_Font* font, const std::string& text, RGBA color,
                         const TextStyle& style) {
    TTF_SetFontWrappedAlign(font, wrappedAlign(style.align));
    SDL_Color sdlColor{color.r, color.g, color.b, color.a};
    // The lines are broken here already; SDL_ttf still gets the width, for the alignment box.
    const std::string broken =
        style.wrapWidth > 0 ? LineBreaker::joined(breakFor(font, text, style.wrapWidth)) : text;
    return TTF_RenderUTF8_Blended_Wrapped(font, broken.c_str(), sdlColor,
                                          static_cast<Uint32>(std::max(0, style.wrapWidth)));
}

}  // namespace

TTF_Font* TextRasterizer::font(const std::string& path, int size, int outline, std::string* error) {
    if (!initTtf(error)) return nullptr;
    size = std::max(1, size);
    FontKey key{path, size, outline};
    auto found = fonts().find(key);
    if (found != fonts().end()) return found->second;
    TTF_Font* font = TTF_OpenFontIndex(path.c_str(), size, 0);
    if (!font) {
        if (error) *error = path + ": " + TTF_GetError();
        return nullptr;
    }
    if (outline > 0) TTF_SetFontOutline(font, outline);
    fonts()[key] = font;
    return font;
}

TexturePtr TextRasterizer::render(const std::string& utf8, const TextStyle& style,
                                  std::string* error) {
    const int size = static_cast<int>(std::lround(style.size));
    const int outline = static_cast<int>(std::lround(style.outline));
    TTF_Font* inner = font(style.fontPath, size, 0, error);
    if (!inner) return nullptr;
    if (utf8.empty()) {
        SDL_Surface* empty = SDL_CreateRGBSurfaceWithFormat(
            0, 0, TTF_FontHeight(inner) + 2 * outline, 32, SDL_PIXELFORMAT_RGBA32);
        return Texture::fromSurface(empty, "text");
    }
    SDL_Surface* body = renderLines(inner, utf8, style.color, style);
    if (!body) {
        if (error) *error = std::string("text: ") + TTF_GetError();
        return nullptr;
    }
    if (outline <= 0) return Texture::fromSurface(body, "text");

    TTF_Font* outer = font(style.fontPath, size, outline, error);
    SDL_Surface* rim = outer ? renderLines(outer, utf8, style.outlineColor, style) : nullptr;
    if (!rim) {
        SDL_FreeSurface(body);
        return nullptr;
    }
    SDL_Surface* combined = SDL_ConvertSurfaceFormat(rim, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(rim);
    SDL_SetSurfaceBlendMode(body, SDL_BLENDMODE_BLEND);
    // The outlined glyphs are 2 * outline wider; the fill sits in their middle.
    int offsetX = outline;
    if (style.align == TextAlign::Center) offsetX = (combined->w - body->w) / 2;
    if (style.align == TextAlign::Right) offsetX = combined->w - body->w - outline;
    SDL_Rect where{offsetX, outline, body->w, body->h};
    SDL_BlitSurface(body, nullptr, combined, &where);
    SDL_FreeSurface(body);
    return Texture::fromSurface(combined, "text");
}

bool TextRasterizer::measure(const std::string& utf8, const TextStyle& style, int* width,
                             int* height) {
    TexturePtr texture = render(utf8, style);
    if (!texture) return false;
    if (width) *width = texture->width();
    if (height) *height = texture->height();
    return true;
}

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
        if (code < 0x20) continue;
        if (!TTF_GlyphIsProvided32(inner, static_cast<Uint32>(code)) &&
            missing.find(code) == std::u32string::npos)
            missing.push_back(code);
    }
    return missing;
}

void TextRasterizer::closeAll() {
    for (auto& [key, font] : fonts()) TTF_CloseFont(font);
    fonts().clear();
}

}  // namespace engine
