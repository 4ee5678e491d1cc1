/*
 * Plays named animations on a skeleton and draws the result as textured quads. The track state
 * holds what plays and how far it has got, the skeleton holds the pose, and pose() applies the
 * first to the second. Calls that change tracks or attachments pose straight away, while advance()
 * moves time on first and then poses. Drawing reads the skeleton's pose without touching the
 * tracks. Both objects are made in init(), so the other methods need it to have succeeded.
 */
#include "engine/ui/SkeletonAnimation.h"

#include "engine/core/RefPtr.h"
#include "engine/io/Log.h"

namespace engine {

SkeletonAnimation* SkeletonAnimation::createWithFile(const std::string& dataFile,
                                                     const std::string& atlasFile, float scale) {
    std::string error;
    auto data = SkeletonData::load(dataFile, atlasFile, scale, &error);
    if (!data) {
        Log::error("%s", error.c_str());
        return nullptr;
    }
    return createWithData(std::move(data));
}

SkeletonAnimation* SkeletonAnimation::createWithData(std::shared_ptr<const SkeletonData> data) {
    if (!data) return nullptr;
    return createRef<SkeletonAnimation>(std::move(data));
}

bool SkeletonAnimation::init(std::shared_ptr<const SkeletonData> data) {
    if (!data || !Node::init()) return false;
    // The skeleton takes a copy of the shared pointer before the state takes the original by move;
    // in the reverse order the skeleton would get an empty pointer.
    skeleton_ = std::make_unique<Skeleton>(data);
    state_ = std::make_unique<SkeletonAnimationState>(std::move(data));
    setCascadeOpacity(true);
    setCascadeColor(true);
    scheduleUpdate();
    return true;
}

SkeletonAnimation::~SkeletonAnimation() = default;

bool SkeletonAnimation::hasAnimation(const std::string& name) const {
    return data().findAnimation(name) != nullptr;
}

std::vector<std::string> SkeletonAnimation::animationNames() const {
    std::vector<std::string> names;
    for (const SkeletonAnimationData& animation : data().animations)
        names.push_back(animation.name);
    return names;
}

float SkeletonAnimation::animationDuration(const std::string& name) const {
    const SkeletonAnimationData* animation = data().findAnimation(name);
    return animation ? animation->duration : 0.0f;
}

bool SkeletonAnimation::setAnimation(int track, const std::string& name, bool loop) {
    const SkeletonAnimationData* animation = data().findAnimation(name);
    if (!animation || !state_->setAnimation(track, animation, loop)) {
        Log::error("skeleton %s: cannot play \"%s\" on track %d%s", data().name.c_str(),
                   name.c_str(), track, animation ? "" : ": no such animation");
        return false;
    }
    // Applies the changed track to the skeleton now rather than at the next update.
    pose();
    return true;
}

bool SkeletonAnimation::addAnimation(int track, const std::string& name, bool loop, float delay) {
    const SkeletonAnimationData* animation = data().findAnimation(name);
    if (!animation || !state_->addAnimation(track, animation, loop, delay)) {
        Log::error("skeleton %s: cannot queue \"%s\" on track %d%s", data().name.c_str(),
                   name.c_str(), track, animation ? "" : ": no such animation");
        return false;
    }
    pose();
    return true;
}

void SkeletonAnimation::setMix(const std::string& from, const std::string& to, float duration) {
    state_->setMix(from, to, duration);
}

void SkeletonAnimation::setDefaultMix(float duration) {
    state_->setDefaultMix(duration);
}

void SkeletonAnimation::clearTrack(int track) {
    state_->clearTrack(track);
    pose();
}

void SkeletonAnimation::clearTracks() {
    state_->clearTracks();
    pose();
}

std::string SkeletonAnimation::currentAnimation(int track) const {
    const SkeletonAnimationData* animation = state_->current(track);
    return animation ? animation->name : std::string();
}

float SkeletonAnimation::trackTime(int track) const {
    return state_->trackTime(track);
}

void SkeletonAnimation::setEventListener(EventListener listener) {
    state_->setEventListener(std::move(listener));
}

void SkeletonAnimation::setCompleteListener(CompleteListener listener) {
    state_->setCompleteListener(std::move(listener));
}

void SkeletonAnimation::setToSetupPose() {
    skeleton_->setToSetupPose();
    // Resetting the pose copies only local values, so the bone transforms must be worked out
    // again, or drawing and bonePosition() would still use the old ones.
    skeleton_->updateWorldTransforms();
}

bool SkeletonAnimation::setAttachment(const std::string& slot, const std::string& attachment) {
    const int slotIndex = data().findSlot(slot);
    if (slotIndex < 0) return false;
    // An index of -1 can mean two things here: an empty name asks for no attachment and goes on,
    // while an unknown name fails the next check and leaves the slot as it was.
    const int attachmentIndex =
        attachment.empty() ? -1 : data().slots[slotIndex].findAttachment(attachment);
    if (!attachment.empty() && attachmentIndex < 0) return false;
    skeleton_->setSetupAttachment(slotIndex, attachmentIndex);
    pose();
    return true;
}

std::optional<Vec2> SkeletonAnimation::bonePosition(const std::string& bone) const {
    const int index = data().findBone(bone);
    if (index < 0) return std::nullopt;
    return skeleton_->boneTransform(index).apply(Vec2());
}

Rect SkeletonAnimation::localBounds() const {
    return skeleton_->bounds();
}

Rect SkeletonAnimation::boundingBox() const {
    return nodeToParentTransform().apply(localBounds());
}

void SkeletonAnimation::pose() {
    state_->apply(*skeleton_);
}

void SkeletonAnimation::advance(float dt) {
    // A listener may remove this node from its parent (a one-shot effect that ends itself).
    RefPtr<SkeletonAnimation> keep(this);
    // A time scale of 0.5 turns a dt of 0.02 into 0.01 for the tracks. Listeners can run in this
    // call, and pose() still needs the members afterwards, hence the reference held above.
    state_->update(dt * timeScale_);
    pose();
}

void SkeletonAnimation::update(float dt) {
    advance(dt);
}

void SkeletonAnimation::draw(DrawContext& context, const DrawState& state) {
    const SkeletonData& skeletonData = data();
    const SkeletonPose& current = skeleton_->pose();
    vertices_.clear();
    indices_.clear();
    Texture* batchTexture = nullptr;
    BlendMode batchBlend = BlendMode::Normal;
    auto flush = [&] {
        // Nothing is sent for an empty batch, which covers the first texture change and a skeleton
        // with nothing visible.
        if (!vertices_.empty())
            context.drawTriangles(batchTexture, vertices_, indices_, state.transform, batchBlend);
        vertices_.clear();
        indices_.clear();
    };
    const RgbaF tint(state.color, state.alpha());
    Vec2 corners[4];
    for (const int slot : current.drawOrder) {
        if (!skeleton_->attachmentCorners(slot, corners)) continue;
        const SkeletonSlotData& slotData = skeletonData.slots[slot];
        const SkeletonAttachmentData& attachment =
            slotData.attachments[current.slots[slot].attachment];
        const RgbaF& slotColor = current.slots[slot].color;
        // Node, slot and attachment colours multiply per channel: alphas of 0.5, 0.5 and 1 give
        // 0.25.
        const RgbaF color(
            tint.r * slotColor.r * attachment.color.r, tint.g * slotColor.g * attachment.color.g,
            tint.b * slotColor.b * attachment.color.b, tint.a * slotColor.a * attachment.color.a);
        // Dropped before the batch test, so an invisible slot does not split a batch.
        if (color.a <= 0) continue;
        Texture* texture = skeletonData.atlas.pages[attachment.page].get();
        // Slots of one page and one blend go out in a single draw call.
        if (texture != batchTexture || slotData.blend != batchBlend) {
            // The waiting quads must go out before the batch values change, since flush() reads
            // them by reference. Only neighbours in the draw order merge: pages A, B, A take three
            // calls, which keeps the back-to-front order.
            flush();
            batchTexture = texture;
            batchBlend = slotData.blend;
        }
        const Rgba8 packed = color.toRgba8();
        // Taken before the four vertices are added: the second quad of a batch has base 4 and the
        // indices 4, 5, 6, 4, 6, 7.
        const int base = static_cast<int>(vertices_.size());
        for (int corner = 0; corner < 4; ++corner)
            vertices_.push_back({corners[corner], packed, attachment.uvs[corner]});
        indices_.insert(indices_.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
    // Sends the last batch, which no later change of texture or blend would push out.
    flush();
}

}  // namespace engine
