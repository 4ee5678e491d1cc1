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
#include "stage/PlayingDataManager.h"

namespace {
PlayingDataManager& record() {
    return *PlayingDataManager::getInstance();
}
constexpr kDirection::Type kSearchDirections[4] = {kDirection::Up, kDirection::Right,
                                                   kDirection::Down, kDirection::Left};
bool acceptsTouch(int status) {
    return status >= 13 && status <= 19;
}
// Calls `visit` with every entry of the set, lowest first.
template <typename Visit>
void forEachEntry(SearchBits::Bits bits, Visit visit) {
    for (int half = 0; half < 2; ++half) {
        for (std::uint64_t word = static_cast<std::uint64_t>(bits >> (64 * half)); word;
             word &= word - 1) {
            visit(64 * half + __builtin_ctzll(word));
        }
    }
}
}  // namespace

void PlayStageNode::setScriptedMove(engine::Vec2 beginPoint, engine::Vec2 dragPoint) {
    scriptedBeginPoint_ = beginPoint;
    scriptedDragPoint_ = dragPoint;
}

bool PlayStageNode::onBeginDragBall(engine::Vec2 point, bool scripted) {
    if (status_ == ScriptedMove) {
        if (!scripted) {
            // The prepared move replaces the player's touch.
            status_ = Idle;
            if (onBeginDragBall(scriptedBeginPoint_, true))
                onDraggingBall(scriptedDragPoint_, true);
        }
        return false;
    }
    if (!acceptsTouch(status_)) return false;
    draggingBall_ = nullptr;
    const engine::Vec2 local = toNodeSpace(point);
    if (!record().getIsAutoPlay() || scripted) {
        for (BallNode* ball : balls_) {
            if (ball->boundingBox().contains(local)) {
                draggingBall_ = ball;
                break;
            }
        }
    }
    dragStartPoint_ = local;
    return draggingBall_ != nullptr;
}

void PlayStageNode::onDraggingBall(engine::Vec2 point, bool scripted) {
    if (record().getIsAutoPlay() && !scripted) return;
    if (!draggingBall_ || !acceptsTouch(status_)) return;
    record().setLastSwapDirection(kDirection::None);
    BallNode* ball = draggingBall_;

    if (status_ == TargetFork) {
        draggingBall_ = nullptr;
        if (ball->isDrop()) return;
        BoardSound::playEffect("sound/use_item.mp3");
        setStatus(Effect);
        if (delegate_) delegate_->didUsedItem_PlayStageNodeDelegate(kItem::Fork);
        auto* effect = EffectSweetFolkNode::create();
        addEffect(effect, ball->getStaticPosition());
        engine::RefPtr<BallNode> held(ball);
        effect->play([this, held] {
            if (std::find(balls_.begin(), balls_.end(), held.get()) != balls_.end()) {
                _setCanVanishFlgFromItem(held.get(), 0.0f);
            }
            setStatus(ItemVanish);
        });
        return;
    }
    if (status_ == TargetDecoration) {
        draggingBall_ = nullptr;
        if (ball->isGimmick() || ball->isBomb() || ball->isBakudan()) return;
        BoardSound::playEffect("sound/use_item.mp3");
        setStatus(Effect);
        if (delegate_) delegate_->didUsedItem_PlayStageNodeDelegate(kItem::Decoration);
        auto* effect = EffectDecorationNode::create();
        addEffect(effect, ball->getStaticPosition());
        engine::RefPtr<BallNode> held(ball);
        effect->play([this, held] {
            held->setBombType(kBomb::LineVertical);
            addEffect(EffectChangeBombNode::create(), held->getStaticPosition());
            setStatus(ItemDone);
        });
        return;
    }

    const engine::Vec2 local = toNodeSpace(point);
    const engine::Vec2 moved = local - dragStartPoint_;
    kDirection::Type direction = kDirection::None;
    if (std::fabs(moved.x) > std::fabs(moved.y) && std::fabs(moved.x) >= 10.0f) {
        direction = moved.x > 0 ? kDirection::Right : kDirection::Left;
    } else if (std::fabs(moved.y) >= std::fabs(moved.x) && std::fabs(moved.y) >= 10.0f) {
        direction = moved.y > 0 ? kDirection::Up : kDirection::Down;
    }
    // A short drag keeps the ball in hand.
    if (direction == kDirection::None) return;
    record().setLastSwapDirection(direction);
    draggingBall_ = nullptr;
    BallNode* other = getBallFromDirection(ball, direction);
    if (!other || !canSwapBall(ball) || !canSwapBall(other)) return;
    setStatus(Swapping);
    BoardSound::playEffect("sound/move_ball.mp3");
    engine::RefPtr<BallNode> heldA(ball);
    engine::RefPtr<BallNode> heldB(other);
    swapBall(ball, other, [this, heldA, heldB] { resolveSwap(heldA.get(), heldB.get()); });
}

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

void PlayStageNode::undoSwap(BallNode* a, BallNode* b) {
    swapBall(a, b, [this] { setStatus(Idle); });
}

void PlayStageNode::resolveSwap(BallNode* a, BallNode* b) {
    kStatus next;
    if (a->getBombType() == kBomb::Wheel || b->getBombType() == kBomb::Wheel) {
        kDirection::Type direction = record().getLastSwapDirection();
        bool first = true;
        for (BallNode* ball : {a, b}) {
            if (ball->getBombType() != kBomb::Wheel) continue;
            if (!first) {
                direction = (direction == kDirection::Right || direction == kDirection::Left)
                                ? kDirection::Up
                                : kDirection::Right;
            }
            ball->setVanishFromNormal(-1.0f);
            addWheelData(ball->getStaticPosition(), direction);
            ball->setAlreadyBombEffect();
            first = false;
        }
        next = WheelSwapped;
    } else if (a->getBombType() == kBomb::Miracle || b->getBombType() == kBomb::Miracle) {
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
    if (delegate_) delegate_->vanishMix_PlayStageNodeDelegate(a->getBombType(), b->getBombType());
    a->setIsSwapingObject(true);
    b->setIsSwapingSubject(true);
    setStatus(next);
    if (delegate_) delegate_->didSwapBall_PlayStageNodeDelegate();
}

// --- Move search --------------------------------------------------------------------------------

void PlayStageNode::markSearchCell(Cell cell) {
    if (cell.isNull() || searchCellMarked_.empty()) return;
    const std::size_t index = static_cast<std::size_t>(cell.row * columns_ + cell.column);
    if (searchCellMarked_[index]) return;
    searchCellMarked_[index] = 1;
    markedSearchCells_.push_back(static_cast<std::uint32_t>(index));
}

void PlayStageNode::refreshSearchCell(int row, int column) const {
    const std::size_t index = static_cast<std::size_t>(row * columns_ + column);
    const std::size_t entry = static_cast<std::size_t>(searchIndex(row, column));
    SearchCell& cell = searchCells_[entry];
    const StageTileFrontNode* front = front_[row][column];
    const StageTileBackNode* back = back_[row][column];
    const unsigned count = cellBallCount_[index];
    BallNode* ball = count == 0   ? nullptr
                     : count == 1 ? cellBall_[index]
                                  : scanBallAt(Cell(row, column));
    setSearchBits(static_cast<int>(entry), false);
    searchBalls_[entry] = ball;
    searchOrders_[entry] = ball ? ball->listOrder() : 0;
    cell.key = -1;
    cell.runKey = -2;
    cell.flags = back->isJelly() ? SearchCell::Jelly : 0;
    cell.kind = (front->canSwapBall() && back->canSwapBall()) ? SearchCell::Swappable : 0;
    if (ball) {
        cell.kind |= SearchCell::HasBall;
        const kBall::Type type = ball->getBallType();
        if (type <= kBall::BakudanPurple) {
            cell.key = static_cast<signed char>(kBall::Util::convertNormalBallIfBakudan(type));
            // A ball under a lock never joins a run: its run key matches nothing.
            if (front->canVanishBall()) cell.runKey = cell.key;
        }
        if (ball->isBomb()) {
            cell.flags |= SearchCell::Bomb;
            cell.kind |= SearchCell::IsBomb;
        }
        if (ball->isBakudan()) cell.flags |= SearchCell::Bakudan;
        if (ball->isDrop()) cell.kind |= SearchCell::Drop;
        if (ball->isGimmick()) cell.kind |= SearchCell::Gimmick;
        if (ball->getBombType() == kBomb::Miracle) cell.kind |= SearchCell::Miracle;
    }
    setSearchBits(static_cast<int>(entry), true);
}

void PlayStageNode::setSearchBits(int entry, bool on) const {
    if (!searchBitsFit()) return;
    const SearchCell& cell = searchCells_[static_cast<std::size_t>(entry)];
    const SearchBits::Bits bit = SearchBits::Bits(1) << entry;
    auto apply = [&](SearchBits::Bits& bits, bool member) {
        if (member) bits = on ? (bits | bit) : (bits & ~bit);
    };
    constexpr unsigned swappableBall = SearchCell::HasBall | SearchCell::Swappable;
    if (cell.key >= 0 && cell.key < SearchBits::kKeys) apply(searchBits_.key[cell.key], true);
    if (cell.runKey >= 0 && cell.runKey < SearchBits::kKeys)
        apply(searchBits_.run[cell.runKey], true);
    apply(searchBits_.drag, (cell.kind & swappableBall) == swappableBall);
    apply(searchBits_.target, (cell.kind & (swappableBall | SearchCell::Drop)) == swappableBall);
    apply(searchBits_.miracle, (cell.kind & SearchCell::Miracle) != 0);
    apply(searchBits_.bomb, (cell.kind & SearchCell::IsBomb) != 0);
    apply(searchBits_.gimmick, (cell.kind & SearchCell::Gimmick) != 0);
    apply(searchBits_.jelly, (cell.flags & SearchCell::Jelly) != 0);
}

void PlayStageNode::refreshSearchCells() const {
    const std::size_t size = static_cast<std::size_t>((rows_ + 2) * (columns_ + 2));
    if (searchTileRevision_ != tileRevision_ || searchCells_.size() != size) {
        searchTileRevision_ = tileRevision_;
        // The border entries keep their defaults: no ball, no run key.
        searchCells_.assign(size, SearchCell{});
        searchBalls_.assign(size, nullptr);
        searchOrders_.assign(size, 0);
        searchBits_ = SearchBits{};
        searchCellMarked_.assign(static_cast<std::size_t>(rows_ * columns_), 0);
        markedSearchCells_.clear();
        for (int row = 0; row < rows_; ++row) {
            for (int column = 0; column < columns_; ++column) refreshSearchCell(row, column);
        }
        moveBitsKnown_ = anyMoveKnown_ = false;
        return;
    }
    if (markedSearchCells_.empty()) return;
    for (const std::uint32_t index : markedSearchCells_) {
        searchCellMarked_[index] = 0;
        refreshSearchCell(static_cast<int>(index) / columns_, static_cast<int>(index) % columns_);
    }
    markedSearchCells_.clear();
    moveBitsKnown_ = anyMoveKnown_ = false;
}

[[gnu::always_inline]] inline int PlayStageNode::movePriority(int fromIndex, int toIndex, int key,
                                                              bool aMiracle, bool aBomb,
                                                              unsigned& jelly) const {
    const SearchCell* cells = searchCells_.data();
    const SearchCell to = cells[toIndex];
    if ((to.kind & (SearchCell::HasBall | SearchCell::Swappable | SearchCell::Drop)) !=
        (SearchCell::HasBall | SearchCell::Swappable))
        return 0;
    int priority = (aMiracle && !(to.kind & SearchCell::Gimmick)) ? 5 : 0;
    if (aBomb && (to.kind & SearchCell::IsBomb)) priority = 8;
    // Without a colour (a miracle, a gimmick) the ball makes no run.
    if (key < 0 || to.key == key) return priority;
    const int stride = columns_ + 2;
    unsigned found = 0;  // what the counted balls stand on or carry, in this direction
    // The balls of a's colour met walking from b's cell; the border and a's own cell end a walk.
    auto walk = [cells, toIndex, fromIndex, key, &found](int step) {
        int counted = 0;
        for (int index = toIndex + step; index != fromIndex && cells[index].runKey == key;
             index += step) {
            found |= cells[index].flags;
            ++counted;
        }
        return counted;
    };
    for (int vertical = 0; vertical < 2; ++vertical) {
        const int count = 1 + (vertical ? walk(stride) + walk(-stride) : walk(1) + walk(-1));
        jelly |= found & SearchCell::Jelly;
        if (count < 3) continue;
        if (jelly || (found & SearchCell::Bomb)) priority = std::max(priority, 4);
        if (found & SearchCell::Bakudan) priority = 10;
        if (count == 3) priority = std::max(priority, 1);
        if (count == 4) priority = std::max(priority, 2);
        if (count >= 5) priority = std::max(priority, 4);
        break;
    }
    return priority;
}

bool PlayStageNode::searchMoves(std::vector<CanSwapBall>* out) const {
    refreshSearchCells();
    const SearchCell* cells = searchCells_.data();
    const int stride = columns_ + 2;
    // Up, Right, Down, Left, as the entries lie.
    const int steps[4] = {stride, 1, -stride, -1};
    for (BallNode* a : balls_) {
        const Cell from = cellOf(a);
        if (from.isNull()) continue;
        const int fromIndex = searchIndex(from.row, from.column);
        const SearchCell cell = cells[fromIndex];
        if (!(cell.kind & SearchCell::Swappable)) continue;
        // A ball sharing its cell with another is read from the ball itself.
        const bool own = searchBalls_[static_cast<std::size_t>(fromIndex)] == a;
        const bool aMiracle =
            own ? (cell.kind & SearchCell::Miracle) != 0 : a->getBombType() == kBomb::Miracle;
        const bool aBomb = own ? (cell.kind & SearchCell::IsBomb) != 0 : a->isBomb();
        unsigned jelly = cell.flags & SearchCell::Jelly;
        for (int side = 0; side < 4; ++side) {
            const int priority =
                movePriority(fromIndex, fromIndex + steps[side], cell.key, aMiracle, aBomb, jelly);
            if (priority > 0) {
                if (!out) return true;
                out->push_back({kSearchDirections[side], a, priority});
            }
        }
    }
    return out && !out->empty();
}

bool PlayStageNode::searchMovesWithBits(std::vector<CanSwapBall>* out) const {
    refreshSearchCells();
    if (!out && !moveBitsKnown_) {
        // Only whether there is a move: that much is quicker to find than all of them.
        if (!anyMoveKnown_) anyMove_ = searchBits_.anyMove(columns_ + 2);
        anyMoveKnown_ = true;
        return anyMove_;
    }
    if (!moveBitsKnown_) {
        SearchBits::Bits moves[4];
        searchBits_.moves(columns_ + 2, moves);
        forEachEntry(moveEntries_, [&](int entry) { moveSides_[entry] = 0; });
        moveEntries_ = moves[0] | moves[1] | moves[2] | moves[3];
        moveCount_ = 0;
        for (int side = 0; side < 4; ++side) {
            forEachEntry(moves[side], [&](int entry) {
                moveSides_[entry] |= static_cast<unsigned char>(1u << side);
                ++moveCount_;
            });
        }
        moveBitsKnown_ = true;
    }
    if (!out || !moveEntries_) return moveEntries_ != 0;
    // The entries with a move, put in the list order of their balls: the list order in the high
    // bits, the entry in the low byte.
    std::uint64_t order[SearchBits::kEntries];
    int count = 0;
    forEachEntry(moveEntries_, [&](int entry) {
        const std::uint64_t item =
            (std::uint64_t(searchOrders_[static_cast<std::size_t>(entry)]) << 8) |
            static_cast<std::uint64_t>(entry);
        int place = count++;
        for (; place > 0 && order[place - 1] > item; --place) order[place] = order[place - 1];
        order[place] = item;
    });
    const SearchCell* cells = searchCells_.data();
    const int stride = columns_ + 2;
    const int steps[4] = {stride, 1, -stride, -1};
    // Only jelly carries from one direction to the next, so a direction without a move needs
    // its runs walked only while that could still raise a later move.
    const bool carries = searchBits_.jelly != 0;
    const std::size_t first = out->size();
    out->resize(first + static_cast<std::size_t>(moveCount_));
    CanSwapBall* next = out->data() + first;
    for (int i = 0; i < count; ++i) {
        const int entry = static_cast<int>(order[i] & 0xFF);
        const SearchCell cell = cells[entry];
        BallNode* a = searchBalls_[static_cast<std::size_t>(entry)];
        const bool aMiracle = (cell.kind & SearchCell::Miracle) != 0;
        const bool aBomb = (cell.kind & SearchCell::IsBomb) != 0;
        unsigned jelly = cell.flags & SearchCell::Jelly;
        for (unsigned sides = moveSides_[entry], side = 0; sides >> side; ++side) {
            const bool moves = (sides >> side) & 1;
            if (!moves && (!carries || jelly)) continue;
            const int priority =
                movePriority(entry, entry + steps[side], cell.key, aMiracle, aBomb, jelly);
            if (moves) *next++ = {kSearchDirections[side], a, priority};
        }
    }
    return true;
}

void PlayStageNode::gatherCanSwapBalls(std::vector<CanSwapBall>& out) const {
    out.clear();
    if (searchBitsFit() && crowdedCells_ == 0) {
        searchMovesWithBits(&out);
    } else {
        searchMoves(&out);
    }
}

void PlayStageNode::gatherCanSwapBallsWithHighPriority(std::vector<CanSwapBall>& out) const {
    gatherCanSwapBalls(out);
    if (out.empty()) return;
    // Sorting by priority and dropping all below the best keeps the best moves in search order;
    // picking them out directly gives the same list.
    int best = 0;
    for (const CanSwapBall& move : out) best = std::max(best, move.priority);
    out.erase(std::remove_if(out.begin(), out.end(),
                             [best](const CanSwapBall& move) { return move.priority < best; }),
              out.end());
    twister_.seed(engine::Random::deviceSeed());
    std::shuffle(out.begin(), out.end(), twister_);
}

bool PlayStageNode::checkCanSwap() const {
    return (searchBitsFit() && crowdedCells_ == 0) ? searchMovesWithBits(nullptr)
                                                   : searchMoves(nullptr);
}

// --- Hints
// ----------------------------------------------------------------------------------------

void PlayStageNode::startHintAnimation() {
    stopHintAnimation();
    auto* pending = engine::Sequence::create(
        {engine::Delay::create(3.0f), engine::Call::create([this] {
             std::vector<CanSwapBall> moves;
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
    stopActionsByTag(TagHint);
    for (BallNode* ball : balls_) {
        if (ball->actionByTag(BallNode::TagHintAnimation)) ball->stopHintAnimation();
    }
}

// --- Shuffle
// --------------------------------------------------------------------------------------

void PlayStageNode::doShuffle() {
    shuffleStep_ = 0;
    stopActionsByTag(TagShuffle);
    auto* loop = engine::RepeatForever::create(
        engine::Sequence::create({engine::Call::create([this] {
                                      ++shuffleStep_;
                                      _doShuffle();
                                      if (shuffleStep_ > 4 && checkCanSwap()) {
                                          stopActionsByTag(TagShuffle);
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

void PlayStageNode::_doShuffle() {
    auto qualifies = [](const BallNode* ball) {
        return !ball->isGimmick() && !ball->isBomb() && !ball->isDrop();
    };
    const std::size_t size = balls_.size();
    if (size == 0) return;
    for (std::size_t i = 0; i < size; ++i) {
        if (!qualifies(balls_[i])) continue;
        const std::size_t j = engine::Random::next32() % size;
        if (j == i || !qualifies(balls_[j])) continue;
        BallNode* first = balls_[i];
        BallNode* second = balls_[j];
        const engine::Vec2 positionFirst = first->getStaticPosition();
        first->setStaticPosition(second->getStaticPosition());
        second->setStaticPosition(positionFirst);
        first->adjustPosition();
        second->adjustPosition();
    }
}

// --- Auto play
// ------------------------------------------------------------------------------------

void PlayStageNode::debug_doAutoPlay() {
    if (status_ != Idle) return;
    std::vector<CanSwapBall> moves;
    gatherCanSwapBallsWithHighPriority(moves);
    if (moves.empty()) {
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
    const engine::Vec2 to = from + engine::Vec2(20.0f * kDirection::columnStep(move.direction),
                                                20.0f * kDirection::rowStep(move.direction));
    if (onBeginDragBall(toWorldSpace(from), true)) onDraggingBall(toWorldSpace(to), true);
}
