/*
 * Prepares a dialog's layout so that its box waits outside its resting place, with both positions
 * recorded for the later moves.
 */
#include "modals/ModalSupport.h"

#include "Libs/CSLoaderManager.h"
#include "engine/core/Director.h"
#include "engine/io/Log.h"

namespace modal {

bool loadBox(engine::Node* dialog, const std::string& layoutFile, bool changeFont,
             engine::Size visibleSize, Box* box) {
    engine::Node* layout = CSLoaderManager::loadCsb(layoutFile, changeFont);
    if (!layout) return false;
    layout->setCascadeOpacity(true);
    layout->setAnchor({0.5f, 0.5f});
    const engine::Vec2 origin = engine::Director::shared().visibleOrigin();
    // Centring relies on the middle anchor set above: an origin of (0, 40) and a visible size of
    // 960 by 640 give (480, 360).
    layout->setPosition(origin.x + visibleSize.width / 2, origin.y + visibleSize.height / 2);
    dialog->addChild(layout);
    engine::Node* contents = layout->findDescendant("contents");
    if (!contents) {
        engine::Log::error("%s has no \"contents\"", layoutFile.c_str());
        return false;
    }
    // Filled in only on success, so after a false result the caller's box is unchanged.
    box->layout = layout;
    box->contents = contents;
    box->shown = contents->position();
    box->hidden = {box->shown.x, box->shown.y + visibleSize.height};
    contents->setPosition(box->hidden);
    return true;
}

}  // namespace modal
