/*
 * Runs a lottery whose prize is settled in init(), before a card is touched: hitItem() draws a row
 * by weight and the cards are painted with that prize, so the choice of card changes nothing. The
 * first scratch grants the prize, repaints the other cards with missed rows and opens the card;
 * its did-open leads to showResult(), and closing that panel to openAllCards(), which reveals the
 * close button. rows_ and hitIndex_ must stay unchanged from the draw until hide() has reported
 * the prize.
 */
#include "modals/ScratchModalLayer.h"

#include <algorithm>
#include <cstdio>
#include <random>

#include "Libs/SoundManager.h"
#include "Utils/UtilLocalize.h"
#include "data/UserDataManager.h"
#include "engine/core/Actions.h"
#include "engine/core/Random.h"
#include "engine/core/RefPtr.h"
#include "engine/io/Log.h"
#include "engine/ui/Widget.h"
#include "modals/MenuModalSupport.h"
#include "modals/ScratchNode.h"
#include "modals/ScratchResultLayer.h"
#include "online/FAConst.h"
#include "online/FacebookAnalytics.h"
#include "online/GAConst.h"
#include "online/GoogleAnalytics.h"

namespace {

// The running sum of the weights, as whole numbers: rate x 100 added, then truncated.
int addWeight(int sum, float rate) {
    // Truncation happens at each row, so fractions do not add up: two rates of 0.125 give 12, then
    // 12 + 12.5 cut to 24, not 25. totalWeight() and drawIndex() share this step so that their
    // sums agree.
    return static_cast<int>(static_cast<float>(sum) + rate * 100.0f);
}

const std::string& screenName(kScratch::Type type) {
    switch (type) {
        case kScratch::LoginBonus:
        case kScratch::FirstLoginBonus:
            return GAScreen::ScratchLoginBonus;
        case kScratch::Map:
            return GAScreen::ScratchMap;
        default:
            return GAScreen::ScratchContinue;
    }
}

}  // namespace

ScratchModalLayer* ScratchModalLayer::create(kScratch::Type type) {
    return engine::createRef<ScratchModalLayer>(type);
}

bool ScratchModalLayer::hasPrizes(kScratch::Type type) {
    return !ScratchDataManager::getInstance()->getDatas(type).empty();
}

bool ScratchModalLayer::init(kScratch::Type type) {
    if (!BaseModalLayer::init()) return false;
    type_ = type;
    rows_ = ScratchDataManager::getInstance()->getDatas(type);
    if (rows_.empty()) {
        engine::Log::error("the scratch table has no prizes of kind %d", static_cast<int>(type));
        return false;
    }
    ScratchNode::registerReader();
    if (!modal::loadBox(this, LayoutFile, true, visibleSize_, &box_)) return false;
    GoogleAnalytics::pushTrackView(screenName(type));
    // Must come before the cards are painted below, which reads hitIndex_; rows_ is not empty
    // here, so the index is valid.
    hitItem();
    closeButton_ = menu_modal::require<ExtensionButton>(box_.contents, "btn_close", LayoutFile);
    if (auto* close = dynamic_cast<ExtensionButton*>(closeButton_)) {
        // Hidden until openAllCards(), after the prize has been granted.
        close->setVisible(false);
        close->addClickEvent([this](engine::Widget*) { hide(nullptr); });
    }
    engine::Node* background = box_.contents->findDescendant("bg");
    const auto prize =
        static_cast<kPresentItem::Type>(rows_[static_cast<std::size_t>(hitIndex_)].item_id);
    for (int i = 0; i < CardCount; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "scratch_%d", i);
        auto* card = background ? background->findDescendant<ScratchNode>(name) : nullptr;
        if (!card) {
            engine::Log::error("%s has no card \"%s\"", LayoutFile, name);
            continue;
        }
        card->drawItem(prize);
        card->setOnClick([this](ScratchNode* touched) { onClickScratchItem(touched); });
        cards_.push_back(card);
    }
    std::mt19937 generator(engine::Random::deviceSeed());
    // The missed prizes are dealt out in this order, so the shuffle puts them at random places
    // although the table order is fixed.
    std::shuffle(cards_.begin(), cards_.end(), generator);
    cardsActive_ = true;
    return true;
}

int ScratchModalLayer::totalWeight(const std::vector<ScratchData>& rows) {
    int sum = 0;
    for (const auto& row : rows) sum = addWeight(sum, row.rate);
    return sum;
}

int ScratchModalLayer::drawIndex(const std::vector<ScratchData>& rows, int r) {
    if (rows.empty()) return -1;
    int drawn = -1;
    int running = 0;
    // Example with rates 0.5, 0 and 0.25: the running sums are 50 and 75, so r = 49 gives row 0
    // and r = 50 gives row 2. For r = 75 no sum is greater, and the loop ends with the last
    // positive row still in drawn.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!(rows[i].rate > 0)) continue;
        running = addWeight(running, rows[i].rate);
        drawn = static_cast<int>(i);
        if (r < running) break;
    }
    if (drawn < 0) return static_cast<int>(engine::Random::next32() % rows.size());
    return drawn;
}

void ScratchModalLayer::hitItem() {
    const int sum = totalWeight(rows_);
    // Adding 1 makes the total itself a possible draw and keeps the divisor above zero when no row
    // has weight.
    const int r = static_cast<int>(engine::Random::next32() %
                                   (static_cast<std::uint32_t>(std::max(sum, 0)) + 1));
    hitIndex_ = drawIndex(rows_, r);
}

void ScratchModalLayer::onClickScratchItem(ScratchNode* card) {
    if (!cardsActive_ || hitIndex_ < 0) return;
    // Cleared first, so a second tap on any card cannot grant another prize.
    cardsActive_ = false;
    SoundManager::getInstance()->playSoundEffect(SoundPath::ScratchSelect);
    const ScratchData& hit = rows_[static_cast<std::size_t>(hitIndex_)];
    GoogleAnalytics::trackEvent(GAEventCategory::Scratch, GAEventAction::EarnFromScratch,
                                hit.ga_name, 0);
    auto* profile = UserDataManager::getInstance();
    if (!profile->already(UserDataManagerAlreadyKey::GivenFirstLoginBonus)) {
        GoogleAnalytics::customDimension(GACDIndex::Scratch, hit.ga_name);
        FacebookAnalytics::updateUserProperties(FAPropertyName::Scratch, hit.ga_name);
    }
    profile->addPresent(hit.item_id, hit.count);
    // The card is chosen: the call to choose one gives way to what it won.
    if (auto* info = findDescendant<engine::Text>("text_info"))
        info->setString(UtilLocalize::getString("scratch_got_prize"));
    if (didGet_) {
        auto didGet = std::move(didGet_);
        didGet_ = nullptr;
        didGet();
    }
    // The other cards show the prizes that were not drawn, in table order, one per card.
    std::vector<ScratchNode*> others;
    for (ScratchNode* other : cards_)
        if (other != card) others.push_back(other);
    std::size_t next = 0;
    // With 4 rows and row 1 drawn, three cards take rows 0, 2 and 3 and the remaining cards keep
    // the picture of the won prize; with more rows than cards the surplus is left out.
    for (std::size_t i = 0; i < rows_.size() && next < others.size(); ++i) {
        if (static_cast<int>(i) == hitIndex_) continue;
        others[next++]->drawItem(static_cast<kPresentItem::Type>(rows_[i].item_id));
    }
    engine::RefPtr<ScratchModalLayer> self(this);
    // Set before open(), which calls it at once when the card has no opening animation.
    card->setDidOpen([self](ScratchNode*) {
        self->runAction(engine::Sequence::create({
            engine::Delay::create(0.2f),
            engine::Call::create([self] { self->showResult(); }),
        }));
    });
    card->open();
}

void ScratchModalLayer::showResult() {
    auto* result = ScratchResultLayer::create(rows_[static_cast<std::size_t>(hitIndex_)]);
    if (!result) {
        // With no panel there is no did-close to wait for, and the close button would stay hidden.
        openAllCards();
        return;
    }
    engine::RefPtr<ScratchModalLayer> self(this);
    result->setDidClose([self] { self->openAllCards(); });
    addChild(result, kZOrder);
    result->show(nullptr);
}

void ScratchModalLayer::openAllCards() {
    // The scratched card is already open and ignores the call; the others are given no did-open
    // callback here, so no second result appears.
    for (ScratchNode* card : cards_) card->open();
    SoundManager::getInstance()->playSoundEffect(SoundPath::ScratchSelect);
    if (closeButton_) closeButton_->setVisible(true);
}

void ScratchModalLayer::show(std::function<void()> callback) {
    showWithMove(box_.contents, box_.shown, std::move(callback));
}

void ScratchModalLayer::hide(std::function<void()> callback) {
    if (busy_ || hiding_) return;
    // Never cleared again: the dialog closes once.
    hiding_ = true;
    engine::RefPtr<ScratchModalLayer> self(this);
    hideWithMove(box_.contents, box_.hidden, [self, callback = std::move(callback)] {
        GoogleAnalytics::popTrackView();
        const auto prize = static_cast<kPresentItem::Type>(
            self->rows_[static_cast<std::size_t>(self->hitIndex_)].item_id);
        // The dialog leaves the scene before the callbacks run; self keeps it and didClose_ alive
        // for them.
        self->removeFromParent();
        auto didClose = std::move(self->didClose_);
        self->didClose_ = nullptr;
        if (didClose) didClose(prize);
        if (callback) callback();
    });
}
