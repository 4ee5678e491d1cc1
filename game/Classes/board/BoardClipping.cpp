#include "board/BoardClipping.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "engine/core/Ref.h"
#include "engine/render/DrawContext.h"

namespace {

// Clips by scissor rectangles rather than a stencil: a board's cells are a handful of
// rectangles, and scissors cost nothing per pixel where a stencil needs two extra screen-sized
// passes every frame. Each child is drawn once per rectangle it overlaps, clipped to it.
class CellClippingNode : public engine::Node {
public:
    static CellClippingNode* create(std::vector<engine::Rect> rectangles) {
        return engine::createRef<CellClippingNode>(std::move(rectangles));
    }

    bool init(std::vector<engine::Rect> rectangles) {
        if (!Node::init()) return false;
        rectangles_ = std::move(rectangles);
        return true;
    }

protected:
    void drawSubtree(engine::DrawContext& context, const engine::DrawState& state) override {
        const std::uint8_t opacity = cascadesOpacity() ? state.opacity : 255;
        const engine::Rgb8 color = cascadesColor() ? state.color : engine::Rgb8::white();
        for (const engine::Rect& rectangle : rectangles_) {
            context.pushScissor(state.transform.apply(rectangle));
            for (engine::Node* child : children()) {
                if (rectangles_.size() == 1 || overlaps(child->boundingBox(), rectangle)) {
                    child->visit(context, state.transform, opacity, color);
                }
            }
            context.popScissor();
        }
    }

private:
    static bool overlaps(const engine::Rect& a, const engine::Rect& b) {
        return a.minX() < b.maxX() && b.minX() < a.maxX() && a.minY() < b.maxY() &&
               b.minY() < a.maxY();
    }

    std::vector<engine::Rect> rectangles_;
};

}  // namespace

namespace BoardClipping {

std::vector<engine::Rect> coverWithRectangles(const std::vector<engine::Rect>& cells) {
    // Rows by their bottom edge, each a sorted list of cells by their left edge.
    std::map<float, std::vector<engine::Rect>> rows;
    for (const engine::Rect& cell : cells) rows[cell.minY()].push_back(cell);
    std::vector<engine::Rect> runs;
    for (auto& [bottom, row] : rows) {
        std::sort(row.begin(), row.end(),
                  [](const auto& a, const auto& b) { return a.minX() < b.minX(); });
        for (const engine::Rect& cell : row) {
            if (!runs.empty() && runs.back().minY() == cell.minY() &&
                std::fabs(runs.back().maxX() - cell.minX()) < 0.01f &&
                runs.back().size.height == cell.size.height) {
                runs.back().size.width += cell.size.width;
            } else {
                runs.push_back(cell);
            }
        }
    }
    // A run continues a rectangle that ends just below it with the same left and right edges.
    std::vector<engine::Rect> rectangles;
    for (const engine::Rect& run : runs) {
        auto below = std::find_if(rectangles.begin(), rectangles.end(), [&](const engine::Rect& r) {
            return std::fabs(r.maxY() - run.minY()) < 0.01f &&
                   std::fabs(r.minX() - run.minX()) < 0.01f &&
                   std::fabs(r.maxX() - run.maxX()) < 0.01f;
        });
        if (below != rectangles.end()) {
            below->size.height += run.size.height;
        } else {
            rectangles.push_back(run);
        }
    }
    return rectangles;
}

engine::Node* createBallContainer(const std::vector<engine::Rect>& cells) {
    return CellClippingNode::create(coverWithRectangles(cells));
}

}  // namespace BoardClipping
