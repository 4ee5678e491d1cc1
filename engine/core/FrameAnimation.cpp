/*
 * Turns the progress of a timed action into a picture index and tells the target only when the
 * step changes. init derives the length from the list, and start looks up the target and forgets
 * what was shown, so start has to come before update.
 */
#include "engine/core/FrameAnimation.h"

#include <cmath>

#include "engine/core/Node.h"

namespace engine {

AnimateFrames* AnimateFrames::create(std::vector<std::string> pictures, float secondsPerFrame,
                                     unsigned loops) {
    return createRef<AnimateFrames>(std::move(pictures), secondsPerFrame, loops);
}

bool AnimateFrames::init(std::vector<std::string> pictures, float secondsPerFrame, unsigned loops) {
    pictures_ = std::move(pictures);
    secondsPerFrame_ = secondsPerFrame > 0.0f ? secondsPerFrame : 0.0f;
    loops_ = loops;
    return initDuration(static_cast<float>(static_cast<double>(secondsPerFrame_) *
                                           static_cast<double>(pictures_.size()) * loops_));
}

void AnimateFrames::start(Node* target) {
    TimedAction::start(target);
    // A node of another kind gives null here; update then keeps count without showing anything.
    frameTarget_ = dynamic_cast<FrameTarget*>(target);
    shown_ = -1;
    shownStep_ = -1;
}

void AnimateFrames::update(float progress) {
    const long count = static_cast<long>(pictures_.size());
    const long steps = count * static_cast<long>(loops_);
    if (steps == 0) return;
    // At the end, or with a zero frame time, the last step counts: 3 pictures in 2 loops give step
    // 5, index 2.
    long step = steps - 1;
    if (progress < 1.0f && secondsPerFrame_ > 0.0f) {
        const double time = static_cast<double>(progress) * duration_;
        step = static_cast<long>(std::floor((time + kEndTolerance) / secondsPerFrame_));
        if (step >= steps) step = steps - 1;
    }
    if (step == shownStep_) return;
    shownStep_ = step;
    shown_ = step % count;
    if (frameTarget_) frameTarget_->showFrame(pictures_, static_cast<std::size_t>(shown_));
}

AnimateFrames* AnimateFrames::clone() const {
    return create(pictures_, secondsPerFrame_, loops_);
}

}  // namespace engine
