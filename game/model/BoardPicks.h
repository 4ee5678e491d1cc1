#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "model/BoardKinds.h"
#include "model/BoardRandom.h"
#include "model/BoardTwister.h"

// The board's choices by its own chance that are no moves: which balls trade places in a
// shuffle, which plain balls the pre-play items and the closing bonus turn into bombs, and
// whether a shuffle can give a move at all.
namespace BoardPicks {

// Puts a list of balls in an order drawn by a twister seeded from the board's chance.
template <class T>
void inDrawnOrder(std::vector<T>& balls, BoardRandom& random, BoardTwister& twister) {
    twister.seed(random.seed32());
    std::shuffle(balls.begin(), balls.end(), twister);
}

// The bomb a pre-play bomb or a step left at the closing bonus becomes: a line either way or a
// Circle.
inline kBomb::Type randomBomb(BoardRandom& random) {
    static constexpr kBomb::Type kinds[3] = {kBomb::LineVertical, kBomb::LineHorizontal,
                                             kBomb::Circle};
    return kinds[random.next32() % 3];
}

// The pre-play items on the plain balls, taken in their drawn order: a bomb, a Miracle, three
// sticks or a Wheel each; `give(ball, bomb)`. Items past the last ball give nothing.
template <class T, class Give>
void givePrePlayItems(const std::vector<T>& plain, const std::vector<kItem::Type>& items,
                      BoardRandom& random, Give give) {
    std::size_t next = 0;
    for (kItem::Type item : items) {
        if (next >= plain.size()) break;
        switch (item) {
            case kItem::StartBomb:
                give(plain[next++], randomBomb(random));
                break;
            case kItem::StartMiracle:
                give(plain[next++], kBomb::Miracle);
                break;
            case kItem::StartStick:
                for (int count = 0; count < 3 && next < plain.size(); ++count) {
                    give(plain[next++], kBomb::Stick);
                }
                break;
            case kItem::StartWheel:
                give(plain[next++], kBomb::Wheel);
                break;
            default:
                break;
        }
    }
}

// One round of a shuffle over a list of `size` balls: each ball that may move trades places with
// a ball drawn from the whole list, when that one may move too; `movable(i)`, `swap(i, j)`.
template <class Movable, class Swap>
void shuffleRound(std::size_t size, Movable movable, Swap swap, BoardRandom& random) {
    for (std::size_t i = 0; i < size; ++i) {
        if (!movable(i)) continue;
        const std::size_t j = random.next32() % size;
        if (j == i || !movable(j)) continue;
        swap(i, j);
    }
}

// Whether shuffling can give a move: three balls of one colour (a countdown counts as its
// colour, gimmicks not at all). `type(ball)` gives a ball's kind.
template <class Balls, class TypeOf>
bool shuffleCanMatch(const Balls& balls, TypeOf type) {
    int counts[kBall::ColorCount] = {};
    for (const auto& ball : balls) {
        const kBall::Type kind = type(ball);
        if (kBall::Util::isGimmick(kind)) continue;
        const kBall::Type colour = kBall::Util::convertNormalBallIfBakudan(kind);
        if (!kBall::Util::isColor(colour)) continue;
        if (++counts[colour] >= 3) return true;
    }
    return false;
}

}  // namespace BoardPicks
