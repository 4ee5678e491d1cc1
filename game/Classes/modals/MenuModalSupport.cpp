/*
 * Gives the menu dialogs logged look-ups for nodes they cannot work without, and a silent text
 * setter for labels that may be absent.
 */
#include "modals/MenuModalSupport.h"

#include "engine/io/Log.h"

namespace menu_modal {

engine::Node* require(engine::Node* root, const std::string& name, const std::string& layoutFile) {
    engine::Node* node = root ? root->findDescendant(name) : nullptr;
    if (!node) engine::Log::error("%s has no \"%s\"", layoutFile.c_str(), name.c_str());
    return node;
}

// The typed require calls this only when the name exists but the cast failed; a missing node has
// already been logged.
void logWrongType(const std::string& name, const std::string& layoutFile) {
    engine::Log::error("\"%s\" of %s is not of the expected kind", name.c_str(),
                       layoutFile.c_str());
}

void setChildText(engine::Node* parent, const std::string& name, const std::string& text) {
    if (!parent) return;
    if (auto* label = parent->findDescendant<engine::Text>(name)) label->setString(text);
}

}  // namespace menu_modal
