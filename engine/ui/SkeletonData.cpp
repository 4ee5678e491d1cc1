// Reading skeleton data and atlas files. Everything a file says is checked here, once, so a
// skeleton that loads can be played and drawn without further checks: indices are in range, key
// times are sorted, numbers are finite and of sane size.
#include "engine/ui/SkeletonData.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "engine/core/JsonReader.h"
#include "engine/io/FileUtils.h"
#include "engine/render/TextureCache.h"
#include "engine/ui/JsonColor.h"

namespace engine {

namespace {

using Json = rapidjson::Value;

// Bounds on what a file may ask for, far above what any of our skeletons needs, so a damaged or
// hostile file cannot make the game allocate or loop without end.
constexpr std::size_t kMaxFileBytes = 8 * 1024 * 1024;
// The count limits below are handed to list(), which refuses a longer list before any of its
// entries is read.
constexpr std::size_t kMaxBones = 512;
constexpr std::size_t kMaxSlots = 512;
constexpr std::size_t kMaxAttachmentsPerSlot = 64;
constexpr std::size_t kMaxEvents = 256;
constexpr std::size_t kMaxAnimations = 256;
constexpr std::size_t kMaxTimelines = 4096;
constexpr std::size_t kMaxKeys = 200000;  // over all timelines of a file
constexpr std::size_t kMaxPages = 32;
// Applied twice: to the region list of one page, and to the sum over all pages of the atlas.
constexpr std::size_t kMaxRegions = 4096;
constexpr std::size_t kMaxNameLength = 200;
// Checked on the number as the file writes it, before the load scale is applied. With the largest
// scale of 1000 a position can reach 1e9, which a float still holds.
constexpr float kMaxMagnitude = 1.0e6f;
// In seconds. It bounds key times as well as a duration the file states itself.
constexpr float kMaxTime = 3600;

// Thrown inside this file only; parse() turns it into the error text.
struct ReadError {
    // The whole text, with the place in the file already in front of it.
    std::string message;
};

// Ends the reading of the file by throwing, so the code after a failed check may rely on what was
// checked. An empty `where` stands for the file as a whole and leaves out the prefix; otherwise
// the text reads like: bones[2] "arm": "length" must be a number.
[[noreturn]] void fail(const std::string& where, const std::string& what) {
    throw ReadError{where.empty() ? what : where + ": " + what};
}

std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// The pointer leads into the document and lasts no longer than it. An entry holding null counts as
// present, so nullptr means the name is absent. `object` must be a JSON object, which is why the
// readers check IsObject() before they ask for members.
const Json* member(const Json& object, const char* name) {
    auto found = object.FindMember(name);
    return found == object.MemberEnd() ? nullptr : &found->value;
}

// The limits are tested on the double, before narrowing: a value such as 1e300 does not fit a
// float. The test for finite numbers is needed beside the magnitude test, because a comparison
// with NaN is false and would let it through.
float finite(const Json& value, const std::string& where, const std::string& what) {
    if (!value.IsNumber()) fail(where, what + " must be a number");
    const double number = value.GetDouble();
    if (!std::isfinite(number) || std::fabs(number) > kMaxMagnitude)
        fail(where, what + " is out of range");
    return static_cast<float>(number);
}

// The fallback stands in for an absent entry only. One that is present with the wrong type, null
// included, is an error.
float number(const Json& object, const char* name, const std::string& where, float fallback) {
    const Json* value = member(object, name);
    return value ? finite(*value, where, quoted(name)) : fallback;
}

// The fallback replaces the pair as a whole; a list with one number is refused, not filled up from
// it.
Vec2 pair(const Json& object, const char* name, const std::string& where, Vec2 fallback) {
    const Json* value = member(object, name);
    if (!value) return fallback;
    if (!value->IsArray() || value->Size() != 2) fail(where, quoted(name) + " must be [x, y]");
    return {finite((*value)[0], where, quoted(name)), finite((*value)[1], where, quoted(name))};
}

// `required` asks for presence only: an entry that is there but empty comes back as an empty
// string, which callers such as the reading of "parent" treat as not given.
std::string text(const Json& object, const char* name, const std::string& where,
                 const std::string& fallback = "", bool required = false) {
    const Json* value = member(object, name);
    if (!value) {
        if (required) fail(where, quoted(name) + " is missing");
        return fallback;
    }
    if (!value->IsString()) fail(where, quoted(name) + " must be a string");
    // The length counts bytes of UTF-8, so a name in accented letters reaches the limit with fewer
    // characters.
    if (value->GetStringLength() > kMaxNameLength) fail(where, quoted(name) + " is too long");
    return std::string(value->GetString(), value->GetStringLength());
}

// An absent list reads as an empty one, so callers loop over the result without a test of their
// own. The reference leads either into the document or to the shared empty list, so the document
// must outlive its use.
const Json& list(const Json& object, const char* name, const std::string& where,
                 std::size_t limit) {
    static const Json empty(rapidjson::kArrayType);
    const Json* value = member(object, name);
    if (!value) return empty;
    if (!value->IsArray()) fail(where, quoted(name) + " must be a list");
    if (value->Size() > limit)
        fail(where, quoted(name) + " has more than " + std::to_string(limit) + " entries");
    return *value;
}

// Used directly for the values of colour keys, where the JSON value is already at hand; the
// overload below looks up a named entry first.
RgbaF colour(const Json& value, const std::string& where, const std::string& what) {
    Rgba8 parsed;
    if (!parseJsonColor(value, &parsed))
        fail(where, what + " must be [r, g, b], [r, g, b, a], \"#RRGGBB\" or \"#RRGGBBAA\"");
    return RgbaF(parsed);
}

RgbaF colour(const Json& object, const char* name, const std::string& where) {
    const Json* value = member(object, name);
    return value ? colour(*value, where, quoted(name)) : RgbaF();
}

// The size is tested before parsing, so an oversized text costs no parsing work. Once this
// returns, the document is an object and member() may be used on it.
void parseDocument(rapidjson::Document& document, const std::string& text) {
    if (text.size() > kMaxFileBytes) fail("", "the file is larger than 8 MB");
    // Iterative parsing and a bound on the depth: deeply nested input cannot exhaust the stack.
    const rapidjson::ParseResult parsed =
        engine::json::parse<rapidjson::kParseIterativeFlag>(document, text);
    if (!parsed) fail("", "not JSON: " + engine::json::describe(parsed));
    if (!document.IsObject()) fail("", "the top level must be an object");
}

// A page file may only name a picture beside the atlas or below that folder.
bool isSafePageName(const std::string& name) {
    // Refuses an absolute path and any backslash, then tests the name piece by piece between
    // slashes.
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string::npos) return false;
    std::size_t start = 0;
    // The `<=` gives a name ending in a slash one more, empty piece, which is refused. For "a/"
    // the second round starts at 2, the size of the name, and finds nothing there. "a/b.png"
    // yields "a" and "b.png", then start is 8, past the size of 7, and the loop ends.
    while (start <= name.size()) {
        const std::size_t end = std::min(name.find('/', start), name.size());
        const std::string part = name.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        start = end + 1;
    }
    return true;
}

// Used when the caller of SkeletonAtlas::parse gives no loader of its own. On failure it returns
// null and puts a short reason in `error`, which the caller joins to the page's name.
TexturePtr loadPageBeside(const std::string& atlasFile, const std::string& pageFile,
                          std::string* error) {
    const std::string atlasPath = FileUtils::shared().fullPathFor(atlasFile);
    const std::size_t slash = atlasPath.rfind('/');
    // The slash is kept with the folder: "ui/hero.json" and "hero.png" give "ui/hero.png". An
    // atlas path without a slash leaves the page name as it is.
    const std::string beside =
        slash == std::string::npos ? pageFile : atlasPath.substr(0, slash + 1) + pageFile;
    // A picture next to the atlas wins; if there is none, the page name is tried by itself through
    // FileUtils.
    const std::string path = FileUtils::shared().isFileExist(beside) ? beside : pageFile;
    if (!FileUtils::shared().isFileExist(path)) {
        *error = "no such file";
        return nullptr;
    }
    TexturePtr texture = TextureCache::shared().get(path);
    if (!texture) *error = "not a picture";
    return texture;
}

// An absent curve and "linear" both return the curve as constructed, which is therefore relied on
// to be linear.
SkeletonCurve readCurve(const Json& key, const std::string& where) {
    SkeletonCurve curve;
    const Json* value = member(key, "curve");
    if (!value) return curve;
    if (value->IsString()) {
        const std::string name = value->GetString();
        if (name == "linear") return curve;
        if (name == "stepped") {
            curve.kind = SkeletonCurve::Kind::Stepped;
            return curve;
        }
        fail(where, "\"curve\" must be \"linear\", \"stepped\" or [x1, y1, x2, y2]");
    }
    if (!value->IsArray() || value->Size() != 4)
        fail(where, "\"curve\" must be \"linear\", \"stepped\" or [x1, y1, x2, y2]");
    curve.kind = SkeletonCurve::Kind::Bezier;
    // The y values are not held to 0..1 as the x values are, so a curve may swing past the next
    // key's value and come back.
    curve.x1 = finite((*value)[0], where, "\"curve\"");
    curve.y1 = finite((*value)[1], where, "\"curve\"");
    curve.x2 = finite((*value)[2], where, "\"curve\"");
    curve.y2 = finite((*value)[3], where, "\"curve\"");
    // Control points outside 0..1 in time would make the curve turn back on itself.
    if (curve.x1 < 0 || curve.x1 > 1 || curve.x2 < 0 || curve.x2 > 1)
        fail(where, "the curve's x1 and x2 must lie between 0 and 1");
    return curve;
}

// Ties the name a file uses to the property it keys, and tells where the timeline's target is
// looked up: among the bones when `ofBone` is set, otherwise among the slots. The draw order has
// no target, and readTimeline handles it before it looks at `ofBone`.
struct PropertyName {
    const char* name;
    SkeletonTimeline::Property property;
    bool ofBone;
};
constexpr PropertyName kProperties[] = {
    {"rotation", SkeletonTimeline::Property::Rotation, true},
    {"position", SkeletonTimeline::Property::Position, true},
    {"scale", SkeletonTimeline::Property::Scale, true},
    {"shear", SkeletonTimeline::Property::Shear, true},
    {"color", SkeletonTimeline::Property::Color, false},
    {"alpha", SkeletonTimeline::Property::Alpha, false},
    {"attachment", SkeletonTimeline::Property::Attachment, false},
    {"drawOrder", SkeletonTimeline::Property::DrawOrder, false},
};

// Fills a SkeletonData from a parsed document, turning names into indices as it goes. A failure
// leaves by exception with the data partly filled, so the caller must drop that data. The atlas
// has to be in place beforehand, since attachments look up their regions and page sizes in it.
class DataReader {
public:
    DataReader(SkeletonData& data, float scale) : data_(data), scale_(scale) {}

    // The order matters: slots name bones, and animations name bones, slots and events, so what is
    // named must already be in data_ when the name is looked up.
    void read(const Json& top) {
        readBones(list(top, "bones", "", kMaxBones));
        if (data_.bones.empty()) fail("", "a skeleton needs at least one bone");
        readEvents(list(top, "events", "", kMaxEvents));
        readSlots(list(top, "slots", "", kMaxSlots));
        readAnimations(list(top, "animations", "", kMaxAnimations));
    }

private:
    void readBones(const Json& bones) {
        for (rapidjson::SizeType i = 0; i < bones.Size(); ++i) {
            const Json& entry = bones[i];
            std::string where = "bones[" + std::to_string(i) + "]";
            if (!entry.IsObject()) fail(where, "must be an object");
            SkeletonBoneData bone;
            bone.name = text(entry, "name", where, "", true);
            where += " " + quoted(bone.name);
            if (data_.findBone(bone.name) >= 0) fail(where, "a second bone of that name");
            const std::string parent = text(entry, "parent", where);
            if (!parent.empty()) {
                // Parents come first, so the bones form a tree and pose in one pass.
                bone.parent = data_.findBone(parent);
                // The bone being read joins data_.bones at the end of its round, so a bone that
                // names itself or a later one gets -1 here and fails. That rules out cycles.
                if (bone.parent < 0)
                    fail(where, "parent " + quoted(parent) + " is not a bone listed before it");
            }
            const Vec2 position = pair(entry, "position", where, {});
            // The load scale applies to lengths alone: position and length take it, while angles
            // and scale factors do not. With a scale of 0.5 a position of [100, 40] becomes 50,
            // 20.
            bone.x = position.x * scale_;
            bone.y = position.y * scale_;
            bone.rotation = number(entry, "rotation", where, 0);
            const Vec2 scale = pair(entry, "scale", where, {1, 1});
            bone.scaleX = scale.x;
            bone.scaleY = scale.y;
            const Vec2 shear = pair(entry, "shear", where, {});
            bone.shearX = shear.x;
            bone.shearY = shear.y;
            bone.length = number(entry, "length", where, 0) * scale_;
            data_.bones.push_back(std::move(bone));
        }
    }

    void readEvents(const Json& events) {
        for (rapidjson::SizeType i = 0; i < events.Size(); ++i) {
            std::string where = "events[" + std::to_string(i) + "]";
            if (!events[i].IsObject()) fail(where, "must be an object");
            SkeletonEventData event;
            event.name = text(events[i], "name", where, "", true);
            where += " " + quoted(event.name);
            if (data_.findEvent(event.name) >= 0) fail(where, "a second event of that name");
            readEventValues(events[i], where, &event);
            data_.events.push_back(std::move(event));
        }
    }

    // Serves both the declaration of an event and a key that fires it. A field the entry leaves
    // out keeps what `event` already holds, so the caller decides the defaults by what it passes
    // in.
    static void readEventValues(const Json& entry, const std::string& where,
                                SkeletonEventData* event) {
        if (const Json* value = member(entry, "int")) {
            // IsInt() refuses numbers written with a fraction, even 1.0, and those outside the
            // range of a 32-bit int, so GetInt() loses nothing.
            if (!value->IsInt()) fail(where, "\"int\" must be a whole number");
            event->intValue = value->GetInt();
        }
        event->floatValue = number(entry, "float", where, event->floatValue);
        event->stringValue = text(entry, "string", where, event->stringValue);
    }

    void readSlots(const Json& slots) {
        for (rapidjson::SizeType i = 0; i < slots.Size(); ++i) {
            const Json& entry = slots[i];
            std::string where = "slots[" + std::to_string(i) + "]";
            if (!entry.IsObject()) fail(where, "must be an object");
            SkeletonSlotData slot;
            slot.name = text(entry, "name", where, "", true);
            where += " " + quoted(slot.name);
            if (data_.findSlot(slot.name) >= 0) fail(where, "a second slot of that name");
            const std::string bone = text(entry, "bone", where, "", true);
            slot.bone = data_.findBone(bone);
            if (slot.bone < 0) fail(where, "bone " + quoted(bone) + " is unknown");
            slot.color = colour(entry, "color", where);
            // An absent entry reads as "normal", which leaves the slot's blend at its initial
            // value.
            const std::string blend = text(entry, "blend", where, "normal");
            if (blend == "additive") {
                slot.blend = BlendMode::Additive;
            } else if (blend != "normal") {
                fail(where, "\"blend\" must be \"normal\" or \"additive\"");
            }
            // The attachments come before the entry that picks the one shown at first, because
            // that name is looked up among them. Each call gets the slot with those read so far,
            // which is how a repeated name is noticed.
            const Json& attachments = list(entry, "attachments", where, kMaxAttachmentsPerSlot);
            for (rapidjson::SizeType a = 0; a < attachments.Size(); ++a)
                slot.attachments.push_back(readAttachment(
                    attachments[a], where + " attachments[" + std::to_string(a) + "]", slot));
            const std::string shown = text(entry, "attachment", where);
            // With no name given, slot.attachment keeps its initial value.
            if (!shown.empty()) {
                slot.attachment = slot.findAttachment(shown);
                if (slot.attachment < 0)
                    fail(where, "attachment " + quoted(shown) + " is not one of the slot's");
            }
            data_.slots.push_back(std::move(slot));
        }
    }

    // Works out the picture's four corners in the space of its bone and its four texture
    // coordinates at load time, so the placement in the file is folded into plain points.
    SkeletonAttachmentData readAttachment(const Json& entry, std::string where,
                                          const SkeletonSlotData& slot) {
        if (!entry.IsObject()) fail(where, "must be an object");
        SkeletonAttachmentData attachment;
        attachment.name = text(entry, "name", where, "", true);
        where += " " + quoted(attachment.name);
        if (slot.findAttachment(attachment.name) >= 0)
            fail(where, "a second attachment of that name in the slot");
        // The region defaults to the attachment's own name, so a file needs to name it only where
        // the two differ.
        const std::string regionName = text(entry, "region", where, attachment.name);
        const SkeletonAtlas::Region* region = data_.atlas.findRegion(regionName);
        if (!region) fail(where, "region " + quoted(regionName) + " is not in the atlas");
        // findRegion returns the address of an element of this same vector, so the difference is
        // its index. An index stays valid when the atlas moves to another object.
        attachment.region = static_cast<int>(region - data_.atlas.regions.data());
        attachment.page = region->page;
        const Vec2 position = pair(entry, "position", where, {});
        const float rotation = number(entry, "rotation", where, 0);
        const Vec2 scale = pair(entry, "scale", where, {1, 1});
        // Without a size the picture takes the region's size in pixels. The load scale is applied
        // to it further down, as it is to a size from the file.
        const Vec2 size =
            pair(entry, "size", where, {region->rect.size.width, region->rect.size.height});
        if (size.x < 0 || size.y < 0) fail(where, "\"size\" must not be negative");
        attachment.color = colour(entry, "color", where);

        // The picture is centred on its position, turned and scaled about it, in its bone's space.
        const Transform2D place = Transform2D::translation(position * scale_) *
                                  Transform2D::rotationClockwise(rotation) *
                                  Transform2D::scaling(scale.x, scale.y);
        // Half sizes, because the corners lie around the centre: a 64 x 32 picture at a scale of
        // 0.5 gives 16 and 8.
        const float halfWidth = size.x * scale_ / 2, halfHeight = size.y * scale_ / 2;
        const Vec2 corners[4] = {{-halfWidth, -halfHeight},
                                 {halfWidth, -halfHeight},
                                 {halfWidth, halfHeight},
                                 {-halfWidth, halfHeight}};
        const TexturePtr& page = data_.atlas.pages[region->page];
        // The lower bound of 1 keeps the divisions below defined for a page that reports no size.
        const float pageWidth = static_cast<float>(std::max(1, page->width()));
        const float pageHeight = static_cast<float>(std::max(1, page->height()));
        const Rect& rect = region->rect;
        // Pixels become fractions of the page: a region at x 32 that is 64 wide on a page 256 wide
        // runs from 0.125 to 0.375.
        const float u0 = rect.minX() / pageWidth, u1 = rect.maxX() / pageWidth;
        const float vTop = rect.minY() / pageHeight, vBottom = rect.maxY() / pageHeight;
        // Listed in the order of `corners`, which must stay the same. The corners with negative y
        // come first and take the rectangle's largest y, because y goes up in the bone's space
        // while v grows downwards in the picture.
        const Vec2 uvs[4] = {{u0, vBottom}, {u1, vBottom}, {u1, vTop}, {u0, vTop}};
        for (int corner = 0; corner < 4; ++corner) {
            attachment.corners[corner] = place.apply(corners[corner]);
            attachment.uvs[corner] = uvs[corner];
        }
        return attachment;
    }

    // Reads the timelines and event keys of each animation and derives its duration from the
    // latest of them.
    void readAnimations(const Json& animations) {
        for (rapidjson::SizeType i = 0; i < animations.Size(); ++i) {
            const Json& entry = animations[i];
            std::string where = "animations[" + std::to_string(i) + "]";
            if (!entry.IsObject()) fail(where, "must be an object");
            SkeletonAnimationData animation;
            animation.name = text(entry, "name", where, "", true);
            where += " " + quoted(animation.name);
            if (data_.findAnimation(animation.name)) fail(where, "a second animation of that name");
            float end = 0;
            const Json& timelines = list(entry, "timelines", where, kMaxTimelines);
            for (rapidjson::SizeType t = 0; t < timelines.Size(); ++t) {
                animation.timelines.push_back(
                    readTimeline(timelines[t], where + " timelines[" + std::to_string(t) + "]"));
                // back() is valid because readTimeline refuses a timeline without keys, and it is
                // the latest time because keys must be in order.
                end = std::max(end, animation.timelines.back().times.back());
            }
            const Json& events = list(entry, "events", where, kMaxKeys);
            // The count runs on across animations, and readTimeline adds to it as well, so many
            // lists that are each within the limit still cannot pass it together.
            keyCount_ += events.Size();
            if (keyCount_ > kMaxKeys)
                fail(where, "the file has more than " + std::to_string(kMaxKeys) + " keys");
            for (rapidjson::SizeType e = 0; e < events.Size(); ++e) {
                animation.events.push_back(
                    readEventKey(events[e], where + " events[" + std::to_string(e) + "]"));
                end = std::max(end, animation.events.back().time);
            }
            // Unlike timeline keys, event keys may be listed in any order. Keys with equal times
            // keep the file's order, and since SkeletonAnimationState::report walks this list,
            // that is also the order in which they are heard.
            std::stable_sort(animation.events.begin(), animation.events.end(),
                             [](const SkeletonEventKey& a, const SkeletonEventKey& b) {
                                 return a.time < b.time;
                             });
            animation.duration = end;
            // A stated duration may be longer than the last key, which holds the final pose before
            // a loop starts over: with the last key at 1.2 and a duration of 2, for 0.8 seconds. A
            // shorter one would cut keys off and is refused. Without it, an animation with no keys
            // lasts 0 seconds.
            if (member(entry, "duration")) {
                animation.duration = number(entry, "duration", where, end);
                if (animation.duration < end || animation.duration > kMaxTime)
                    fail(where, "\"duration\" must cover every key and stay within an hour");
            }
            data_.animations.push_back(std::move(animation));
        }
    }

    // Resolves the property and its target first, because reading the values depends on both: the
    // property sets their form, and attachment names are looked up in the target slot.
    SkeletonTimeline readTimeline(const Json& entry, std::string where) {
        if (!entry.IsObject()) fail(where, "must be an object");
        SkeletonTimeline timeline;
        const std::string property = text(entry, "property", where, "", true);
        const PropertyName* known = nullptr;
        for (const PropertyName& candidate : kProperties)
            if (property == candidate.name) known = &candidate;
        if (!known) fail(where, "property " + quoted(property) + " is unknown");
        timeline.property = known->property;
        const bool drawOrder = timeline.property == SkeletonTimeline::Property::DrawOrder;
        if (drawOrder) {
            where += " drawOrder";
        } else if (known->ofBone) {
            const std::string bone = text(entry, "bone", where, "", true);
            // The target is an index into the bones here and into the slots in the branch below;
            // the property tells which. applyEntry indexes the pose with it unchecked, so an
            // unknown name must not get past this point.
            timeline.target = data_.findBone(bone);
            if (timeline.target < 0) fail(where, "bone " + quoted(bone) + " is unknown");
            where += " " + quoted(bone) + " " + property;
        } else {
            const std::string slot = text(entry, "slot", where, "", true);
            timeline.target = data_.findSlot(slot);
            if (timeline.target < 0) fail(where, "slot " + quoted(slot) + " is unknown");
            where += " " + quoted(slot) + " " + property;
        }
        const Json& keys = list(entry, "keys", where, kMaxKeys);
        // valueAt reads key 0 without a test, and readAnimations takes the last time, so both
        // depend on this.
        if (keys.Empty()) fail(where, "a timeline needs at least one key");
        keyCount_ += keys.Size();
        if (keyCount_ > kMaxKeys)
            fail(where, "the file has more than " + std::to_string(kMaxKeys) + " keys");
        for (rapidjson::SizeType k = 0; k < keys.Size(); ++k) {
            const std::string at = where + " keys[" + std::to_string(k) + "]";
            const Json& key = keys[k];
            if (!key.IsObject()) fail(at, "must be an object");
            const float time = readTime(key, at);
            // Equal times are allowed and make a jump. With keys at 0, 1, 1 and 2, the value moves
            // towards the second key until time 1, where keyAt picks the third. Going back in time
            // would break the binary search in keyAt.
            if (!timeline.times.empty() && time < timeline.times.back())
                fail(at, "keys must be in time order");
            // The lists run in parallel: key k has times[k] and curves[k], and its value at the
            // same place in `values` or `orders`. A key must therefore add to all of them or fail.
            timeline.times.push_back(time);
            timeline.curves.push_back(readCurve(key, at));
            // A value of null counts as present and goes on to readKeyValue, where it has a
            // meaning for attachments and the draw order and is refused for the rest.
            const Json* value = member(key, "value");
            if (!value) fail(at, "\"value\" is missing");
            readKeyValue(*value, at, timeline);
        }
        return timeline;
    }

    // Shared by timeline keys and event keys. Times are in seconds and do not take the load scale.
    static float readTime(const Json& key, const std::string& where) {
        const Json* value = member(key, "time");
        if (!value) fail(where, "\"time\" is missing");
        const float time = finite(*value, where, "\"time\"");
        if (time < 0 || time > kMaxTime) fail(where, "\"time\" must be between 0 and 3600");
        return time;
    }

    // Appends one key's value. The number of floats added for a property that blends must match
    // SkeletonTimeline::width(), since valueAt finds a key by multiplying its number by that
    // width.
    void readKeyValue(const Json& value, const std::string& where, SkeletonTimeline& timeline) {
        using Property = SkeletonTimeline::Property;
        switch (timeline.property) {
            case Property::Rotation:
                // Angles are not brought into one turn, and valueAt blends them as plain numbers,
                // so keys of 0 and 720 make two full turns.
                timeline.values.push_back(finite(value, where, "\"value\""));
                break;
            case Property::Alpha: {
                const float alpha = finite(value, where, "\"value\"");
                if (alpha < 0 || alpha > 1) fail(where, "an alpha must be between 0 and 1");
                timeline.values.push_back(alpha);
                break;
            }
            case Property::Position:
            case Property::Scale:
            case Property::Shear: {
                if (!value.IsArray() || value.Size() != 2) fail(where, "\"value\" must be [x, y]");
                // Of these three, position alone is a length and takes the load scale.
                const float lengths = timeline.property == Property::Position ? scale_ : 1;
                timeline.values.push_back(finite(value[0], where, "\"value\"") * lengths);
                timeline.values.push_back(finite(value[1], where, "\"value\"") * lengths);
                break;
            }
            case Property::Color: {
                const RgbaF c = colour(value, where, "\"value\"");
                timeline.values.insert(timeline.values.end(), {c.r, c.g, c.b, c.a});
                break;
            }
            case Property::Attachment: {
                // Null keeps -1, an index of no attachment, which is how a key empties the slot.
                int index = -1;
                if (!value.IsNull()) {
                    if (!value.IsString())
                        fail(where, "\"value\" must be an attachment name or null");
                    const SkeletonSlotData& slot = data_.slots[timeline.target];
                    index = slot.findAttachment(value.GetString());
                    if (index < 0)
                        fail(where, "attachment " + quoted(value.GetString()) +
                                        " is not one of the slot's");
                }
                // Indices share the float list with the other values. They are below 64, so the
                // conversion there and back is exact.
                timeline.values.push_back(static_cast<float>(index));
                break;
            }
            case Property::DrawOrder: {
                // Null leaves the list empty, which applyEntry reads as the slots' own order: 0,
                // 1, 2 and so on.
                std::vector<int> order;
                if (!value.IsNull()) {
                    // Together with the tests below this proves a full permutation: as many names
                    // as slots, each one known and none repeated. The order can then replace the
                    // pose's own without losing or doubling a slot.
                    if (!value.IsArray() || value.Size() != data_.slots.size())
                        fail(where, "\"value\" must list every slot once, or be null");
                    std::set<int> seen;
                    for (const Json& name : value.GetArray()) {
                        const int slot = name.IsString() ? data_.findSlot(name.GetString()) : -1;
                        if (slot < 0 || !seen.insert(slot).second)
                            fail(where, "\"value\" must list every slot once, or be null");
                        order.push_back(slot);
                    }
                }
                timeline.orders.push_back(std::move(order));
                break;
            }
        }
    }

    // The event must be declared at the top of the file. The key starts from a copy of that
    // declaration and overrides what it states itself: if "int" is declared as 5 and the key gives
    // only "float" 2, it carries 5 and 2.
    SkeletonEventKey readEventKey(const Json& entry, const std::string& where) {
        if (!entry.IsObject()) fail(where, "must be an object");
        SkeletonEventKey key;
        key.time = readTime(entry, where);
        const std::string name = text(entry, "name", where, "", true);
        key.event = data_.findEvent(name);
        if (key.event < 0) fail(where, "event " + quoted(name) + " is not declared");
        key.values = data_.events[key.event];
        readEventValues(entry, where, &key.values);
        return key;
    }

    SkeletonData& data_;
    float scale_;
    // Timeline keys and event keys read so far, over all animations of the file.
    std::size_t keyCount_ = 0;
};

}  // namespace

// Returns the first region of exactly that name, or null. The pointer leads into `regions` and
// must not be kept across a change to that list.
const SkeletonAtlas::Region* SkeletonAtlas::findRegion(const std::string& name) const {
    for (const Region& region : regions)
        if (region.name == name) return &region;
    return nullptr;
}

// Builds the atlas in a local object and moves it out at the end, so on failure `*atlas` is as the
// caller left it. `error` is written on failure only, without a null test. `fileName` serves to
// find the pages and is not used when a loader is given.
bool SkeletonAtlas::parse(const std::string& text, const std::string& fileName,
                          const PageLoader& loader, SkeletonAtlas* atlas, std::string* error) {
    try {
        rapidjson::Document document;
        parseDocument(document, text);
        SkeletonAtlas parsed;
        const Json& pages = list(document, "pages", "", kMaxPages);
        if (pages.Empty()) fail("", "an atlas needs at least one page");
        // Kept over all pages, not per page: attachments look up a region by name alone, so a name
        // must be unique in the whole atlas.
        std::set<std::string> names;
        for (rapidjson::SizeType p = 0; p < pages.Size(); ++p) {
            const Json& page = pages[p];
            const std::string where = "pages[" + std::to_string(p) + "]";
            if (!page.IsObject()) fail(where, "must be an object");
            // The parameter `text` hides the function of that name, hence the qualification.
            const std::string file = engine::text(page, "file", where, "", true);
            if (!isSafePageName(file))
                fail(where, "page " + quoted(file) + " must be a relative name inside the folder");
            std::string why;
            // The picture is needed before the regions are read, because each rectangle is tested
            // against its size.
            TexturePtr texture = loader ? loader(file, &why) : loadPageBeside(fileName, file, &why);
            if (!texture)
                fail(where, "page " + quoted(file) + ": " + (why.empty() ? "cannot be read" : why));
            const Json& regions = list(page, "regions", where, kMaxRegions);
            if (parsed.regions.size() + regions.Size() > kMaxRegions)
                fail(where, "the atlas has more than " + std::to_string(kMaxRegions) + " regions");
            for (rapidjson::SizeType r = 0; r < regions.Size(); ++r) {
                std::string at = where + " regions[" + std::to_string(r) + "]";
                const Json& entry = regions[r];
                if (!entry.IsObject()) fail(at, "must be an object");
                Region region;
                region.name = engine::text(entry, "name", at, "", true);
                at += " " + quoted(region.name);
                if (!names.insert(region.name).second) fail(at, "a second region of that name");
                // The page's number is also its place in parsed.pages, since a page is added there
                // once per round, in order.
                region.page = static_cast<int>(p);
                const Json* rect = member(entry, "rect");
                if (!rect || !rect->IsArray() || rect->Size() != 4)
                    fail(at, "\"rect\" must be [x, y, width, height]");
                int parts[4];
                for (rapidjson::SizeType i = 0; i < 4; ++i) {
                    if (!(*rect)[i].IsInt()) fail(at, "\"rect\" must hold whole numbers");
                    parts[i] = (*rect)[i].GetInt();
                }
                // The size is compared with the room left instead of adding position and size,
                // since that sum could overflow an int. On a page 256 wide, x 200 leaves 56, so a
                // width of 64 is refused. The tests for negative values come first, so the
                // subtraction cannot overflow either.
                if (parts[0] < 0 || parts[1] < 0 || parts[2] <= 0 || parts[3] <= 0 ||
                    parts[2] > texture->width() - parts[0] ||
                    parts[3] > texture->height() - parts[1]) {
                    fail(at, "\"rect\" must lie inside the page's " +
                                 std::to_string(texture->width()) + " x " +
                                 std::to_string(texture->height()) + " pixels");
                }
                region.rect = Rect(static_cast<float>(parts[0]), static_cast<float>(parts[1]),
                                   static_cast<float>(parts[2]), static_cast<float>(parts[3]));
                parsed.regions.push_back(std::move(region));
            }
            // Moved only now, since the region checks above still use the texture.
            parsed.pages.push_back(std::move(texture));
        }
        *atlas = std::move(parsed);
        return true;
    } catch (const ReadError& failure) {
        *error = failure.message;
        return false;
    }
}

// Turns the share of time passed between two keys into the share of the way between their values.
// valueAt uses the curve of the earlier key.
float SkeletonCurve::apply(float progress) const {
    switch (kind) {
        case Kind::Linear:
            return progress;
        case Kind::Stepped:
            // Holds the earlier value for the whole span and switches at its end.
            return progress >= 1 ? 1.0f : 0.0f;
        case Kind::Bezier:
            break;
    }
    // The ends are returned exactly, so keyed values are met without rounding. It also guarantees
    // the search below a progress strictly between x(0) = 0 and x(1) = 1.
    if (progress <= 0) return 0;
    if (progress >= 1) return 1;
    // x(s) rises from 0 to 1 because x1 and x2 lie in 0..1; find s with x(s) = progress, then
    // read y(s). Newton's steps from s = progress settle in a few rounds on the curves designers
    // draw; where the slope flattens out, halving finds it.
    auto bezier = [](float s, float p1, float p2) {
        // A cubic Bezier whose end points are fixed at 0 and 1, for one coordinate. With s = 0.5,
        // p1 = 0.25 and p2 = 0.75 the terms are 0.09375, 0.28125 and 0.125, which add up to 0.5.
        const float inverse = 1 - s;
        return 3 * inverse * inverse * s * p1 + 3 * inverse * s * s * p2 + s * s * s;
    };
    auto slope = [](float s, float p1, float p2) {
        // The derivative of the cubic above with respect to s; the two must be changed together.
        const float inverse = 1 - s;
        return 3 * inverse * inverse * p1 + 6 * inverse * s * (p2 - p1) + 3 * s * s * (1 - p2);
    };
    float s = progress;
    for (int i = 0; i < 8; ++i) {
        const float miss = bezier(s, x1, x2) - progress;
        if (std::fabs(miss) < 1e-6f) return bezier(s, y1, y2);
        const float d = slope(s, x1, x2);
        // Dividing by a slope near 0 would throw s far away. With x1 = 1 and x2 = 0, for instance,
        // the slope is 0 at s = 0.5.
        if (std::fabs(d) < 1e-4f) break;
        // A step may overshoot, and outside 0..1 the curve no longer has to rise, so s is brought
        // back into the range.
        s = std::clamp(s - miss / d, 0.0f, 1.0f);
    }
    // Reached when the slope was too flat or eight rounds were not enough. It starts over from the
    // full range and keeps x(low) < progress <= x(high). After 24 halvings the interval is about
    // 6e-8 wide, near the precision of a float.
    float low = 0, high = 1;
    for (int i = 0; i < 24; ++i) {
        s = (low + high) / 2;
        if (bezier(s, x1, x2) < progress) {
            low = s;
        } else {
            high = s;
        }
    }
    return bezier((low + high) / 2, y1, y2);
}

// The index, or -1 if the slot has no attachment of that name. readAttachment relies on the -1 to
// accept a new name.
int SkeletonSlotData::findAttachment(const std::string& name) const {
    for (std::size_t i = 0; i < attachments.size(); ++i)
        if (attachments[i].name == name) return static_cast<int>(i);
    return -1;
}

// The number of floats one key takes up in `values` for properties that blend. It must agree with
// what readKeyValue appends.
int SkeletonTimeline::width() const {
    switch (property) {
        case Property::Rotation:
        case Property::Alpha:
            return 1;
        case Property::Position:
        case Property::Scale:
        case Property::Shear:
            return 2;
        case Property::Color:
            return 4;
        // Attachments and the draw order do not blend: they are picked by key number through
        // keyAt, so valueAt is not meant for them.
        default:
            return 0;
    }
}

// Gives -1 for a time before the first key, which applyEntry takes as leaving the attachment or
// draw order alone. The times must be sorted.
int SkeletonTimeline::keyAt(float time) const {
    // The last key at or before the time.
    const auto after = std::upper_bound(times.begin(), times.end(), time);
    // upper_bound finds the first key later than the time, and the one before it is wanted. With
    // keys at 0, 0.5 and 1, a time of 0.7 finds index 2 and gives 1; a time of exactly 0.5 gives 1
    // too.
    return static_cast<int>(after - times.begin()) - 1;
}

// Writes width() floats to `out`, at most 4, so the caller's array must have room for them. Before
// the first key its value applies, and after the last key that one's.
void SkeletonTimeline::valueAt(float time, float* out) const {
    const int count = width();
    const int key = std::max(0, keyAt(time));
    // Values of a key lie side by side: for a colour, key 2 starts at float 8.
    const float* from = values.data() + key * count;
    // The second test covers a time before the first key, where `key` was raised from -1 to 0, and
    // a time exactly on a key. The first keeps the code below from reading past the last key.
    if (key + 1 >= static_cast<int>(times.size()) || time <= times[key]) {
        std::copy(from, from + count, out);
        return;
    }
    const float* to = from + count;
    const float span = times[key + 1] - times[key];
    const float progress = span > 0 ? curves[key].apply((time - times[key]) / span) : 1.0f;
    // Each component blends by itself with the same progress. A Bezier progress above 1 or below 0
    // carries the result beyond the two keys: from 10 to 20 with 1.1 gives 21.
    for (int i = 0; i < count; ++i) out[i] = from[i] + (to[i] - from[i]) * progress;
}

// A linear search returning the index or -1. While the bones are being read it sees those listed
// so far, which readBones uses to require parents first.
int SkeletonData::findBone(const std::string& boneName) const {
    for (std::size_t i = 0; i < bones.size(); ++i)
        if (bones[i].name == boneName) return static_cast<int>(i);
    return -1;
}

// The index is also the slot's place in the order that a null draw order key restores.
int SkeletonData::findSlot(const std::string& slotName) const {
    for (std::size_t i = 0; i < slots.size(); ++i)
        if (slots[i].name == slotName) return static_cast<int>(i);
    return -1;
}

int SkeletonData::findEvent(const std::string& eventName) const {
    for (std::size_t i = 0; i < events.size(); ++i)
        if (events[i].name == eventName) return static_cast<int>(i);
    return -1;
}

// The pointer leads into `animations`, so it is good for as long as this data lives and the list
// stays unchanged. SkeletonAnimationState keeps such pointers in its tracks and holds a share of
// its data alongside.
const SkeletonAnimationData* SkeletonData::findAnimation(const std::string& animationName) const {
    for (const SkeletonAnimationData& animation : animations)
        if (animation.name == animationName) return &animation;
    return nullptr;
}

// Returns the finished data, or null with the reason in `error`, which is written only then and
// must not be null. Half-read data is dropped with the exception and does not reach the caller.
std::shared_ptr<const SkeletonData> SkeletonData::parse(const std::string& dataText,
                                                        const std::string& dataName,
                                                        SkeletonAtlas atlas, float scale,
                                                        std::string* error) {
    try {
        // NaN fails neither comparison, so it needs the test for finite numbers. A scale of 0
        // would collapse all positions and is refused with the negative ones.
        if (!std::isfinite(scale) || scale <= 0 || scale > 1000)
            fail("", "the scale must be above 0 and at most 1000");
        rapidjson::Document document;
        parseDocument(document, dataText);
        auto data = std::make_shared<SkeletonData>();
        data->name = dataName;
        // Must come before the reader runs, because attachments are resolved against this atlas.
        data->atlas = std::move(atlas);
        DataReader(*data, scale).read(document);
        // The data can be changed while it is read and is handed out as const, so animation states
        // can share it.
        return data;
    } catch (const ReadError& failure) {
        *error = "skeleton data " + dataName + ": " + failure.message;
        return nullptr;
    }
}

// Reads the atlas first, since the data's attachments need its regions and page sizes. Each
// failure names the file it concerns.
std::shared_ptr<const SkeletonData> SkeletonData::load(const std::string& dataFile,
                                                       const std::string& atlasFile, float scale,
                                                       std::string* error) {
    auto& files = FileUtils::shared();
    const auto atlasText = files.tryReadText(atlasFile);
    if (!atlasText) {
        *error = "skeleton atlas " + atlasFile + ": no such file";
        return nullptr;
    }
    SkeletonAtlas atlas;
    std::string fault;
    // Without a loader the pages are looked for beside the atlas file. The reason goes to a local
    // string, because SkeletonAtlas::parse does not name the atlas in it.
    if (!SkeletonAtlas::parse(*atlasText, atlasFile, nullptr, &atlas, &fault)) {
        *error = "skeleton atlas " + atlasFile + ": " + fault;
        return nullptr;
    }
    const auto dataText = files.tryReadText(dataFile);
    if (!dataText) {
        *error = "skeleton data " + dataFile + ": no such file";
        return nullptr;
    }
    // This parse puts the data file's name into its error itself, so `error` is passed straight
    // on.
    return parse(*dataText, dataFile, std::move(atlas), scale, error);
}

}  // namespace engine
