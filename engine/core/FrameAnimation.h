// Frame-by-frame animation of a picture node, without core knowing about pictures.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "engine/core/Action.h"

namespace engine {

// Implemented by nodes that can show one picture of a list (the ui Sprite). The list is the
// same object for the whole animation, so an implementation may cache what it loads per name.
class FrameTarget {
public:
    virtual ~FrameTarget() = default;
    virtual void showFrame(const std::vector<std::string>& pictures, std::size_t index) = 0;
};

// Shows pictures[0], pictures[1], ... each for `secondsPerFrame`, `loops` times over; the action
// lasts pictures.size() * secondsPerFrame * loops. Frame i of a loop is shown from i *
// secondsPerFrame on; the last frame stays when it ends. On a node that is not a FrameTarget it
// only takes time.
class AnimateFrames : public TimedAction {
public:
    static AnimateFrames* create(std::vector<std::string> pictures, float secondsPerFrame,
                                 unsigned loops = 1);
    bool init(std::vector<std::string> pictures, float secondsPerFrame, unsigned loops);
    void start(Node* target) override;
    void update(float progress) override;
    // Showing a picture is only looks.
    double nextEventAt(double) const override { return duration_; }
    AnimateFrames* clone() const override;

    const std::vector<std::string>& pictures() const { return pictures_; }
    float secondsPerFrame() const { return secondsPerFrame_; }
    // The index last shown, or -1 before the first.
    long shownIndex() const { return shown_; }

private:
    std::vector<std::string> pictures_;
    float secondsPerFrame_ = 0.0f;
    unsigned loops_ = 1;
    FrameTarget* frameTarget_ = nullptr;
    long shown_ = -1;
    long shownStep_ = -1;  // loop * size + index, so a new loop re-shows frame 0
};

}  // namespace engine
