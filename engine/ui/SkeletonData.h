// A skeleton's setup and animations as read from its data and atlas files
// (docs/formats/skeletons.md): shared, read-only, by every skeleton node made from the same files.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Color.h"
#include "engine/core/Geometry.h"
#include "engine/render/DrawContext.h"
#include "engine/render/Texture.h"

namespace engine {

// The pictures a skeleton is cut from: pages (whole pictures) and named regions of them.
struct SkeletonAtlas {
    struct Region {
        std::string name;
        int page = 0;
        Rect rect;  // in page pixels, origin top-left
    };
    std::vector<TexturePtr> pages;
    std::vector<Region> regions;

    const Region* findRegion(const std::string& name) const;

    // Finds a page's picture by the file name the atlas gives. The default looks beside the atlas
    // file first, then through the search paths.
    using PageLoader = std::function<TexturePtr(const std::string& pageFile, std::string* error)>;

    // Reads an atlas text; `fileName` is only for messages and for finding the pages beside it.
    // False with the fault in `error` (the caller names the file).
    static bool parse(const std::string& text, const std::string& fileName,
                      const PageLoader& loader, SkeletonAtlas* atlas, std::string* error);
};

// How a key's value moves towards the next key's.
struct SkeletonCurve {
    enum class Kind { Linear, Stepped, Bezier };
    Kind kind = Kind::Linear;
    // Bezier control points of the segment normalised to (0, 0)..(1, 1); x1 and x2 in [0, 1].
    float x1 = 0, y1 = 0, x2 = 1, y2 = 1;

    // Progress 0..1 along the segment's time -> progress 0..1 of its value.
    float apply(float progress) const;
};

struct SkeletonBoneData {
    std::string name;
    int parent = -1;  // index of a bone listed earlier; -1 for a root
    float x = 0, y = 0;
    float rotation = 0;  // degrees, clockwise like node rotations
    float scaleX = 1, scaleY = 1;
    float shearX = 0, shearY = 0;  // degrees, clockwise: turn the x and the y axis apart
    float length = 0;              // for tools that draw bones
};

struct SkeletonAttachmentData {
    std::string name;
    int region = -1;  // in the atlas
    int page = 0;
    // The picture's corners in its bone's space (bottom-left, bottom-right, top-right, top-left)
    // and their texture coordinates, worked out once when the data is read.
    Vec2 corners[4];
    Vec2 uvs[4];
    RgbaF color;
};

struct SkeletonSlotData {
    std::string name;
    int bone = 0;
    RgbaF color;
    BlendMode blend = BlendMode::Normal;
    int attachment = -1;  // shown in the setup pose; index into `attachments`, -1 none
    std::vector<SkeletonAttachmentData> attachments;

    int findAttachment(const std::string& name) const;
};

struct SkeletonEventData {
    std::string name;
    int intValue = 0;
    float floatValue = 0;
    std::string stringValue;
};

// One animated property of one bone or slot, or the draw order, with its keys sorted by time.
struct SkeletonTimeline {
    enum class Property { Rotation, Position, Scale, Shear, Color, Alpha, Attachment, DrawOrder };
    Property property = Property::Rotation;
    int target = 0;  // bone (rotation, position, scale, shear) or slot (color, alpha, attachment)
    std::vector<float> times;
    // Numeric properties: `width()` values per key. Attachment: the attachment index (-1 for
    // none). Draw order: one slot index per slot per key (empty = back to the setup order).
    std::vector<float> values;
    std::vector<std::vector<int>> orders;
    std::vector<SkeletonCurve> curves;  // per key: from it to the next

    // Numbers per key: 1 rotation and alpha, 2 position, scale and shear, 4 colour, 0 otherwise.
    int width() const;
    bool isDiscrete() const {
        return property == Property::Attachment || property == Property::DrawOrder;
    }
    // The key in force at `time` (the last at or before it), -1 before the first key.
    int keyAt(float time) const;
    // The numeric value at `time` into out[0..width()); before the first key, the first key's.
    void valueAt(float time, float* out) const;
};

struct SkeletonEventKey {
    float time = 0;
    int event = 0;             // index into the data's events
    SkeletonEventData values;  // the event's defaults, with this key's own values over them
};

struct SkeletonAnimationData {
    std::string name;
    float duration = 0;
    std::vector<SkeletonTimeline> timelines;
    std::vector<SkeletonEventKey> events;  // sorted by time
};

class SkeletonData {
public:
    std::string name;  // the data file, for messages
    std::vector<SkeletonBoneData> bones;
    std::vector<SkeletonSlotData> slots;  // in setup draw order
    std::vector<SkeletonEventData> events;
    std::vector<SkeletonAnimationData> animations;
    SkeletonAtlas atlas;

    int findBone(const std::string& name) const;
    int findSlot(const std::string& name) const;
    int findEvent(const std::string& name) const;
    const SkeletonAnimationData* findAnimation(const std::string& name) const;

    // Reads both files through the search paths. `scale` multiplies every length (positions,
    // picture sizes, translation keys). Null with the fault in `error`, which names the file.
    static std::shared_ptr<const SkeletonData> load(const std::string& dataFile,
                                                    const std::string& atlasFile, float scale,
                                                    std::string* error);
    // The same from texts already read; `dataName` is only for messages.
    static std::shared_ptr<const SkeletonData> parse(const std::string& dataText,
                                                     const std::string& dataName,
                                                     SkeletonAtlas atlas, float scale,
                                                     std::string* error);
};

}  // namespace engine
