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

    // A screen that only plays its own idle animations while it waits for the player (the title)
    // may be shown at fewer pictures a second once the player has left it alone for a moment:
    // the game still steps at its full rate, so everything moves along the same paths, but a
    // window draws and shows only so many frames a second. Input brings the full rate back at
    // once. 0 (the default): always the full rate.
    void setRestingFramesPerSecond(int framesPerSecond) {
        restingFramesPerSecond_ = framesPerSecond;
    }
    int restingFramesPerSecond() const { return restingFramesPerSecond_; }

private:
    int restingFramesPerSecond_ = 0;
};

}  // namespace engine
