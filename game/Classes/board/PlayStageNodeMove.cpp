// Player moves: touches, swaps and their resolution, the move search, hints, shuffle and auto
// play.
#include <algorithm>
#include <cmath>
#include <random>

#include "board/BoardSound.h"
#include "board/EffectNodes.h"
#include "board/PlayStageNode.h"
#include "board/PlayStageNodeDelegate.h"
#include "board/StageTileBackNode.h"
#include "board/StageTileFrontNode.h"
#include "engine/core/Actions.h"
#include "engine/core/Random.h"
#include "model/BoardPicks.h"
#include "stage/PlayingDataManager.h"

namespace {
// Turns touches, scripted moves and auto play picks into swaps, and finds the moves the board
// still offers. A drag starts in onBeginDragBall, gets its direction in onDraggingBall, is
// animated by swapBall and ends in resolveSwap, which either sets the status for the next stage or
// swaps the balls back. Hints, auto play and the end of a shuffle all rely on one move search,
// which reads a cached table of cells that is refreshed only where marked. The status decides
// which input is accepted, so the order of status changes matters throughout.
PlayingDataManager& record() {
    return *PlayingDataManager::getInstance();
}
// Both searches index this array with the side numbers of searchTable_, so the two orders must
// stay the same.
constexpr kDirection::Type kSearchDirections[4] = {kDirection::Up, kDirection::Right,
                                                   kDirection::Down, kDirection::Left};
// The test relies on the numeric values of the statuses: inserting or reordering any of them
// changes when touches are accepted.
bool acceptsTouch(int status) {
    return status >= 13 && status <= 19;
}
}  // namespace

// Only stores the points. They are played when a touch arrives in the ScriptedMove status, and
// must be in the same space as touch points, because they go through the same conversion.
void PlayStageNode::setScriptedMove(engine::Vec2 beginPoint, engine::Vec2 dragPoint) {
    scriptedBeginPoint_ = beginPoint;
    scriptedDragPoint_ = dragPoint;
}

bool PlayStageNode::onBeginDragBall(engine::Vec2 point, bool scripted) {
    if (status_ == ScriptedMove) {
        if (!scripted) {
            // The prepared move replaces the player's touch.
            status_ = Idle;
            // The status is no longer ScriptedMove, so the nested call gets past this branch and
            // looks for a ball at the scripted point. If none is there, no swap follows.
            if (onBeginDragBall(scriptedBeginPoint_, true))
                onDraggingBall(scriptedDragPoint_, true);
        }
        // The touch that sets off the scripted move never becomes a drag of its own.
        return false;
    }
    if (!acceptsTouch(status_)) return false;
    draggingBall_ = nullptr;
    const engine::Vec2 local = toNodeSpace(point);
    // During auto play a player's touch finds no ball; scripted calls still do.
    if (!record().getIsAutoPlay() || scripted) {
        for (BallNode* ball : balls_) {
            // If boxes overlap, the first ball in list order is taken.
            if (ball->boundingBox().contains(local)) {
                draggingBall_ = ball;
                break;
            }
        }
    }
    dragStartPoint_ = local;
    return draggingBall_ != nullptr;
}

// May be called many times for one touch. It does nothing more once draggingBall_ is cleared,
// which happens as soon as the touch has been used for an item or a swap direction.
void PlayStageNode::onDraggingBall(engine::Vec2 point, bool scripted) {
    if (record().getIsAutoPlay() && !scripted) return;
    if (!draggingBall_ || !acceptsTouch(status_)) return;
    // Cleared on each accepted call, so a direction is held only after a drag that was long
    // enough. resolveSwap later reads it to aim a wheel.
    record().setLastSwapDirection(kDirection::None);
    BallNode* ball = draggingBall_;

    if (status_ == TargetFork) {
        draggingBall_ = nullptr;
        // A refused ball leaves the status at TargetFork and the item unreported, so another ball
        // can be picked.
        if (ball->isDrop()) return;
        const Cell target = cellOf(ball);
        recordInput(PlayRecord::Input::Tap, target.row, target.column);
        BoardSound::playEffect("sound/use_item.mp3");
        setStatus(Effect);
        if (delegate_) delegate_->didUsedItem_PlayStageNodeDelegate(kItem::Fork);
        auto* effect = EffectSweetFolkNode::create();
        addEffect(effect, ball->getStaticPosition());
        // The effect outlasts this call, so the ball is held until its callback.
        engine::RefPtr<BallNode> held(ball);
        effect->play([this, held] {
            // The ball is held but may have left the board in the meantime, so it is marked only
            // if still listed. The status moves on either way, or the board would stay in Effect.
            if (std::find(balls_.begin(), balls_.end(), held.get()) != balls_.end()) {
                _setCanVanishFlgFromItem(held.get(), 0.0f);
            }
            setStatus(ItemVanish);
        });
        return;
    }
    if (status_ == TargetDecoration) {
        draggingBall_ = nullptr;
        // As with the fork, a ball that cannot be decorated leaves the item waiting for another
        // target.
        if (ball->isGimmick() || ball->isBomb() || ball->isBakudan()) return;
        const Cell target = cellOf(ball);
        recordInput(PlayRecord::Input::Tap, target.row, target.column);
        BoardSound::playEffect("sound/use_item.mp3");
        setStatus(Effect);
        if (delegate_) delegate_->didUsedItem_PlayStageNodeDelegate(kItem::Decoration);
        auto* effect = EffectDecorationNode::create();
        addEffect(effect, ball->getStaticPosition());
        engine::RefPtr<BallNode> held(ball);
        effect->play([this, held] {
            // The ball becomes a bomb only in the effect's callback; until then the Effect status
            // is set and the ball keeps its old type.
            held->setBombType(kBomb::LineVertical);
            addEffect(EffectChangeBombNode::create(), held->getStaticPosition());
            setStatus(ItemDone);
        });
        return;
    }

    const engine::Vec2 local = toNodeSpace(point);
    const engine::Vec2 moved = local - dragStartPoint_;
    kDirection::Type direction = kDirection::None;
    // The longer axis decides and must reach 10 units; a tie counts as vertical. A move of (12,
    // -5) is Right, (10, -10) is Down, and (6, 9) is still too short.
    if (std::fabs(moved.x) > std::fabs(moved.y) && std::fabs(moved.x) >= 10.0f) {
        direction = moved.x > 0 ? kDirection::Right : kDirection::Left;
    } else if (std::fabs(moved.y) >= std::fabs(moved.x) && std::fabs(moved.y) >= 10.0f) {
        direction = moved.y > 0 ? kDirection::Up : kDirection::Down;
    }
    // A short drag keeps the ball in hand.
    if (direction == kDirection::None) return;
    record().setLastSwapDirection(direction);
    // The touch is spent even if the swap is refused just below, so the player has to touch again.
    draggingBall_ = nullptr;
    BallNode* other = getBallFromDirection(ball, direction);
    if (!other || !canSwapBall(ball) || !canSwapBall(other)) return;
    const Cell from = cellOf(ball);
    // Recorded before the outcome is known, so a swap that resolveSwap undoes is in the record as
    // well.
    recordInput(PlayRecord::Input::Swap, from.row, from.column, direction);
    setStatus(Swapping);
    BoardSound::playEffect("sound/move_ball.mp3");
    engine::RefPtr<BallNode> heldA(ball);
    engine::RefPtr<BallNode> heldB(other);
    swapBall(ball, other, [this, heldA, heldB] { resolveSwap(heldA.get(), heldB.get()); });
}

// Animates both balls to each other's place. The static positions change only when the 0.1 s moves
// end, and the callback comes at 0.2 s, so it finds the balls already exchanged.
void PlayStageNode::swapBall(BallNode* a, BallNode* b, std::function<void()> callback) {
    const engine::Vec2 positionA = a->getStaticPosition();
    const engine::Vec2 positionB = b->getStaticPosition();
    engine::RefPtr<BallNode> heldA(a);
    engine::RefPtr<BallNode> heldB(b);
    a->runAction(engine::Sequence::create(
        {engine::MoveTo::create(0.1f, positionB),
         engine::Call::create([heldA, positionB] { heldA->setStaticPosition(positionB); })}));
    b->runAction(engine::Sequence::create(
        {engine::MoveTo::create(0.1f, positionA),
         engine::Call::create([heldB, positionA] { heldB->setStaticPosition(positionA); })}));
    runAfter(0.2f, std::move(callback));
}

// Plays the same animation backwards and returns to Idle only when it is over. It calls neither
// recordInput nor resolveSwap, so nothing further comes of the swap.
void PlayStageNode::undoSwap(BallNode* a, BallNode* b) {
    swapBall(a, b, [this] { setStatus(Idle); });
}

// Runs after the balls have changed places and tests the cases by rank: a Wheel, then a Miracle,
// then two bombs, then an ordinary run. Only the last two refusals, a blocked Miracle partner and
// a missing run, swap the balls back.
void PlayStageNode::resolveSwap(BallNode* a, BallNode* b) {
    kStatus next;
    if (a->getBombType() == kBomb::Wheel || b->getBombType() == kBomb::Wheel) {
        kDirection::Type direction = record().getLastSwapDirection();
        bool first = true;
        for (BallNode* ball : {a, b}) {
            if (ball->getBombType() != kBomb::Wheel) continue;
            // Two wheels must not run the same way, so the second is turned by a right angle:
            // after a swap to the Left the first goes Left and the second Up; after Down the
            // second goes Right.
            if (!first) {
                direction = (direction == kDirection::Right || direction == kDirection::Left)
                                ? kDirection::Up
                                : kDirection::Right;
            }
            ball->setVanishFromNormal(-1.0f);
            addWheelData(ball->getStaticPosition(), direction);
            // The wheel's effect has just been queued, so the ball is flagged as having had its
            // bomb effect.
            ball->setAlreadyBombEffect();
            first = false;
        }
        next = WheelSwapped;
    } else if (a->getBombType() == kBomb::Miracle || b->getBombType() == kBomb::Miracle) {
        // Compares positions in the kBall order: types after BakudanPurple block the swap, except
        // None. New types must be placed with this in mind.
        auto blocked = [](const BallNode* ball) {
            return ball->getBallType() > kBall::BakudanPurple && ball->getBallType() != kBall::None;
        };
        if (blocked(a) || blocked(b)) {
            undoSwap(a, b);
            return;
        }
        next = MiracleSwapped;
    } else if (a->isBomb() && b->isBomb()) {
        next = BombsSwapped;
    } else {
        std::vector<BallNode*> gathered;
        bool run = false;
        // Tries both balls in both alignments and stops at the first run. The list is cleared each
        // time, so two balls in a column and two in a row do not add up to a run of three.
        for (auto [ball, align] :
             {std::pair{a, kAlign::Vertical}, std::pair{b, kAlign::Vertical},
              std::pair{a, kAlign::Horizontal}, std::pair{b, kAlign::Horizontal}}) {
            gathered.clear();
            gatherVanishBalls(ball, align, gathered);
            if (gathered.size() >= 3) {
                run = true;
                break;
            }
        }
        if (!run) {
            undoSwap(a, b);
            return;
        }
        next = CheckSwap;
    }
    // Reached only by swaps that stand, since the refused ones have returned. The two balls are
    // flagged before the status changes, so the next stage can tell them apart.
    if (delegate_) delegate_->vanishMix_PlayStageNodeDelegate(a->getBombType(), b->getBombType());
    a->setIsSwapingObject(true);
    b->setIsSwapingSubject(true);
    setStatus(next);
    if (delegate_) delegate_->didSwapBall_PlayStageNodeDelegate();
}

// --- Move search --------------------------------------------------------------------------------

void PlayStageNode::markSearchCell(Cell cell) {
    // An empty mark list means that the table has not been built yet; the first refresh reads all
    // cells, so nothing is lost by ignoring the mark.
    if (cell.isNull() || searchCellMarked_.empty()) return;
    // With 9 columns, row 2 and column 4 give index 22. The flag at this index keeps a cell from
    // being queued twice.
    const std::size_t index = static_cast<std::size_t>(cell.row * columns_ + cell.column);
    if (searchCellMarked_[index]) return;
    searchCellMarked_[index] = 1;
    markedSearchCells_.push_back(static_cast<std::uint32_t>(index));
}

// Rebuilds one table entry from the tiles and the ball on it. It is const because it only touches
// cached data.
void PlayStageNode::refreshSearchCell(int row, int column) const {
    using Entry = SearchTable::Entry;
    const std::size_t index = static_cast<std::size_t>(row * columns_ + column);
    const int entry = searchIndex(row, column);
    const StageTileFrontNode* front = front_[row][column];
    const StageTileBackNode* back = back_[row][column];
    const unsigned count = cellBallCount_[index];
    // A cell with one ball uses the cached pointer; with more, the board is scanned to settle
    // which ball stands for the cell.
    BallNode* ball = count == 0   ? nullptr
                     : count == 1 ? cellBall_[index]
                                  : scanBallAt(Cell(row, column));
    searchBalls_[static_cast<std::size_t>(entry)] = ball;
    Entry cell;
    cell.flags = back->isJelly() ? Entry::Jelly : 0;
    // Both the front and the back tile must allow a swap.
    cell.kind = (front->canSwapBall() && back->canSwapBall()) ? Entry::Swappable : 0;
    if (ball) {
        cell.kind |= Entry::HasBall;
        const kBall::Type type = ball->getBallType();
        if (type <= kBall::BakudanPurple) {
            // A bakudan gets the key of its plain counterpart, so the two can match. Types beyond
            // BakudanPurple keep the default key.
            cell.key = static_cast<signed char>(kBall::Util::convertNormalBallIfBakudan(type));
            // A ball under a lock never joins a run: its run key matches nothing.
            if (front->canVanishBall()) cell.runKey = cell.key;
        }
        if (ball->isBomb()) {
            cell.flags |= Entry::Bomb;
            cell.kind |= Entry::IsBomb;
        }
        if (ball->isBakudan()) cell.flags |= Entry::Bakudan;
        if (ball->isDrop()) cell.kind |= Entry::Drop;
        if (ball->isGimmick()) cell.kind |= Entry::Gimmick;
        if (ball->getBombType() == kBomb::Miracle) cell.kind |= Entry::Miracle;
    }
    searchTable_.set(entry, cell, ball ? ball->listOrder() : 0);
}

// Brings the table up to date before a search. A new tile revision or board size rebuilds
// everything; otherwise only marked cells are read again. Code that changes a cell must therefore
// mark it or raise the revision, or the search will answer from old data.
void PlayStageNode::refreshSearchCells() const {
    // The table has two more rows and columns than the board, while the marks cover just the
    // board: 9 by 9 cells need 121 entries but 81 marks.
    const std::size_t size = static_cast<std::size_t>((rows_ + 2) * (columns_ + 2));
    if (searchTileRevision_ != tileRevision_ ||
        static_cast<std::size_t>(searchTable_.size()) != size) {
        searchTileRevision_ = tileRevision_;
        searchTable_.reset(rows_, columns_);
        searchBalls_.assign(size, nullptr);
        searchCellMarked_.assign(static_cast<std::size_t>(rows_ * columns_), 0);
        markedSearchCells_.clear();
        for (int row = 0; row < rows_; ++row) {
            for (int column = 0; column < columns_; ++column) refreshSearchCell(row, column);
        }
        return;
    }
    if (markedSearchCells_.empty()) return;
    for (const std::uint32_t index : markedSearchCells_) {
        // The flag is cleared so the cell can be marked again, and the index is split back: 22
        // with 9 columns is row 2, column 4.
        searchCellMarked_[index] = 0;
        refreshSearchCell(static_cast<int>(index) / columns_, static_cast<int>(index) % columns_);
    }
    markedSearchCells_.clear();
}

// Walks the balls in list order and tries four sides for each. Without a list it stops at the
// first move found; with one it adds every move whose priority is above zero.
bool PlayStageNode::searchMoves(std::vector<CanSwapBall>* out) const {
    using Entry = SearchTable::Entry;
    refreshSearchCells();
    for (BallNode* a : balls_) {
        const Cell from = cellOf(a);
        if (from.isNull()) continue;
        const int fromIndex = searchIndex(from.row, from.column);
        const Entry cell = searchTable_.at(fromIndex);
        if (!(cell.kind & Entry::Swappable)) continue;
        // A ball sharing its cell with another is read from the ball itself.
        const bool own = searchBalls_[static_cast<std::size_t>(fromIndex)] == a;
        const bool aMiracle =
            own ? (cell.kind & Entry::Miracle) != 0 : a->getBombType() == kBomb::Miracle;
        const bool aBomb = own ? (cell.kind & Entry::IsBomb) != 0 : a->isBomb();
        unsigned jelly = cell.flags & Entry::Jelly;
        for (int side = 0; side < SearchTable::kSides; ++side) {
            const int priority = searchTable_.movePriority(
                fromIndex, fromIndex + searchTable_.step(side), cell.key, aMiracle, aBomb, jelly);
            if (priority > 0) {
                if (!out) return true;
                out->push_back({kSearchDirections[side], a, priority});
            }
        }
    }
    // Without a list, getting here means that no move was found.
    return out && !out->empty();
}

bool PlayStageNode::searchMovesWithBits(std::vector<CanSwapBall>* out) const {
    refreshSearchCells();
    if (!out) return searchTable_.anyMove();
    const int count = searchTable_.countMoves();
    if (count == 0) return false;
    const std::size_t first = out->size();
    // The list is sized once and then filled through a bare pointer, so countMoves and forEachMove
    // must agree on the number of moves.
    out->resize(first + static_cast<std::size_t>(count));
    CanSwapBall* next = out->data() + first;
    searchTable_.forEachMove([&](int entry, int side, int priority) {
        *next++ = {kSearchDirections[side], searchBalls_[static_cast<std::size_t>(entry)],
                   priority};
    });
    return true;
}

void PlayStageNode::gatherCanSwapBalls(std::vector<CanSwapBall>& out) const {
    out.clear();
    // The table names one ball per cell, so the bit search is used only when crowdedCells_ is zero
    // and the board fits; otherwise the slower walk over the balls is taken.
    if (searchBitsFit() && crowdedCells_ == 0) {
        searchMovesWithBits(&out);
    } else {
        searchMoves(&out);
    }
}

void PlayStageNode::gatherCanSwapBallsWithHighPriority(std::vector<CanSwapBall>& out) const {
    // Asking is no rule: the hint and players outside the board shuffle the best moves with the
    // engine's draws, so a question leaves the board's chance as it was. A draw a move does it:
    // seeding a twister for the shuffle would cost more than the search.
    gatherTopMoves(out);
    // Works from the back: with four moves, the last is swapped with one of slots 0 to 3, then the
    // third with one of 0 to 2, and so on. A list of one or none uses no draw.
    for (std::size_t left = out.size(); left > 1; --left)
        std::swap(out[left - 1], out[engine::Random::next32() % left]);
}

// The same moves and the same seed give the same order, which is what a replay depends on. With no
// moves twister_ is left untouched.
void PlayStageNode::gatherBestMoves(std::vector<CanSwapBall>& out, std::uint32_t seed) const {
    gatherTopMoves(out);
    if (out.empty()) return;
    twister_.seed(seed);
    std::shuffle(out.begin(), out.end(), twister_);
}

void PlayStageNode::gatherTopMoves(std::vector<CanSwapBall>& out) const {
    gatherCanSwapBalls(out);
    if (out.empty()) return;
    // Sorting by priority and dropping all below the best keeps the best moves in search order;
    // picking them out directly gives the same list.
    int best = 0;
    // Priorities 3, 5, 1, 5 give a best of 5, and the two moves with 5 stay in their order.
    for (const CanSwapBall& move : out) best = std::max(best, move.priority);
    out.erase(std::remove_if(out.begin(), out.end(),
                             [best](const CanSwapBall& move) { return move.priority < best; }),
              out.end());
}

// Chooses between the searches by the same test as gatherCanSwapBalls, but passes no list, so the
// search may end at the first move.
bool PlayStageNode::checkCanSwap() const {
    return (searchBitsFit() && crowdedCells_ == 0) ? searchMovesWithBits(nullptr)
                                                   : searchMoves(nullptr);
}

// --- Hints
// ----------------------------------------------------------------------------------------

void PlayStageNode::startHintAnimation() {
    // Removes an earlier hint first, so two are never waiting at once. It also clears
    // hintMayShow_, which is why that is set only at the end.
    stopHintAnimation();
    auto* pending = engine::Sequence::create(
        {engine::Delay::create(3.0f), engine::Call::create([this] {
             std::vector<CanSwapBall> moves;
             // The search runs when the 3 s are over, not when the hint is scheduled, so it fits
             // the board as it is then.
             gatherCanSwapBallsWithHighPriority(moves);
             if (moves.empty()) return;
             BallNode* ball = moves.front().ball;
             ball->startHintAnimation();
             if (BallNode* other = getBallFromDirection(ball, moves.front().direction)) {
                 other->startHintAnimation();
             }
         })});
    pending->setTag(TagHint);
    runAction(pending);
    hintMayShow_ = true;
}

void PlayStageNode::stopHintAnimation() {
    // Every status change stops the hint; most often none was started since the last stop.
    if (!hintMayShow_) return;
    hintMayShow_ = false;
    // Stops a hint that is still waiting; the loop after it ends one that is already showing.
    stopActionsByTag(TagHint);
    for (BallNode* ball : balls_) {
        if (ball->actionByTag(BallNode::TagHintAnimation)) ball->stopHintAnimation();
    }
}

// --- Shuffle
// --------------------------------------------------------------------------------------

void PlayStageNode::doShuffle() {
    // A round runs every 0.1 s. The earliest end is the fifth round, at about 0.4 s, even if a
    // move exists sooner; after 201 rounds, about 20 s, the game ends for want of a move.
    shuffleStep_ = 0;
    stopActionsByTag(TagShuffle);
    auto* loop = engine::RepeatForever::create(
        engine::Sequence::create({engine::Call::create([this] {
                                      ++shuffleStep_;
                                      _doShuffle();
                                      if (shuffleStep_ > 4 && checkCanSwap()) {
                                          stopActionsByTag(TagShuffle);
                                          // The shuffle can itself line up balls, so such runs are
                                          // cleared before the board may go Idle.
                                          if (setCanVanishFlgToBalls()) {
                                              vanishBallWithOutStep();
                                          } else {
                                              setStatus(Idle);
                                          }
                                      } else if (shuffleStep_ >= 201) {
                                          stopActionsByTag(TagShuffle);
                                          setStatus(GameEnd);
                                          if (delegate_)
                                              delegate_->cannotMove_PlayStageNodeDelegate();
                                      }
                                  }),
                                  engine::Delay::create(0.1f)}));
    loop->setTag(TagShuffle);
    runAction(loop);
}

// Hands the round two callbacks: one says which balls may move, the other exchanges two of them.
// Gimmicks, bombs and drops keep their places. The balls keep their slots in the list and trade
// only positions, and the draws come from random_, so the number of rounds affects later chance.
void PlayStageNode::_doShuffle() {
    BoardPicks::shuffleRound(
        balls_.size(),
        [this](std::size_t index) {
            const BallNode* ball = balls_[index];
            return !ball->isGimmick() && !ball->isBomb() && !ball->isDrop();
        },
        [this](std::size_t first, std::size_t second) {
            BallNode* a = balls_[first];
            BallNode* b = balls_[second];
            const engine::Vec2 positionA = a->getStaticPosition();
            a->setStaticPosition(b->getStaticPosition());
            b->setStaticPosition(positionA);
            // Follows the change of both static positions, so that each ball is brought into line
            // with its new place.
            a->adjustPosition();
            b->adjustPosition();
        },
        random_);
}

// --- Auto play
// ------------------------------------------------------------------------------------

void PlayStageNode::debug_doAutoPlay() {
    if (status_ != Idle) return;
    // The board's own auto play is a rule of the board (a record of it replays by playing it
    // again), so its pick is on the board's chance.
    std::vector<CanSwapBall> moves;
    // The seed is drawn before the search, so each call made in Idle uses one draw, whether or not
    // a move exists.
    gatherBestMoves(moves, random_.seed32());
    if (moves.empty()) {
        // With no move left, runs already on the board are cleared first, as a combo; only a board
        // without any counts as settled.
        if (setCanVanishFlgToBalls()) {
            record().incrementCombo();
            vanishBall();
            return;
        }
        settledWithoutMove();
        return;
    }
    const CanSwapBall& move = moves.front();
    const engine::Vec2 from = move.ball->getStaticPosition();
    // The made-up drag is 20 units along one axis, well over the 10 that onDraggingBall asks for,
    // so it is read as the picked direction.
    const engine::Vec2 to = from + engine::Vec2(20.0f * kDirection::columnStep(move.direction),
                                                20.0f * kDirection::rowStep(move.direction));
    // The handlers convert from world space, so the points are converted to it here. Passing true
    // gets them past the block on touches during auto play.
    if (onBeginDragBall(toWorldSpace(from), true)) onDraggingBall(toWorldSpace(to), true);
}
