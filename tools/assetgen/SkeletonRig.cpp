/*
 * Collects the parts, bones, slots and animations of a skeleton in the order they are added and
 * turns them into files when write() runs. Until then paint callbacks are just stored, and the
 * bone, slot and part names that link entries stay unchecked strings. write() finds each part a
 * place on the page, paints it there, then writes the picture, the atlas and the skeleton text in
 * that order, stopping at the first that fails. The text is put together by hand from small
 * helpers. alternative() and hideSlot() search the slots added so far, so slot() has to come
 * before them.
 */
#include "SkeletonRig.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace assetgen {

namespace {

// The text goes between the quotes with no escaping, so names must not hold quotes, backslashes or
// line breaks, or the JSON would not parse.
std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// Keeps four significant digits and drops trailing zeros: 1.0 becomes 1, 124.8 stays as it is and
// 2.0 / 3 becomes 0.6667. Values closer together than that come out equal.
std::string number(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.4g", value);
    return buffer;
}

// The three named eases turn into arrays of four numbers. Other names pass through as strings, so
// a misspelt curve reaches the file without an error here.
std::string curve(const std::string& name) {
    if (name == "ease") return "[0.42, 0, 0.58, 1]";
    if (name == "out") return "[0, 0, 0.58, 1]";
    if (name == "in") return "[0.42, 0, 1, 1]";
    return quoted(name);  // linear, stepped
}

// A single value is written bare whatever the property, so alpha keys stay in 0..1. Several values
// become an array, and an empty list gives [].
std::string value(const std::vector<double>& values, const std::string& property) {
    if (values.size() == 1) return number(values[0]);
    if (property == "color") {
        // Colours are written as 0..255 components, as layouts write them.
        std::string text = "[";
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (i) text += ", ";
            // Adding 0.5 before the cut to int rounds to nearest: 0.92 gives 235.1, so 235. The
            // clamp catches inputs outside 0..1, such as 1.2, which gives 306 and is written as
            // 255.
            text += std::to_string(std::clamp(int(values[i] * 255 + 0.5), 0, 255));
        }
        return text + "]";
    }
    std::string text = "[";
    for (std::size_t i = 0; i < values.size(); ++i) text += (i ? ", " : "") + number(values[i]);
    return text + "]";
}

}  // namespace

// Each call adds a timeline of its own, so a second call for the same bone does not merge with the
// first. Keys are kept in the order given, without sorting; the flag true makes write() label the
// target as a bone.
SkeletonRig::Animation& SkeletonRig::Animation::rotate(const std::string& bone,
                                                       std::vector<Key> keys) {
    timelines_.push_back({bone, true, "rotation", std::move(keys), {}});
    return *this;
}

SkeletonRig::Animation& SkeletonRig::Animation::move(const std::string& bone,
                                                     std::vector<Key> keys) {
    timelines_.push_back({bone, true, "position", std::move(keys), {}});
    return *this;
}

SkeletonRig::Animation& SkeletonRig::Animation::scale(const std::string& bone,
                                                      std::vector<Key> keys) {
    timelines_.push_back({bone, true, "scale", std::move(keys), {}});
    return *this;
}

// The property name matters here: value() looks for "color" to turn the components into 0..255.
SkeletonRig::Animation& SkeletonRig::Animation::color(const std::string& slot,
                                                      std::vector<Key> keys) {
    timelines_.push_back({slot, false, "color", std::move(keys), {}});
    return *this;
}

SkeletonRig::Animation& SkeletonRig::Animation::alpha(const std::string& slot,
                                                      std::vector<Key> keys) {
    timelines_.push_back({slot, false, "alpha", std::move(keys), {}});
    return *this;
}

// Fills the name list and leaves the value keys empty; write() turns an empty name into null.
SkeletonRig::Animation& SkeletonRig::Animation::attach(const std::string& slot,
                                                       std::vector<NameKey> keys) {
    timelines_.push_back({slot, false, "attachment", {}, std::move(keys)});
    return *this;
}

SkeletonRig::Animation& SkeletonRig::Animation::event(double time, const std::string& name) {
    events_.emplace_back(time, name);
    return *this;
}

// The callback runs inside write(), possibly long after this call, so what it captures must still
// be alive then. Capturing by value is the simple way.
void SkeletonRig::part(const std::string& name, int width, int height,
                       std::function<void(Canvas&)> paint) {
    parts_.push_back({name, width, height, std::move(paint)});
}

void SkeletonRig::bone(const std::string& name, const std::string& parent, double x, double y,
                       double rotation, double scaleX, double scaleY) {
    bones_.push_back({name, parent, x, y, rotation, scaleX, scaleY});
}

// The attachment given here becomes the first in the slot's list, which write() uses for the setup
// pose.
void SkeletonRig::slot(const std::string& name, const std::string& bone,
                       const std::string& attachment, double x, double y, double rotation,
                       bool additive) {
    Slot slot{name, bone, {{attachment, x, y, rotation}}, additive};
    slots_.push_back(std::move(slot));
}

// An unknown slot name changes nothing and raises no error. Should several slots share the name,
// each of them gets the picture.
void SkeletonRig::alternative(const std::string& slot, const std::string& attachment, double x,
                              double y, double rotation) {
    for (Slot& candidate : slots_)
        if (candidate.name == slot) candidate.attachments.push_back({attachment, x, y, rotation});
}

// The attachments stay in the slot, so an attachment key can still show them during an animation.
void SkeletonRig::hideSlot(const std::string& slot) {
    for (Slot& candidate : slots_)
        if (candidate.name == slot) candidate.hidden = true;
}

void SkeletonRig::event(const std::string& name) {
    events_.push_back(name);
}

SkeletonRig::Animation& SkeletonRig::animation(const std::string& name, double duration) {
    // Growing a deque at its end leaves references to its elements valid, so a caller can keep
    // filling one animation after starting another.
    animations_.emplace_back();
    animations_.back().name_ = name;
    animations_.back().duration_ = duration;
    return animations_.back();
}

bool SkeletonRig::write(AssetWriter& writer, const std::string& folder) const {
    // Shelf packing, tallest parts first, with a gap so smooth scaling never bleeds a neighbour in.
    constexpr int kGap = 2;
    constexpr int kPageWidth = 1024;
    // A copy, because this method is const and the page positions are stored in the parts.
    std::vector<Part> parts = parts_;
    std::vector<std::size_t> order(parts.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Sorts indices rather than parts, so the atlas keeps the order in which parts were added. The
    // sort is stable, so parts of equal height are placed in that order too and the layout is
    // repeatable.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return parts[a].height > parts[b].height;
    });
    int x = kGap, y = kGap, shelf = 0, width = 0;
    for (std::size_t index : order) {
        Part& part = parts[index];
        // The gap on the right counts too: at x = 2 a part of 1020 still fits, as 2 + 1020 + 2 is
        // 1024, while 1021 moves to a new shelf.
        if (x + part.width + kGap > kPageWidth) {
            x = kGap;
            y += shelf + kGap;
            shelf = 0;
        }
        part.x = x;
        part.y = y;
        x += part.width + kGap;
        shelf = std::max(shelf, part.height);
        // x already includes the gap after the part, so the widest shelf gives the page width with
        // its right margin.
        width = std::max(width, x);
    }
    // For the fairy's nine parts one shelf is enough: the tallest is 140, so the height is 2 + 140
    // + 2 = 144, and the width adds up to 686.
    const int height = y + shelf + kGap;
    Canvas page(width, height);
    for (const Part& part : parts) {
        // A canvas per part clips the painting to the part's size and keeps its cairo settings
        // from reaching the next part.
        Canvas canvas(part.width, part.height);
        part.paint(canvas);
        cairo_surface_flush(canvas.surface());
        // The offset puts the part's top-left corner at its place. The paint covers the whole
        // page, but the source is transparent beyond the part, so its neighbours stay.
        cairo_set_source_surface(page.cr(), canvas.surface(), part.x, part.y);
        cairo_paint(page.cr());
    }
    const std::string base = folder.empty() ? name_ : folder + "/" + name_;
    if (!writer.writePicture(base + ".png", page)) return false;

    std::ostringstream atlas;
    // The page is named without the folder, since the picture is written next to the atlas.
    atlas << "{\"format\": \"bonbon-atlas\", \"version\": 1, \"pages\": [{\"file\": "
          << quoted(name_ + ".png") << ", \"regions\": [";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        atlas << (i ? ",\n  " : "\n  ") << "{\"name\": " << quoted(parts[i].name) << ", \"rect\": ["
              << parts[i].x << ", " << parts[i].y << ", " << parts[i].width << ", "
              << parts[i].height << "]}";
    }
    atlas << "]}]}\n";
    if (!writer.writeBytes(base + ".atlas", "skeleton", atlas.str())) return false;

    std::ostringstream data;
    data << "{\"format\": \"bonbon-skeleton\", \"version\": 1,\n\"bones\": [";
    for (std::size_t i = 0; i < bones_.size(); ++i) {
        const Bone& bone = bones_[i];
        data << (i ? ",\n  " : "\n  ") << "{\"name\": " << quoted(bone.name);
        // Values equal to the default are left out here and below: no parent, no rotation, a scale
        // of 1.
        if (!bone.parent.empty()) data << ", \"parent\": " << quoted(bone.parent);
        data << ", \"position\": [" << number(bone.x) << ", " << number(bone.y) << "]";
        if (bone.rotation != 0) data << ", \"rotation\": " << number(bone.rotation);
        if (bone.scaleX != 1 || bone.scaleY != 1)
            data << ", \"scale\": [" << number(bone.scaleX) << ", " << number(bone.scaleY) << "]";
        data << "}";
    }
    data << "],\n\"slots\": [";
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        const Slot& slot = slots_[i];
        data << (i ? ",\n  " : "\n  ") << "{\"name\": " << quoted(slot.name)
             << ", \"bone\": " << quoted(slot.bone);
        // slot() puts one attachment in the list from the start, so the first element exists. A
        // hidden slot leaves this entry out but still lists its pictures.
        if (!slot.hidden) data << ", \"attachment\": " << quoted(slot.attachments[0].part);
        if (slot.additive) data << ", \"blend\": \"additive\"";
        data << ", \"attachments\": [";
        for (std::size_t a = 0; a < slot.attachments.size(); ++a) {
            const Attachment& attachment = slot.attachments[a];
            data << (a ? ", " : "") << "{\"name\": " << quoted(attachment.part)
                 << ", \"position\": [" << number(attachment.x) << ", " << number(attachment.y)
                 << "]";
            if (attachment.rotation != 0) data << ", \"rotation\": " << number(attachment.rotation);
            data << "}";
        }
        data << "]}";
    }
    data << "],\n\"events\": [";
    for (std::size_t i = 0; i < events_.size(); ++i)
        data << (i ? ", " : "") << "{\"name\": " << quoted(events_[i]) << "}";
    data << "],\n\"animations\": [";
    for (std::size_t i = 0; i < animations_.size(); ++i) {
        const Animation& animation = animations_[i];
        data << (i ? ",\n  " : "\n  ") << "{\"name\": " << quoted(animation.name_)
             << ", \"duration\": " << number(animation.duration_) << ", \"timelines\": [";
        for (std::size_t t = 0; t < animation.timelines_.size(); ++t) {
            const auto& timeline = animation.timelines_[t];
            data << (t ? ",\n    " : "\n    ") << "{"
                 << (timeline.ofBone ? "\"bone\": " : "\"slot\": ") << quoted(timeline.target)
                 << ", \"property\": " << quoted(timeline.property) << ", \"keys\": [";
            // A timeline has either value keys or name keys, so one of this loop and the next
            // writes nothing.
            for (std::size_t k = 0; k < timeline.keys.size(); ++k) {
                const Key& key = timeline.keys[k];
                data << (k ? ", " : "") << "{\"time\": " << number(key.time)
                     << ", \"value\": " << value(key.value, timeline.property);
                // A missing curve means linear in the file, whereas a Key without a curve is
                // "ease" and is written out.
                if (key.curve != "linear") data << ", \"curve\": " << curve(key.curve);
                data << "}";
            }
            for (std::size_t k = 0; k < timeline.names.size(); ++k) {
                const NameKey& key = timeline.names[k];
                data << (k ? ", " : "") << "{\"time\": " << number(key.time)
                     << ", \"value\": " << (key.name.empty() ? "null" : quoted(key.name)) << "}";
            }
            data << "]}";
        }
        data << "]";
        if (!animation.events_.empty()) {
            data << ", \"events\": [";
            for (std::size_t e = 0; e < animation.events_.size(); ++e)
                data << (e ? ", " : "") << "{\"time\": " << number(animation.events_[e].first)
                     << ", \"name\": " << quoted(animation.events_[e].second) << "}";
            data << "]";
        }
        data << "}";
    }
    data << "]}\n";
    return writer.writeBytes(base + ".json", "skeleton", data.str());
}

}  // namespace assetgen
