#pragma once

// Builds one skeleton animation for the game: its parts are painted with cairo, packed into one
// atlas page, and written with the bones, slots and animations as the engine's skeleton data
// and atlas files (docs/formats/skeletons.md).

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "AssetWriter.h"
#include "Paint.h"

namespace assetgen {

class SkeletonRig {
public:
    // A key: time, value(s) and the curve to the next key ("linear", "stepped", "ease" for an
    // ease in-out, "out" for an ease out, "in" for an ease in).
    struct Key {
        double time;
        std::vector<double> value;
        std::string curve = "ease";
    };
    // Attachment or draw-order key: a name ("" = none).
    struct NameKey {
        double time;
        std::string name;
    };

    class Animation {
    public:
        Animation& rotate(const std::string& bone, std::vector<Key> keys);
        Animation& move(const std::string& bone, std::vector<Key> keys);
        Animation& scale(const std::string& bone, std::vector<Key> keys);
        Animation& color(const std::string& slot, std::vector<Key> keys);  // r, g, b, a 0..1
        Animation& alpha(const std::string& slot, std::vector<Key> keys);
        Animation& attach(const std::string& slot, std::vector<NameKey> keys);
        Animation& event(double time, const std::string& name);

    private:
        friend class SkeletonRig;
        struct Timeline {
            std::string target;
            bool ofBone;
            std::string property;
            std::vector<Key> keys;
            std::vector<NameKey> names;
        };
        std::string name_;
        double duration_ = 0;
        std::vector<Timeline> timelines_;
        std::vector<std::pair<double, std::string>> events_;
    };

    explicit SkeletonRig(std::string name) : name_(std::move(name)) {}

    // A picture part of width x height pixels, painted in its own canvas (origin top-left).
    void part(const std::string& name, int width, int height, std::function<void(Canvas&)> paint);
    void bone(const std::string& name, const std::string& parent, double x, double y,
              double rotation = 0, double scaleX = 1, double scaleY = 1);
    // A slot on the bone showing `attachment` (a part, centred at (x, y) of the bone, turned by
    // rotation). Slots are drawn in the order they are added.
    void slot(const std::string& name, const std::string& bone, const std::string& attachment,
              double x = 0, double y = 0, double rotation = 0, bool additive = false);
    // Another picture the slot can switch to.
    void alternative(const std::string& slot, const std::string& attachment, double x = 0,
                     double y = 0, double rotation = 0);
    void hideSlot(const std::string& slot);  // shows nothing in the setup pose
    void event(const std::string& name);
    Animation& animation(const std::string& name, double duration);

    int boneCount() const { return static_cast<int>(bones_.size()); }

    // Writes folder/NAME.png, folder/NAME.atlas and folder/NAME.json.
    bool write(AssetWriter& writer, const std::string& folder) const;

private:
    struct Part {
        std::string name;
        int width, height;
        std::function<void(Canvas&)> paint;
        int x = 0, y = 0;  // on the page
    };
    struct Bone {
        std::string name, parent;
        double x, y, rotation, scaleX, scaleY;
    };
    struct Attachment {
        std::string part;
        double x, y, rotation;
    };
    struct Slot {
        std::string name, bone;
        std::vector<Attachment> attachments;
        bool additive = false;
        bool hidden = false;
    };

    std::string name_;
    std::vector<Part> parts_;
    std::vector<Bone> bones_;
    std::vector<Slot> slots_;
    std::vector<std::string> events_;
    std::deque<Animation> animations_;  // references handed out stay valid
};

}  // namespace assetgen
