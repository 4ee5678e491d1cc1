#include "modals/MenuModalSupport.h"

#include "Libs/CSLoaderManager.h"
#include "engine/core/Director.h"
#include "engine/io/Log.h"

namespace menu_modal {

bool loadBox(engine::Node* dialog, const std::string& layoutFile, bool changeFont,
             engine::Size visibleSize, Box* box) {
    engine::Node* layout = CSLoaderManager::loadCsb(layoutFile, changeFont);
    if (!layout) return false;
    layout->setCascadeOpacity(true);
    layout->setAnchor({0.5f, 0.5f});
    const engine::Vec2 origin = engine::Director::shared().visibleOrigin();
    layout->setPosition(origin.x + visibleSize.width / 2, origin.y + visibleSize.height / 2);
    dialog->addChild(layout);
    engine::Node* contents = layout->findDescendant("contents");
    if (!contents) {
        engine::Log::error("%s has no \"contents\"", layoutFile.c_str());
        return false;
    }
    box->layout = layout;
    box->contents = contents;
    box->shown = contents->position();
    box->hidden = {box->shown.x, box->shown.y + visibleSize.height};
    contents->setPosition(box->hidden);
    return true;
}

engine::Node* require(engine::Node* root, const std::string& name, const std::string& layoutFile) {
    engine::Node* node = root ? root->findDescendant(name) : nullptr;
    if (!node) engine::Log::error("%s has no \"%s\"", layoutFile.c_str(), name.c_str());
    return node;
}

void logWrongType(const std::string& name, const std::string& layoutFile) {
    engine::Log::error("\"%s\" of %s is not of the expected kind", name.c_str(),
                       layoutFile.c_str());
}

void setChildText(engine::Node* parent, const std::string& name, const std::string& text) {
    if (!parent) return;
    if (auto* label = parent->findDescendant<engine::Text>(name)) label->setString(text);
}

}  // namespace menu_modal
