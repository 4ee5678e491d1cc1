// What the two simple dialogs share: their layout, centred, and the box that moves.
#pragma once

#include <string>

#include "engine/core/Geometry.h"
#include "engine/core/Node.h"

namespace simple_modal {

struct Box {
    engine::Node* layout = nullptr;
    engine::Node* contents = nullptr;
    engine::Vec2 shown;
    engine::Vec2 hidden;
};

// Loads the layout into the dialog, centred in the visible area, finds "contents" and puts it at
// its hidden place one screen height above where the layout shows it. False (with a log line)
// when the layout or one of its named children is missing.
bool loadBox(engine::Node* dialog, const std::string& layoutFile, engine::Size visibleSize,
             Box* box);

}  // namespace simple_modal
