// Points, sizes and rectangles in design units (y grows upwards, as on the screen of the game).
#pragma once

#include <cmath>

namespace engine {

struct Vec2 {
    float x = 0.0f;
    float y = 0.0f;

    constexpr Vec2() = default;
    constexpr Vec2(float xValue, float yValue) : x(xValue), y(yValue) {}

    constexpr Vec2 operator+(Vec2 other) const { return {x + other.x, y + other.y}; }
    constexpr Vec2 operator-(Vec2 other) const { return {x - other.x, y - other.y}; }
    constexpr Vec2 operator-() const { return {-x, -y}; }
    constexpr Vec2 operator*(float factor) const { return {x * factor, y * factor}; }
    constexpr Vec2 operator/(float divisor) const { return {x / divisor, y / divisor}; }
    constexpr Vec2& operator+=(Vec2 other) {
        x += other.x;
        y += other.y;
        return *this;
    }
    constexpr Vec2& operator-=(Vec2 other) {
        x -= other.x;
        y -= other.y;
        return *this;
    }
    constexpr Vec2& operator*=(float factor) {
        x *= factor;
        y *= factor;
        return *this;
    }
    constexpr bool operator==(const Vec2&) const = default;

    constexpr float dot(Vec2 other) const { return x * other.x + y * other.y; }
    constexpr float cross(Vec2 other) const { return x * other.y - y * other.x; }
    float length() const { return std::sqrt(x * x + y * y); }
    constexpr float lengthSquared() const { return x * x + y * y; }
    float distance(Vec2 other) const { return (*this - other).length(); }
    // The unit vector in the same direction; the zero vector stays zero.
    Vec2 normalized() const;
    // Angle from the +x axis, counter-clockwise, in radians.
    float angle() const { return std::atan2(y, x); }
    // Rotated counter-clockwise by the given radians.
    Vec2 rotated(float radians) const;
    // Componentwise closeness, for comparing computed positions.
    bool nearlyEquals(Vec2 other, float tolerance = 1e-4f) const {
        return std::fabs(x - other.x) <= tolerance && std::fabs(y - other.y) <= tolerance;
    }

    static Vec2 lerp(Vec2 from, Vec2 to, float progress) { return from + (to - from) * progress; }
};

constexpr Vec2 operator*(float factor, Vec2 vector) {
    return vector * factor;
}

struct Size {
    float width = 0.0f;
    float height = 0.0f;

    constexpr Size() = default;
    constexpr Size(float widthValue, float heightValue) : width(widthValue), height(heightValue) {}

    constexpr Size operator*(float factor) const { return {width * factor, height * factor}; }
    constexpr Size operator/(float divisor) const { return {width / divisor, height / divisor}; }
    constexpr Size operator+(Size other) const {
        return {width + other.width, height + other.height};
    }
    constexpr Size operator-(Size other) const {
        return {width - other.width, height - other.height};
    }
    constexpr bool operator==(const Size&) const = default;
    // The size as a vector from the origin to the far corner.
    constexpr Vec2 toVec2() const { return {width, height}; }
    constexpr bool isEmpty() const { return width <= 0.0f || height <= 0.0f; }
};

struct Rect {
    Vec2 origin;  // the lower-left corner
    Size size;

    constexpr Rect() = default;
    constexpr Rect(Vec2 originValue, Size sizeValue) : origin(originValue), size(sizeValue) {}
    constexpr Rect(float x, float y, float width, float height)
        : origin(x, y), size(width, height) {}

    constexpr float minX() const { return origin.x; }
    constexpr float midX() const { return origin.x + size.width * 0.5f; }
    constexpr float maxX() const { return origin.x + size.width; }
    constexpr float minY() const { return origin.y; }
    constexpr float midY() const { return origin.y + size.height * 0.5f; }
    constexpr float maxY() const { return origin.y + size.height; }
    constexpr Vec2 center() const { return {midX(), midY()}; }
    constexpr bool operator==(const Rect&) const = default;

    // Edges count as inside, so a touch on the border of a button hits it.
    constexpr bool contains(Vec2 point) const {
        return point.x >= minX() && point.x <= maxX() && point.y >= minY() && point.y <= maxY();
    }
    constexpr bool intersects(const Rect& other) const {
        return !(maxX() < other.minX() || other.maxX() < minX() || maxY() < other.minY() ||
                 other.maxY() < minY());
    }
    // The smallest rectangle holding both.
    Rect unionWith(const Rect& other) const;
    // The overlap of both; an empty rectangle at the origin when they do not overlap.
    Rect intersection(const Rect& other) const;
};

}  // namespace engine
