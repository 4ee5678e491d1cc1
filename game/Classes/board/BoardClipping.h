// The ball container of the board: balls show only over the cells that exist.
#pragma once

#include <vector>

#include "engine/core/Geometry.h"
#include "engine/core/Node.h"

namespace BoardClipping {

// A clipping node whose mask is the given cell rectangles (in the container's space, which is
// the board's). A ball falling through a hole, or entering from above a spawner, is hidden until
// it reaches a cell. Headless it is drawn by nobody and costs nothing.
engine::Node* createBallContainer(const std::vector<engine::Rect>& cells);

}  // namespace BoardClipping
