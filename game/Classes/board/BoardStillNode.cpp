/*
 * Replaces the unchanging parts of the board, and the screen behind it, with one picture drawn at
 * screen resolution. The first draw with a real window calls bake, which hides whatever moves,
 * renders the rest into a texture, restores the visibility it changed, and then hides the baked
 * originals and adds the picture as a child. If baking fails, the originals stay visible and go on
 * being drawn one by one.
 */
#include "board/BoardStillNode.h"

#include <cmath>
#include <vector>

#include "board/BallNode.h"
#include "board/BoardPicture.h"
#include "board/StageTileBackNode.h"
#include "engine/core/Ref.h"
#include "engine/render/DrawContext.h"

namespace {

// The frame pieces stand 8 units beyond the cells; a little more covers a board shaken by 3.
constexpr float kMargin = 12.0f;
// The board's own layers (its z-orders): tiles at 0, the frame's lines and corners at 3 and 4.
constexpr int kZTiles = 0;
constexpr int kZFrameLine = 3;
constexpr int kZFrameCorner = 4;

// A tile's own picture is its child at z-order 0; its jelly (z-order 1) changes during play.
BoardPicture* tilePicture(engine::Node* tile) {
    for (engine::Node* child : tile->children()) {
        // The first child at z-order 0 decides: if it is not a BoardPicture the result is null,
        // and the tile then has nothing to bake.
        if (child->zOrder() == 0) return dynamic_cast<BoardPicture*>(child);
    }
    return nullptr;
}

}  // namespace

BoardStillNode* BoardStillNode::create(PlayStageNode* board, engine::Node* behind) {
    return engine::createRef<BoardStillNode>(board, behind);
}

bool BoardStillNode::init(PlayStageNode* board, engine::Node* behind) {
    if (!Node::init()) return false;
    board_ = board;
    behind_ = behind;
    const float width = board->columns() * BallNode::BallSize.width;
    const float height = board->rows() * BallNode::BallSize.height;
    // getBallPosition gives a cell's centre, so half a ball is taken off to reach the corner. With
    // a centre at (35, 35) the corner is (0, 0), the area starts at (-12, -12), and 8 columns make
    // it 560 + 24 = 584 wide.
    const engine::Vec2 lowerLeft =
        board->getBallPosition(0, 0) -
        engine::Vec2(BallNode::BallSize.width * 0.5f, BallNode::BallSize.height * 0.5f);
    area_ = engine::Rect(lowerLeft.x - kMargin, lowerLeft.y - kMargin, width + 2 * kMargin,
                         height + 2 * kMargin);
    return true;
}

bool BoardStillNode::bake(engine::DrawContext& context) {
    const float scale = context.placement().scale;
    if (scale <= 0) return false;
    // Rounded up so that a partly covered last pixel is kept; 584 units at scale 1.5 give 876
    // pixels.
    const int width = static_cast<int>(std::ceil(area_.size.width * scale));
    const int height = static_cast<int>(std::ceil(area_.size.height * scale));
    engine::RenderTexture* picture = engine::RenderTexture::create(width, height);
    if (!picture || !picture->hasPicture()) return false;

    // What the board keeps still, and everything else it holds, hidden while it is drawn.
    std::vector<engine::Node*> still;
    std::vector<engine::Node*> hidden;
    for (engine::Node* child : board_->children()) {
        if (child == this) continue;
        const int z = child->zOrder();
        if (z == kZFrameLine || z == kZFrameCorner) {
            still.push_back(child);
        } else if (z == kZTiles && dynamic_cast<StageTileBackNode*>(child)) {
            for (engine::Node* part : child->children()) {
                // Only parts visible now are listed, because everything in hidden is made visible
                // again afterwards and a part already hidden must stay so. The tile node itself
                // stays visible, since its jelly is still drawn live.
                if (part != tilePicture(child) && part->isVisible()) hidden.push_back(part);
            }
            if (BoardPicture* tile = tilePicture(child)) still.push_back(tile);
        } else if (child->isVisible()) {
            hidden.push_back(child);
        }
    }
    for (engine::Node* node : hidden) node->setVisible(false);
    // The board is visited below, and this node must not draw itself into its own picture.
    setVisible(false);

    const engine::Rgba8 clear(0, 0, 0, 0);
    bool drawn = context.beginTarget(
        *picture->texture(), engine::Size(static_cast<float>(width), static_cast<float>(height)),
        &clear);
    if (drawn) {
        // Board space to the picture's pixels.
        const engine::Transform2D toPicture =
            engine::Transform2D::scaling(scale, scale) *
            engine::Transform2D::translation(engine::Vec2() - area_.origin);
        // The screen behind the board, then the board's still parts over it.
        if (behind_) {
            const bool wasVisible = behind_->isVisible();
            behind_->setVisible(true);
            const engine::Transform2D worldToBoard = board_->worldToNodeTransform();
            const engine::Transform2D behindParent = behind_->parent()
                                                         ? behind_->parent()->nodeToWorldTransform()
                                                         : engine::Transform2D::identity();
            // visit takes the parent's transform and adds the node's own, so the chain stops at
            // behind_'s parent.
            behind_->visit(context, toPicture * worldToBoard * behindParent);
            behind_->setVisible(wasVisible);
        }
        // The board's own transform is cancelled in advance by its inverse, leaving just
        // toPicture.
        board_->visit(context, toPicture * board_->parentToNodeTransform());
        context.endTarget();
    }
    // Visibility is restored whether or not drawing succeeded; the originals are hidden only once
    // a picture exists to replace them.
    setVisible(true);
    for (engine::Node* node : hidden) node->setVisible(true);
    if (!drawn) return false;
    for (engine::Node* node : still) node->setVisible(false);
    picture->setAnchor({0.0f, 0.0f});
    picture->setPosition(area_.origin);
    // Undoes the pixel scale, so 876 pixels at 1.5 cover 584 board units again.
    picture->setScale(1.0f / scale);
    addChild(picture);
    picture_ = picture;
    return true;
}

void BoardStillNode::drawSubtree(engine::DrawContext& context, const engine::DrawState& state) {
    if (!tried_ && !context.isHeadless()) {
        // Set before baking, so a failed attempt is not repeated each frame; headless draws do not
        // use up the attempt.
        tried_ = true;
        bake(context);
    }
    Node::drawSubtree(context, state);
}
