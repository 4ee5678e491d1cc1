// The root of a screen's node tree.
#pragma once

#include "engine/core/Node.h"

namespace engine {

// A scene covers the design area: its content size is the Director's visible size and its origin
// is the lower-left corner of the design area, so scene space is world space.
class Scene : public Node {
public:
    static Scene* create();
    bool init() override;
};

}  // namespace engine
