#pragma once

// The look-ahead player with a player's items: the pre-play boosters the stage asks for (chosen
// in the stage dialog, bought at the shop's price), and in play, when the play is about to
// fail, the in-play items of a stock, bought at the shop's price once the stock is used up while
// a coin budget lasts:
//   - Extend when a countdown bomb is about to go off (2 moves or fewer left on it);
//   - Fairy (ten random balls) when 2 steps (or 10 seconds) are left and a condition is open;
//   - Fork on the most useful ball (under jelly, of a colour still asked for, under a drop)
//     when 1 step (or 5 seconds) is left and a condition is open.
// Decoration is not used: the line bomb it makes pays off only moves later.

#include <array>
#include <vector>

#include "board/BoardTypes.h"

class HeadlessPlay;

struct ItemPolicy {
    std::vector<kItem::Type> boosters;           // pre-play items, 5 to 8
    std::array<int, 5> stock = {0, 1, 1, 1, 1};  // in-play items 1 to 4 at hand at the start
    int coins = 0;                               // to buy more once the stock is used up
    std::array<int, 9> prices = {0, 90, 90, 120, 100, 60, 80, 60, 80};  // coins for one
};

struct ItemUse {
    std::array<int, 9> used = {};  // by kItem::Type
    int coinsSpent = 0;            // boosters and the in-play items bought
};

class ItemPlayer {
public:
    explicit ItemPlayer(const ItemPolicy& policy);

    // Coins for the boosters, spent before the play opens (they are bought in the dialog).
    void buyBoosters();
    // Plays to the end, stepping in with items; false when `maxSeconds` were not enough.
    bool playToEnd(HeadlessPlay& play, double maxSeconds);
    const ItemUse& use() const { return use_; }

private:
    // Uses the item if one is at hand or can be bought; true when the board took it.
    bool tryItem(HeadlessPlay& play, kItem::Type item);
    bool take(kItem::Type item);
    bool stepIn(HeadlessPlay& play);

    ItemPolicy policy_;
    std::array<int, 5> stock_;
    int coins_;
    ItemUse use_;
};
