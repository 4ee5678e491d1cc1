// 2D affine transforms: a node's placement in its parent and the chain up to the world.
#pragma once

#include "engine/core/Geometry.h"

namespace engine {

// Maps (x, y) to (a*x + c*y + tx, b*x + d*y + ty).
struct Transform2D {
    float a = 1.0f, b = 0.0f, c = 0.0f, d = 1.0f;
    float tx = 0.0f, ty = 0.0f;

    static constexpr Transform2D identity() { return {}; }
    static constexpr Transform2D translation(Vec2 offset) {
        return {1.0f, 0.0f, 0.0f, 1.0f, offset.x, offset.y};
    }
    static constexpr Transform2D scaling(float scaleX, float scaleY) {
        return {scaleX, 0.0f, 0.0f, scaleY, 0.0f, 0.0f};
    }
    // Clockwise degrees, as node rotations are given.
    static Transform2D rotationClockwise(float degrees);

    constexpr Vec2 apply(Vec2 point) const {
        return {a * point.x + c * point.y + tx, b * point.x + d * point.y + ty};
    }
    // Applies the linear part only (directions and sizes, not positions).
    constexpr Vec2 applyToVector(Vec2 vector) const {
        return {a * vector.x + c * vector.y, b * vector.x + d * vector.y};
    }
    // The axis-aligned bounds of the transformed rectangle.
    Rect apply(const Rect& rect) const;

    // this * other: applies other first, then this.
    constexpr Transform2D operator*(const Transform2D& other) const {
        return {a * other.a + c * other.b,        b * other.a + d * other.b,
                a * other.c + c * other.d,        b * other.c + d * other.d,
                a * other.tx + c * other.ty + tx, b * other.tx + d * other.ty + ty};
    }
    constexpr float determinant() const { return a * d - b * c; }
    // The inverse; a degenerate transform (a node scaled to 0) inverts to identity rather than
    // to infinities, so hit tests on it fail cleanly.
    Transform2D inverted() const;

    bool operator==(const Transform2D&) const = default;
};

}  // namespace engine
