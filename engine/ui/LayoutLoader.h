#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/core/Node.h"
#include "engine/ui/Timeline.h"
#include "engine/ui/Widget.h"

namespace engine {

// Implemented by nodes that registered readers create, to take part in building their layout.
class LayoutOwner {
public:
    virtual ~LayoutOwner() = default;
    // For each widget below the owner whose entry names a "callback": the click callback to give
    // it (an empty function leaves the widget alone).
    virtual Widget::ClickCallback onLocateClickCallback(const std::string& callbackName) {
        (void)callbackName;
        return {};
    }
    // Called once the owner's subtree is complete.
    virtual void onLayoutLoaded() {}
};

// Builds node trees from our JSON layout files (see docs/formats/layouts.md). A node entry with a
// "reader" is created by the factory registered under that name (a game class such as a scene or
// a dialog node), then given the entry's properties like any node of its type.
//
// Errors never throw: a missing or malformed file gives null and a message naming the file, the
// node's path in the tree and the fault. A reader name nobody registered is logged and the entry
// is built as its plain type.
class LayoutLoader {
public:
    using ReaderFactory = std::function<Node*()>;
    static void registerReader(const std::string& readerName, ReaderFactory factory);
    static void unregisterReader(const std::string& readerName);
    static bool hasReader(const std::string& readerName);

    // Makes every entry of a built-in type ("Button", "Text", ...) with the factory instead, so a
    // game can have its own subclass (a button with its own press feedback) wherever a layout
    // names the type. The node made must derive from the type's class. An empty factory restores
    // the built-in one.
    static void setTypeFactory(const std::string& type, ReaderFactory factory);

    // The file is looked up through the search paths, as given or with ".json" added
    // ("nodes/modals/SimpleModalNode" finds "nodes/modals/SimpleModalNode.json"); a name ending
    // in ".csb" also finds the ".json" file of the same name.
    static Node* createNode(const std::string& file, std::string* error = nullptr);
    static Node* createNodeFromText(const std::string& json, const std::string& fileForMessages,
                                    std::string* error = nullptr);

    // A new timeline for the layout's animations (an empty one when the file has none); run it
    // on the root that createNode returned. Null when the file cannot be read.
    static Timeline* createTimeline(const std::string& file, std::string* error = nullptr);
    static std::shared_ptr<const TimelineData> timelineFromText(const std::string& json,
                                                                const std::string& fileForMessages,
                                                                std::string* error = nullptr);

    // The path the file resolves to, or "" when it exists under neither name.
    static std::string resolve(const std::string& file);
};

}  // namespace engine
