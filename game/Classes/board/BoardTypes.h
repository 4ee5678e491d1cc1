#pragma once

// The board's enumerations, with the pictures of the ball kinds.

#include "model/BoardKinds.h"

namespace kBall::Util {
// "images/ball/red/ball" and so on; empty for the kinds that have no picture.
const char* getImagePrefix(Type type);
}  // namespace kBall::Util
