#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/render/Window.h"

namespace engine {

// Runs the game in a window: mouse input goes to the Director's touch dispatcher through its
// show-all mapping, the Director steps, and the scene on screen is drawn with the fade curtain on
// top. Frames are paced to a steady rate (60 per second by default) with fixed time steps, so the
// game runs the same as under Director::step in tests.
class FrameLoop {
public:
    explicit FrameLoop(Window& window, int framesPerSecond = 60);
    ~FrameLoop();

    // One frame now: events, step(dt), draw, present. False once the window should close (closed
    // by the user, or Director::requestEnd).
    bool runFrame(float dt);
    // The same without showing the result, so the back buffer can still be read (tests).
    bool advanceFrame(float dt);
    // Runs frames at the steady rate until the window closes or the Director asks to end;
    // `perFrame` runs before each frame. Returns the number of frames run.
    std::uint64_t run(const std::function<void()>& perFrame = {});

    // Seconds each of the last frames took to handle and draw (not counting the wait), for
    // measuring.
    const std::vector<double>& frameTimes() const { return frameTimes_; }
    void clearFrameTimes() { frameTimes_.clear(); }

private:
    void syncFrameSize();
    // Events and step(dt) without drawing: the frames an unchanged screen is not drawn for.
    bool stepFrame(float dt);
    void recordFrameTime(std::uint64_t begin);

    Window& window_;
    int framesPerSecond_;
    std::vector<double> frameTimes_;
};

}  // namespace engine
