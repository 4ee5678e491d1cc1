/*
 * Draws the shown part of a sprite as a polygon and animates how much of it shows. shownOutline
 * turns the type, percentage and midpoint into points in node space; draw maps them to texture
 * coordinates and splits the polygon into triangles. The sprite is held by reference count and
 * lends its texture, colour, opacity and blend mode, while its own transform plays no part. The
 * actions write through setPercentage, so its clamping covers them too.
 */
#include "engine/ui/ProgressTimer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/render/DrawContext.h"

namespace engine {

ProgressTimer* ProgressTimer::create(Sprite* sprite) {
    return createRef<ProgressTimer>(sprite);
}

bool ProgressTimer::init(Sprite* sprite) {
    if (!Node::init()) return false;
    setAnchor({0.5f, 0.5f});
    setSprite(sprite);
    return true;
}

ProgressTimer::~ProgressTimer() {
    if (sprite_) sprite_->release();
}

void ProgressTimer::setSprite(Sprite* sprite) {
    // Retaining before releasing keeps the sprite alive when the one already held is set again.
    if (sprite) sprite->retain();
    if (sprite_) sprite_->release();
    sprite_ = sprite;
    setContentSize(sprite_ ? sprite_->contentSize() : Size());
}

void ProgressTimer::setPercentage(float percentage) {
    percentage_ = std::clamp(percentage, 0.0f, 100.0f);
}

namespace {

// Where the ray from the centre at `angle` (radians clockwise from straight up) leaves the
// rectangle (0, 0, w, h).
Vec2 edgePoint(Vec2 centre, float angle, Size size) {
    // With sine as x and cosine as y, angle 0 points up and a quarter turn points right. In a 100
    // by 100 square with centre (50, 50), the quarter turn meets the right edge at distance 50,
    // giving (100, 50).
    const Vec2 direction(std::sin(angle), std::cos(angle));
    float t = std::numeric_limits<float>::max();
    if (direction.x > 1e-6f) t = std::min(t, (size.width - centre.x) / direction.x);
    if (direction.x < -1e-6f) t = std::min(t, -centre.x / direction.x);
    if (direction.y > 1e-6f) t = std::min(t, (size.height - centre.y) / direction.y);
    if (direction.y < -1e-6f) t = std::min(t, -centre.y / direction.y);
    if (t == std::numeric_limits<float>::max()) t = 0;
    return centre + direction * t;
}

}  // namespace

std::vector<Vec2> ProgressTimer::shownOutline() const {
    const Size size = contentSize();
    std::vector<Vec2> outline;
    if (size.isEmpty() || percentage_ <= 0) return outline;
    if (type_ == Type::Bar) {
        // An axis with rate 1 shrinks to the fraction, one with rate 0 keeps its full size. A 200
        // by 20 bar at 25% with rate (1, 0) shows 50 by 20, starting at x 0 for midpoint x 0 and
        // at x 150 for midpoint x 1.
        const float fraction = percentage_ / 100;
        const Size shown(size.width * (1 - barChangeRate_.x + barChangeRate_.x * fraction),
                         size.height * (1 - barChangeRate_.y + barChangeRate_.y * fraction));
        const Vec2 origin(midpoint_.x * (size.width - shown.width),
                          midpoint_.y * (size.height - shown.height));
        outline = {origin,
                   {origin.x + shown.width, origin.y},
                   {origin.x + shown.width, origin.y + shown.height},
                   {origin.x, origin.y + shown.height}};
        return outline;
    }
    const Vec2 centre(midpoint_.x * size.width, midpoint_.y * size.height);
    const float full = 2 * std::numbers::pi_v<float>;
    const float sweep = full * percentage_ / 100;
    // Work clockwise; a reversed sweep is worked out in the left-right mirror image of the
    // rectangle and mirrored back.
    auto mirror = [&](Vec2 point) {
        return reverse_ ? Vec2(size.width - point.x, point.y) : point;
    };
    const Size mirroredSize = size;
    const Vec2 mirroredCentre = reverse_ ? Vec2(size.width - centre.x, centre.y) : centre;
    outline.push_back(centre);
    outline.push_back(mirror(edgePoint(mirroredCentre, 0, mirroredSize)));
    // Listed clockwise from the top right, the order in which a sweep around an inner centre meets
    // them, so the outline needs no sorting. In a square swept 50% around its middle, the corners
    // at 45 and 135 degrees are added and those at 225 and 315 are left out.
    const Vec2 corners[4] = {{size.width, size.height}, {size.width, 0}, {0, 0}, {0, size.height}};
    for (const Vec2& corner : corners) {
        const Vec2 offset = corner - mirroredCentre;
        float angle = std::atan2(offset.x, offset.y);
        if (angle < 0) angle += full;
        if (angle > 0 && angle < sweep) outline.push_back(mirror(corner));
    }
    outline.push_back(mirror(edgePoint(mirroredCentre, sweep, mirroredSize)));
    return outline;
}

void ProgressTimer::draw(DrawContext& context, const DrawState& state) {
    if (!sprite_ || !sprite_->texture()) return;
    const std::vector<Vec2> outline = shownOutline();
    if (outline.size() < 3) return;
    Texture& texture = *sprite_->texture();
    const Rect part = sprite_->textureRect();
    const Size size = contentSize();
    const float textureWidth = static_cast<float>(std::max(1, texture.width()));
    const float textureHeight = static_cast<float>(std::max(1, texture.height()));
    const Rgba8 tint(state.color.modulated(sprite_->color()),
                     static_cast<std::uint8_t>(state.opacity * sprite_->opacity() / 255));
    std::vector<DrawContext::Vertex> vertices;
    for (const Vec2& point : outline) {
        // Node y points up while texture v runs down, hence the flip in v. The divisions by size
        // are sound because shownOutline gives no points for an empty size.
        const float u = (part.minX() + point.x / size.width * part.size.width) / textureWidth;
        const float v =
            (part.minY() + (1 - point.y / size.height) * part.size.height) / textureHeight;
        vertices.push_back({point, tint, {u, v}});
    }
    std::vector<int> indices;
    if (type_ == Type::Bar) {
        indices = {0, 1, 2, 0, 2, 3};
    } else {
        // A fan around the centre, vertex 0: five vertices give triangles (0, 1, 2), (0, 2, 3) and
        // (0, 3, 4).
        for (int i = 1; i + 1 < static_cast<int>(vertices.size()); ++i) {
            indices.insert(indices.end(), {0, i, i + 1});
        }
    }
    context.drawTriangles(&texture, vertices, indices, state.transform, sprite_->blendMode());
}

ProgressTo* ProgressTo::create(float duration, float percentage) {
    return createRef<ProgressTo>(duration, percentage);
}

bool ProgressTo::init(float duration, float percentage) {
    to_ = percentage;
    return initDuration(duration);
}

void ProgressTo::start(Node* target) {
    TimedAction::start(target);
    if (auto* timer = dynamic_cast<ProgressTimer*>(target)) from_ = timer->percentage();
}

void ProgressTo::update(float progress) {
    if (auto* timer = dynamic_cast<ProgressTimer*>(target_)) {
        // The last step sets the target itself, free of rounding. Targets that are not a
        // ProgressTimer are left alone.
        timer->setPercentage(progress >= 1 ? to_ : from_ + (to_ - from_) * progress);
    }
}

ProgressTo* ProgressTo::clone() const {
    return create(duration_, to_);
}

ProgressFromTo* ProgressFromTo::create(float duration, float from, float to) {
    return createRef<ProgressFromTo>(duration, from, to);
}

bool ProgressFromTo::init(float duration, float from, float to) {
    fixedFrom_ = from;
    return ProgressTo::init(duration, to);
}

void ProgressFromTo::start(Node* target) {
    ProgressTo::start(target);
    // The base start has just put the timer's current percentage into from_, so the fixed value
    // must be written after it.
    from_ = fixedFrom_;
}

ProgressFromTo* ProgressFromTo::clone() const {
    return create(duration_, fixedFrom_, to_);
}

}  // namespace engine
