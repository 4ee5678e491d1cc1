/*
 * Fills a scrolling list with one row per present and reports the tapped one by its id. init()
 * takes the two template nodes out of the list, reload() rebuilds the list from fresh copies of
 * them, and a tap runs through selectedItem() to the select callback. The list order and presents_
 * must stay in step, because a row is tied to its present by position alone.
 */
#include "modals/PresentListModalLayer.h"

#include "Libs/CSLoaderManager.h"
#include "Libs/SoundManager.h"
#include "Utils/UtilLocalize.h"
#include "Utils/UtilString.h"

namespace {
constexpr const char* kLayout = "nodes/modals/PresentListModalNode";
}

PresentListModalLayer* PresentListModalLayer::create() {
    return engine::createRef<PresentListModalLayer>();
}

bool PresentListModalLayer::init() {
    if (!BaseModalLayer::init()) return false;
    if (!modal::loadBox(this, kLayout, false, visibleSize_, &box_)) return false;
    listView_ = menu_modal::require<engine::ListView>(box_.contents, "list_view", kLayout);
    auto* close = menu_modal::require<ExtensionButton>(box_.contents, "btn_close", kLayout);
    if (!listView_ || !close) return false;
    // The references keep both templates alive once removeAllItems() below empties the list;
    // reload() later reads their names to find the same nodes in a new load.
    cell_ = engine::RefPtr<engine::Node>(menu_modal::require(listView_, "cell", kLayout));
    spacer_ = engine::RefPtr<engine::Node>(menu_modal::require(listView_, "spacer", kLayout));
    if (!cell_ || !spacer_) return false;
    listView_->removeAllItems();
    close->addClickEvent([this](engine::Widget*) { hide(); });
    return true;
}

engine::Node* PresentListModalLayer::copyOf(const std::string& name) const {
    engine::RefPtr<engine::Node> layout(CSLoaderManager::loadCsb(kLayout, false));
    engine::Node* found = layout ? layout->findDescendant(name) : nullptr;
    if (!found) return nullptr;
    // Leaving the parent drops the parent's reference, so this one carries the node across; the
    // retain and autorelease pair then lets it outlive this function until the list takes it.
    engine::RefPtr<engine::Node> keep(found);
    found->removeFromParent();
    found->setPosition(0, 0);
    found->retain();
    found->autorelease();
    return found;
}

void PresentListModalLayer::reload(const std::vector<Zeno::ZenoPresent>& presents) {
    presents_ = presents;
    // The rows are those of the backend's latest list: the next one may be picked.
    awaitingReload_ = false;
    listView_->removeAllItems();
    if (engine::Node* spacer = copyOf(spacer_->name())) listView_->pushBackCustomItem(spacer);
    for (const Zeno::ZenoPresent& present : presents_) {
        engine::Node* row = copyOf(cell_->name());
        if (!row) continue;
        // A present sent with no message still says what it holds.
        const std::string amount =
            UtilString::fillNumbers(UtilLocalize::getString("present_coins"), {present.totalPoint});
        menu_modal::setChildText(row, "label", present.message.empty() ? amount : present.message);
        menu_modal::setChildText(row, "amount", present.message.empty() ? "" : amount);
        if (auto* widget = dynamic_cast<engine::Widget*>(row)) {
            widget->setTouchEnabled(true);
            widget->addClickEventListener([this](engine::Widget* sender) {
                // A drag that scrolls the list is no selection.
                if (listView_->isScrolling()) return;
                selectedItem(listView_->index(sender));
            });
        }
        listView_->pushBackCustomItem(row);
    }
}

void PresentListModalLayer::selectedItem(long index) {
    // Index 0 is the spacer, so the present is one place lower: with 3 presents, index 1 gives
    // presents_[0], index 3 gives presents_[2], and 4 is refused along with negative indexes.
    if (index <= 0 || static_cast<std::size_t>(index) > presents_.size()) return;
    // One receive at a time: until the list is refilled, the rows shown may be out of date.
    if (awaitingReload_ || !onSelect_) return;
    // Set before the callback runs, so that a reload() made inside it can clear the flag again.
    awaitingReload_ = true;
    SoundManager::getInstance()->playSoundEffect(SoundPath::Click);
    // Keeps the dialog alive if the callback removes it from the scene.
    engine::RefPtr<PresentListModalLayer> keep(this);
    onSelect_(this, presents_[static_cast<std::size_t>(index) - 1].presentId);
}

void PresentListModalLayer::show(std::function<void()> done) {
    showWithMove(box_.contents, box_.shown, std::move(done));
}

void PresentListModalLayer::hide() {
    engine::RefPtr<PresentListModalLayer> self(this);
    hideWithMove(box_.contents, box_.hidden, [self] {
        modal::runOnce(self->didHide_);
        self->removeFromParent();
    });
}
