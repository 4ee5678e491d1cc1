#include "engine/ui/SkeletonAnimationState.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// Track times are sums of frame steps (1/60 s as a float is a hair over 1/60), so a key that
// falls exactly on a frame boundary is judged with this much slack: it fires on the same frame
// however the steps rounded.
constexpr double kSlack = 1e-4;
constexpr int kMaxTracks = 32;
constexpr int kMaxQueued = 64;
// A tiny looping animation stepped by a long frame would otherwise fire thousands of passes.
constexpr double kMaxPassesPerStep = 64;

float lerp(float from, float to, float alpha) {
    return from + (to - from) * alpha;
}

// Blends angles the short way round, so a mix from 350 to 10 degrees turns 20, not 340.
float lerpAngle(float from, float to, float alpha) {
    float delta = std::fmod(to - from, 360.0f);
    if (delta > 180) delta -= 360;
    if (delta < -180) delta += 360;
    return from + delta * alpha;
}

}  // namespace

struct SkeletonAnimationState::Entry {
    const SkeletonAnimationData* animation = nullptr;
    bool loop = false;
    double time = 0;       // seconds since it started
    bool started = false;  // has moved at least once
    // Mixing from the entry it replaced.
    std::unique_ptr<Entry> from;
    double mixTime = 0;
    double mixDuration = 0;
    // The entry queued after this one, and the time of this one at which it starts.
    std::unique_ptr<Entry> next;
    double startAt = 0;

    double duration() const { return animation->duration; }
    // The animation's own time for a track time.
    float localTime(double trackTime) const {
        const double length = duration();
        if (length <= 0) return 0;
        if (!loop) return static_cast<float>(std::min(trackTime, length));
        return static_cast<float>(std::fmod(trackTime, length));
    }
};

// One event or completion waiting to be heard once the tracks have moved.
struct SkeletonAnimationState::Notice {
    int track = 0;
    bool complete = false;
    SkeletonEvent event;    // events
    std::string animation;  // completions
    int passes = 0;
};

SkeletonAnimationState::SkeletonAnimationState(std::shared_ptr<const SkeletonData> data)
    : data_(std::move(data)) {}

SkeletonAnimationState::~SkeletonAnimationState() = default;

bool SkeletonAnimationState::setAnimation(int track, const SkeletonAnimationData* animation,
                                          bool loop) {
    if (!animation || track < 0 || track >= kMaxTracks) return false;
    if (static_cast<int>(tracks_.size()) <= track) tracks_.resize(track + 1);
    auto entry = std::make_unique<Entry>();
    entry->animation = animation;
    entry->loop = loop;
    if (std::unique_ptr<Entry>& current = tracks_[track]) {
        const float duration = mix(current->animation->name, animation->name);
        if (duration > 0) {
            current->next.reset();
            // Changes quicker than the mixes keep at most two blends under way.
            if (current->from) current->from->from.reset();
            entry->from = std::move(current);
            entry->mixDuration = duration;
        }
    }
    tracks_[track] = std::move(entry);
    return true;
}

bool SkeletonAnimationState::addAnimation(int track, const SkeletonAnimationData* animation,
                                          bool loop, float delay) {
    if (!animation || track < 0 || track >= kMaxTracks) return false;
    if (static_cast<int>(tracks_.size()) <= track || !tracks_[track])
        return setAnimation(track, animation, loop);
    Entry* last = tracks_[track].get();
    int queued = 0;
    while (last->next) {
        last = last->next.get();
        if (++queued >= kMaxQueued) return false;
    }
    auto entry = std::make_unique<Entry>();
    entry->animation = animation;
    entry->loop = loop;
    const double length = last->duration();
    if (delay > 0) {
        last->startAt = delay;
    } else if (last->loop && length > 0) {
        // The end of the pass under way (the first one when `last` has not started yet).
        last->startAt = length * (std::floor(last->time / length + kSlack) + 1);
    } else {
        last->startAt = length;
    }
    last->next = std::move(entry);
    return true;
}

void SkeletonAnimationState::clearTrack(int track) {
    if (track >= 0 && track < static_cast<int>(tracks_.size())) tracks_[track].reset();
}

void SkeletonAnimationState::clearTracks() {
    tracks_.clear();
}

void SkeletonAnimationState::setMix(const std::string& from, const std::string& to,
                                    float duration) {
    mixes_[{from, to}] = std::isfinite(duration) ? std::max(0.0f, duration) : 0.0f;
}

float SkeletonAnimationState::mix(const std::string& from, const std::string& to) const {
    auto found = mixes_.find({from, to});
    return found == mixes_.end() ? defaultMix_ : found->second;
}

void SkeletonAnimationState::report(int track, Entry& entry, double from, double to) {
    const double length = entry.duration();
    // A moment fires on the step that reaches it: from < t <= to. The first step of an entry
    // also holds its time 0.
    const double low = entry.started ? from + kSlack : -kSlack - 1;
    const double high = to + kSlack;
    entry.started = true;
    if (high <= low) return;
    const auto& keys = entry.animation->events;
    auto reached = [&](double at) { return at > low && at <= high; };
    auto fire = [&](const SkeletonEventKey& key, double at) {
        if (!reached(at)) return;
        Notice notice;
        notice.track = track;
        notice.event.name = key.values.name;
        notice.event.intValue = key.values.intValue;
        notice.event.floatValue = key.values.floatValue;
        notice.event.stringValue = key.values.stringValue;
        notice.event.time = key.time;
        notices_.push_back(std::move(notice));
    };
    auto complete = [&](int passes) {
        Notice notice;
        notice.track = track;
        notice.complete = true;
        notice.animation = entry.animation->name;
        notice.passes = passes;
        notices_.push_back(std::move(notice));
    };
    if (!entry.loop || length <= 0) {
        for (const SkeletonEventKey& key : keys) fire(key, key.time);
        if (reached(length)) complete(1);
        return;
    }
    const double first = std::max(0.0, std::floor(low / length));
    const double last = std::floor(high / length);
    // Counted in whole steps: far along a tiny animation, adding one to a pass number this large
    // would not change it, and the loop would never end.
    const double begin = std::max(first, last - kMaxPassesPerStep);
    const int passes = static_cast<int>(std::min(last - begin, kMaxPassesPerStep)) + 1;
    for (int step = 0; step < passes; ++step) {
        const double pass = begin + step;
        const double start = pass * length;
        for (const SkeletonEventKey& key : keys) fire(key, start + key.time);
        if (reached(start + length)) complete(static_cast<int>(pass) + 1);
    }
}

void SkeletonAnimationState::advanceEntry(int track, double dt) {
    Entry* entry = tracks_[track].get();
    double remaining = dt;
    while (entry) {
        advanceMix(*entry, remaining);
        const double before = entry->time;
        const double after = before + remaining;
        if (!entry->next || after < entry->startAt - kSlack) {
            report(track, *entry, before, after);
            entry->time = after;
            return;
        }
        // The queued entry takes over within this step; it gets the rest of the step.
        const double handover = std::max(before, entry->startAt);
        report(track, *entry, before, handover);
        entry->time = handover;
        remaining = std::max(0.0, after - handover);
        std::unique_ptr<Entry> next = std::move(entry->next);
        std::unique_ptr<Entry>& slot = tracks_[track];
        const float duration = mix(entry->animation->name, next->animation->name);
        if (duration > 0) {
            slot->from.reset();
            next->from = std::move(slot);
            next->mixDuration = duration;
        }
        slot = std::move(next);
        entry = slot.get();
    }
}

void SkeletonAnimationState::advanceMix(Entry& entry, double dt) {
    if (!entry.from) return;
    advanceMix(*entry.from, dt);
    entry.from->time += dt;
    entry.mixTime += dt;
    if (entry.mixTime >= entry.mixDuration - kSlack) entry.from.reset();
}

void SkeletonAnimationState::update(float dt) {
    if (!(dt > 0) || !std::isfinite(dt)) return;
    for (int track = 0; track < static_cast<int>(tracks_.size()); ++track) {
        if (tracks_[track]) advanceEntry(track, dt);
    }
    if (notices_.empty()) return;
    // Heard only now, so a listener may change the tracks freely, and through copies, so it may
    // also replace the listeners.
    std::vector<Notice> notices;
    notices.swap(notices_);
    const EventListener events = eventListener_;
    const CompleteListener completions = completeListener_;
    for (const Notice& notice : notices) {
        if (notice.complete) {
            if (completions) completions(notice.track, notice.animation, notice.passes);
        } else if (events) {
            events(notice.track, notice.event);
        }
    }
}

void SkeletonAnimationState::applyEntry(const Entry& entry, SkeletonPose& pose) const {
    using Property = SkeletonTimeline::Property;
    const float time = entry.localTime(entry.time);
    const auto& bones = data_->bones;
    float value[4];
    for (const SkeletonTimeline& timeline : entry.animation->timelines) {
        switch (timeline.property) {
            case Property::Rotation:
                timeline.valueAt(time, value);
                pose.bones[timeline.target].rotation = bones[timeline.target].rotation + value[0];
                break;
            case Property::Position:
                timeline.valueAt(time, value);
                pose.bones[timeline.target].x = bones[timeline.target].x + value[0];
                pose.bones[timeline.target].y = bones[timeline.target].y + value[1];
                break;
            case Property::Scale:
                timeline.valueAt(time, value);
                pose.bones[timeline.target].scaleX = bones[timeline.target].scaleX * value[0];
                pose.bones[timeline.target].scaleY = bones[timeline.target].scaleY * value[1];
                break;
            case Property::Shear:
                timeline.valueAt(time, value);
                pose.bones[timeline.target].shearX = bones[timeline.target].shearX + value[0];
                pose.bones[timeline.target].shearY = bones[timeline.target].shearY + value[1];
                break;
            case Property::Color:
                timeline.valueAt(time, value);
                pose.slots[timeline.target].color = RgbaF(value[0], value[1], value[2], value[3]);
                break;
            case Property::Alpha:
                timeline.valueAt(time, value);
                pose.slots[timeline.target].color.a = value[0];
                break;
            case Property::Attachment: {
                const int key = timeline.keyAt(time);
                if (key >= 0)
                    pose.slots[timeline.target].attachment = static_cast<int>(timeline.values[key]);
                break;
            }
            case Property::DrawOrder: {
                const int key = timeline.keyAt(time);
                if (key < 0) break;
                const std::vector<int>& order = timeline.orders[key];
                if (order.empty()) {
                    for (std::size_t i = 0; i < pose.drawOrder.size(); ++i)
                        pose.drawOrder[i] = static_cast<int>(i);
                } else {
                    pose.drawOrder = order;
                }
                break;
            }
        }
    }
}

void SkeletonAnimationState::applyMixed(const Entry& entry, SkeletonPose& pose,
                                        std::size_t depth) const {
    if (!entry.from) {
        applyEntry(entry, pose);
        return;
    }
    // pose holds what lies below (lower tracks or the setup pose); blend from the old entry's
    // pose over it to the new entry's pose over it.
    if (scratch_.size() <= depth) scratch_.resize(depth + 1);
    SkeletonPose& to = scratch_[depth];
    to = pose;
    applyEntry(entry, to);
    applyMixed(*entry.from, pose, depth + 1);
    const float alpha = entry.mixDuration > 0
                            ? static_cast<float>(std::min(1.0, entry.mixTime / entry.mixDuration))
                            : 1.0f;
    for (std::size_t i = 0; i < pose.bones.size(); ++i) {
        SkeletonBonePose& bone = pose.bones[i];
        const SkeletonBonePose& target = to.bones[i];
        bone.x = lerp(bone.x, target.x, alpha);
        bone.y = lerp(bone.y, target.y, alpha);
        bone.rotation = lerpAngle(bone.rotation, target.rotation, alpha);
        bone.scaleX = lerp(bone.scaleX, target.scaleX, alpha);
        bone.scaleY = lerp(bone.scaleY, target.scaleY, alpha);
        bone.shearX = lerpAngle(bone.shearX, target.shearX, alpha);
        bone.shearY = lerpAngle(bone.shearY, target.shearY, alpha);
    }
    for (std::size_t i = 0; i < pose.slots.size(); ++i) {
        RgbaF& color = pose.slots[i].color;
        const RgbaF& target = to.slots[i].color;
        color = RgbaF(lerp(color.r, target.r, alpha), lerp(color.g, target.g, alpha),
                      lerp(color.b, target.b, alpha), lerp(color.a, target.a, alpha));
    }
    // Pictures and the draw order cannot blend: where the new animation keys them, it shows its
    // own at once.
    for (const SkeletonTimeline& timeline : entry.animation->timelines) {
        if (timeline.property == SkeletonTimeline::Property::Attachment) {
            pose.slots[timeline.target].attachment = to.slots[timeline.target].attachment;
        } else if (timeline.property == SkeletonTimeline::Property::DrawOrder) {
            pose.drawOrder = to.drawOrder;
        }
    }
}

void SkeletonAnimationState::apply(Skeleton& skeleton) const {
    skeleton.setToSetupPose();
    for (const auto& entry : tracks_) {
        if (entry) applyMixed(*entry, skeleton.pose(), 0);
    }
    skeleton.updateWorldTransforms();
}

const SkeletonAnimationData* SkeletonAnimationState::current(int track) const {
    if (track < 0 || track >= static_cast<int>(tracks_.size()) || !tracks_[track]) return nullptr;
    return tracks_[track]->animation;
}

float SkeletonAnimationState::trackTime(int track) const {
    return current(track) ? static_cast<float>(tracks_[track]->time) : 0.0f;
}

bool SkeletonAnimationState::isLooping(int track) const {
    return current(track) && tracks_[track]->loop;
}

bool SkeletonAnimationState::isMixing(int track) const {
    return current(track) && tracks_[track]->from != nullptr;
}

}  // namespace engine
