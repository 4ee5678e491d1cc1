// Gimmicks, stick and wheel flights, and the in-play items.
#include <algorithm>
#include <cmath>
#include <random>

#include "board/BoardPicture.h"
#include "board/BoardSound.h"
#include "board/EffectNodes.h"
#include "board/PlayStageNode.h"
#include "board/PlayStageNodeDelegate.h"
#include "board/StageTileBackNode.h"
#include "board/StageTileFrontNode.h"
#include "engine/core/Actions.h"
#include "model/BoardPicks.h"

namespace {
// Carries out item use, the bakudan blast, the spread of waffles, and the stick and wheel flights.
// Sticks and wheels work in two stages: an add method puts spinning sprites on the board and
// queues a record, and a later do method takes from that queue, marks balls to vanish and leads to
// vanishBall. The do methods return false on an empty queue and otherwise set the Effect status.
// Much of the work runs in engine actions after the method has returned, so sprites and balls used
// there must be kept alive by references. Random picks start from random_, so the number and order
// of draws shape later play.
constexpr double kPi = 3.14159265358979323846;
}  // namespace

// Fork and Decoration only change the status here; the ball is chosen by the next touch, and
// onDraggingBall then reports the item as used. Extend acts at once, while Fairy waits for the
// delegate to call back.
void PlayStageNode::useItem(kItem::Type item) {
    recordInput(PlayRecord::Input::Item, 0, 0, item);
    switch (item) {
        case kItem::Fork:
            setStatus(TargetFork);
            break;
        case kItem::Decoration:
            setStatus(TargetDecoration);
            break;
        case kItem::Fairy:
            BoardSound::playEffect("sound/use_item.mp3");
            setStatus(FairyRunning);
            if (delegate_) {
                delegate_->useItem_PlayStageNodeDelegate(kItem::Fairy, [this] {
                    // The callback runs whenever the delegate chooses, so the status is checked
                    // again. The first run leaves FairyRunning, which makes a repeated call do
                    // nothing.
                    if (status_ != FairyRunning) return;
                    if (delegate_) delegate_->didUsedItem_PlayStageNodeDelegate(kItem::Fairy);
                    // Up to ten balls are marked before the status changes, so the marks are in
                    // place when RandomVanish begins.
                    _setCanVanishFlgFromRandom(10);
                    setStatus(RandomVanish);
                });
            }
            break;
        case kItem::Extend:
            increaseBakudanCount(5);
            break;
        default:
            break;
    }
}

void PlayStageNode::increaseBakudanCount(int n) {
    for (BallNode* ball : balls_) {
        if (ball->isBakudan()) ball->addCountBakudan(n);
    }
}

// Counted afresh from the back layer on each call, so there is no stored total to keep in step
// with the tiles.
int PlayStageNode::getJellyCount() const {
    int count = 0;
    for (const auto& row : back_) {
        for (const StageTileBackNode* back : row) {
            if (back->isJelly()) ++count;
        }
    }
    return count;
}

void PlayStageNode::doBakudanEffect(std::function<void()> callback) {
    for (BallNode* ball : balls_) {
        // Only a bakudan whose counter has run down to 0 or below gets a circle.
        if (!ball->isBakudan() || ball->getCountBakudan() >= 1) continue;
        auto* circle = BoardPicture::create("images/effect/bakudan/circle.png");
        circle->setScale(0.0f);
        addEffect(circle, ball->getStaticPosition());
        // Two actions run side by side: the growth takes 0.6 s, and the fade waits 0.2 s and takes
        // 0.4 s, so both are over when the circle removes itself.
        circle->runAction(engine::ScaleTo::create(0.6f, 1.5f));
        circle->runAction(
            engine::Sequence::create({engine::Delay::create(0.2f), engine::FadeOut::create(0.4f),
                                      engine::RemoveSelf::create()}));
    }
    auto* flash = BoardPicture::create("");
    flash->setContentSize(contentSize());
    flash->setAnchor({0.5f, 0.5f});
    flash->setOpacity(0);
    ballContainer_->addChild(flash, 2);
    // The flash is at full strength at 0.4 s, when the sound and the shake start, and is gone at
    // 0.8 s.
    flash->runAction(
        engine::Sequence::create({engine::FadeIn::create(0.4f), engine::Call::create([this] {
                                      BoardSound::playEffect("sound/bakudan.mp3");
                                      shakeAnimationFromBomb();
                                  }),
                                  engine::Delay::create(0.2f), engine::FadeOut::create(0.2f),
                                  engine::RemoveSelf::create()}));
    // At 1.5 s the circles (0.6 s) and the flash (0.8 s) have finished. Lengthening either past
    // that would let the callback run during the effect.
    runAfter(1.5f, [callback] {
        if (callback) callback();
    });
}

// Turns at most one ball into a waffle per call, since it returns after the first success. The
// cells come by value because they are reordered in place. If no neighbour qualifies, the board is
// left unchanged.
void PlayStageNode::addWaffle(std::vector<Cell> cells) {
    BoardPicks::inDrawnOrder(cells, random_, twister_);
    for (const Cell& cell : cells) {
        // Directions are tried in this fixed order, so only the choice of cell is random: if the
        // balls above and to the left both qualify, the one above is taken.
        for (kDirection::Type direction :
             {kDirection::Up, kDirection::Right, kDirection::Down, kDirection::Left}) {
            const int row = cell.row + kDirection::rowStep(direction);
            const int column = cell.column + kDirection::columnStep(direction);
            if (!isInside(row, column)) continue;
            BallNode* old = getBallFromColumn(row, column);
            if (!old || old->isGimmick() || old->isBomb() || old->isDrop()) continue;
            if (!front_[row][column]->canPutBall()) continue;

            // Both positions are read before the old ball goes: the static one is its resting
            // place, the other is where it is drawn right now. The waffle takes over both.
            const engine::Vec2 staticPosition = old->getStaticPosition();
            const engine::Vec2 screenPosition = old->position();
            // Holds the ball through eraseBall, because doBallVanish still needs it afterwards.
            engine::RefPtr<BallNode> keep(old);
            eraseBall(old);
            doBallVanish(old);
            BallNode* waffle = BallNode::create(kBall::Waffle);
            waffle->setStaticPosition(staticPosition);
            waffle->setPosition(screenPosition);
            waffle->setStatus(BallNode::Static);
            waffle->setScale(0.0f);
            waffle->setVisible(false);
            ballContainer_->addChild(waffle, 1);
            appendBall(waffle);
            // The waffle already counts as a ball on the board, but stays hidden for 0.5 s while
            // the old one vanishes, then pops up to 1.1 and settles at 1.0 by 0.7 s.
            waffle->runAction(engine::Sequence::create(
                {engine::Delay::create(0.5f), engine::Show::create(),
                 engine::Call::create([] { BoardSound::playEffect("sound/make_waffle.mp3"); }),
                 engine::ScaleTo::create(0.1f, 1.1f), engine::ScaleTo::create(0.1f, 1.0f)}));
            front_[row][column]->setData(StageTileFront{kGimmickFront::WaffleTile});
            // Every waffle maker on the board animates, not just one next to the new waffle.
            for (const auto& frontRow : front_) {
                for (StageTileFrontNode* front : frontRow) {
                    if (front->getGimmickType() == kGimmickFront::WaffleMaker) front->doAnimation();
                }
            }
            return;
        }
    }
}

void PlayStageNode::addStickData(engine::Vec2 position) {
    StickData stick;
    for (int index = 0; index < 3; ++index) {
        auto* sprite = BoardPicture::create("images/effect/stick/stick.png");
        sprite->setScale(0.6f);
        sprite->setVisible(false);
        addEffect(sprite, position, 7);
        // The three sprites appear one after another, at 0, 0.2 and 0.4 s.
        sprite->runAction(
            engine::Sequence::create({engine::Delay::create(0.2f * index), engine::Show::create(),
                                      engine::Call::create([sprite] {
                                          sprite->runAction(engine::RepeatForever::create(
                                              engine::RotateBy::create(0.5f, 360.0f)));
                                      })}));
        // The stick record holds plain pointers, so each sprite is retained here; doStick must
        // release each one exactly once on every path.
        sprite->retain();
        stick.sprites.push_back(sprite);
    }
    sticks_.push_back(std::move(stick));
}

bool PlayStageNode::doStick() {
    if (sticks_.empty()) return false;
    setStatus(Effect);
    std::vector<StickData> pending;
    // The queue is emptied before any stick is handled, so a stick added during the loop waits for
    // the next call and does not disturb the iteration.
    pending.swap(sticks_);
    for (StickData& stick : pending) {
        std::vector<BallNode*> candidates;
        for (int row = 0; row < rows_; ++row) {
            for (int column = 0; column < columns_; ++column) {
                BallNode* ball = getBallFromColumn(row, column);
                // The list is rebuilt for each stick, so marks set by earlier sticks are taken
                // into account.
                if (ball && !ball->needVanish()) candidates.push_back(ball);
            }
        }
        BoardPicks::inDrawnOrder(candidates, random_, twister_);
        if (candidates.empty()) {
            // Nothing to aim at: the waiting sticks stay where they are.
            for (engine::Node* sprite : stick.sprites) sprite->release();
            continue;
        }
        float wait = 0.3f;
        for (std::size_t k = 0; k < stick.sprites.size(); ++k) {
            engine::Node* waiting = stick.sprites[k];
            // With fewer targets than sprites, the spare ones are removed and their reference
            // given back.
            if (k >= candidates.size()) {
                waiting->stopAllActions();
                waiting->removeFromParent();
                waiting->release();
                continue;
            }
            BallNode* target = candidates[k];
            const engine::Vec2 from = waiting->position();
            const engine::Vec2 to = target->getStaticPosition();
            const engine::Vec2 offset = to - from;
            // Passing x before y measures the angle clockwise from straight up: an offset of (0,
            // 1) gives 0 degrees and (1, 0) gives 90.
            double degrees = std::atan2(offset.x, offset.y) * 180.0 / kPi;
            // Keeps the angle above -180 and up to 180, so straight down has a single value.
            if (degrees <= -180.0) degrees += 360.0;
            // Flights have a constant speed of 900 units per second, so 450 units take 0.5 s.
            const float duration = offset.length() / 900.0f;
            auto* flying = BoardPicture::create("images/effect/stick/stick.png");
            flying->setScale(waiting->scale());
            flying->setRotation(static_cast<float>(degrees));
            flying->setVisible(false);
            addEffect(flying, from, 7);
            // The new reference is taken before the old one is released, so the sprite lives until
            // the action removes it.
            engine::RefPtr<engine::Node> heldWaiting(waiting);
            waiting->release();
            flying->runAction(engine::Sequence::create(
                {engine::Delay::create(wait),
                 engine::Call::create([heldWaiting] { heldWaiting->removeFromParent(); }),
                 engine::Show::create(), engine::MoveTo::create(duration, to),
                 engine::RemoveSelf::create()}));
            // The ball is marked now, with the moment of impact as its delay. A first flight of
            // 0.5 s leaves at 0.3 s and hits at 0.8 s.
            _setCanVanishFlgFromItem(target, wait + duration);
            // The next stick leaves at most 0.3 s later: after a 0.5 s flight it starts at 0.6 s,
            // before the first lands, but after a 0.2 s flight it starts on the landing.
            wait += std::min(duration, 0.3f);
        }
    }
    // Called once for all sticks and without waiting, since the delays given to the balls carry
    // the timing.
    vanishBall();
    return true;
}

engine::Node* PlayStageNode::createWheelSprite(engine::Vec2 position) {
    auto* sprite = BoardPicture::create("images/ball/item_wheel.png");
    sprite->setScale(0.58f);
    addEffect(sprite, position, 7);
    sprite->runAction(engine::RepeatForever::create(engine::RotateBy::create(0.5f, 360.0f)));
    return sprite;
}

void PlayStageNode::addWheelData(engine::Vec2 position, kDirection::Type direction) {
    // The cell is fixed when the wheel is queued, so balls moving later do not change which lines
    // it clears.
    const Cell cell = getCellFromPosition(position);
    engine::Node* sprite = createWheelSprite(position);
    // Balanced by the release in doWheel, which first takes its own reference.
    sprite->retain();
    wheels_.push_back({sprite, direction, cell.row, cell.column});
}

// Handles one wheel per call, the oldest first, and leaves the rest queued, unlike doStick, which
// takes its whole queue.
bool PlayStageNode::doWheel() {
    if (wheels_.empty()) return false;
    setStatus(Effect);
    WheelData wheel = wheels_.front();
    wheels_.erase(wheels_.begin());
    engine::RefPtr<engine::Node> sprite(wheel.sprite);
    wheel.sprite->release();

    const bool horizontal =
        wheel.direction == kDirection::Right || wheel.direction == kDirection::Left;
    std::vector<engine::RefPtr<engine::Node>> extra;
    // The wheel clears three parallel lines: one at row 4 heading Right takes rows 3, 4 and 5. At
    // the board's edge the line outside is skipped.
    for (int offset : {-1, 0, 1}) {
        const int row = horizontal ? wheel.row + offset : wheel.row;
        const int column = horizontal ? wheel.column : wheel.column + offset;
        if (!isInside(row, column)) continue;
        if (BallNode* ball = getBallFromColumn(row, column)) {
            if (!ball->isGimmick()) {
                if (offset == 1 && ball->getBombType() == kBomb::Wheel)
                    setCanVanishFlgFromBomb(ball);
                _setCanVanishFlgFromItem(ball, 0.0f);
            }
        }
        // The line is cleared even if this cell is empty or holds a gimmick.
        setCanVanishFlgFromBomb(horizontal ? kBomb::LineHorizontal : kBomb::LineVertical,
                                getBallPosition(row, column), 0.0f);
        if (offset != 0) {
            engine::Node* further = createWheelSprite(getBallPosition(row, column));
            further->setVisible(false);
            further->setOpacity(0);
            extra.emplace_back(further);
        }
    }

    // The extra wheels appear at 0.2 s and go at 0.7 s, when vanishBall acts on the marks set
    // above. Both callbacks hold copies of the list, which keeps those sprites alive.
    sprite->runAction(engine::Sequence::create(
        {engine::Delay::create(0.2f), engine::Call::create([this, extra] {
             for (const auto& further : extra) {
                 const float scale = further->scale();
                 addLookEffect<EffectChangeBombNode>(further->position());
                 further->setVisible(true);
                 further->runAction(engine::Sequence::create(
                     {engine::FadeIn::create(0.1f), engine::ScaleTo::create(0.1f, scale * 1.4f),
                      engine::ScaleTo::create(0.1f, scale)}));
             }
         }),
         engine::Delay::create(0.5f), engine::Call::create([this, extra] {
             for (const auto& further : extra) further->removeFromParent();
             vanishBall();
         }),
         engine::RemoveSelf::create()}));
    return true;
}

// Marks the ball and, if it is a bomb, may set that off too. The bomb fires only when the tile in
// front lets the ball vanish and is not a Net; a ball without a cell is marked and nothing more.
void PlayStageNode::_setCanVanishFlgFromItem(BallNode* ball, float delay) {
    ball->setVanishFromItem(delay);
    if (!ball->isBomb()) return;
    const Cell cell = cellOf(ball);
    if (cell.isNull()) return;
    const StageTileFrontNode* front = front_[cell.row][cell.column];
    if (front->canVanishBall() && front->getGimmickType() != kGimmickFront::Net) {
        setCanVanishFlgFromBomb(ball);
    }
}

void PlayStageNode::_setCanVanishFlgFromRandom(int n) {
    std::vector<BallNode*> chosen;
    for (int row = 0; row < rows_; ++row) {
        for (int column = 0; column < columns_; ++column) {
            if (BallNode* ball = getBallFromColumn(row, column)) chosen.push_back(ball);
        }
    }
    // One draw from random_ seeds the whole shuffle, so a call uses the same amount of the board's
    // chance however many balls there are. The result also depends on the row by row order in
    // which they were gathered.
    twister_.seed(random_.seed32());
    std::shuffle(chosen.begin(), chosen.end(), twister_);
    // With n balls or fewer, all of them are chosen.
    if (static_cast<int>(chosen.size()) > n) chosen.resize(static_cast<std::size_t>(n));
    for (BallNode* ball : chosen) {
        ball->setVanishFromNormal(-1.0f);
        if (!ball->isBomb()) continue;
        const Cell cell = cellOf(ball);
        if (!cell.isNull() && front_[cell.row][cell.column]->canVanishBall()) {
            setCanVanishFlgFromBomb(ball);
        }
    }
}
