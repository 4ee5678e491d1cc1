#pragma once

#include "engine/core/Node.h"

namespace engine {

// A filled rectangle, by default as large as the design area. Its alpha is the node's opacity.
class LayerColor : public Node {
public:
    static LayerColor* create();
    static LayerColor* create(Rgba8 color);
    static LayerColor* create(Rgba8 color, float width, float height);
    bool init() override;
    bool init(Rgba8 color, float width, float height);

    void setFillColor(Rgba8 color);
    Rgba8 fillColor() const { return Rgba8(color(), opacity()); }

protected:
    void draw(DrawContext& context, const DrawState& state) override;
};

// A rectangle shaded from one colour at the bottom to another at the top.
class LayerGradient : public LayerColor {
public:
    using LayerColor::init;
    static LayerGradient* create(Rgba8 bottom, Rgba8 top);
    bool init(Rgba8 bottom, Rgba8 top);
    void setColors(Rgba8 bottom, Rgba8 top);

protected:
    void draw(DrawContext& context, const DrawState& state) override;

    Rgba8 bottom_;
    Rgba8 top_;
};

}  // namespace engine
