// The tracks of a skeleton node: what each plays, what waits in its queue, the mixes between
// animations, and the events and completions that playing them produces.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/ui/Skeleton.h"
#include "engine/ui/SkeletonData.h"

namespace engine {

// What an event key carries when playing reaches it.
struct SkeletonEvent {
    std::string name;
    int intValue = 0;
    float floatValue = 0;
    std::string stringValue;
    float time = 0;  // seconds into its animation
};

// Timing: a track's time starts at 0 when its animation starts and moves by each advance. An
// event at time t of an animation fires on the advance that reaches t (before < t <= after; the
// first advance also holds time 0), the same advance that poses the skeleton at t, once per pass
// of a loop; a pass ends (and the next pass's time-0 events fire) on the advance that reaches its
// end. A non-looping animation holds its last pose after its end. Mixing from one animation to
// another blends every property from the old animation's value to the new one's over the mix
// duration (discrete ones switch at once where the new animation keys them); the old animation
// keeps moving during the mix but fires no more events. Higher tracks are applied over lower ones:
// what a higher track keys replaces what the lower tracks set.
class SkeletonAnimationState {
public:
    using EventListener = std::function<void(int track, const SkeletonEvent& event)>;
    // `loopCount` is the number of passes completed so far (1 at the end of the first).
    using CompleteListener =
        std::function<void(int track, const std::string& animation, int loopCount)>;

    explicit SkeletonAnimationState(std::shared_ptr<const SkeletonData> data);
    ~SkeletonAnimationState();

    bool setAnimation(int track, const SkeletonAnimationData* animation, bool loop);
    bool addAnimation(int track, const SkeletonAnimationData* animation, bool loop, float delay);
    void clearTrack(int track);
    void clearTracks();

    void setMix(const std::string& from, const std::string& to, float duration);
    void setDefaultMix(float duration) { defaultMix_ = duration; }
    float mix(const std::string& from, const std::string& to) const;

    // Moves every track on by dt seconds, firing events and completions.
    void update(float dt);
    // Poses the skeleton: the setup pose, then every track from the lowest.
    void apply(Skeleton& skeleton) const;

    const SkeletonAnimationData* current(int track) const;
    float trackTime(int track) const;
    bool isLooping(int track) const;
    // Whether a mix into the track's current animation is still under way.
    bool isMixing(int track) const;
    int trackCount() const { return static_cast<int>(tracks_.size()); }

    void setEventListener(EventListener listener) { eventListener_ = std::move(listener); }
    void setCompleteListener(CompleteListener listener) { completeListener_ = std::move(listener); }

private:
    struct Entry;
    struct Notice;

    void advanceEntry(int track, double dt);
    static void advanceMix(Entry& entry, double dt);
    // Queues the events and completions the entry reaches moving from one of its times to another.
    void report(int track, Entry& entry, double from, double to);
    void applyEntry(const Entry& entry, SkeletonPose& pose) const;
    void applyMixed(const Entry& entry, SkeletonPose& pose, std::size_t depth) const;

    std::shared_ptr<const SkeletonData> data_;
    std::vector<std::unique_ptr<Entry>> tracks_;
    std::map<std::pair<std::string, std::string>, float> mixes_;
    float defaultMix_ = 0;
    EventListener eventListener_;
    CompleteListener completeListener_;
    std::vector<Notice> notices_;
    // Poses reused by mixes from frame to frame, one per depth of blending.
    mutable std::vector<SkeletonPose> scratch_;
};

}  // namespace engine
