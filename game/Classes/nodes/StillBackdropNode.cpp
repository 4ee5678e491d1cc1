/*
 * Draws a node tree once into a texture and then shows that picture in place of the live tree.
 * bake renders content_, hides it and adds up to four sprites that leave the rectangle hole_
 * uncovered. drawSubtree bakes again when the screen scale differs from the one last baked. While
 * there is no usable picture, the content is drawn live as an ordinary child.
 */
#include "nodes/StillBackdropNode.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Ref.h"
#include "engine/render/DrawContext.h"
#include "engine/ui/Sprite.h"

StillBackdropNode* StillBackdropNode::create() {
    return engine::createRef<StillBackdropNode>();
}

StillBackdropNode::~StillBackdropNode() {
    // Matches the retain in bake.
    if (picture_) picture_->release();
}

bool StillBackdropNode::init() {
    if (!Node::init()) return false;
    content_ = engine::Node::create();
    addChild(content_);
    return true;
}

bool StillBackdropNode::bake() {
    engine::DrawContext* context = engine::DrawContext::active();
    // Without a real drawing surface there is nothing to render into, and the node's children stay
    // as they were.
    if (!context || context->isHeadless()) return false;
    // One pixel of the picture per pixel on screen, so the panels stay as crisp as drawn live.
    const engine::DrawContext::Placement& placement = context->placement();
    const float scale = placement.scale > 0 ? placement.scale : 1.0f;
    const engine::Size design = context->designSize();
    // Rounded up so that a partly covered last pixel is kept: a height of 960 at scale 1.33 is
    // 1276.8 and gives 1277 rows.
    const int width = static_cast<int>(std::ceil(design.width * scale));
    const int height = static_cast<int>(std::ceil(design.height * scale));
    engine::RenderTexture* picture = engine::RenderTexture::create(width, height);
    if (!picture || !picture->hasPicture()) return false;
    // The content is drawn alone, scaled up to the screen's pixels, as if it were the screen.
    auto* holder = engine::Node::create();
    holder->setScale(scale);
    // An earlier bake has hidden the content, and hidden it would leave the new picture empty.
    content_->setVisible(true);
    // Leaving its parent could free the content, so it is held while it moves to the holder and
    // back.
    content_->retain();
    removeChild(content_, false);
    holder->addChild(content_);
    const bool drawn = picture->render(holder, true);
    holder->removeChild(content_, false);
    addChild(content_);
    content_->release();
    // Here the content is back in place and still visible, so it goes on being drawn live.
    if (!drawn) return false;
    content_->setVisible(false);
    // The old sprites show the old picture's texture, so they go before that picture is released.
    for (engine::Node* piece : pieces_) piece->removeFromParent();
    pieces_.clear();
    if (picture_) picture_->release();
    picture_ = picture;
    picture_->retain();
    // The picture's pixels (rows from the top) around the hole, each piece one sprite.
    auto toPixels = [&](float value) { return std::round(value * scale) / scale; };
    const engine::Rect whole(0, 0, design.width, design.height);
    std::vector<engine::Rect> parts;
    if (hole_.size.isEmpty()) {
        parts.push_back(whole);
    } else {
        // The hole is cut to the design area first, so no piece gets an edge outside the picture.
        const float left = toPixels(std::max(0.0f, hole_.minX()));
        const float right = toPixels(std::min(design.width, hole_.maxX()));
        const float bottom = toPixels(std::max(0.0f, hole_.minY()));
        const float top = toPixels(std::min(design.height, hole_.maxY()));
        // Strips of full width lie below and above the hole, and two shorter ones fill the sides.
        // In a 640 x 960 design at scale 1, a hole from (100, 200) to (300, 500) gives heights 200
        // and 460, and side widths 100 and 340.
        parts.push_back(engine::Rect(0, 0, design.width, bottom));
        parts.push_back(engine::Rect(0, top, design.width, design.height - top));
        parts.push_back(engine::Rect(0, bottom, left, top - bottom));
        parts.push_back(engine::Rect(right, bottom, design.width - right, top - bottom));
    }
    for (const engine::Rect& part : parts) {
        // A hole that touches an edge leaves a strip of no width or height there.
        if (part.size.isEmpty()) continue;
        // Design coordinates count from the bottom and the texture's rows from the top, so y is
        // flipped: in that example the bottom strip starts at pixel row 960 - 200 = 760.
        const engine::Rect pixels(part.minX() * scale, (design.height - part.maxY()) * scale,
                                  part.size.width * scale, part.size.height * scale);
        engine::Sprite* piece = engine::Sprite::createWithTexture(picture->texture(), pixels);
        piece->setAnchor({0.0f, 0.0f});
        piece->setPosition(part.origin);
        // Undoes the enlargement of the picture, so each piece covers its part in design units.
        piece->setScale(1.0f / scale);
        addChild(piece);
        pieces_.push_back(piece);
    }
    bakedScale_ = scale;
    return true;
}

void StillBackdropNode::drawSubtree(engine::DrawContext& context, const engine::DrawState& state) {
    // Baked again when the window's size changes the scale.
    const float scale = context.placement().scale;
    // failedScale_ remembers a scale at which baking did not work; without it the attempt would be
    // repeated on every frame.
    if (!context.isHeadless() && scale > 0 && scale != bakedScale_ && scale != failedScale_) {
        if (!bake()) failedScale_ = scale;
    }
    // Comes after the baking, which changes the list of children that is drawn here.
    Node::drawSubtree(context, state);
}
