/*
 * Plays keyframe tracks on a node tree, one whole frame at a time. start resolves each track's
 * path to a node, beginPlay sets the range, and step turns elapsed time into frames that
 * applyFrame carries out. applyFrame asks valueAt for each track's value, writes it to the node,
 * then runs the event and end callbacks. The data is shared and const, so position, range, speed
 * and callbacks belong to each Timeline. Until start has run there are no resolved nodes, and
 * frames change nothing on screen.
 */
#include "engine/ui/Timeline.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/core/Node.h"
#include "engine/ui/Button.h"
#include "engine/ui/Sprite.h"

namespace engine {

// Progress runs from 0 to 1. The back curves leave that range on the way: backIn at 0.5 gives
// about -0.088. "none" has no curve here, since valueAt holds the key's value before asking for
// one.
float easeByName(const std::string& name, float t) {
    constexpr float pi = std::numbers::pi_v<float>;
    if (name == "sineIn") return 1 - std::cos(t * pi / 2);
    if (name == "sineOut") return std::sin(t * pi / 2);
    if (name == "sineInOut") return -0.5f * (std::cos(pi * t) - 1);
    if (name == "quadIn") return t * t;
    if (name == "quadOut") return t * (2 - t);
    if (name == "quadInOut") return t < 0.5f ? 2 * t * t : -1 + (4 - 2 * t) * t;
    if (name == "cubicIn") return t * t * t;
    if (name == "cubicOut") return 1 + (t - 1) * (t - 1) * (t - 1);
    if (name == "cubicInOut") {
        return t < 0.5f ? 4 * t * t * t : 1 + 4 * (t - 1) * (t - 1) * (t - 1);
    }
    if (name == "backIn") return t * t * (2.70158f * t - 1.70158f);
    if (name == "backOut") {
        const float u = t - 1;
        return u * u * (2.70158f * u + 1.70158f) + 1;
    }
    // Four parabolas that meet at height 1. The second spans 1/2.75 to 2/2.75 and dips to 0.75 at
    // its middle, 1.5/2.75.
    if (name == "bounceOut") {
        if (t < 1 / 2.75f) return 7.5625f * t * t;
        if (t < 2 / 2.75f) {
            t -= 1.5f / 2.75f;
            return 7.5625f * t * t + 0.75f;
        }
        if (t < 2.5f / 2.75f) {
            t -= 2.25f / 2.75f;
            return 7.5625f * t * t + 0.9375f;
        }
        t -= 2.625f / 2.75f;
        return 7.5625f * t * t + 0.984375f;
    }
    return t;
}

Timeline* Timeline::create(std::shared_ptr<const TimelineData> data) {
    return createRef<Timeline>(std::move(data));
}

bool Timeline::init(std::shared_ptr<const TimelineData> data) {
    // Null data is refused here, so the other methods use data_ without checking it.
    if (!data) return false;
    data_ = std::move(data);
    end_ = data_->duration;
    return true;
}

// Only the data carries over; the copy starts with default speed and range and with no callbacks.
Timeline* Timeline::clone() const {
    return create(data_);
}

// Walks one child name per path part. "panel/title" looks up "panel", then "title" below it. An
// empty path gives the target itself, empty parts are skipped, and a missing child gives null.
Node* Timeline::resolve(const std::string& path) const {
    Node* node = target_;
    std::size_t from = 0;
    while (node && from < path.size()) {
        const std::size_t slash = path.find('/', from);
        const std::string part =
            path.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
        if (!part.empty()) node = node->childByName(part);
        if (slash == std::string::npos) break;
        from = slash + 1;
    }
    return node;
}

void Timeline::start(Node* target) {
    Action::start(target);
    trackNodes_.clear();
    // Unresolved tracks keep a null entry so that indexes match data_->tracks. A node added later
    // under the same name is not picked up until start runs again.
    for (const auto& track : data_->tracks) trackNodes_.push_back(resolve(track.target));
}

bool Timeline::hasAnimation(const std::string& name) const {
    return animation(name) != nullptr;
}

// The first match wins when names repeat. The pointer refers into the shared data and must not
// outlive it.
const TimelineData::Animation* Timeline::animation(const std::string& name) const {
    for (const auto& animation : data_->animations) {
        if (animation.name == name) return &animation;
    }
    return nullptr;
}

bool Timeline::play(const std::string& name, bool loop) {
    const auto* info = animation(name);
    if (!info) return false;
    beginPlay(info->start, info->end, loop, name);
    return true;
}

void Timeline::gotoFrameAndPlay(int startFrame, bool loop) {
    gotoFrameAndPlay(startFrame, data_->duration, loop);
}

void Timeline::gotoFrameAndPlay(int startFrame, int endFrame, bool loop) {
    // The empty name means no animation-end callback runs for a plain frame range.
    beginPlay(startFrame, endFrame, loop, "");
}

void Timeline::beginPlay(int startFrame, int endFrame, bool loop, const std::string& name) {
    // With a duration of 60, a request for 50 to 200 becomes 50 to 60, and 30 to 10 becomes the
    // single frame 30.
    start_ = std::clamp(startFrame, 0, std::max(0, data_->duration));
    end_ = std::clamp(endFrame, start_, std::max(start_, data_->duration));
    loop_ = loop;
    playing_ = true;
    pending_ = 0;
    playingAnimation_ = name;
    current_ = start_;
    // The first frame shows at once, without waiting for a step. All state is set beforehand
    // because its callbacks may start another play, and a one-frame range already needs the name
    // here.
    applyFrame(current_, true);
}

// Range and loop flag stay as they were, so resume() carries on from this frame towards the same
// end.
void Timeline::gotoFrameAndPause(int frame) {
    playing_ = false;
    pending_ = 0;
    current_ = std::clamp(frame, 0, std::max(0, data_->duration));
    applyFrame(current_, false);
}

void Timeline::setAnimationEndCallback(const std::string& name, std::function<void()> callback) {
    animationEndCallbacks_[name] = std::move(callback);
}

void Timeline::step(float dt) {
    if (!playing_ || !target_) return;
    const double interval = 1.0 / data_->fps;
    pending_ += static_cast<double>(dt) * speed_;
    // Keep this timeline alive even if a callback stops it or removes its node.
    retain();
    // Leftover time stays in pending_ for the next step. At 60 fps a dt of 0.05 runs three frames;
    // the small tolerance keeps rounding from losing the third. playing_ is tested each round
    // because a callback may pause.
    while (playing_ && pending_ + 1e-6 >= interval) {
        pending_ -= interval;
        // Tested before advancing, so the end frame stays up for a full interval. A looping range
        // 0 to 2 shows 0, 1, 2, 0.
        if (current_ >= end_) {
            if (!loop_) {
                playing_ = false;
                break;
            }
            current_ = start_;
        } else {
            ++current_;
        }
        applyFrame(current_, true);
    }
    release();
}

bool Timeline::valueAt(const TimelineData::Track& track, int frame, TimelineData::Value* value) {
    if (track.keys.empty() || frame < track.keys.front().frame) return false;
    std::size_t index = 0;
    while (index + 1 < track.keys.size() && track.keys[index + 1].frame <= frame) ++index;
    // This is the last key at or before the frame; of several keys on one frame, the last counts.
    const auto& key = track.keys[index];
    if (index + 1 >= track.keys.size() || key.ease == "none" || key.frame == frame) {
        *value = key.value;
        return true;
    }
    const auto& next = track.keys[index + 1];
    // The next key lies after the frame, so the divisor is above zero. Linear keys 0 at frame 10
    // and 100 at frame 20 give t = 0.5 and the value 50 at frame 15.
    const float t = easeByName(key.ease, static_cast<float>(frame - key.frame) /
                                             static_cast<float>(next.frame - key.frame));
    auto mix = [t](float a, float b) { return a + (b - a) * t; };
    if (const float* a = std::get_if<float>(&key.value);
        a && std::holds_alternative<float>(next.value)) {
        *value = mix(*a, std::get<float>(next.value));
    } else if (const Vec2* a = std::get_if<Vec2>(&key.value);
               a && std::holds_alternative<Vec2>(next.value)) {
        const Vec2 b = std::get<Vec2>(next.value);
        *value = Vec2(mix(a->x, b.x), mix(a->y, b.y));
    } else if (const Rgb8* a = std::get_if<Rgb8>(&key.value);
               a && std::holds_alternative<Rgb8>(next.value)) {
        const Rgb8 b = std::get<Rgb8>(next.value);
        auto channel = [&](std::uint8_t x, std::uint8_t y) {
            return static_cast<std::uint8_t>(std::lround(mix(x, y)));
        };
        *value = Rgb8(channel(a->r, b.r), channel(a->g, b.g), channel(a->b, b.b));
    } else {
        *value = key.value;  // texts and switches change at their key
    }
    return true;
}

namespace {

// A value whose type does not suit the property is ignored. Scale accepts either a pair or one
// number for both axes.
void applyValue(Node* node, const std::string& property, const TimelineData::Value& value) {
    const float* number = std::get_if<float>(&value);
    const Vec2* pair = std::get_if<Vec2>(&value);
    if (property == "position" && pair) {
        node->setPosition(*pair);
    } else if (property == "scale") {
        if (pair) node->setScale(pair->x, pair->y);
        if (number) node->setScale(*number);
    } else if (property == "rotation" && number) {
        node->setRotation(*number);
    } else if (property == "opacity" && number) {
        // Clamped before narrowing because easing can overshoot: backOut from 0 to 255 is near 277
        // halfway, which would wrap in eight bits.
        node->setOpacity(static_cast<std::uint8_t>(std::clamp(std::lround(*number), 0L, 255L)));
    } else if (property == "color") {
        if (const Rgb8* color = std::get_if<Rgb8>(&value)) node->setColor(*color);
    } else if (property == "visible") {
        if (const bool* visible = std::get_if<bool>(&value)) node->setVisible(*visible);
    } else if (property == "anchor" && pair) {
        node->setAnchor(*pair);
    } else if (property == "zOrder" && number) {
        node->setZOrder(static_cast<int>(std::lround(*number)));
    } else if (property == "texture") {
        if (const std::string* file = std::get_if<std::string>(&value)) {
            if (auto* sprite = dynamic_cast<Sprite*>(node)) sprite->setTexture(*file);
            if (auto* image = dynamic_cast<ImageView*>(node)) image->loadTexture(*file);
            if (auto* button = dynamic_cast<Button*>(node)) button->loadTextureNormal(*file);
        }
    }
}

}  // namespace

void Timeline::applyFrame(int frame, bool withEvents) {
    for (std::size_t i = 0; i < data_->tracks.size() && i < trackNodes_.size(); ++i) {
        Node* node = trackNodes_[i];
        if (!node) continue;
        TimelineData::Value value;
        // Before a track's first key the node keeps the value it has.
        if (valueAt(data_->tracks[i], frame, &value))
            applyValue(node, data_->tracks[i].property, value);
    }
    // Events follow all the tracks, so a callback sees the finished frame.
    if (withEvents) {
        for (const auto& event : data_->events) {
            if (event.frame != frame) continue;
            if (frameEventCallback_) {
                // Looked up at delivery, unlike the track nodes; an unknown path falls back to the
                // root.
                Node* node = resolve(event.target);
                frameEventCallback_({event.name, frame, node ? node : target_});
            }
        }
    }
    if (frame == end_) {
        if (lastFrameCallback_) lastFrameCallback_();
        if (!playingAnimation_.empty()) {
            auto found = animationEndCallbacks_.find(playingAnimation_);
            if (found != animationEndCallbacks_.end() && found->second) found->second();
        }
    }
}

}  // namespace engine
