// Colours: 8-bit RGB (node colours), 8-bit RGBA (layers, curtains) and float RGBA (drawing).
#pragma once

#include <cstdint>

namespace engine {

// Plain colour values in three forms, with conversions running from the 8-bit types to the float
// one through constructors and back through toRgba8. Default construction gives opaque white,
// which leaves other colours unchanged when used as a tint. Everything but toRgba8 is constexpr,
// so colours can be compile-time constants.
struct Rgb8 {
    std::uint8_t r = 255;
    std::uint8_t g = 255;
    std::uint8_t b = 255;

    constexpr Rgb8() = default;
    constexpr Rgb8(std::uint8_t red, std::uint8_t green, std::uint8_t blue)
        : r(red), g(green), b(blue) {}
    constexpr bool operator==(const Rgb8&) const = default;

    // Componentwise product, as a tint applied over another tint.
    constexpr Rgb8 modulated(Rgb8 other) const {
        // The product is computed as int, so it cannot overflow 8 bits, and the division
        // truncates: 128 with 128 gives 16384 / 255 = 64. A component of 255 leaves the other
        // unchanged, and 0 gives 0.
        return {static_cast<std::uint8_t>(r * other.r / 255),
                static_cast<std::uint8_t>(g * other.g / 255),
                static_cast<std::uint8_t>(b * other.b / 255)};
    }

    static constexpr Rgb8 white() { return {255, 255, 255}; }
    static constexpr Rgb8 black() { return {0, 0, 0}; }
    static constexpr Rgb8 red() { return {255, 0, 0}; }
    static constexpr Rgb8 green() { return {0, 255, 0}; }
    static constexpr Rgb8 blue() { return {0, 0, 255}; }
    static constexpr Rgb8 yellow() { return {255, 255, 0}; }
};

struct Rgba8 {
    std::uint8_t r = 255;
    std::uint8_t g = 255;
    std::uint8_t b = 255;
    std::uint8_t a = 255;

    constexpr Rgba8() = default;
    constexpr Rgba8(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t alpha)
        : r(red), g(green), b(blue), a(alpha) {}
    constexpr Rgba8(Rgb8 rgb, std::uint8_t alpha) : r(rgb.r), g(rgb.g), b(rgb.b), a(alpha) {}
    constexpr bool operator==(const Rgba8&) const = default;
    constexpr Rgb8 rgb() const { return {r, g, b}; }
};

struct RgbaF {
    float r = 1.0f;
    float g = 1.0f;
    float b = 1.0f;
    float a = 1.0f;

    constexpr RgbaF() = default;
    constexpr RgbaF(float red, float green, float blue, float alpha)
        : r(red), g(green), b(blue), a(alpha) {}
    // Explicit, so an 8-bit colour does not turn into a float one unnoticed. Dividing by 255 maps
    // 0 to 0.0 and 255 to exactly 1.0.
    constexpr explicit RgbaF(Rgba8 color)
        : r(color.r / 255.0f), g(color.g / 255.0f), b(color.b / 255.0f), a(color.a / 255.0f) {}
    // Only the colour is scaled; alpha is already a float and is stored as given, without
    // clamping.
    constexpr RgbaF(Rgb8 color, float alpha)
        : r(color.r / 255.0f), g(color.g / 255.0f), b(color.b / 255.0f), a(alpha) {}
    constexpr bool operator==(const RgbaF&) const = default;

    // Rounded to the nearest 8-bit value, each component clamped to [0, 1] first.
    Rgba8 toRgba8() const;
};

}  // namespace engine
