// One posed copy of a skeleton: each bone's local values and world transform, each slot's colour
// and attachment, and the draw order.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Color.h"
#include "engine/core/Transform2D.h"
#include "engine/ui/SkeletonData.h"

namespace engine {

struct SkeletonBonePose {
    float x = 0, y = 0;
    float rotation = 0;
    float scaleX = 1, scaleY = 1;
    float shearX = 0, shearY = 0;
};

struct SkeletonSlotPose {
    RgbaF color;
    int attachment = -1;
};

// The values animations write. Copyable, so a mix can blend two of them.
struct SkeletonPose {
    std::vector<SkeletonBonePose> bones;
    std::vector<SkeletonSlotPose> slots;
    std::vector<int> drawOrder;  // slot indices, back to front
};

class Skeleton {
public:
    explicit Skeleton(std::shared_ptr<const SkeletonData> data);

    const SkeletonData& data() const { return *data_; }
    const std::shared_ptr<const SkeletonData>& sharedData() const { return data_; }

    SkeletonPose& pose() { return pose_; }
    const SkeletonPose& pose() const { return pose_; }
    // The pose the data sets up, before any animation.
    const SkeletonPose& setupPose() const { return setup_; }
    void setToSetupPose() { pose_ = setup_; }
    // Changes which attachment this skeleton's setup pose shows in a slot (-1 none); animations
    // that key the slot still override it. False for an unknown slot or attachment.
    bool setSetupAttachment(int slot, int attachment);

    // Works out every bone's transform from the pose, parents first (the data lists parents
    // before their children).
    void updateWorldTransforms();
    // Bone space -> skeleton (node) space, as of the last updateWorldTransforms().
    const Transform2D& boneTransform(int bone) const { return world_[bone]; }
    // The local transform a bone pose stands for: translate, rotate, shear, scale.
    static Transform2D localTransform(const SkeletonBonePose& bone);

    // The corners of the slot's attachment in skeleton space; false when it shows none.
    bool attachmentCorners(int slot, Vec2 out[4]) const;
    // The bounds of every shown attachment in skeleton space (empty when none shows).
    Rect bounds() const;

private:
    std::shared_ptr<const SkeletonData> data_;
    SkeletonPose setup_;
    SkeletonPose pose_;
    std::vector<Transform2D> world_;
};

}  // namespace engine
