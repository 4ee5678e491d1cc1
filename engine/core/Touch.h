// One finger (or the mouse) on the screen, in design coordinates.
#pragma once

#include "engine/core/Geometry.h"

namespace engine {

enum class TouchPhase { Began, Moved, Ended, Cancelled };

class Touch {
public:
    Touch() = default;
    Touch(int id, Vec2 location)
        : id_(id), location_(location), previous_(location), start_(location) {}

    int id() const { return id_; }
    // Design coordinates (y up, origin at the lower-left of the design area).
    Vec2 location() const { return location_; }
    Vec2 previousLocation() const { return previous_; }
    Vec2 startLocation() const { return start_; }
    // Movement since the previous event of this touch.
    Vec2 delta() const { return location_ - previous_; }

    // Called by the dispatcher when the finger moves.
    void moveTo(Vec2 location) {
        previous_ = location_;
        location_ = location;
    }

private:
    int id_ = 0;
    Vec2 location_;
    Vec2 previous_;
    Vec2 start_;
};

}  // namespace engine
