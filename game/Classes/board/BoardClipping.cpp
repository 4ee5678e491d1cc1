#include "board/BoardClipping.h"

#include "engine/core/Ref.h"
#include "engine/render/DrawContext.h"
#include "engine/ui/ClippingNode.h"

namespace {

// Draws every cell of the mask in one batch of triangles.
class CellMaskNode : public engine::Node {
public:
    static CellMaskNode* create(const std::vector<engine::Rect>& cells) {
        return engine::createRef<CellMaskNode>(cells);
    }

    bool init(const std::vector<engine::Rect>& cells) {
        if (!Node::init()) return false;
        const engine::Rgba8 white(255, 255, 255, 255);
        for (const engine::Rect& cell : cells) {
            const int first = static_cast<int>(vertices_.size());
            const float left = cell.origin.x;
            const float bottom = cell.origin.y;
            const float right = left + cell.size.width;
            const float top = bottom + cell.size.height;
            vertices_.push_back({{left, bottom}, white, {0, 1}});
            vertices_.push_back({{right, bottom}, white, {1, 1}});
            vertices_.push_back({{right, top}, white, {1, 0}});
            vertices_.push_back({{left, top}, white, {0, 0}});
            for (int corner : {0, 1, 2, 0, 2, 3}) indices_.push_back(first + corner);
        }
        return true;
    }

protected:
    void draw(engine::DrawContext& context, const engine::DrawState& state) override {
        if (!vertices_.empty()) {
            context.drawTriangles(nullptr, vertices_, indices_, state.transform,
                                  engine::BlendMode::Normal);
        }
    }

private:
    std::vector<engine::DrawContext::Vertex> vertices_;
    std::vector<int> indices_;
};

}  // namespace

namespace BoardClipping {

engine::Node* createBallContainer(const std::vector<engine::Rect>& cells) {
    auto* container = engine::ClippingNode::create(CellMaskNode::create(cells));
    // Every pixel of a cell counts, however it was drawn.
    container->setAlphaThreshold(1.0f);
    return container;
}

}  // namespace BoardClipping
