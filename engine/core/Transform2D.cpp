/*
 * Holds the parts of the affine transform that need more than a one-line formula: building a
 * rotation, bounding a transformed rectangle and inverting.
 */
#include "engine/core/Transform2D.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace engine {

Transform2D Transform2D::rotationClockwise(float degrees) {
    // Negated because y points up, where a positive angle turns counter-clockwise. For 90 degrees
    // the cosine is about 0 and the sine -1, so (1, 0) maps to (0, -1).
    const double radians = -static_cast<double>(degrees) * std::numbers::pi / 180.0;
    const float cosine = static_cast<float>(std::cos(radians));
    const float sine = static_cast<float>(std::sin(radians));
    return {cosine, sine, -sine, cosine, 0.0f, 0.0f};
}

Rect Transform2D::apply(const Rect& rect) const {
    const Vec2 corners[4] = {
        apply(Vec2{rect.minX(), rect.minY()}), apply(Vec2{rect.maxX(), rect.minY()}),
        apply(Vec2{rect.minX(), rect.maxY()}), apply(Vec2{rect.maxX(), rect.maxY()})};
    // Seeded from a real corner, not from zero, so bounds that lie away from the origin are not
    // stretched to include it.
    float left = corners[0].x, right = corners[0].x, bottom = corners[0].y, top = corners[0].y;
    for (const Vec2& corner : corners) {
        left = std::min(left, corner.x);
        right = std::max(right, corner.x);
        bottom = std::min(bottom, corner.y);
        top = std::max(top, corner.y);
    }
    return {left, bottom, right - left, top - bottom};
}

Transform2D Transform2D::inverted() const {
    const float det = determinant();
    // NaN compares unequal to zero, so the finite check is what catches it.
    if (det == 0.0f || !std::isfinite(det)) return identity();
    const float inverse = 1.0f / det;
    return {d * inverse,
            -b * inverse,
            -c * inverse,
            a * inverse,
            (c * ty - d * tx) * inverse,
            (b * tx - a * ty) * inverse};
}

}  // namespace engine
