/*
 * Free functions that work on a dialog's already loaded nodes and keep no state between calls. A
 * missing node is tolerated: the caller gets false or null, or nothing moves. placeRanking takes
 * its waiting position from below, so a dialog can later slide the box between the two positions
 * it is given.
 */
#include "modals/StageModalSupport.h"

#include "Libs/ExtensionButton.h"
#include "engine/core/Actions.h"
#include "engine/io/Log.h"
#include "nodes/RankingListView.h"

namespace stage_modal {

bool onClick(engine::Node* root, const std::string& name, std::function<void()> click) {
    auto* button = root ? root->findDescendant<ExtensionButton>(name) : nullptr;
    if (!button) {
        engine::Log::error("dialog layout has no button \"%s\"", name.c_str());
        return false;
    }
    // The function is moved into the button's handler. An empty one is accepted too: the button is
    // still wired and the press calls nothing.
    button->addClickEvent([click = std::move(click)](engine::Widget*) {
        if (click) click();
    });
    return true;
}

void wiggleArm(engine::Node* arm) {
    if (!arm) return;
    arm->runAction(
        engine::Repeat::create(engine::Sequence::create({engine::RotateTo::create(0.1f, -10.0f),
                                                         engine::RotateTo::create(0.1f, 0.0f)}),
                               3));
}

void centreTogether(engine::Node* a, engine::Node* b) {
    if (!a || !b) return;
    // From here on a is the left one, which the formulas below rely on. With centred anchors,
    // widths 80 and 40 and positions 100 and 200, the middle is 150 and the left edge 90, so the
    // texts land at 130 and 190 and touch at 170.
    if (b->position().x < a->position().x) std::swap(a, b);
    // Both are measured by their drawn width and placed from their anchors.
    const float wa = a->contentSize().width * a->scaleX();
    const float wb = b->contentSize().width * b->scaleX();
    const float middle = (a->position().x + b->position().x) / 2;
    const float left = middle - (wa + wb) / 2;
    a->setPosition(left + wa * a->anchor().x, a->position().y);
    b->setPosition(left + wa + wb * b->anchor().x, b->position().y);
}

std::string withNumber(const std::string& text, int number) {
    std::string result = text;
    // A plain replacement, not printf formatting: other percent signs stay, and a text without
    // "%d" comes back unchanged.
    const auto at = result.find("%d");
    if (at != std::string::npos) result.replace(at, 2, std::to_string(number));
    return result;
}

engine::Vec2 below(engine::Vec2 shown, engine::Size visible) {
    return {shown.x, shown.y - visible.height};
}

engine::Node* placeRanking(engine::Node* layout, int stageNo, engine::Size visible,
                           engine::Vec2* shown, engine::Vec2* hidden) {
    engine::Node* ranking = layout ? layout->findDescendant("contents_ranking") : nullptr;
    // On this path shown and hidden are left unwritten; past it both must be valid pointers.
    if (!ranking) return nullptr;
    *shown = ranking->position();
    *hidden = below(*shown, visible);
    ranking->setPosition(*hidden);
    if (RankingListView* list = RankingListView::create({640, 150}, stageNo))
        ranking->addChild(list);
    return ranking;
}

}  // namespace stage_modal
