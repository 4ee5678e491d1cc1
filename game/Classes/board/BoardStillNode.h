// The board's still parts — the sky behind it, its tiles and its frame — as one picture.
#pragma once

#include "board/PlayStageNode.h"
#include "engine/core/Node.h"
#include "engine/ui/RenderTexture.h"

// Sits at the bottom of the board (so it shakes with it) and, the first time it is drawn in a
// window, draws what lies behind the board on screen, the cell tiles and the frame into one
// picture, hides the tiles and frame pieces it replaced and shows the picture instead. The frame
// lies outside the cells, where balls are clipped away, so drawing it under the balls changes
// nothing on screen. Without a window nothing is baked and the board draws as it always does.
class BoardStillNode : public engine::Node {
public:
    // `behind` draws what the screen shows behind the board (the backdrop's still nodes).
    static BoardStillNode* create(PlayStageNode* board, engine::Node* behind);
    bool init(PlayStageNode* board, engine::Node* behind);

    // The board's area it covers, in the board's space: the cells and a margin for the frame.
    engine::Rect area() const { return area_; }
    bool isBaked() const { return picture_ != nullptr; }

protected:
    void drawSubtree(engine::DrawContext& context, const engine::DrawState& state) override;

private:
    bool bake(engine::DrawContext& context);

    PlayStageNode* board_ = nullptr;  // the parent
    engine::Node* behind_ = nullptr;  // a node of the scene
    engine::Rect area_;
    engine::RenderTexture* picture_ = nullptr;  // a child
    bool tried_ = false;
};
