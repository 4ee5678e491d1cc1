/*
 * Vector, rectangle and colour calculations that return new values and leave their operands as
 * they were.
 */
#include "engine/core/Geometry.h"

#include <algorithm>

#include "engine/core/Color.h"

namespace engine {

Vec2 Vec2::normalized() const {
    const float length = this->length();
    if (length <= 0.0f) return {};
    return {x / length, y / length};
}

Vec2 Vec2::rotated(float radians) const {
    const float cosine = std::cos(radians);
    const float sine = std::sin(radians);
    return {x * cosine - y * sine, x * sine + y * cosine};
}

// An empty rectangle still counts with its corner: {0, 0, 0, 0} joined with {5, 5, 1, 1} gives {0,
// 0, 6, 6}.
Rect Rect::unionWith(const Rect& other) const {
    const float left = std::min(minX(), other.minX());
    const float bottom = std::min(minY(), other.minY());
    const float right = std::max(maxX(), other.maxX());
    const float top = std::max(maxY(), other.maxY());
    return {left, bottom, right - left, top - bottom};
}

Rect Rect::intersection(const Rect& other) const {
    const float left = std::max(minX(), other.minX());
    const float bottom = std::max(minY(), other.minY());
    const float right = std::min(maxX(), other.maxX());
    const float top = std::min(maxY(), other.maxY());
    // Rectangles that merely touch pass this test and give an overlap of zero width or height at
    // the shared edge.
    if (right < left || top < bottom) return {};
    return {left, bottom, right - left, top - bottom};
}

Rgba8 RgbaF::toRgba8() const {
    auto channel = [](float value) {
        // Adding 0.5 before the cast rounds to nearest: 0.5 becomes 127.5, then 128.
        return static_cast<std::uint8_t>(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f);
    };
    return {channel(r), channel(g), channel(b), channel(a)};
}

}  // namespace engine
