/*
 * Fills one dialog layout with the picture and text of a tutorial step and slides it in and out.
 * init loads the box and stores the two positions that show and hide move it between. The button
 * leads through onOk to hide, and the owner's callback runs after the box has moved out.
 */
#include "modals/TutorialModalLayer.h"

#include <string>

#include "Utils/UtilLocalize.h"
#include "engine/core/RefPtr.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/Widget.h"
#include "modals/ModalSupport.h"
#include "modals/StageModalSupport.h"

TutorialModalLayer* TutorialModalLayer::create(kTutorial::Type tutorial) {
    return engine::createRef<TutorialModalLayer>(tutorial);
}

bool TutorialModalLayer::init(kTutorial::Type tutorial) {
    if (!BaseModalLayer::init()) return false;
    // The value becomes part of a file name and a text key below, so one outside the range is
    // refused before anything is loaded.
    if (tutorial < kTutorial::First || tutorial > kTutorial::Last) return false;
    tutorial_ = tutorial;
    modal::Box box;
    if (!modal::loadBox(this, LayoutFile, true, visibleSize_, &box)) return false;
    contents_ = box.contents;
    shown_ = box.shown;
    hidden_ = box.hidden;
    // The enum's number picks both resources: 3 gives "images/tutorial/3.png" and the text
    // "tutorial_modal_text_3".
    const std::string number = std::to_string(static_cast<int>(tutorial));
    if (auto* picture = contents_->findDescendant<engine::Sprite>("sp"))
        picture->setTexture("images/tutorial/" + number + ".png");
    if (auto* label = contents_->findDescendant<engine::Text>("label"))
        label->setString(UtilLocalize::getString("tutorial_modal_text_" + number));
    stage_modal::onClick(contents_, "btn", [this] { onOk(); });
    return true;
}

void TutorialModalLayer::show() {
    showWithMove(contents_, shown_, nullptr);
}

void TutorialModalLayer::hide() {
    // The end callback still reads onClick_, so it carries a reference that keeps the layer alive
    // until it has run, even once the layer has left its parent.
    engine::RefPtr<TutorialModalLayer> self(this);
    hideWithMoveAndRemove(contents_, hidden_, [self] { modal::runOnce(self->onClick_); });
}

void TutorialModalLayer::onOk() {
    // One press: the button stops responding after it.
    if (pressed_) return;
    // Set before hide, so a second press during the move out cannot start another one or reach the
    // callback again.
    pressed_ = true;
    if (auto* button = contents_->findDescendant<engine::Widget>("btn"))
        button->setTouchEnabled(false);
    hide();
}
