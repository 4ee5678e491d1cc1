/*
 * Shows one message with one button and closes when the button is pressed. init fails unless the
 * layout has both the text and the button, and it records the two places that show and hide move
 * the box between. The press runs the owner's callback, then hides the dialog, which is removed
 * once the box is out.
 */
#include "modals/SimpleModalLayer.h"

#include "Libs/ExtensionButton.h"
#include "engine/io/Log.h"
#include "engine/ui/Widget.h"
#include "modals/ModalSupport.h"

namespace {

constexpr const char* kLayout = "nodes/modals/SimpleModalNode";

}  // namespace

SimpleModalLayer* SimpleModalLayer::create(const std::string& text) {
    return engine::createRef<SimpleModalLayer>(text);
}

bool SimpleModalLayer::init(const std::string& text) {
    if (!BaseModalLayer::init()) return false;
    modal::Box box;
    if (!modal::loadBox(this, kLayout, true, visibleSize_, &box)) return false;
    contents_ = box.contents;
    shownPosition_ = box.shown;
    hiddenPosition_ = box.hidden;

    auto* label = contents_->findDescendant<engine::Text>("label");
    auto* button = contents_->findDescendant<ExtensionButton>("btn");
    if (!label || !button) {
        engine::Log::error("%s needs a text \"label\" and a button \"btn\"", kLayout);
        return false;
    }
    label->setString(text);
    button->addClickEvent([this](engine::Widget*) { onOk(); });
    return true;
}

void SimpleModalLayer::show() {
    showWithMove(contents_, shownPosition_, nullptr);
}

void SimpleModalLayer::hide() {
    hideWithMove(contents_, hiddenPosition_, [this] { removeFromParent(); });
}

void SimpleModalLayer::onOk() {
    // Taken out before it runs, so a second tap (or a callback that taps again) cannot repeat it.
    Callback callback = std::move(onClick_);
    // A moved-from std::function may still hold something, so it is emptied explicitly; the next
    // tap then finds no callback.
    onClick_ = nullptr;
    if (callback) callback();
    hide();
}
