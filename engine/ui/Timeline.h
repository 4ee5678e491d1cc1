#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "engine/core/Action.h"
#include "engine/core/Color.h"
#include "engine/core/Geometry.h"

namespace engine {

class Node;

// A layout's animation data, shared by every Timeline made from the same file.
struct TimelineData {
    using Value = std::variant<bool, float, Vec2, Rgb8, std::string>;
    struct Key {
        int frame = 0;
        Value value;
        std::string ease = "linear";  // how the segment from this key to the next one moves
    };
    struct Track {
        std::string target;     // name path from the layout's root ("" is the root)
        std::string property;   // position, scale, rotation, opacity, color, visible, anchor,
                                // zOrder, texture
        std::vector<Key> keys;  // sorted by frame
    };
    struct Event {
        int frame = 0;
        std::string name;
        std::string target;
    };
    struct Animation {
        std::string name;
        int start = 0;
        int end = 0;
    };
    float fps = 60;
    int duration = 0;  // the last frame
    std::vector<Animation> animations;
    std::vector<Track> tracks;
    std::vector<Event> events;  // sorted by frame
};

// An event key of a timeline, delivered when the frame is reached.
struct FrameEvent {
    std::string name;
    int frame = 0;
    Node* node = nullptr;  // the event's target node (the root when it names none)
};

// Plays a layout's timeline on the layout's root: run it with root->runAction(timeline), then
// play an animation by name or a frame range. Each frame (1/fps seconds) sets the animated
// properties of the tracks' nodes as the keys say and delivers the frame's events, in order;
// a frame is never skipped, even when a long step covers several. A looping range shows its end
// frame and then starts over at its first frame.
class Timeline : public Action {
public:
    static Timeline* create(std::shared_ptr<const TimelineData> data);
    bool init(std::shared_ptr<const TimelineData> data);

    void start(Node* target) override;
    void step(float dt) override;
    bool isDone() const override { return false; }
    Timeline* clone() const override;

    bool hasAnimation(const std::string& name) const;
    const TimelineData::Animation* animation(const std::string& name) const;
    // False (and nothing changes) when there is no such animation.
    bool play(const std::string& name, bool loop);
    void gotoFrameAndPlay(int startFrame, int endFrame, bool loop);
    void gotoFrameAndPlay(int startFrame, bool loop = true);
    void gotoFrameAndPause(int frame);
    void pause() { playing_ = false; }
    void resume() { playing_ = true; }
    bool isPlaying() const { return playing_; }
    int currentFrame() const { return current_; }
    int startFrame() const { return start_; }
    int endFrame() const { return end_; }
    int duration() const { return data_->duration; }
    void setTimeSpeed(float speed) { speed_ = speed; }
    float timeSpeed() const { return speed_; }

    void setFrameEventCallback(std::function<void(const FrameEvent&)> callback) {
        frameEventCallback_ = std::move(callback);
    }
    // Called each time the end frame of the playing range is reached.
    void setLastFrameCallback(std::function<void()> callback) {
        lastFrameCallback_ = std::move(callback);
    }
    // Called when the named animation reaches its end frame.
    void setAnimationEndCallback(const std::string& name, std::function<void()> callback);

    // The value a track has at a frame (for tools and tests); false before its first key.
    static bool valueAt(const TimelineData::Track& track, int frame, TimelineData::Value* value);

private:
    void beginPlay(int startFrame, int endFrame, bool loop, const std::string& name);
    void applyFrame(int frame, bool withEvents);
    Node* resolve(const std::string& path) const;

    std::shared_ptr<const TimelineData> data_;
    std::vector<Node*> trackNodes_;  // per track, resolved when started
    int current_ = 0;
    int start_ = 0;
    int end_ = 0;
    bool loop_ = false;
    bool playing_ = false;
    double pending_ = 0;
    float speed_ = 1;
    std::string playingAnimation_;
    std::function<void(const FrameEvent&)> frameEventCallback_;
    std::function<void()> lastFrameCallback_;
    std::map<std::string, std::function<void()>> animationEndCallbacks_;
};

// The easing curves the layout format names ("linear", "none", "sineIn", "quadOut", ...);
// an unknown name is linear.
float easeByName(const std::string& name, float progress);

}  // namespace engine
