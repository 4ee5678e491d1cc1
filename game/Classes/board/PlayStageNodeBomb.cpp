// Bombs and swapped bomb combinations.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>

#include "board/BoardSound.h"
#include "board/EffectNodes.h"
#include "board/PlayStageNode.h"
#include "board/PlayStageNodeDelegate.h"
#include "board/StageTileFrontNode.h"
#include "engine/core/Actions.h"
#include "model/BombRules.h"

namespace {
// Turns a bomb going off, or two swapped specials, into vanish marks on the balls they reach, with
// delays, effects and reports to the delegate. A single bomb goes through a dispatch on its kind,
// and the blast patterns themselves come from BombRules, which sees the board through callbacks.
// The swap entry points find their pair by the swapping flags on the balls and return the seconds
// the effect takes, or 0. Marks are set at once, while pictures, sounds and shakes may follow
// later through runAfter. Draws from random_ are made whether or not the board shows effects, so
// both kinds of board stay on the same random sequence.
constexpr kDirection::Type kRandomWheelDirections[4] = {kDirection::Up, kDirection::Down,
                                                        kDirection::Left, kDirection::Right};

// Maps a bakudan ball to its normal colour, so colour tests and matches treat it like any other
// ball of that colour.
kBall::Type colourOf(const BallNode* ball) {
    return kBall::Util::convertNormalBallIfBakudan(ball->getBallType());
}
}  // namespace

// Cells off the board and cells without a ball both answer true; only a real ball decides for
// itself through its marks. sweepLine hands this answer back to BombRules, while the circle blast
// drops it.
bool PlayStageNode::_setCanVanishFlgFromBomb(Cell cell, float delay) {
    if (!isInside(cell.row, cell.column)) return true;
    BallNode* ball = getBallFromColumn(cell.row, cell.column);
    if (!ball) return true;
    return ball->marks().hitByBlast(delay);
}

void PlayStageNode::sweepLine(Cell cell, bool vertical) {
    if (cell.isNull()) return;
    BombRules::sweepLine(
        cell, vertical, [this](Cell at) { return isInside(at.row, at.column); },
        [this](Cell at, float delay) { return _setCanVanishFlgFromBomb(at, delay); });
}

void PlayStageNode::setCanVanishFlgFromBallVertical(engine::Vec2 position) {
    sweepLine(getCellFromPosition(position), true);
}

void PlayStageNode::setCanVanishFlgFromBallHorizontal(engine::Vec2 position) {
    sweepLine(getCellFromPosition(position), false);
}

// Each cell's delay is worked out by BombRules from the one passed in, so a blast set off late
// also marks its neighbours late. A position that belongs to no cell does nothing.
void PlayStageNode::setCanVanishFlgFromBallCircle(engine::Vec2 position, float delay) {
    const Cell cell = getCellFromPosition(position);
    if (cell.isNull()) return;
    BombRules::circle(
        cell, delay, [this](Cell at) { return isInside(at.row, at.column); },
        [this](Cell at, float after) { _setCanVanishFlgFromBomb(at, after); });
}

// Uses the static position, the cell the ball belongs to, because the drawn position can differ
// while the ball is still moving.
void PlayStageNode::setCanVanishFlgFromBallCircleAfter(BallNode* ball) {
    setCanVanishFlgFromBallCircle(ball->getStaticPosition(), ball->getVanishDelayTime());
}

// Fires a blast by kind and place, without needing a ball, which lets the swap code fire kinds the
// balls did not have. Only Circle uses the delay; the other kinds ignore it.
void PlayStageNode::setCanVanishFlgFromBomb(kBomb::Type type, engine::Vec2 position, float delay) {
    switch (type) {
        case kBomb::LineHorizontal:
            if (delegate_) delegate_->vanishBomb_PlayStageNodeDelegate(type);
            setCanVanishFlgFromBallHorizontal(position);
            break;
        case kBomb::LineVertical:
            if (delegate_) delegate_->vanishBomb_PlayStageNodeDelegate(type);
            setCanVanishFlgFromBallVertical(position);
            break;
        case kBomb::Circle:
            if (delegate_) delegate_->vanishBomb_PlayStageNodeDelegate(type);
            setCanVanishFlgFromBallCircle(position, delay);
            break;
        case kBomb::Stick:
            if (delegate_) delegate_->vanishBomb_PlayStageNodeDelegate(type);
            addStickData(position);
            break;
        // A Miracle set off without a partner takes the colour of the first coloured ball in
        // balls_, or None when there is none. It does not report here because
        // _setCanVanishFlgFromMiracle reports for itself, and a second call would count the bomb
        // twice.
        case kBomb::Miracle: {
            kBall::Type colour = kBall::None;
            for (const BallNode* ball : balls_) {
                if (kBall::Util::isColor(colourOf(ball))) {
                    colour = colourOf(ball);
                    break;
                }
            }
            _setCanVanishFlgFromMiracle(position, colour, false);
            break;
        }
        case kBomb::Wheel:
            if (delegate_) delegate_->vanishBomb_PlayStageNodeDelegate(type);
            addWheelData(position, kRandomWheelDirections[random_.next32() % 4]);
            break;
        default:
            break;
    }
}

void PlayStageNode::setCanVanishFlgFromBomb(BallNode* ball) {
    // The flag is set before the blast because a Miracle's blast calls this method again for bombs
    // among its targets and may come back to this ball. Set afterwards, the recursion might not
    // end.
    if (!ball->alreadyBombEffect()) {
        ball->setAlreadyBombEffect();
        setCanVanishFlgFromBomb(ball->getBombType(), ball->getStaticPosition(),
                                ball->getVanishDelayTime());
    }
    // Stands outside the flag test, so a Circle whose effect was already marked is still turned
    // into a waiting ball, once. Place and delay are saved first, before the ball's vanish state
    // and type are changed.
    if (ball->getBombType() == kBomb::Circle && !ball->isCircleWait()) {
        circleWaits_.push_back({ball->getStaticPosition(), ball->getVanishDelayTime()});
        ball->resetVanish();
        ball->setBallType(kBall::CircleWait);
    }
}

// Marks the balls matching the colour and returns the longest delay drawn, so a caller can wait
// for the last beam. With swapped false the beams are still spread out, but the marks do not use
// the drawn delays.
float PlayStageNode::_setCanVanishFlgFromMiracle(engine::Vec2 origin, kBall::Type colour,
                                                 bool swapped) {
    if (delegate_) delegate_->vanishBomb_PlayStageNodeDelegate(kBomb::Miracle);
    float largest = 0.0f;
    // Setting off bombs may add balls to nothing, but it can change kinds: take the targets first.
    std::vector<BallNode*> targets;
    for (BallNode* ball : balls_) {
        if (ball->equalBallType(colour, true)) targets.push_back(ball);
    }
    for (BallNode* ball : targets) {
        // Gives 0 up to just under 0.5 seconds; a remainder of 25000 becomes 0.25. It is drawn
        // outside the look test, so an unseen board uses up the same numbers.
        const float delay = static_cast<float>(random_.next32() % 50000u) / 100000.0f;
        largest = std::max(largest, delay);
        const engine::Vec2 target = ball->getStaticPosition();
        if (makesLookEffects()) {
            runAfter(delay, [this, origin, target] {
                auto* beam = EffectMiracleNode::create();
                addEffect(beam, origin);
                beam->move(target, nullptr);
            });
        }
        const Cell cell = cellOf(ball);
        // Where the front tile does not let its ball vanish, the ball only takes a bomb hit, and a
        // bomb held there is not set off.
        if (!cell.isNull() && !front_[cell.row][cell.column]->canVanishBall()) {
            ball->setVanishFromBomb(swapped ? delay : 0.0f);
        } else {
            ball->setVanishFromNormal(swapped ? delay : -1.0f);
            if (ball->isBomb()) setCanVanishFlgFromBomb(ball);
        }
    }
    BoardSound::playEffect("sound/effect_miracle.mp3");
    shakeAnimationFromBomb();
    return largest;
}

// Handles a swap in which at least one ball is a Miracle; other pairs return 0 and leave the balls
// unmarked.
float PlayStageNode::setCanVanishFlgFromMiracle() {
    BallNode* dragged = nullptr;
    BallNode* other = nullptr;
    for (BallNode* ball : balls_) {
        if (ball->getIsSwapingObject()) dragged = ball;
        if (ball->getIsSwapingSubject()) other = ball;
    }
    if (!dragged || !other) return 0.0f;
    BallNode* miracle = nullptr;
    if (dragged->getBombType() == kBomb::Miracle) {
        miracle = dragged;
    } else if (other->getBombType() == kBomb::Miracle) {
        // Exchanges the roles so that from here on other is the partner, whichever ball was
        // dragged. It can then be a Miracle only if both are.
        miracle = other;
        other = dragged;
    } else {
        return 0.0f;
    }
    miracle->setVanishFromNormal(-1.0f);
    other->setVanishFromNormal(-1.0f);

    if (other->getBombType() == kBomb::Miracle) {
        auto* effect = EffectSwapedMMNode::create();
        addEffect(effect, {0.0f, -100.0f}, 9);
        const float wait = effect->play();
        // The board empties in rings from the centre; bombs report once and do not chain.
        for (int row = 0; row < rows_; ++row) {
            for (int column = 0; column < columns_; ++column) {
                BallNode* ball = getBallFromColumn(row, column);
                if (!ball) continue;
                // The ring is the larger of the row and column distances from the centre. On a 9
                // by 9 board the centre is (4, 4), so (3, 6) is in ring 2 and is marked with 0.2
                // seconds.
                const int ring =
                    std::max(std::abs(rows_ / 2 - row), std::abs(columns_ / 2 - column));
                ball->setVanishFromBomb(0.1f * ring);
                if (ball->isBomb()) {
                    if (delegate_) delegate_->vanishBomb_PlayStageNodeDelegate(ball->getBombType());
                    ball->resetBombType();
                }
            }
        }
        runAfter(wait, [this] {
            BoardSound::playEffect("sound/effect_miracle.mp3");
            shakeAnimationFromBomb();
        });
        return wait;
    }

    const kBall::Type colour = colourOf(other);
    // A bomb as partner first spreads its kind to the plain balls of its colour, and balls that
    // are already bombs keep theirs. This must come before the final call, which sets off each
    // bomb it finds among its targets. For a line partner each ball draws its own direction.
    if (other->isBomb()) {
        const kBomb::Type kind = other->getBombType();
        for (BallNode* ball : balls_) {
            if (!ball->equalBallType(colour, true) || ball->isBomb()) continue;
            ball->resetChangeBombType();
            if (kBomb::isLine(kind)) {
                ball->setBombType(random_.next32() % 2 == 0 ? kBomb::LineVertical
                                                            : kBomb::LineHorizontal);
            } else {
                ball->setBombType(kind);
            }
            addLookEffect<EffectChangeBombNode>(ball->getStaticPosition());
        }
    }
    return _setCanVanishFlgFromMiracle(miracle->getStaticPosition(), colour, true);
}

// Handles a swap of two bombs. The pairs with a combination of their own are two lines, two
// Circles, and a line with a Circle; other pairs fall through to the end and go off one by one.
float PlayStageNode::setCanVanishFlgFromBombsSwaped() {
    BallNode* a = nullptr;
    BallNode* b = nullptr;
    for (BallNode* ball : balls_) {
        if (ball->getIsSwapingObject()) a = ball;
        if (ball->getIsSwapingSubject()) b = ball;
    }
    if (!a || !b || !a->isBomb() || !b->isBomb()) return 0.0f;
    a->setVanishFromBomb(0.0f);
    b->setVanishFromBomb(0.0f);
    // The kinds are copied now because the branches below clear or change them on the balls.
    const kBomb::Type kindA = a->getBombType();
    const kBomb::Type kindB = b->getBombType();
    const engine::Vec2 positionA = a->getStaticPosition();

    // Two lines give one vertical and one horizontal sweep through a's cell, even if both were
    // horizontal. Both balls are flagged and stripped of their kind first, so a sweep crossing
    // them does not set them off again.
    if (kBomb::isLine(kindA) && kBomb::isLine(kindB)) {
        a->setAlreadyBombEffect();
        b->setAlreadyBombEffect();
        a->resetBombType();
        b->resetBombType();
        setCanVanishFlgFromBomb(kBomb::LineVertical, positionA, 0.0f);
        setCanVanishFlgFromBomb(kBomb::LineHorizontal, positionA, 0.0f);
        playLineEffect(kAlign::Vertical, a->getBallType(), positionA);
        playLineEffect(kAlign::Horizontal, b->getBallType(), positionA);
        shakeAnimationFromBomb();
        return 0.0f;
    }

    if (kindA == kBomb::Circle && kindB == kBomb::Circle) {
        for (BallNode* centre : {a, b}) {
            const Cell cell = cellOf(centre);
            if (cell.isNull()) continue;
            // Two cells each way make a 5 by 5 square around each centre. Centres at (4, 4) and
            // (4, 5) together cover rows 2 to 6 and columns 2 to 7.
            for (int row = cell.row - 2; row <= cell.row + 2; ++row) {
                for (int column = cell.column - 2; column <= cell.column + 2; ++column) {
                    if (row == cell.row && column == cell.column) continue;
                    if (BallNode* ball = getBallFromColumn(row, column))
                        ball->setVanishFromBomb(0.0f);
                }
            }
        }
        if (delegate_) {
            delegate_->vanishBomb_PlayStageNodeDelegate(kBomb::Circle);
            delegate_->vanishBomb_PlayStageNodeDelegate(kBomb::Circle);
        }
        // Must follow the marking: neighbouring centres lie in each other's square and were marked
        // there, as well as at the top of the method. The reset keeps them on the board as waiting
        // balls.
        for (BallNode* centre : {a, b}) {
            centre->resetVanish();
            centre->setBallType(kBall::CircleWait);
        }
        auto* effect = EffectSwapedCCNode::create();
        addEffect(effect, (positionA + b->getStaticPosition()) * 0.5f);
        const float wait = effect->play();
        runAfter(wait, [this] { shakeAnimationFromBomb(); });
        return wait;
    }

    const bool lineAndCircle = (kBomb::isLine(kindA) && kindB == kBomb::Circle) ||
                               (kindA == kBomb::Circle && kBomb::isLine(kindB));
    if (lineAndCircle) {
        // Reports the two swapped bombs here and then sweeps directly. Going through
        // setCanVanishFlgFromBomb would send one report for each of the six lines.
        if (delegate_) {
            delegate_->vanishBomb_PlayStageNodeDelegate(kindA);
            delegate_->vanishBomb_PlayStageNodeDelegate(kindB);
        }
        a->resetBombType();
        b->resetBombType();
        const Cell cell = cellOf(a);
        std::vector<engine::Vec2> horizontal;
        std::vector<engine::Vec2> vertical;
        // A cross three cells wide: the columns beside a and the rows above and below it,
        // then a's own row and column.
        for (int offset : {-1, 1}) {
            const engine::Vec2 position = getBallPosition(cell.row, cell.column + offset);
            sweepLine(Cell(cell.row, cell.column + offset), true);
            vertical.push_back(position);
        }
        for (int offset : {1, -1}) {
            const engine::Vec2 position = getBallPosition(cell.row + offset, cell.column);
            sweepLine(Cell(cell.row + offset, cell.column), false);
            horizontal.push_back(position);
        }
        sweepLine(cell, true);
        vertical.push_back(positionA);
        sweepLine(cell, false);
        horizontal.push_back(positionA);
        auto* effect = EffectSwapedLCNode::create();
        addEffect(effect, a->position());
        const float wait = effect->play();
        const kBall::Type colour = a->getBallType();
        // The positions and colour are captured by value, since the local lists are gone, and the
        // ball may be too, when the wait ends.
        runAfter(wait, [this, horizontal, vertical, colour] {
            for (const engine::Vec2& position : horizontal) {
                playLineEffect(kAlign::Horizontal, colour, position);
            }
            for (const engine::Vec2& position : vertical) {
                playLineEffect(kAlign::Vertical, colour, position);
            }
            shakeAnimationFromBomb();
        });
        return wait;
    }

    // No combination applies, so each bomb goes off by itself with the zero delay set above.
    setCanVanishFlgFromBomb(a);
    setCanVanishFlgFromBomb(b);
    return 0.0f;
}

bool PlayStageNode::existBombBall() const {
    return std::any_of(balls_.begin(), balls_.end(),
                       [](const BallNode* ball) { return ball->isBomb(); });
}

void PlayStageNode::playLineEffect(kAlign::Type align, kBall::Type colour, engine::Vec2 position) {
    addLookEffect<EffectLineNode>(position, align, colour);
}

// Restarts the shake from a remembered resting place. A shake cut short leaves the board at an
// offset, and taking that as the new rest would make the board drift with each overlapping blast.
void PlayStageNode::shakeAnimationFromBomb() {
    stopActionsByTag(TagShake);
    if (!hasRestingPosition_) {
        restingPosition_ = position();
        hasRestingPosition_ = true;
    }
    setPosition(restingPosition_);
    // The shake is only a look, and touches go through the board's position and back to the
    // same points wherever it stands; its draw of chance is made all the same.
    if (!makesLookEffects()) {
        random_.seed32();
        return;
    }
    static const engine::Vec2 offsets[8] = {{3, 0},  {3, 3},   {3, -3}, {-3, 0},
                                            {-3, 3}, {-3, -3}, {0, 3},  {0, -3}};
    // One draw from random_ seeds a separate generator for the offsets, so the shake costs a
    // single draw here, just as on an unseen board.
    twister_.seed(random_.seed32());
    std::uniform_int_distribution<int> pick(0, 7);
    std::vector<engine::TimedAction*> steps;
    // Seven offsets held for 0.05 seconds each last 0.35 seconds, and the closing step puts the
    // board back exactly at rest.
    for (int index = 0; index < 7; ++index) {
        steps.push_back(engine::Place::create(restingPosition_ + offsets[pick(twister_)]));
        steps.push_back(engine::Delay::create(0.05f));
    }
    steps.push_back(engine::Place::create(restingPosition_));
    auto* shake = engine::Sequence::create(steps);
    shake->setTag(TagShake);
    runAction(shake);
}
