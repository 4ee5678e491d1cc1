// A skeleton animation on screen: bones, slots and picture attachments posed by named animations
// on layered tracks, read from our own data and atlas files (see docs/formats/skeletons.md).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Node.h"
#include "engine/ui/Skeleton.h"
#include "engine/ui/SkeletonAnimationState.h"
#include "engine/ui/SkeletonData.h"

namespace engine {

// The skeleton's origin (where its root bones hang) is the node's position; it has no content
// size, so `boundingBox()` here measures the posed pictures instead of Node's content rectangle.
// It cascades its opacity and colour (a fade on the node fades every slot and any child), and
// moves its tracks in its per-frame update, so it plays the same in a window and headless: the
// same poses, the same events on the same frames.
//
//   auto* boss = SkeletonAnimation::createWithFile("boss_1.json", "boss_1.atlas", 1);
//   boss->setMix("bite", "animation", 0.2f);
//   boss->setAnimation(0, "animation", true);
//   boss->setEventListener([](int, const SkeletonEvent& event) { ... event.name ... });
class SkeletonAnimation : public Node {
public:
    using EventListener = SkeletonAnimationState::EventListener;
    using CompleteListener = SkeletonAnimationState::CompleteListener;

    // Reads the data and atlas files through the search paths; `scale` multiplies every length of
    // the data. Null when either is missing or damaged; the fault is logged, naming the file.
    static SkeletonAnimation* createWithFile(const std::string& dataFile,
                                             const std::string& atlasFile, float scale = 1);
    // A skeleton of data already read (nodes made from the same files can share it).
    static SkeletonAnimation* createWithData(std::shared_ptr<const SkeletonData> data);

    using Node::init;
    bool init(std::shared_ptr<const SkeletonData> data);

    const SkeletonData& data() const { return skeleton_->data(); }
    const Skeleton& skeleton() const { return *skeleton_; }

    // --- Animations ---------------------------------------------------------------------------
    bool hasAnimation(const std::string& name) const;
    std::vector<std::string> animationNames() const;
    // Seconds; 0 for an unknown animation.
    float animationDuration(const std::string& name) const;

    // --- Tracks -------------------------------------------------------------------------------
    // Tracks are numbered from 0; a higher track is applied over the lower ones.
    //
    // Plays the animation on the track from its start, dropping what waited in the track's queue
    // and mixing from what the track played (over the mix set for the pair). False, logged and
    // nothing changed for an unknown animation or a negative track.
    bool setAnimation(int track, const std::string& name, bool loop);
    // Queues the animation after the last one on the track: it starts `delay` seconds after that
    // one started, or with delay <= 0 when that one ends its pass under way (the end of a
    // non-looping animation). On an empty track it starts at once.
    bool addAnimation(int track, const std::string& name, bool loop, float delay = 0);
    // Seconds over which a change from one animation to the other blends (0: a cut).
    void setMix(const std::string& from, const std::string& to, float duration);
    // The mix for pairs with none of their own.
    void setDefaultMix(float duration);
    // Empties the track: what it set returns to the lower tracks' or the setup pose's values.
    void clearTrack(int track);
    void clearTracks();
    // The animation the track plays ("" when none) and its seconds since it started.
    std::string currentAnimation(int track) const;
    float trackTime(int track) const;

    // Multiplies the time every track moves by (1 normal, 0 frozen).
    void setTimeScale(float scale) { timeScale_ = scale; }
    float timeScale() const { return timeScale_; }

    // Hears every event key the tracks reach ("bite").
    void setEventListener(EventListener listener);
    // Hears every animation that ends a pass (each loop, or the end of a non-looping one).
    void setCompleteListener(CompleteListener listener);

    // --- Pose ---------------------------------------------------------------------------------
    // Back to the setup pose (the tracks go on and set their properties again on the next
    // advance).
    void setToSetupPose();
    // Shows the named attachment in the slot ("" shows none) wherever no playing animation keys
    // the slot's attachment. False when the slot or the attachment is unknown.
    bool setAttachment(const std::string& slot, const std::string& attachment);
    // A bone's origin in node space (to hang things on a hand); nothing for an unknown bone.
    std::optional<Vec2> bonePosition(const std::string& bone) const;
    // The posed pictures' bounds in node space, and in the parent's space like Node::boundingBox.
    Rect localBounds() const;
    Rect boundingBox() const;

    // Moves the tracks on by dt (times the time scale) and poses the skeleton. The per-frame
    // update calls it; tools and tests may call it directly on a node that is not running.
    void advance(float dt);
    void update(float dt) override;

protected:
    ~SkeletonAnimation() override;
    void draw(DrawContext& context, const DrawState& state) override;

private:
    void pose();

    std::unique_ptr<Skeleton> skeleton_;
    std::unique_ptr<SkeletonAnimationState> state_;
    float timeScale_ = 1;
    // Reused by draw() from frame to frame.
    std::vector<DrawContext::Vertex> vertices_;
    std::vector<int> indices_;
};

}  // namespace engine
