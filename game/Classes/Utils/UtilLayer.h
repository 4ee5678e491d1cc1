// Layers that stop touches from reaching what lies below them.
#pragma once

#include "engine/core/Color.h"
#include "engine/ui/LayerColor.h"

class UtilLayer {
public:
    // A full-screen colour layer that claims and swallows every touch.
    static engine::LayerColor* createInvalidTouchLayer(engine::Rgba8 colour);
};
