// The scratch lottery: nine covered cards, one prize drawn from the table's weights when the
// dialog opens, granted when the player scratches a card; the others then show what was missed.
#pragma once

#include <functional>
#include <vector>

#include "data/ScratchDataManager.h"
#include "data/UserDataManagerKey.h"
#include "modals/BaseModalLayer.h"
#include "modals/ModalSupport.h"

class ScratchNode;

namespace kScratch {
enum Type {
    LoginBonus = 1,  // the daily login bonus
    Continue0 = 2,   // the continue dialog's scratch, one kind per continue choice
    Continue1 = 3,
    Continue2 = 4,
    Map = 5,              // earned on the map by watching a rewarded movie
    FirstLoginBonus = 6,  // the first login bonus under the remote scratch-rate test
};
}  // namespace kScratch

// A kind with no rows in the table cannot be drawn from: callers check hasPrizes() and offer no
// dialog then (create() fails for such a kind).
class ScratchModalLayer : public BaseModalLayer {
public:
    static constexpr const char* LayoutFile = "nodes/modals/scratch/ScratchModalNode";
    static constexpr int CardCount = 9;

    static ScratchModalLayer* create(kScratch::Type type);
    bool init(kScratch::Type type);
    static bool hasPrizes(kScratch::Type type);

    void setDidGet(std::function<void()> callback) { didGet_ = std::move(callback); }
    const std::function<void()>& getDidGet() const { return didGet_; }
    void setDidClose(std::function<void(kPresentItem::Type)> callback) {
        didClose_ = std::move(callback);
    }
    const std::function<void(kPresentItem::Type)>& getDidClose() const { return didClose_; }

    void show(std::function<void()> callback);
    void hide(std::function<void()> callback);

    // The draw: picks the drawn row by the weights (see drawIndex) with a fresh random number.
    void hitItem();
    // The row that a draw of r (0 to totalWeight(), both included) gives, -1 for no rows. Rows
    // whose rate is not positive are never drawn, unless no row is positive: then any row is
    // taken uniformly (r is not used).
    static int drawIndex(const std::vector<ScratchData>& rows, int r);
    // The sum of rate x 100, truncated to a whole number after each row.
    static int totalWeight(const std::vector<ScratchData>& rows);

    void onClickScratchItem(ScratchNode* card);

    // For tests.
    int getHitIndex() const { return hitIndex_; }
    const std::vector<ScratchData>& getRows() const { return rows_; }
    const std::vector<ScratchNode*>& getCards() const { return cards_; }
    engine::Node* contents() const { return box_.contents; }
    engine::Node* closeButton() const { return closeButton_; }

private:
    void showResult();
    void openAllCards();

    kScratch::Type type_ = kScratch::LoginBonus;
    std::vector<ScratchData> rows_;
    int hitIndex_ = -1;
    std::vector<ScratchNode*> cards_;
    modal::Box box_;
    engine::Node* closeButton_ = nullptr;
    bool cardsActive_ = false;
    bool hiding_ = false;
    std::function<void()> didGet_;
    std::function<void(kPresentItem::Type)> didClose_;
};
