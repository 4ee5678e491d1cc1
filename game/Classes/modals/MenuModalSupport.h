// What the menu dialogs share: their layout centred in the visible area with the box that moves,
// button look-ups with a clear log line, and one-shot callbacks.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "Libs/ExtensionButton.h"
#include "engine/core/Geometry.h"
#include "engine/core/Node.h"
#include "engine/ui/Widget.h"

namespace menu_modal {

struct Box {
    engine::Node* layout = nullptr;
    engine::Node* contents = nullptr;
    engine::Vec2 shown;
    engine::Vec2 hidden;
};

// Loads the layout (with the language's font when `changeFont`) into the dialog, centred in the
// visible area, with cascading opacity; finds "contents" and puts it one visible height above
// its layout position, where it waits to be shown. False (logged) when the layout or its
// "contents" is missing.
bool loadBox(engine::Node* dialog, const std::string& layoutFile, bool changeFont,
             engine::Size visibleSize, Box* box);

// The named descendant of the given type; null with a log line naming the layout otherwise.
engine::Node* require(engine::Node* root, const std::string& name, const std::string& layoutFile);
void logWrongType(const std::string& name, const std::string& layoutFile);
template <class T>
T* require(engine::Node* root, const std::string& name, const std::string& layoutFile) {
    auto* node = dynamic_cast<T*>(require(root, name, layoutFile));
    if (!node && root && root->findDescendant(name)) logWrongType(name, layoutFile);
    return node;
}
// Takes the callback out before running it, so it runs at most once whatever it does; an unset
// callback is skipped.
template <class Callback, class... Arguments>
void runOnce(Callback& callback, Arguments&&... arguments) {
    Callback taken = std::move(callback);
    callback = nullptr;
    if (taken) taken(std::forward<Arguments>(arguments)...);
}

// Sets the text of the "text_title" (or any named) text below a button, when it has one.
void setChildText(engine::Node* parent, const std::string& name, const std::string& text);

}  // namespace menu_modal
