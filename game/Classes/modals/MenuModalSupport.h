// What the menu dialogs share besides the common dialog pieces: button look-ups with a clear log
// line and texts below buttons.
#pragma once

#include <string>

#include "Libs/ExtensionButton.h"
#include "engine/core/Geometry.h"
#include "engine/core/Node.h"
#include "engine/ui/Widget.h"
#include "modals/ModalSupport.h"

namespace menu_modal {

// The named descendant of the given type; null with a log line naming the layout otherwise.
engine::Node* require(engine::Node* root, const std::string& name, const std::string& layoutFile);
void logWrongType(const std::string& name, const std::string& layoutFile);
template <class T>
T* require(engine::Node* root, const std::string& name, const std::string& layoutFile) {
    auto* node = dynamic_cast<T*>(require(root, name, layoutFile));
    if (!node && root && root->findDescendant(name)) logWrongType(name, layoutFile);
    return node;
}

// Sets the text of the "text_title" (or any named) text below a button, when it has one.
void setChildText(engine::Node* parent, const std::string& name, const std::string& text);

}  // namespace menu_modal
