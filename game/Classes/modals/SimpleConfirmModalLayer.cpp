/*
 * Asks a question in a sliding box with two buttons, whose pictures and captions follow from the
 * types passed to create. init loads the box and notes its shown and hidden places; show then
 * moves it in. A tap runs that button's callback and then hide, which removes the dialog once the
 * move out has ended. The callbacks are looked up at the tap, so they can be set after create.
 */
#include "modals/SimpleConfirmModalLayer.h"

#include "Libs/ExtensionButton.h"
#include "Utils/UtilLocalize.h"
#include "engine/io/Log.h"
#include "engine/ui/Widget.h"
#include "modals/ModalSupport.h"

namespace {

constexpr const char* kLayout = "nodes/modals/SimpleConfirmModalNode";

}  // namespace

namespace {

// The word on each kind of button, a key of the string table.
std::string captionOf(SimpleConfirmModalLayer::BtnType type) {
    // Values outside the enumeration end in "", as in imageOf. init tests only the picture's name
    // for that, so a new type needs a case in both switches.
    switch (type) {
        case SimpleConfirmModalLayer::Ok:
            return "button_ok";
        case SimpleConfirmModalLayer::Yes:
            return "button_yes";
        case SimpleConfirmModalLayer::Cancel:
            return "button_cancel";
        case SimpleConfirmModalLayer::No:
            return "button_no";
    }
    return "";
}

}  // namespace

std::string SimpleConfirmModalLayer::imageOf(BtnType type) {
    switch (type) {
        case Ok:
            return "images/modal/simple/btn_ok.png";
        case Yes:
            return "images/modal/simple/btn_yes.png";
        case Cancel:
            return "images/modal/simple/btn_cancel.png";
        case No:
            return "images/modal/simple/btn_no.png";
    }
    return "";
}

SimpleConfirmModalLayer* SimpleConfirmModalLayer::create(const std::string& text,
                                                         BtnType positiveType,
                                                         BtnType negativeType) {
    return engine::createRef<SimpleConfirmModalLayer>(text, positiveType, negativeType);
}

bool SimpleConfirmModalLayer::init(const std::string& text, BtnType positiveType,
                                   BtnType negativeType) {
    if (!BaseModalLayer::init()) return false;
    modal::Box box;
    if (!modal::loadBox(this, kLayout, true, visibleSize_, &box)) return false;
    contents_ = box.contents;
    shownPosition_ = box.shown;
    hiddenPosition_ = box.hidden;

    auto* label = contents_->findDescendant<engine::Text>("label");
    auto* positive = contents_->findDescendant<ExtensionButton>("btn_positive");
    auto* negative = contents_->findDescendant<ExtensionButton>("btn_negative");
    // All three are required, and the test comes before any of them is used; a layout lacking one
    // makes init return false.
    if (!label || !positive || !negative) {
        engine::Log::error(
            "%s needs a text \"label\" and buttons \"btn_positive\", "
            "\"btn_negative\"",
            kLayout);
        return false;
    }
    // Shown as passed, so the caller supplies text already in the player's language; the captions
    // below go through the string table.
    label->setString(text);
    const std::string positiveImage = imageOf(positiveType);
    const std::string negativeImage = imageOf(negativeType);
    // An empty name leaves the layout's own picture and caption in place: a type cast from 7
    // changes neither.
    if (!positiveImage.empty()) positive->loadTextureNormal(positiveImage);
    if (!negativeImage.empty()) negative->loadTextureNormal(negativeImage);
    if (!positiveImage.empty())
        positive->setTitleText(UtilLocalize::getString(captionOf(positiveType)));
    if (!negativeImage.empty())
        negative->setTitleText(UtilLocalize::getString(captionOf(negativeType)));
    positive->addClickEvent([this](engine::Widget*) { onPositive(); });
    negative->addClickEvent([this](engine::Widget*) { onNegative(); });
    return true;
}

void SimpleConfirmModalLayer::show() {
    showWithMove(contents_, shownPosition_, nullptr);
}

void SimpleConfirmModalLayer::hide() {
    hideWithMove(contents_, hiddenPosition_, [this] { removeFromParent(); });
}

void SimpleConfirmModalLayer::onPositive() {
    // The callback runs before the box starts to move out.
    modal::runOnce(onClickPositive_);
    hide();
}

void SimpleConfirmModalLayer::onNegative() {
    modal::runOnce(onClickNegative_);
    hide();
}
