/*
 * Turns per-bone local values into world transforms and uses them to place the corners of slot
 * attachments. Two poses of the same shape are kept: a setup pose built from the data, and a
 * working pose that starts as its copy. Writing to the working pose moves no bone by itself:
 * attachmentCorners() and bounds() read the stored transforms, so updateWorldTransforms() has to
 * run between a change of bone values and those calls.
 */
#include "engine/ui/Skeleton.h"

#include <cmath>
#include <numbers>

namespace engine {

Skeleton::Skeleton(std::shared_ptr<const SkeletonData> data) : data_(std::move(data)) {
    setup_.bones.reserve(data_->bones.size());
    for (const SkeletonBoneData& bone : data_->bones) {
        setup_.bones.push_back(
            {bone.x, bone.y, bone.rotation, bone.scaleX, bone.scaleY, bone.shearX, bone.shearY});
    }
    setup_.slots.reserve(data_->slots.size());
    for (std::size_t i = 0; i < data_->slots.size(); ++i) {
        setup_.slots.push_back({data_->slots[i].color, data_->slots[i].attachment});
        setup_.drawOrder.push_back(static_cast<int>(i));
    }
    pose_ = setup_;
    world_.resize(data_->bones.size());
    updateWorldTransforms();
}

// Writes both poses, so the change shows at once and also survives a later setToSetupPose(). An
// attachment of -1 passes the check and empties the slot.
bool Skeleton::setSetupAttachment(int slot, int attachment) {
    if (slot < 0 || slot >= static_cast<int>(setup_.slots.size())) return false;
    const auto& attachments = data_->slots[slot].attachments;
    if (attachment < -1 || attachment >= static_cast<int>(attachments.size())) return false;
    setup_.slots[slot].attachment = attachment;
    pose_.slots[slot].attachment = attachment;
    return true;
}

Transform2D Skeleton::localTransform(const SkeletonBonePose& bone) {
    // Rotation and shear are clockwise degrees; in y-up space that is a negative angle. The x
    // axis turns by rotation + shearX, the y axis by rotation + shearY.
    constexpr float kRadians = std::numbers::pi_v<float> / 180;
    // A rotation of 90 without shear makes both angles -90 degrees, so at scale 1 the x axis
    // becomes (0, -1) and the y axis (1, 0).
    const float xAngle = -(bone.rotation + bone.shearX) * kRadians;
    const float yAngle = -(bone.rotation + bone.shearY) * kRadians;
    return {std::cos(xAngle) * bone.scaleX,
            std::sin(xAngle) * bone.scaleX,
            -std::sin(yAngle) * bone.scaleY,
            std::cos(yAngle) * bone.scaleY,
            bone.x,
            bone.y};
}

void Skeleton::updateWorldTransforms() {
    const auto& bones = data_->bones;
    for (std::size_t i = 0; i < bones.size(); ++i) {
        const Transform2D local = localTransform(pose_.bones[i]);
        // A parent placed after its child would be read here with its transform from the previous
        // call.
        world_[i] = bones[i].parent < 0 ? local : world_[bones[i].parent] * local;
    }
}

bool Skeleton::attachmentCorners(int slot, Vec2 out[4]) const {
    const SkeletonSlotPose& pose = pose_.slots[slot];
    if (pose.attachment < 0) return false;
    const SkeletonSlotData& data = data_->slots[slot];
    const SkeletonAttachmentData& attachment = data.attachments[pose.attachment];
    const Transform2D& bone = world_[data.bone];
    for (int corner = 0; corner < 4; ++corner) out[corner] = bone.apply(attachment.corners[corner]);
    return true;
}

Rect Skeleton::bounds() const {
    bool any = false;
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    Vec2 corners[4];
    for (std::size_t slot = 0; slot < pose_.slots.size(); ++slot) {
        if (!attachmentCorners(static_cast<int>(slot), corners)) continue;
        for (const Vec2& corner : corners) {
            // The first corner found seeds the limits; starting from 0 would stretch a box
            // spanning 10 to 20 back to 0.
            if (!any) {
                minX = maxX = corner.x;
                minY = maxY = corner.y;
                any = true;
            }
            minX = std::min(minX, corner.x);
            maxX = std::max(maxX, corner.x);
            minY = std::min(minY, corner.y);
            maxY = std::max(maxY, corner.y);
        }
    }
    return any ? Rect(minX, minY, maxX - minX, maxY - minY) : Rect();
}

}  // namespace engine
