#include "modals/ContinueModalLayer.h"

#include "Utils/UtilLocalize.h"
#include "engine/core/RefPtr.h"
#include "engine/ui/Widget.h"
#include "modals/ModalSupport.h"
#include "modals/MonsterNodes.h"
#include "modals/StageModalSupport.h"

namespace {

constexpr const char* kPictureFolder = "images/modal/continue/";
constexpr const char* kSides[] = {"btn_left", "btn_right"};

}  // namespace

ContinueModalLayer* ContinueModalLayer::create(const std::string& message,
                                               const std::vector<BtnData>& buttons) {
    return engine::createRef<ContinueModalLayer>(message, buttons);
}

std::string ContinueModalLayer::getButtonPicture(kBtnType type) {
    const int value = static_cast<int>(type);
    const char* name = "btn_spin.png";  // every scratch-card continue
    if (value == 4)
        name = "btn_hand.png";
    else if (value == 5)
        name = "btn_time.png";
    else if (value == 6)
        name = "btn_bakudan.png";
    return std::string(kPictureFolder) + name;
}

bool ContinueModalLayer::init(const std::string& message, const std::vector<BtnData>& buttons) {
    if (!BaseModalLayer::init()) return false;
    ContinueMonsterNode::registerReader();
    modal::Box box;
    if (!modal::loadBox(this, LayoutFile, true, visibleSize_, &box)) return false;
    contents_ = box.contents;
    shown_ = box.shown;
    hidden_ = box.hidden;

    for (const char* name : {"btn_close", "btn_left", "btn_right"})
        if (engine::Node* node = contents_->findDescendant(name)) node->setVisible(false);
    // The buttons are the dialog's children: `this` outlives them. The dialog is held for the
    // length of a callback, which may hide or remove it.
    stage_modal::onClick(contents_, "btn_close", [this] {
        engine::RefPtr<ContinueModalLayer> keep(this);
        if (closed_) return;
        closed_ = true;
        modal::runOnce(onClickClose_, this);
    });
    if (auto* text = contents_->findDescendant<engine::Text>("text")) text->setString(message);

    // Only two places exist; further buttons are left out.
    const std::size_t count = std::min<std::size_t>(buttons.size(), 2);
    for (std::size_t index = 0; index < count; ++index) {
        engine::Node* side = contents_->findDescendant(kSides[index]);
        if (!side) continue;
        const BtnData data = buttons[index];
        side->setVisible(true);
        if (auto* button = side->childByName<engine::Button>("btn")) {
            button->loadTextureNormal(getButtonPicture(data.type));
            // Only the scratch card's picture has room for a word; the others show what they give.
            const bool scratch = getButtonPicture(data.type).ends_with("btn_spin.png");
            button->setTitleText(scratch ? UtilLocalize::getString("button_spin") : "");
        }
        stage_modal::onClick(side, "btn", [this, data] {
            // Not cleared after a call: with too few coins the owner opens the shop and the
            // player may come back and press again; a lost scratch card disables the button.
            engine::RefPtr<ContinueModalLayer> keep(this);
            if (closed_ || !onClick_) return;
            ClickCallback callback = onClick_;
            callback(this, data);
        });
        if (auto* price = side->childByName<engine::Text>("text_price"))
            price->setString(data.price == 0 ? std::string("FREE") : std::to_string(data.price));
    }
    if (count == 1)
        if (engine::Node* left = contents_->findDescendant("btn_left"))
            left->setPosition(0, left->position().y);
    return true;
}

void ContinueModalLayer::show(std::function<void()> then) {
    engine::RefPtr<ContinueModalLayer> self(this);
    showWithMove(contents_, shown_, [self, then = std::move(then)] {
        self->didShow();
        if (then) then();
    });
}

void ContinueModalLayer::hide(std::function<void()> then) {
    hideWithMoveAndRemove(contents_, hidden_, std::move(then));
}

void ContinueModalLayer::didShow() {
    if (engine::Node* close = contents_->findDescendant("btn_close")) close->setVisible(true);
}

void ContinueModalLayer::disableLeftBtn() {
    disable(kSides[0]);
}

void ContinueModalLayer::disableRightBtn() {
    disable(kSides[1]);
}

void ContinueModalLayer::disable(const char* side) {
    engine::Node* node = contents_->findDescendant(side);
    if (!node) return;
    if (auto* button = node->childByName<engine::Widget>("btn")) button->setTouchEnabled(false);
    // A dead button looks it: greyed, with its price faded, so FREE no longer invites a tap.
    for (engine::Node* child : node->children()) {
        child->setColor(engine::Rgb8(150, 150, 150));
        child->setOpacity(150);
    }
}
