/*
 * Renders texts with real font files and checks the resulting textures by their size and by the
 * alpha and colour of their pixels, all without opening a window. The rendering tests fill a
 * TextStyle, hand it to TextRasterizer and read the surface behind the returned texture. The
 * wrapping test also asks the rasterizer for its broken lines, so that the picture can be held
 * against them. The last test takes a small texture through a PNG on disk and back, from the file
 * and from memory.
 */
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <SDL2/SDL_ttf.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/render/LineBreaker.h"
#include "engine/render/TextRasterizer.h"
#include "engine/render/Texture.h"

namespace {

// Joins a name to the asset directory that the build passes in as a macro, so the tests do not
// depend on the working directory.
std::string font(const std::string& name) {
    return std::string(BONBON_BUILD_ASSETS) + "/" + name;
}

// Counts the columns with at least one pixel of alpha above 128. Gaps between letters and faint
// antialiased edges do not count, so the result stays below the width of the picture. It reads
// four bytes a pixel with alpha last.
int inkColumns(const engine::Texture& texture) {
    SDL_Surface* surface = texture.surface();
    int columns = 0;
    for (int x = 0; x < surface->w; ++x) {
        for (int y = 0; y < surface->h; ++y) {
            // The pitch is the length of a row in bytes and may be larger than w * 4, so rows are
            // stepped by it.
            const auto* pixel =
                static_cast<const std::uint8_t*>(surface->pixels) + y * surface->pitch + x * 4;
            if (pixel[3] > 128) {
                ++columns;
                // One inked pixel settles the column; going on would count it once for each inked
                // pixel.
                break;
            }
        }
    }
    return columns;
}

TEST(TextRasterizerTest, BuildProvidesTheGameFontsWithCjkGlyphs) {
    struct Case {
        const char* file;
        Uint32 glyph;
    } cases[] = {
        {"fonts/mgenplus-1c-bold.ttf", U'あ'},                               // Japanese
        {"fonts/mgenplus-1c-bold.ttf", U'A'},  {"fonts/system.ttc", U'한'},  // Korean
        {"fonts/system.ttc", U'體'},                                         // traditional Chinese
        {"fonts/system.ttc", U'体'},                                         // simplified Chinese
        {"fonts/LuckiestGuy.ttf", U'7'},       {"fonts/CNUM298.ttf", U'0'},
    };
    for (const Case& c : cases) {
        std::string error;
        // The inner call is this file's path helper, the outer one the rasterizer's font loader.
        TTF_Font* opened = engine::TextRasterizer::font(font(c.file), 24, 0, &error);
        ASSERT_NE(opened, nullptr) << error;
        EXPECT_TRUE(TTF_GlyphIsProvided32(opened, c.glyph))
            << c.file << " U+" << std::hex << c.glyph;
    }
}

TEST(TextRasterizerTest, RendersWithoutAWindowAndMeasuresLines) {
    engine::TextStyle style;
    style.fontPath = font("fonts/mgenplus-1c-bold.ttf");
    style.size = 30;
    auto one = engine::TextRasterizer::render("Bonbon", style);
    ASSERT_NE(one, nullptr);
    EXPECT_GT(one->width(), 60);
    EXPECT_GT(inkColumns(*one), 40);

    auto two = engine::TextRasterizer::render("Bonbon\nBonbon", style);
    ASSERT_NE(two, nullptr);
    // The width is that of the widest line, so a second equal line leaves it unchanged.
    EXPECT_EQ(two->width(), one->width());
    // Two lines need not be exactly twice as tall as one, because line skip and font height may
    // differ; one and a half times already rules out a single line.
    EXPECT_GT(two->height(), one->height() * 3 / 2);

    // An empty text is no failure: it gives a texture without width that still has a height.
    auto empty = engine::TextRasterizer::render("", style);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->width(), 0);
    EXPECT_GT(empty->height(), 0);

    auto japanese = engine::TextRasterizer::render("こんにちは", style);
    ASSERT_NE(japanese, nullptr);
    EXPECT_GT(inkColumns(*japanese), 60);
}

TEST(TextRasterizerTest, AWrappedTextIsAsTallAsItsLinesAtEveryWidth) {
    // A line that just fits its width must not be broken again with an empty line after it: at
    // every width, the picture holds exactly the lines the breaker made, with and without outline.
    engine::TextStyle style;
    style.fontPath = font("fonts/mgenplus-1c-bold.ttf");
    style.size = 26;
    const std::string text = "このステージをスキップして次へ進みますか？";
    // The same face and size as the style, opened here only for its line metrics.
    TTF_Font* face = engine::TextRasterizer::font(style.fontPath, 26, 0);
    ASSERT_NE(face, nullptr);
    for (const int outline : {0, 3}) {
        style.outline = outline;
        for (int width = 200; width <= 560; width += 3) {
            style.wrapWidth = width;
            engine::BrokenLines broken;
            // The same text and style go to the breaker and to the renderer, so the count of lines
            // is the one the picture must show.
            ASSERT_TRUE(engine::TextRasterizer::lines(text, style, &broken));
            auto picture = engine::TextRasterizer::render(text, style);
            ASSERT_NE(picture, nullptr);
            const int lines = static_cast<int>(broken.lines.size());
            // Three lines are two line skips plus one font height. The tolerance below is 2
            // without outline and 8 with an outline of 3, too little to hide an additional line.
            const int expected = (lines - 1) * TTF_FontLineSkip(face) + TTF_FontHeight(face);
            EXPECT_NEAR(picture->height(), expected, 2 * outline + 2)
                << "width " << width << ", outline " << outline << ", " << lines << " lines";
            // The box is the width; an outline may stand out of it by its own size.
            EXPECT_GE(picture->width(), width) << "width " << width << ", outline " << outline;
            EXPECT_LE(picture->width(), width + 2 * outline)
                << "width " << width << ", outline " << outline;
        }
    }
}

TEST(TextRasterizerTest, OutlineGrowsThePictureAndUsesTheOutlineColour) {
    engine::TextStyle style;
    style.fontPath = font("fonts/LuckiestGuy.ttf");
    style.size = 40;
    style.color = {255, 255, 255, 255};
    auto plain = engine::TextRasterizer::render("H", style);
    style.outline = 4;
    style.outlineColor = {255, 0, 0, 255};
    auto outlined = engine::TextRasterizer::render("H", style);
    ASSERT_TRUE(plain && outlined);
    // An outline of 4 on both sides could add 8; 6 leaves room for rounding at the edges.
    EXPECT_GE(outlined->width(), plain->width() + 6);
    // The left edge of the H's stem is outline red; its middle stays white.
    SDL_Surface* surface = outlined->surface();
    bool sawRed = false, sawWhite = false;
    // The middle row crosses the stems of the H, so it meets both outline and fill.
    const int y = surface->h / 2;
    for (int x = 0; x < surface->w; ++x) {
        const auto* p =
            static_cast<const std::uint8_t*>(surface->pixels) + y * surface->pitch + x * 4;
        if (p[3] > 200 && p[0] > 200 && p[1] < 60) sawRed = true;
        if (p[3] > 200 && p[0] > 200 && p[1] > 200 && p[2] > 200) sawWhite = true;
    }
    EXPECT_TRUE(sawRed);
    EXPECT_TRUE(sawWhite);
}

TEST(TextRasterizerTest, MissingFontIsAClearError) {
    engine::TextStyle style;
    style.fontPath = "/nonexistent/font.ttf";
    std::string error;
    // The failure shows twice: no texture comes back, and the message names the path that was
    // asked for.
    EXPECT_EQ(engine::TextRasterizer::render("x", style, &error), nullptr);
    EXPECT_NE(error.find("/nonexistent/font.ttf"), std::string::npos);
}

TEST(TextureTest, LoadsPictureSizesWithoutAWindow) {
    auto solid = engine::Texture::solid(7, 5, 0xff0000ff);
    const auto path = std::string(BONBON_BINARY_DIR) + "/texture-test.png";
    SDL_Surface* surface = solid->surface();
    ASSERT_EQ(IMG_SavePNG(surface, path.c_str()), 0);
    auto loaded = engine::Texture::fromFile(path);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->width(), 7);
    EXPECT_EQ(loaded->height(), 5);
    // The same picture decoded from memory, as downloaded pictures are.
    std::vector<char> bytes;
    {
        std::FILE* file = std::fopen(path.c_str(), "rb");
        ASSERT_NE(file, nullptr);
        char buffer[4096];
        // Reads blocks of up to 4096 bytes until fread returns 0, adding only the n bytes really
        // read.
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
            bytes.insert(bytes.end(), buffer, buffer + n);
        }
        std::fclose(file);
    }
    auto decoded = engine::Texture::fromMemory(bytes.data(), bytes.size(), "downloaded");
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(decoded->width(), 7);
    std::string error;
    // The 4 is the length of the data; the name after it must turn up in the message, as there is
    // no path to report.
    EXPECT_EQ(engine::Texture::fromMemory("junk", 4, "junk", &error), nullptr);
    EXPECT_NE(error.find("junk"), std::string::npos);
    EXPECT_EQ(engine::Texture::fromFile("/nonexistent.png", &error), nullptr);
    EXPECT_NE(error.find("/nonexistent.png"), std::string::npos);
}

}  // namespace
