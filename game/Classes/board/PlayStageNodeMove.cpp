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

void PlayStageNode::buildSearchCells() const {
    // The search reads every cell many times; one flat table of what it needs keeps those reads
    // cheap. It is rebuilt for every search, so it can never be stale.
    const int columns = columns_;
    searchCells_.resize(static_cast<std::size_t>(rows_ * columns));
    SearchCell* cells = searchCells_.data();
    for (int row = 0; row < rows_; ++row) {
        for (int column = 0; column < columns; ++column) {
            const int index = row * columns + column;
            SearchCell& cell = cells[index];
            const StageTileFrontNode* front = front_[row][column];
            const StageTileBackNode* back = back_[row][column];
            const unsigned count = cellBallCount_[static_cast<std::size_t>(index)];
            cell.ball = count == 0   ? nullptr
                        : count == 1 ? cellBall_[static_cast<std::size_t>(index)]
                                     : scanBallAt(Cell(row, column));
            cell.canVanish = front->canVanishBall();
            cell.swappable = front->canSwapBall() && back->canSwapBall();
            cell.key = -1;
            cell.runKey = -2;
            cell.flags = back->isJelly() ? SearchCell::Jelly : 0;
            cell.bomb = false;
            cell.drop = false;
            cell.gimmick = false;
            if (!cell.ball) continue;
            const kBall::Type type = cell.ball->getBallType();
            if (type <= kBall::BakudanPurple) {
                cell.key = static_cast<signed char>(kBall::Util::convertNormalBallIfBakudan(type));
                // A ball under a lock never joins a run: its run key matches nothing.
                if (cell.canVanish) cell.runKey = cell.key;
            }
            cell.bomb = cell.ball->isBomb();
            if (cell.bomb) cell.flags |= SearchCell::Bomb;
            if (cell.ball->isBakudan()) cell.flags |= SearchCell::Bakudan;
            cell.drop = cell.ball->isDrop();
            cell.gimmick = cell.ball->isGimmick();
        }
    }
    // Streaks: from each cell, how many cells in a row carry its run key going each way (the
    // cell included), and what those cells carry. A run walk is then a single look-up.
    auto streak = [&](int index, int previous, int side) {
        SearchCell& cell = cells[index];
        if (cell.runKey < 0) {
            cell.streak[side] = 0;
            cell.streakFlags[side] = 0;
            return;
        }
        const bool joined = previous >= 0 && cells[previous].runKey == cell.runKey;
        cell.streak[side] =
            static_cast<unsigned char>(1 + (joined ? cells[previous].streak[side] : 0));
        cell.streakFlags[side] = static_cast<unsigned char>(
            cell.flags | (joined ? cells[previous].streakFlags[side] : 0));
    };
    for (int row = 0; row < rows_; ++row) {
        for (int column = 0; column < columns; ++column) {
            const int index = row * columns + column;
            streak(index, column > 0 ? index - 1 : -1, SearchCell::Left);
            streak(index, row > 0 ? index - columns : -1, SearchCell::Down);
        }
    }
    for (int row = rows_ - 1; row >= 0; --row) {
        for (int column = columns - 1; column >= 0; --column) {
            const int index = row * columns + column;
            streak(index, column < columns - 1 ? index + 1 : -1, SearchCell::Right);
            streak(index, row < rows_ - 1 ? index + columns : -1, SearchCell::Up);
        }
    }
}

bool PlayStageNode::searchMoves(std::vector<CanSwapBall>* out) const {
    buildSearchCells();
    const SearchCell* cells = searchCells_.data();
    const int columns = columns_;
    for (BallNode* a : balls_) {
        const Cell from = cellOf(a);
        if (from.isNull()) continue;
        const int fromIndex = from.row * columns + from.column;
        if (!cells[fromIndex].swappable) continue;
        const int key = cells[fromIndex].key;
        const bool aMiracle = a->getBombType() == kBomb::Miracle;
        const bool aBomb = cells[fromIndex].ball == a ? cells[fromIndex].bomb : a->isBomb();
        unsigned flags = cells[fromIndex].flags & SearchCell::Jelly;
        for (kDirection::Type direction : kSearchDirections) {
            const int row = from.row + kDirection::rowStep(direction);
            const int column = from.column + kDirection::columnStep(direction);
            if (!isInside(row, column)) continue;
            const int toIndex = row * columns + column;
            const SearchCell& to = cells[toIndex];
            if (!to.ball || !to.swappable || to.drop) continue;
            unsigned found = 0;  // bombs and countdown bombs met in this direction
            int priority = (aMiracle && !to.gimmick) ? 5 : 0;
            if (aBomb && to.bomb) priority = 8;
            // Without a colour (a miracle, a gimmick) the ball makes no run.
            if (key >= 0 && to.key != key) {
                // The cells beside b's cell along each line; a's own cell ends a walk at once.
                auto side = [&](bool inside, int index, int way) {
                    if (!inside || index == fromIndex || cells[index].runKey != key) return 0;
                    found |= cells[index].streakFlags[way];
                    return static_cast<int>(cells[index].streak[way]);
                };
                for (int vertical = 0; vertical < 2; ++vertical) {
                    int count = 1;
                    if (vertical) {
                        count += side(row + 1 < rows_, toIndex + columns, SearchCell::Up);
                        count += side(row > 0, toIndex - columns, SearchCell::Down);
                    } else {
                        count += side(column + 1 < columns, toIndex + 1, SearchCell::Right);
                        count += side(column > 0, toIndex - 1, SearchCell::Left);
                    }
                    flags |= found & SearchCell::Jelly;
                    if (count < 3) continue;
                    if ((flags & SearchCell::Jelly) || (found & SearchCell::Bomb)) {
                        priority = std::max(priority, 4);
                    }
                    if (found & SearchCell::Bakudan) priority = 10;
                    if (count == 3) priority = std::max(priority, 1);
                    if (count == 4) priority = std::max(priority, 2);
                    if (count >= 5) priority = std::max(priority, 4);
                    break;
                }
            }
            if (priority > 0) {
                if (!out) return true;
                out->push_back({direction, a, priority});
            }
        }
    }
    return out && !out->empty();
}

void PlayStageNode::gatherCanSwapBalls(std::vector<CanSwapBall>& out) const {
    out.clear();
    searchMoves(&out);
}

void PlayStageNode::gatherCanSwapBallsWithHighPriority(std::vector<CanSwapBall>& out) const {
    gatherCanSwapBalls(out);
    if (out.empty()) return;
    std::stable_sort(out.begin(), out.end());
    const int best = out.front().priority;
    out.erase(std::remove_if(out.begin(), out.end(),
                             [best](const CanSwapBall& move) { return move.priority < best; }),
              out.end());
    std::mt19937 twister(engine::Random::deviceSeed());
    std::shuffle(out.begin(), out.end(), twister);
}

bool PlayStageNode::checkCanSwap() const {
    return searchMoves(nullptr);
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
}

void PlayStageNode::stopHintAnimation() {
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
