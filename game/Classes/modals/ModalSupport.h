// What every dialog shares: its layout centred in the visible area with the box that moves, and
// callbacks that run at most once.
#pragma once

#include <string>
#include <utility>

#include "engine/core/Geometry.h"
#include "engine/core/Node.h"

namespace modal {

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

// Takes the callback out before running it, so a second tap (or a callback that triggers another
// tap) can never run it twice; an unset callback is skipped.
template <class Callback, class... Arguments>
void runOnce(Callback& callback, Arguments&&... arguments) {
    Callback taken = std::move(callback);
    callback = nullptr;
    if (taken) taken(std::forward<Arguments>(arguments)...);
}

}  // namespace modal
