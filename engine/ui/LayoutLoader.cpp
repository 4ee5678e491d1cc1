/*
 * Builds a tree of nodes from a JSON layout, and keyframe data from the "timeline" object of the
 * same kind of file. For a layout, the text is read, parsed and handed to a Builder, which walks
 * the "root" entry recursively: it makes a node, applies its keys, then builds its children before
 * handing the node back. An entry with a "reader" is made by a factory registered under that name,
 * and the clicks of the widgets below it are wired to it. Factories sit in two process-wide maps,
 * so they must be registered before a layout that needs them is loaded. A bad entry makes the
 * whole load return null, with the reason logged and copied to the caller's error string.
 */
#include "engine/ui/LayoutLoader.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "engine/core/JsonReader.h"
#include "engine/io/FileUtils.h"
#include "engine/io/Log.h"
#include "engine/ui/ClippingNode.h"
#include "engine/ui/JsonColor.h"
#include "engine/ui/LayerColor.h"
#include "engine/ui/ParticleSystem.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/TextField.h"

namespace engine {

namespace {

using Json = rapidjson::Value;

// Factories by the "reader" name of an entry. The map is created on the first call, so a
// registration made during the start-up of another source file finds it ready.
std::map<std::string, LayoutLoader::ReaderFactory>& readers() {
    static std::map<std::string, LayoutLoader::ReaderFactory> registered;
    return registered;
}

// Factories by "type" name. makeNode looks here before its built-in types, so an entry such as
// "Sprite" replaces the built-in one.
std::map<std::string, LayoutLoader::ReaderFactory>& typeFactories() {
    static std::map<std::string, LayoutLoader::ReaderFactory> registered;
    return registered;
}

// A failure while building: the message is complete when thrown inside this file only.
struct BuildError {
    // Not derived from std::exception, which is why createNodeFromText catches it in a clause of
    // its own.
    std::string message;
};

// Builds the nodes of one layout file. An included file gets a Builder of its own, so messages
// name the file the mistake is in. The typed getters share one rule: a missing key gives the
// fallback, a key of the wrong type ends the build through fail().
class Builder {
public:
    explicit Builder(std::string file, int depth) : file_(std::move(file)), depth_(depth) {}

    Node* build(const Json& entry, const std::string& path);

private:
    // Does not return, so functions such as align() and makeNode() can end with it instead of a
    // return value. For the file "menu.json" and the path "panel/ok" the message starts with:
    // layout menu.json: node "panel/ok". An empty path is shown as (root).
    [[noreturn]] void fail(const std::string& path, const std::string& what) const {
        throw BuildError{"layout " + file_ + ": node \"" + (path.empty() ? "(root)" : path) +
                         "\": " + what};
    }

    // The entry must be a JSON object, as FindMember requires; build() and the "outline", "shadow"
    // and "title" blocks check that first. The pointer refers into the parsed document and is
    // valid no longer than that.
    const Json* member(const Json& entry, const char* name) const {
        auto found = entry.FindMember(name);
        return found == entry.MemberEnd() ? nullptr : &found->value;
    }

    std::string string(const Json& entry, const char* name, const std::string& path,
                       const std::string& fallback = "") const {
        const Json* value = member(entry, name);
        if (!value) return fallback;
        if (!value->IsString()) fail(path, std::string("\"") + name + "\" must be a string");
        return value->GetString();
    }

    // Accepts whole numbers as well as fractions, so 24 and 24.0 read the same.
    float number(const Json& entry, const char* name, const std::string& path,
                 float fallback) const {
        const Json* value = member(entry, name);
        if (!value) return fallback;
        if (!value->IsNumber()) fail(path, std::string("\"") + name + "\" must be a number");
        return value->GetFloat();
    }

    bool boolean(const Json& entry, const char* name, const std::string& path,
                 bool fallback) const {
        const Json* value = member(entry, name);
        if (!value) return fallback;
        if (!value->IsBool()) fail(path, std::string("\"") + name + "\" must be true or false");
        return value->GetBool();
    }

    // Returns false and leaves `out` alone when the key is missing, so a caller can preset a
    // default and ignore the result. An array of another length or with a non-number in it ends
    // the build.
    bool pair(const Json& entry, const char* name, const std::string& path, Vec2* out) const {
        const Json* value = member(entry, name);
        if (!value) return false;
        if (!value->IsArray() || value->Size() != 2 || !(*value)[0].IsNumber() ||
            !(*value)[1].IsNumber()) {
            fail(path, std::string("\"") + name + "\" must be [x, y]");
        }
        *out = {(*value)[0].GetFloat(), (*value)[1].GetFloat()};
        return true;
    }

    // Same contract as pair(): false means the key is missing, never that it is malformed. The
    // outline and shadow code relies on this to keep its preset black.
    bool color(const Json& entry, const char* name, const std::string& path, Rgba8* out) const {
        const Json* value = member(entry, name);
        if (!value) return false;
        if (!parseColor(*value, out)) {
            fail(path,
                 std::string("\"") + name + "\" must be [r, g, b], [r, g, b, a] or \"#RRGGBB\"");
        }
        return true;
    }

public:
    // Public because timelineFromText, which has no Builder, reads the values of colour tracks
    // with it.
    static bool parseColor(const Json& value, Rgba8* out) { return parseJsonColor(value, out); }

private:
    TextAlign align(const Json& entry, const std::string& path) const {
        const std::string text = string(entry, "align", path, "left");
        if (text == "left") return TextAlign::Left;
        if (text == "center") return TextAlign::Center;
        if (text == "right") return TextAlign::Right;
        fail(path, "\"align\" must be \"left\", \"center\" or \"right\"");
    }

    VerticalAlign verticalAlign(const Json& entry, const std::string& path) const {
        const std::string text = string(entry, "verticalAlign", path, "top");
        if (text == "top") return VerticalAlign::Top;
        if (text == "center") return VerticalAlign::Center;
        if (text == "bottom") return VerticalAlign::Bottom;
        fail(path, "\"verticalAlign\" must be \"top\", \"center\" or \"bottom\"");
    }

    Node* makeNode(const std::string& type, const Json& entry, const std::string& path);
    void applyCommon(Node* node, const Json& entry, const std::string& path);
    void applyTyped(Node* node, const Json& entry, const std::string& path);
    void addChildren(Node* node, const Json& entry, const std::string& path);
    void wireOwner(Node* owner);

    // Used for messages; the file itself was read before the Builder was made.
    std::string file_;
    // How many includes lead to this file: 0 for the layout that was asked for, one more for each
    // ProjectNode on the way down.
    int depth_;
};

// Picks the node's class. May return null when a create() does (build() checks for that), but a
// registered factory that makes nothing is reported here by its type name.
Node* Builder::makeNode(const std::string& type, const Json& entry, const std::string& path) {
    if (auto found = typeFactories().find(type); found != typeFactories().end()) {
        Node* node = found->second();
        if (!node) fail(path, "the factory for " + type + " made no node");
        return node;
    }
    if (type == "Node") return Node::create();
    if (type == "Sprite") return Sprite::create();
    if (type == "ImageView") return ImageView::create();
    if (type == "Text") return Text::create();
    if (type == "Button") return Button::create();
    if (type == "Panel") return Panel::create();
    if (type == "ScrollView") return ScrollView::create();
    if (type == "ListView") return ListView::create();
    if (type == "PageView") return PageView::create();
    if (type == "TextField") return TextField::create();
    if (type == "LayerColor") return LayerColor::create(Rgba8(255, 255, 255, 255));
    if (type == "ClippingNode") return ClippingNode::create();
    // The file is needed at creation, so it is read here and not in applyTyped. A missing "file"
    // is passed on as an empty name.
    if (type == "Particle") return ParticleSystem::create(string(entry, "file", path));
    // Splices in the root node of another layout file. That node is returned as if made here, so
    // the including entry's own name, keys and children are applied on top of it.
    if (type == "ProjectNode") {
        const std::string nested = string(entry, "file", path);
        if (nested.empty()) fail(path, "a ProjectNode needs a \"file\"");
        // Ends a chain of files that include each other before it exhausts the stack. The first
        // file has depth 0, so 16 nested includes are accepted (the last one building at depth 16)
        // and the 17th is refused.
        if (depth_ >= 16) fail(path, "layouts nest too deeply (a file includes itself?)");
        const std::string resolved = LayoutLoader::resolve(nested);
        if (resolved.empty()) fail(path, "included layout \"" + nested + "\" not found");
        auto text = FileUtils::shared().tryReadText(resolved);
        if (!text) fail(path, "included layout \"" + nested + "\" cannot be read");
        rapidjson::Document document;
        if (!engine::json::parse(document, *text) || !document.IsObject() ||
            !document.HasMember("root")) {
            fail(path, "included layout \"" + nested + "\" is not a layout file");
        }
        // The path starts again at the included file's root, and messages carry that file's name.
        // A BuildError thrown inside passes through this Builder unchanged.
        Builder inner(nested, depth_ + 1);
        return inner.build(document["root"], "");
    }
    fail(path, "unknown type \"" + type + "\"");
}

// Applies the keys that every node type understands. Missing keys keep what the node already has,
// since the fallbacks are its current values; this preserves what a factory, an included layout or
// applyTyped set before.
void Builder::applyCommon(Node* node, const Json& entry, const std::string& path) {
    Vec2 value;
    if (pair(entry, "size", path, &value)) node->setContentSize(Size(value.x, value.y));
    if (pair(entry, "anchor", path, &value)) node->setAnchor(value);
    if (pair(entry, "position", path, &value)) node->setPosition(value);
    // "scale" has two forms: 2 scales both axes, [2, 0.5] scales x and y separately. Anything else
    // reaches pair(), whose message then asks for [x, y].
    if (const Json* scale = member(entry, "scale")) {
        if (scale->IsNumber()) {
            node->setScale(scale->GetFloat());
        } else if (pair(entry, "scale", path, &value)) {
            node->setScale(value.x, value.y);
        }
    }
    node->setRotation(number(entry, "rotation", path, node->rotation()));
    node->setVisible(boolean(entry, "visible", path, node->isVisible()));
    const float opacity = number(entry, "opacity", path, node->opacity());
    // Checked before the cast, because converting a float outside the range of an 8-bit integer is
    // undefined. Fractions are cut off: 127.5 becomes 127.
    if (opacity < 0 || opacity > 255) fail(path, "\"opacity\" must be 0 to 255");
    node->setOpacity(static_cast<std::uint8_t>(opacity));
    Rgba8 tint;
    // The colour's alpha is dropped here; transparency comes from "opacity".
    if (color(entry, "color", path, &tint)) node->setColor(tint.rgb());
    node->setCascadeOpacity(boolean(entry, "cascadeOpacity", path, node->cascadesOpacity()));
    node->setCascadeColor(boolean(entry, "cascadeColor", path, node->cascadesColor()));
    if (member(entry, "tag")) {
        const Json& tag = entry["tag"];
        // IsInt is false for a number written with a decimal point, so 3 is accepted and 3.0 is
        // refused. The same holds for "zOrder".
        if (!tag.IsInt()) fail(path, "\"tag\" must be an integer");
        node->setTag(tag.GetInt());
    }
    if (member(entry, "zOrder")) {
        const Json& z = entry["zOrder"];
        if (!z.IsInt()) fail(path, "\"zOrder\" must be an integer");
        // The node has no parent from this build yet: addChildren attaches it after build()
        // returns, so the parent receives it with its final order.
        node->setZOrder(z.GetInt());
    }
    if (auto* widget = dynamic_cast<Widget*>(node)) {
        widget->setTouchEnabled(boolean(entry, "touchEnabled", path, widget->isTouchEnabled()));
        widget->setEnabled(boolean(entry, "enabled", path, widget->isEnabled()));
        widget->setSwallowTouches(
            boolean(entry, "swallowTouches", path, widget->isSwallowingTouches()));
        widget->setCustomProperty(string(entry, "customProperty", path));
        // Just stores the name. wireOwner looks it up once the whole subtree of an owner exists.
        widget->setCallbackName(string(entry, "callback", path));
    }
}

// Applies the keys that belong to particular classes. The tests look at the node's real class and
// not at "type", so nodes made by readers and factories take the same keys. They are separate ifs,
// not a chain: a node that is several of these classes at once goes through each matching block.
void Builder::applyTyped(Node* node, const Json& entry, const std::string& path) {
    Rgba8 tint;
    Vec2 value;
    if (auto* sprite = dynamic_cast<Sprite*>(node)) {
        const std::string file = string(entry, "file", path);
        const bool sized = member(entry, "size") != nullptr;
        // Remembered before the texture is loaded, and put back afterwards if the entry has a
        // "size", so the load does not decide the size then. applyCommon sets the requested size
        // itself a little later.
        const Size size = sprite->contentSize();
        if (!file.empty()) sprite->setTexture(file);
        if (sized) sprite->setContentSize(size);
        sprite->setFlippedX(boolean(entry, "flipX", path, false));
        sprite->setFlippedY(boolean(entry, "flipY", path, false));
        const std::string blend = string(entry, "blend", path, "normal");
        if (blend == "additive") {
            sprite->setBlendMode(BlendMode::Additive);
        } else if (blend != "normal") {
            fail(path, "\"blend\" must be \"normal\" or \"additive\"");
        }
    }
    if (auto* image = dynamic_cast<ImageView*>(node)) {
        const bool sized = member(entry, "size") != nullptr;
        // The image is stretched exactly when the entry gives a "size"; the size itself follows in
        // applyCommon.
        image->setStretchToContent(sized);
        const std::string file = string(entry, "file", path);
        if (!file.empty()) image->loadTexture(file);
    }
    if (auto* text = dynamic_cast<Text*>(node)) {
        text->setFontName(string(entry, "font", path));
        // Unlike in applyCommon, a missing key here resets the value: the font size becomes 24 and
        // the text is aligned to the top left, whatever the node had before.
        text->setFontSize(number(entry, "fontSize", path, 24));
        if (color(entry, "textColor", path, &tint)) text->setTextColor(tint);
        text->setTextHorizontalAlignment(align(entry, path));
        text->setTextVerticalAlignment(verticalAlign(entry, path));
        if (pair(entry, "areaSize", path, &value)) text->setTextAreaSize(Size(value.x, value.y));
        if (const Json* outline = member(entry, "outline")) {
            if (!outline->IsObject()) fail(path, "\"outline\" must be an object");
            Rgba8 outlineColor(0, 0, 0, 255);
            // The result is ignored on purpose of the default: without a "color" the outline stays
            // black. So an empty object gives a black outline of size 1, while leaving out
            // "outline" adds none.
            color(*outline, "color", path, &outlineColor);
            text->enableOutline(outlineColor, number(*outline, "size", path, 1));
        }
        if (const Json* shadow = member(entry, "shadow")) {
            if (!shadow->IsObject()) fail(path, "\"shadow\" must be an object");
            Rgba8 shadowColor(0, 0, 0, 255);
            // With y pointing up, (2, -2) puts the shadow to the right of the text and below it.
            // An empty "shadow" object gives a black shadow at this offset.
            Vec2 offset(2, -2);
            color(*shadow, "color", path, &shadowColor);
            pair(*shadow, "offset", path, &offset);
            text->enableShadow(shadowColor, Size(offset.x, offset.y));
        }
        text->setString(string(entry, "text", path));
    }
    if (auto* button = dynamic_cast<Button*>(node)) {
        const bool sized = member(entry, "size") != nullptr;
        // Kept across loadTextures for the same reason as the sprite's size above.
        const Size size = button->contentSize();
        // An explicit "stretch" wins; otherwise the button stretches when a "size" is given.
        button->setStretchToContent(boolean(entry, "stretch", path, sized));
        button->loadTextures(string(entry, "normal", path), string(entry, "pressed", path),
                             string(entry, "disabled", path));
        if (sized) button->setContentSize(size);
        button->setPressedActionEnabled(boolean(entry, "pressedAction", path, true));
        button->setZoomScale(number(entry, "zoomScale", path, button->zoomScale()));
        // Without a "title" object the button's title is not touched at all. The outline goes
        // straight to the title's label, with a default size of 2 where a Text uses 1.
        if (const Json* title = member(entry, "title")) {
            if (!title->IsObject()) fail(path, "\"title\" must be an object");
            button->setTitleFontName(string(*title, "font", path));
            button->setTitleFontSize(number(*title, "fontSize", path, 24));
            if (color(*title, "color", path, &tint)) button->setTitleColor(tint);
            if (const Json* outline = member(*title, "outline")) {
                if (!outline->IsObject()) fail(path, "\"title\".\"outline\" must be an object");
                Rgba8 rim(0, 0, 0, 255);
                color(*outline, "color", path, &rim);
                button->titleLabel()->enableOutline(rim, number(*outline, "size", path, 2));
            }
            button->setTitleText(string(*title, "text", path));
        }
    }
    if (auto* panel = dynamic_cast<Panel*>(node)) {
        if (color(entry, "backgroundColor", path, &tint)) panel->setBackgroundColor(tint);
        const std::string image = string(entry, "backgroundImage", path);
        if (!image.empty()) panel->setBackgroundImage(image);
        // A missing "clipping" keeps the panel's own setting, while the background keys are
        // applied when present.
        panel->setClippingEnabled(boolean(entry, "clipping", path, panel->isClippingEnabled()));
    }
    if (auto* scroll = dynamic_cast<ScrollView*>(node)) {
        // Empty stands for "not given" and leaves the view's own direction; an unknown word ends
        // the build.
        const std::string direction = string(entry, "direction", path, "");
        if (direction == "vertical")
            scroll->setDirection(ScrollView::Direction::Vertical);
        else if (direction == "horizontal")
            scroll->setDirection(ScrollView::Direction::Horizontal);
        else if (direction == "both")
            scroll->setDirection(ScrollView::Direction::Both);
        else if (!direction.empty())
            fail(path, "\"direction\" must be \"vertical\", \"horizontal\" or \"both\"");
        scroll->setBounceEnabled(boolean(entry, "bounce", path, scroll->isBounceEnabled()));
        scroll->setInertiaScrollEnabled(
            boolean(entry, "inertia", path, scroll->isInertiaScrollEnabled()));
        // The children are added after this, into a container that already has its size.
        if (pair(entry, "innerSize", path, &value))
            scroll->setInnerContainerSize(Size(value.x, value.y));
    }
    if (auto* list = dynamic_cast<ListView*>(node)) {
        list->setItemsMargin(number(entry, "itemsMargin", path, 0));
        const std::string gravity = string(entry, "gravity", path, "");
        // Built once and shared by later calls. A missing or empty "gravity" skips the lookup and
        // leaves the list's own setting.
        static const std::map<std::string, ListView::Gravity> gravities = {
            {"left", ListView::Gravity::Left},
            {"right", ListView::Gravity::Right},
            {"centerHorizontal", ListView::Gravity::CenterHorizontal},
            {"top", ListView::Gravity::Top},
            {"bottom", ListView::Gravity::Bottom},
            {"centerVertical", ListView::Gravity::CenterVertical}};
        if (!gravity.empty()) {
            auto found = gravities.find(gravity);
            if (found == gravities.end()) fail(path, "unknown \"gravity\" \"" + gravity + "\"");
            list->setGravity(found->second);
        }
    }
    if (auto* field = dynamic_cast<TextField*>(node)) {
        field->setFontName(string(entry, "font", path));
        field->setFontSize(number(entry, "fontSize", path, 24));
        if (color(entry, "textColor", path, &tint)) field->setTextColor(tint);
        if (color(entry, "placeholderColor", path, &tint)) field->setPlaceHolderColor(tint);
        field->setPlaceHolder(string(entry, "placeholder", path));
        // Zero, a negative number or a missing key means no limit. With 12 the limit is switched
        // on and set to 12; a fraction is cut off, so 12.7 also gives 12.
        const float maxLength = number(entry, "maxLength", path, 0);
        field->setMaxLengthEnabled(maxLength > 0);
        field->setMaxLength(static_cast<int>(maxLength));
        field->setPasswordEnabled(boolean(entry, "password", path, false));
        if (pair(entry, "areaSize", path, &value)) field->setTextAreaSize(Size(value.x, value.y));
        field->setString(string(entry, "text", path));
    }
    if (auto* layer = dynamic_cast<LayerColor*>(node)) {
        // The fill colour's alpha is the layer's opacity. applyCommon runs later and falls back to
        // the current opacity, so the alpha 128 of [255, 0, 0, 128] survives unless the entry also
        // has an "opacity", which then wins.
        if (color(entry, "fillColor", path, &tint)) layer->setFillColor(tint);
    }
    if (auto* clip = dynamic_cast<ClippingNode*>(node)) {
        clip->setAlphaThreshold(number(entry, "alphaThreshold", path, 1));
        clip->setInverted(boolean(entry, "inverted", path, false));
        if (const Json* stencils = member(entry, "stencils")) {
            if (!stencils->IsArray()) fail(path, "\"stencils\" must be a list of nodes");
            for (rapidjson::SizeType i = 0; i < stencils->Size(); ++i) {
                // A stencil is a full entry with its own keys and children, built by the same
                // recursion but handed over as a stencil and not as a child. In messages, the
                // first one of the node "mask" is "mask/stencil0".
                clip->addStencil(build((*stencils)[i], path + "/stencil" + std::to_string(i)));
            }
        }
    }
}

// Builds the child entries in file order and attaches each to the place its parent's class calls
// for.
void Builder::addChildren(Node* node, const Json& entry, const std::string& path) {
    const Json* children = member(entry, "children");
    if (!children) return;
    if (!children->IsArray()) fail(path, "\"children\" must be a list");
    for (rapidjson::SizeType i = 0; i < children->Size(); ++i) {
        const Json& child = (*children)[i];
        // This name is for messages; build() reads the real one itself. An unnamed third child of
        // "panel" is reported as "panel/#2". IsObject must come first, as HasMember needs an
        // object; a child that is none gets its error from build().
        const std::string name =
            child.IsObject() && child.HasMember("name") && child["name"].IsString()
                ? child["name"].GetString()
                : "#" + std::to_string(i);
        Node* built = build(child, path.empty() ? name : path + "/" + name);
        // The first match wins. List and page views are tested before the plain scroll view, so
        // that a node which is also a ScrollView still takes its items through its own method
        // instead of straight into the inner container.
        if (auto* list = dynamic_cast<ListView*>(node)) {
            list->pushBackCustomItem(built);
        } else if (auto* pages = dynamic_cast<PageView*>(node)) {
            pages->addPage(built);
        } else if (auto* scroll = dynamic_cast<ScrollView*>(node)) {
            scroll->innerContainer()->addChild(built);
        } else {
            node->addChild(built);
        }
    }
    // One layout pass after the last item, instead of one per item. It is skipped when the entry
    // has no "children" key.
    if (auto* list = dynamic_cast<ListView*>(node)) list->doLayout();
}

// Connects the callback names in the subtree to the owner's functions. A node that is no
// LayoutOwner is left alone, and so are the callback names below it.
void Builder::wireOwner(Node* owner) {
    auto* handler = dynamic_cast<LayoutOwner*>(owner);
    if (!handler) return;
    // Starts with the children, so the owner's own callback name is not looked up on itself.
    // Nested owners are wired first, because their build ends first; this walk then goes through
    // their subtrees too and can add a further listener to the same widget.
    std::vector<Node*> pending(owner->children().begin(), owner->children().end());
    while (!pending.empty()) {
        Node* node = pending.back();
        pending.pop_back();
        if (auto* widget = dynamic_cast<Widget*>(node); widget && !widget->callbackName().empty()) {
            // An owner that does not know the name returns an empty function, and the widget gets
            // no listener from it.
            if (auto callback = handler->onLocateClickCallback(widget->callbackName())) {
                widget->addClickEventListener(std::move(callback));
            }
        }
        pending.insert(pending.end(), node->children().begin(), node->children().end());
    }
    // Comes last, so the owner finds its children built and their listeners in place. The owner
    // itself has not been added to its parent yet.
    handler->onLayoutLoaded();
}

// Makes one node with everything below it, or throws. "reader" takes precedence over "type", which
// defaults to a plain Node.
Node* Builder::build(const Json& entry, const std::string& path) {
    if (!entry.IsObject()) fail(path, "a node must be an object");
    const std::string type = string(entry, "type", path, "Node");
    const std::string readerName = string(entry, "reader", path);
    Node* node = nullptr;
    if (!readerName.empty()) {
        auto found = readers().find(readerName);
        // A reader registered with an empty function counts as missing here. A missing reader is
        // logged but does not end the build: the node is made from its "type" instead.
        if (found != readers().end() && found->second) {
            node = found->second();
            if (!node) fail(path, "reader \"" + readerName + "\" made no node");
        } else {
            Log::error("layout %s: node \"%s\": no reader \"%s\" is registered; built as %s",
                       file_.c_str(), path.c_str(), readerName.c_str(), type.c_str());
        }
    }
    if (!node) node = makeNode(type, entry, path);
    // Covers the built-in create() calls; the factories' null results were reported earlier with a
    // more precise message.
    if (!node) fail(path, "could not create a " + type);
    // Created nodes belong to the autorelease pool; the extra hold keeps this one alive while its
    // subtree is built, and a failure further down lets the pool free everything built so far.
    node->retain();
    try {
        node->setName(string(entry, "name", path));
        // The order matters. Class-specific keys go first, since loading a texture may change the
        // size and a fill colour sets the opacity; the common keys then have the last word.
        // Children come next, into a configured parent, and wiring needs the complete subtree.
        applyTyped(node, entry, path);
        applyCommon(node, entry, path);
        addChildren(node, entry, path);
        if (!readerName.empty()) wireOwner(node);
    } catch (...) {
        // Balances the retain above before the error travels on. It catches any exception, not
        // just BuildError, since factories may throw their own.
        node->release();
        throw;
    }
    // From here on the autorelease pool is what holds the node, so the caller must add it to a
    // parent or retain it before the pool is emptied.
    node->release();
    return node;
}

// Fills `document` and returns true, or writes the reason. `error` must not be null here, unlike
// in the public functions, which pass a local string and go through report().
bool parseDocument(const std::string& json, const std::string& file, rapidjson::Document* document,
                   std::string* error) {
    if (const rapidjson::ParseResult parsed = engine::json::parse(*document, json); !parsed) {
        *error = "layout " + file + ": not JSON: " + engine::json::describe(parsed);
        return false;
    }
    // FindMember, which the callers use next, needs an object, so a file holding a list or a
    // single value is turned away.
    if (!document->IsObject()) {
        *error = "layout " + file + ": the top level must be an object";
        return false;
    }
    return true;
}

// A name that cannot be resolved and a file that cannot be read give the same message. `text` is
// written on success only.
bool readFile(const std::string& file, std::string* text, std::string* error) {
    const std::string path = LayoutLoader::resolve(file);
    auto content = path.empty() ? std::nullopt : FileUtils::shared().tryReadText(path);
    if (!content) {
        *error = "layout " + file + ": file not found";
        return false;
    }
    *text = std::move(*content);
    return true;
}

void report(const std::string& message, std::string* error) {
    // The message is passed as an argument and not as the format, so a percent sign in a file name
    // is printed as it is.
    Log::error("%s", message.c_str());
    // The caller's string is written on failure only; after a success it still holds whatever it
    // held before.
    if (error) *error = message;
}

}  // namespace

// A second registration under the same name replaces the first. Nodes already built are not
// affected.
void LayoutLoader::registerReader(const std::string& readerName, ReaderFactory factory) {
    readers()[readerName] = std::move(factory);
}

void LayoutLoader::unregisterReader(const std::string& readerName) {
    readers().erase(readerName);
}

// An empty factory removes the entry, which brings back the built-in type of that name if there is
// one.
void LayoutLoader::setTypeFactory(const std::string& type, ReaderFactory factory) {
    if (factory) {
        typeFactories()[type] = std::move(factory);
    } else {
        typeFactories().erase(type);
    }
}

// Tells whether the name is in the map, without looking at the function stored for it.
bool LayoutLoader::hasReader(const std::string& readerName) {
    return readers().count(readerName) > 0;
}

// Returns the full path of the first candidate that exists, or an empty string. For "ui/Menu.csb"
// the candidates are "ui/Menu.csb", "ui/Menu.csb.json" and then "ui/Menu.json".
std::string LayoutLoader::resolve(const std::string& file) {
    auto& files = FileUtils::shared();
    if (files.isFileExist(file)) return files.fullPathFor(file);
    if (files.isFileExist(file + ".json")) return files.fullPathFor(file + ".json");
    // Names written for the editor's binary files ("X.csb") find our JSON file of the same name.
    const std::string binary = ".csb";
    // The length test comes first, so the subtraction cannot wrap around for short names. A name
    // that is nothing but the extension is not converted.
    if (file.size() > binary.size() &&
        file.compare(file.size() - binary.size(), binary.size(), binary) == 0) {
        const std::string json = file.substr(0, file.size() - binary.size()) + ".json";
        if (files.isFileExist(json)) return files.fullPathFor(json);
    }
    return "";
}

// Returns null when the file cannot be read or built. The node belongs to the autorelease pool, so
// keep it by adding it to a parent or retaining it.
Node* LayoutLoader::createNode(const std::string& file, std::string* error) {
    std::string text, message;
    if (!readFile(file, &text, &message)) {
        report(message, error);
        return nullptr;
    }
    return createNodeFromText(text, file, error);
}

// `file` is used for messages only and need not exist. Files named by ProjectNode entries are
// still read from the engine's files.
Node* LayoutLoader::createNodeFromText(const std::string& json, const std::string& file,
                                       std::string* error) {
    rapidjson::Document document;
    std::string message;
    if (!parseDocument(json, file, &document, &message)) {
        report(message, error);
        return nullptr;
    }
    const Json& top = document;
    auto root = top.FindMember("root");
    if (root == top.MemberEnd()) {
        report("layout " + file + ": no \"root\" node", error);
        return nullptr;
    }
    try {
        Builder builder(file, 0);
        return builder.build(root->value, "");
    } catch (const BuildError& failure) {
        report(failure.message, error);
        return nullptr;
    } catch (const std::exception& failure) {
        // Takes standard exceptions, such as running out of memory or one thrown by a factory.
        // Exceptions of other types go on to the caller.
        report("layout " + file + ": " + failure.what(), error);
        return nullptr;
    }
}

Timeline* LayoutLoader::createTimeline(const std::string& file, std::string* error) {
    std::string text, message;
    if (!readFile(file, &text, &message)) {
        report(message, error);
        return nullptr;
    }
    auto data = timelineFromText(text, file, error);
    // Null data means the failure has already been reported. A file without a "timeline" is no
    // failure and yields a Timeline without tracks.
    return data ? Timeline::create(data) : nullptr;
}

// Checks the whole timeline while copying it. The first bad entry gives up everything read so far,
// so a caller gets complete data or null.
std::shared_ptr<const TimelineData> LayoutLoader::timelineFromText(const std::string& json,
                                                                   const std::string& file,
                                                                   std::string* error) {
    rapidjson::Document document;
    std::string message;
    if (!parseDocument(json, file, &document, &message)) {
        report(message, error);
        return nullptr;
    }
    auto data = std::make_shared<TimelineData>();
    const Json& top = document;
    auto found = top.FindMember("timeline");
    // A layout that is not animated is valid: the result has default values and no animations,
    // tracks or events.
    if (found == top.MemberEnd()) return data;
    const Json& timeline = found->value;
    // Reports and returns nullptr, so that each check can reject the data in a single return
    // statement.
    auto bad = [&](const std::string& what) {
        report("layout " + file + ": timeline: " + what, error);
        return nullptr;
    };
    if (!timeline.IsObject()) return bad("must be an object");
    // A missing key counts as success and leaves `out` at its default; false means a value that is
    // no integer. Keys and events must have a frame, so they test for "frame" separately.
    auto integer = [](const Json& object, const char* name, int* out) {
        auto member = object.FindMember(name);
        if (member == object.MemberEnd()) return true;
        if (!member->value.IsInt()) return false;
        *out = member->value.GetInt();
        return true;
    };
    if (auto fps = timeline.FindMember("fps"); fps != timeline.MemberEnd()) {
        if (!fps->value.IsNumber() || fps->value.GetFloat() <= 0)
            return bad("\"fps\" must be above 0");
        data->fps = fps->value.GetFloat();
    }
    // A lower bound and not the final length: animations, keys and events beyond it raise it
    // below. A duration of 30 with a key at frame 45 ends up as 45.
    if (!integer(timeline, "duration", &data->duration) || data->duration < 0) {
        return bad("\"duration\" must be a frame number");
    }
    if (auto list = timeline.FindMember("animations"); list != timeline.MemberEnd()) {
        if (!list->value.IsArray()) return bad("\"animations\" must be a list");
        for (const Json& entry : list->value.GetArray()) {
            TimelineData::Animation animation;
            // Relies on short-circuit evaluation: the members may be looked up only once the entry
            // is known to be an object. An animation of a single frame, with "start" equal to
            // "end", is accepted.
            if (!entry.IsObject() || !entry.HasMember("name") || !entry["name"].IsString() ||
                !integer(entry, "start", &animation.start) ||
                !integer(entry, "end", &animation.end) || animation.start < 0 ||
                animation.end < animation.start) {
                return bad("an animation needs a \"name\" and frames \"start\" <= \"end\"");
            }
            animation.name = entry["name"].GetString();
            data->duration = std::max(data->duration, animation.end);
            data->animations.push_back(animation);
        }
    }
    if (auto list = timeline.FindMember("tracks"); list != timeline.MemberEnd()) {
        if (!list->value.IsArray()) return bad("\"tracks\" must be a list");
        for (const Json& entry : list->value.GetArray()) {
            TimelineData::Track track;
            if (!entry.IsObject() || !entry.HasMember("property") ||
                !entry["property"].IsString()) {
                return bad("a track needs a \"property\"");
            }
            track.property = entry["property"].GetString();
            static const char* known[] = {"position", "scale",  "rotation", "opacity", "color",
                                          "visible",  "anchor", "zOrder",   "texture"};
            // A misspelt property rejects the timeline at load time, instead of giving a track
            // that does nothing.
            if (std::none_of(std::begin(known), std::end(known),
                             [&](const char* name) { return track.property == name; })) {
                return bad("unknown track property \"" + track.property + "\"");
            }
            if (auto target = entry.FindMember("target"); target != entry.MemberEnd()) {
                if (!target->value.IsString())
                    return bad("a track's \"target\" must be a name path");
                track.target = target->value.GetString();
            }
            // The list is required but may be empty, so code that plays a track must be ready for
            // one without keys.
            auto keys = entry.FindMember("keys");
            if (keys == entry.MemberEnd() || !keys->value.IsArray()) {
                return bad("track \"" + track.target + "." + track.property + "\" needs \"keys\"");
            }
            for (const Json& keyEntry : keys->value.GetArray()) {
                TimelineData::Key key;
                if (!keyEntry.IsObject() || !integer(keyEntry, "frame", &key.frame) ||
                    !keyEntry.HasMember("frame") || key.frame < 0 || !keyEntry.HasMember("value")) {
                    return bad("track \"" + track.target + "." + track.property +
                               "\": a key needs a \"frame\" and a \"value\"");
                }
                const Json& value = keyEntry["value"];
                Rgba8 color;
                // The colour test must come first: "#FF0000" is also a string and would otherwise
                // be stored as text. The alpha is dropped, as with a node's "color".
                if (track.property == "color" && Builder::parseColor(value, &color)) {
                    key.value = color.rgb();
                } else if (value.IsBool()) {
                    key.value = value.GetBool();
                } else if (value.IsNumber()) {
                    // The kind stored follows the JSON value and not the property. A "scale" key
                    // of 2 is kept as a float and [2, 0.5] as a Vec2, and a "zOrder" is a float
                    // here too.
                    key.value = value.GetFloat();
                } else if (value.IsString()) {
                    key.value = std::string(value.GetString());
                } else if (value.IsArray() && value.Size() == 2 && value[0].IsNumber() &&
                           value[1].IsNumber()) {
                    key.value = Vec2(value[0].GetFloat(), value[1].GetFloat());
                } else {
                    return bad("track \"" + track.target + "." + track.property +
                               "\": unusable value at frame " + std::to_string(key.frame));
                }
                if (auto ease = keyEntry.FindMember("ease"); ease != keyEntry.MemberEnd()) {
                    if (!ease->value.IsString()) return bad("\"ease\" must be a name");
                    // Kept as a name; whether such an easing exists is not checked here.
                    key.ease = ease->value.GetString();
                }
                data->duration = std::max(data->duration, key.frame);
                track.keys.push_back(key);
            }
            // Keys may be written in any order in the file. The sort is stable, so keys on the
            // same frame keep their file order: frames 20, 0, 20 become 0, then the first 20, then
            // the second.
            std::stable_sort(track.keys.begin(), track.keys.end(),
                             [](const auto& a, const auto& b) { return a.frame < b.frame; });
            data->tracks.push_back(std::move(track));
        }
    }
    if (auto list = timeline.FindMember("events"); list != timeline.MemberEnd()) {
        if (!list->value.IsArray()) return bad("\"events\" must be a list");
        for (const Json& entry : list->value.GetArray()) {
            TimelineData::Event event;
            if (!entry.IsObject() || !integer(entry, "frame", &event.frame) ||
                !entry.HasMember("frame") || event.frame < 0 || !entry.HasMember("name") ||
                !entry["name"].IsString()) {
                return bad("an event needs a \"frame\" and a \"name\"");
            }
            event.name = entry["name"].GetString();
            if (auto target = entry.FindMember("target");
                target != entry.MemberEnd() && target->value.IsString()) {
                event.target = target->value.GetString();
            }
            data->duration = std::max(data->duration, event.frame);
            data->events.push_back(event);
        }
        // Events are put in time order as well, and those on the same frame stay in the order in
        // which they were written.
        std::stable_sort(data->events.begin(), data->events.end(),
                         [](const auto& a, const auto& b) { return a.frame < b.frame; });
    }
    return data;
}

}  // namespace engine
