// The ball container of the board: balls show only over the cells that exist.
#pragma once

#include <vector>

#include "engine/core/Geometry.h"
#include "engine/core/Node.h"

namespace BoardClipping {

// A container that draws its children only over the given cell rectangles (in its own space,
// which is the board's): a ball falling through a hole, or entering from above a spawner, is
// hidden until it reaches a cell. Headless it is drawn by nobody and costs nothing.
engine::Node* createBallContainer(const std::vector<engine::Rect>& cells);

// The cells joined into few rectangles that cover exactly the same area: runs along each row,
// then runs of equal extent in neighbouring rows merged. A board without holes is one rectangle.
std::vector<engine::Rect> coverWithRectangles(const std::vector<engine::Rect>& cells);

}  // namespace BoardClipping
