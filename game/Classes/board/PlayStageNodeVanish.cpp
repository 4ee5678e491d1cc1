// Match detection and the vanish pass.
#include <algorithm>
#include <cfloat>
#include <map>

#include "Libs/Const.h"
#include "board/BoardPicture.h"
#include "board/BoardSound.h"
#include "board/EffectNodes.h"
#include "board/PlayStageNode.h"
#include "board/PlayStageNodeDelegate.h"
#include "board/StageTileBackNode.h"
#include "board/StageTileFrontNode.h"
#include "engine/core/Actions.h"
#include "engine/core/RefPtr.h"
#include "model/MatchRules.h"
#include "stage/PlayingDataManager.h"

namespace {
PlayingDataManager& record() {
    return *PlayingDataManager::getInstance();
}

// Linear search, so runs are kept free of doubles at a cost that grows with the square of their
// length; runs are a few balls long.
bool contains(const std::vector<BallNode*>& balls, const BallNode* ball) {
    return std::find(balls.begin(), balls.end(), ball) != balls.end();
}
}  // namespace

// Starts a run at the given ball and lets the cell overload extend it both ways. A drop never
// starts a run. The ball is put in first even if its own tile holds it, but then the overload
// returns at once, leaving a single ball, which is too short to count as a match.
void PlayStageNode::gatherVanishBalls(BallNode* ball, kAlign::Type align,
                                      std::vector<BallNode*>& out) const {
    if (ball->isDrop()) return;
    if (!contains(out, ball)) out.push_back(ball);
    gatherVanishBalls(cellOf(ball), ball->getBallType(), align, out);
}

void PlayStageNode::gatherVanishBalls(Cell cell, kBall::Type type, kAlign::Type align,
                                      std::vector<BallNode*>& out) const {
    if (cell.isNull() || !(cellTraits(cell.row, cell.column) & Vanishes)) return;
    for (int step : {1, -1}) {
        int row = cell.row;
        int column = cell.column;
        while (true) {
            if (align == kAlign::Vertical) {
                row += step;
            } else {
                column += step;
            }
            if (!isInside(row, column)) break;
            BallNode* other = getBallFromColumn(row, column);
            if (!other || !(cellTraits(row, column) & Vanishes) ||
                !other->equalBallType(type, true)) {
                break;
            }
            if (!contains(out, other)) out.push_back(other);
        }
    }
}

bool PlayStageNode::setCanVanishFlgToBalls() {
    bool found = false;
    matchRuns_.clear();

    // Drops standing on an exit leave the board.
    for (BallNode* ball : balls_) {
        if (!ball->isDrop()) continue;
        const Cell cell = cellOf(ball);
        if (cell.isNull() || !back_[cell.row][cell.column]->canDropBall()) continue;
        ball->setVanishFromDrop();
        found = true;
    }

    // Every run is three neighbours in a line with one run key, which the search's bit sets
    // show at once: without any, the walks below would find nothing.
    if (searchBitsFit() && crowdedCells_ == 0 && !searchShowsRun()) {
        for (BallNode* ball : balls_) ball->setIsChecked(false);
        return found;
    }

    std::vector<BallNode*> gathered;
    gathered.reserve(16);
    // While every ball has a cell to itself the search's table answers for each cell: a run is
    // then the entries around the visited one with its run key (a ball the walks of
    // gatherVanishBalls would take), found without asking the balls.
    const bool byTable = crowdedCells_ == 0;
    if (byTable) refreshSearchCells();
    const int stride = columns_ + 2;
    auto gatherFromTable = [&](int row, int column, kAlign::Type align) {
        const int origin = searchIndex(row, column);
        const signed char key = searchTable_.at(origin).runKey;
        if (key < 0) return false;
        auto keyAt = [this](int entry) { return searchTable_.at(entry).runKey; };
        const int step = align == kAlign::Vertical ? stride : 1;
        int last = origin;
        while (keyAt(last + step) == key) last += step;
        int first = origin;
        while (keyAt(first - step) == key) first -= step;
        if ((last - first) / step < 2) return false;
        BallNode* ball = searchBalls_[static_cast<std::size_t>(origin)];
        if (ball->getIsChecked()) return false;
        // In the walks' order: the ball, then onwards, then back.
        gathered.clear();
        gathered.push_back(ball);
        for (int entry = origin + step; entry <= last; entry += step) {
            gathered.push_back(searchBalls_[static_cast<std::size_t>(entry)]);
        }
        for (int entry = origin - step; entry >= first; entry -= step) {
            gathered.push_back(searchBalls_[static_cast<std::size_t>(entry)]);
        }
        return true;
    };
    auto visit = [&](int row, int column, kAlign::Type align) {
        if (byTable) {
            if (!gatherFromTable(row, column, align)) return;
        } else {
            BallNode* ball = getBallFromColumn(row, column);
            if (!ball || ball->getIsChecked()) return;
            gathered.clear();
            gatherVanishBalls(ball, align, gathered);
            if (gathered.size() < 3) return;
        }
        for (BallNode* member : gathered) {
            member->setIsChecked(true);
            member->setVanishFromNormal(-1.0f);
        }
        matchRuns_.push_back({align, gathered});
        found = true;
    };
    // Every run of three or more passes through one of the visited rows (columns), so each run
    // is found exactly once per alignment.
    for (BallNode* ball : balls_) ball->setIsChecked(false);
    for (int row = rows_ - 3; row >= 0; row -= 3) {
        for (int column = 0; column < columns_; ++column) visit(row, column, kAlign::Vertical);
    }
    for (BallNode* ball : balls_) ball->setIsChecked(false);
    for (int column = 2; column < columns_; column += 3) {
        for (int row = 0; row < rows_; ++row) visit(row, column, kAlign::Horizontal);
    }

    // While the first balls are laid out a run is only taken away to be drawn again: a bomb in
    // it must not go off, or a line would take the blocks of its row with it and a stick or a
    // circle would be left waiting to fire after the first move.
    const bool setsOffBombs = status_ != Preparing;
    for (MatchRun& run : matchRuns_) {
        for (BallNode* ball : run.balls) ball->resetCountVanish();
        for (BallNode* ball : run.balls) {
            if (setsOffBombs && ball->isBomb()) setCanVanishFlgFromBomb(ball);
        }
    }
    MatchRules::planRunBombs(
        matchRuns_, [](BallNode* ball) -> Ball& { return ball->marks(); },
        [this](const BallNode* ball) { return cellOf(ball); });
    for (BallNode* ball : balls_) ball->setIsChecked(false);
    return found;
}

bool PlayStageNode::searchShowsRun() const {
    refreshSearchCells();
    return searchTable_.showsRun();
}

// The status has to be set before _vanishBall, which copies it at the start and hands the copy to
// endVanishPass to choose how the board settles. The same holds for vanishBallWithOutStep.
void PlayStageNode::vanishBall() {
    setStatus(Vanishing);
    _vanishBall();
}

void PlayStageNode::vanishBallWithOutStep() {
    setStatus(VanishingNoStep);
    _vanishBall();
}

void PlayStageNode::playFrontBreakEffect(kGimmickFront::Type before, Cell cell, float delay) {
    if (!makesLookEffects()) return;
    engine::Node* effect = nullptr;
    if (before == kGimmickFront::Net) {
        effect = EffectAmiBreakNode::create();
    } else if (before >= kGimmickFront::BlockTile1 && before <= kGimmickFront::BlockTile4) {
        effect = EffectBlockBreakNode::create(before == kGimmickFront::BlockTile1);
    } else if (before == kGimmickFront::WaffleTile) {
        effect = EffectWaffleBreakNode::create();
    }
    if (!effect) return;
    engine::RefPtr<engine::Node> held(effect);
    const engine::Vec2 position = getBallPosition(cell.row, cell.column);
    runAfter(delay, [this, held, position] { addEffect(held.get(), position); });
}

kGimmickFront::Type PlayStageNode::hitTilesOfBall(BallNode* ball) {
    const Cell cell = cellOf(ball);
    if (cell.isNull()) return kGimmickFront::None;
    const float delay = std::max(0.0f, ball->getVanishDelayTime());
    if (!ball->isGimmick()) {
        StageTileBackNode* back = back_[cell.row][cell.column];
        const kGimmickBack::Type before = back->vanishBallOnTile();
        if (before == kGimmickBack::Jelly || before == kGimmickBack::DoubleJelly) {
            addLookEffect<EffectJellyBreakNode>(ball->getStaticPosition());
            if (before == kGimmickBack::Jelly && delegate_) {
                delegate_->vanishJelly_PlayStageNodeDelegate();
            }
            addScore(StageTileBackNode::getScore(before));
        }
    }
    StageTileFrontNode* front = front_[cell.row][cell.column];
    const kGimmickFront::Type before = front->vanishBallOnTile();
    playFrontBreakEffect(before, cell, delay);
    if (before == kGimmickFront::WaffleTile) record().setIsRemoveWaffle(true);
    if (before != kGimmickFront::None) addScore(StageTileFrontNode::getScore(before));
    return before;
}

void PlayStageNode::vanishGimmickBall(BallNode* ball, float delay) {
    const kBall::Type type = ball->getBallType();
    const engine::Vec2 position = ball->getStaticPosition();
    if (ball->vanishGimmick()) {
        ball->stopAllActions();
        addScore(BallNode::getScore(type));
        if (makesLookEffects()) {
            runAfter(delay, [this, type, position] {
                if (type >= kBall::Block1 && type <= kBall::Block4) {
                    addLookEffect<EffectBlockBreakNode>(position, true);
                } else if (type == kBall::Waffle) {
                    addLookEffect<EffectWaffleBreakNode>(position);
                } else {
                    addLookEffect<EffectBallBreakNode>(position, type);
                }
            });
        }
        eraseBall(ball);
        doBallVanish(ball);
    } else {
        ball->resetVanish();
        ball->stopAllActions();
        engine::RefPtr<BallNode> held(ball);
        runAfter(delay, [held] { held->redraw(); });
    }
}

void PlayStageNode::_vanishBall() {
    const kStatus passStatus = status_;
    const int combo = record().getCountCombo();
    std::map<kBall::Type, int> counts;
    float largestDelay = 0.0f;
    float smallestDelay = FLT_MAX;
    bool anyVanished = false;
    bool bombVanished = false;
    bool neighborHit = false;
    bool onlyDrops = true;

    for (std::size_t index = 0; index < balls_.size();) {
        BallNode* ball = balls_[index];
        const BallNode::VanishReason reason = ball->getVanishReason();
        if (reason == BallNode::ReasonNone || reason == BallNode::ReasonNeighbor) {
            if (ball->getChangeBombType() != kBomb::None) {
                ++counts[ball->getBallType()];
                if (ball->needVanishWithNeighbor() && swallowVanishWithNeighbor(ball)) {
                    neighborHit = true;
                }
                hitTilesOfBall(ball);
                ball->setBombType(ball->getChangeBombType());
                ball->resetChangeBombType();
                addLookEffect<EffectChangeBombNode>(ball->getStaticPosition());
            }
            ++index;
            continue;
        }

        if (!ball->isDrop()) onlyDrops = false;
        const kGimmickFront::Type frontBefore = hitTilesOfBall(ball);
        // Nets and locks take the hit for their ball, which stays. Decorations carry no rule:
        // a ball under one vanishes as anywhere else (were it kept, a waiting Circle or a bonus
        // bomb under a decoration would be set off again at every settle, for ever).
        if (frontBefore >= kGimmickFront::Net && frontBefore <= kGimmickFront::WaffleMaker) {
            ball->resetVanish();
            ++index;
            continue;
        }

        const kBall::Type type = ball->getBallType();
        const engine::Vec2 position = ball->getStaticPosition();
        const float delay = std::max(0.0f, ball->getVanishDelayTime());
        if (!ball->isGimmick() && delegate_) {
            delegate_->flyBallToBoss_PlayStageNodeDelegate(ball->getBodyTexture(), position);
        }
        ++counts[type];
        if (ball->isDrop()) BoardSound::playEffect("sound/vanish_drop.mp3");
        if (ball->needVanishWithNeighbor() && swallowVanishWithNeighbor(ball)) neighborHit = true;
        largestDelay = std::max(largestDelay, delay);
        smallestDelay = std::min(smallestDelay, delay);
        anyVanished = true;

        if (ball->isGimmick()) {
            const std::size_t before = balls_.size();
            vanishGimmickBall(ball, delay);
            if (balls_.size() == before) ++index;
            continue;
        }

        addScoreWithCalcCombo(BallNode::getScore(type), combo);
        const kBomb::Type bomb = ball->getBombType();
        const bool wasBomb = ball->isBomb();
        if (wasBomb) bombVanished = true;
        const bool stays = bomb == kBomb::Circle && !ball->isCircleWait();
        const bool chainAgain = ball->needCheckBombVanishAgain() &&
                                front_[cellOf(ball).row][cellOf(ball).column]->canVanishBall();
        // A removed bomb that has gone off already (a pair of swapped bombs that go off each on
        // its own are also marked as hit by a bomb) does not go off a second time. A Circle that
        // stays is always handed on: that turns it into a waiting Circle and clears its mark,
        // without which every following pass would take it again.
        const bool wentOff = ball->alreadyBombEffect();
        engine::RefPtr<BallNode> held(ball);
        if (!stays) {
            eraseBall(index);
            doBallVanish(ball);
        } else {
            ++index;
        }
        // Unseen, a ball that sets nothing off and shakes nothing has only its break to show.
        const bool shakes = wasBomb && kBomb::isLine(bomb);
        if (!chainAgain && !shakes && !makesLookEffects()) continue;
        runAfter(delay, [this, held, type, position, bomb, wasBomb, stays, chainAgain, wentOff,
                         delay] {
            addLookEffect<EffectBallBreakNode>(position, type);
            if (wasBomb && kBomb::isLine(bomb)) {
                playLineEffect(bomb == kBomb::LineVertical ? kAlign::Vertical : kAlign::Horizontal,
                               type, position);
                shakeAnimationFromBomb();
            }
            if (!chainAgain) return;
            if (!stays) {
                if (!wentOff) setCanVanishFlgFromBomb(bomb, position, delay);
            } else if (std::find(balls_.begin(), balls_.end(), held.get()) != balls_.end()) {
                setCanVanishFlgFromBomb(held.get());
            }
        });
    }

    if (neighborHit) {
        for (std::size_t index = 0; index < balls_.size();) {
            BallNode* ball = balls_[index];
            if (!ball->isGimmick() || !ball->needVanish()) {
                ++index;
                continue;
            }
            const std::size_t before = balls_.size();
            vanishGimmickBall(ball, std::max(0.0f, ball->getVanishDelayTime()));
            if (balls_.size() == before) ++index;
        }
    }

    for (const CircleWaitEntry& entry : circleWaits_) {
        const float delay = std::max(0.0f, entry.delay);
        largestDelay = std::max(largestDelay, delay);
        const engine::Vec2 position = entry.position;
        runAfter(delay, [this, position] {
            addLookEffect<EffectCircleNode>(position);
            shakeAnimationFromBomb();
        });
    }
    circleWaits_.clear();

    runAfter(largestDelay, [this, passStatus, bombVanished, counts] {
        endVanishPass(passStatus, bombVanished, counts);
    });
    if (!onlyDrops) {
        const float soundDelay = anyVanished ? smallestDelay : 0.0f;
        runAfter(soundDelay, [combo] { BoardSound::playVanishBall(combo); });
    }
}

// Reports the totals by type, then either chains or settles. After a bomb the flags are left as
// they are, because the next pass works on the marks set by the blast; they are cleared only once
// no bomb has vanished.
void PlayStageNode::endVanishPass(kStatus passStatus, bool bombVanished,
                                  const std::map<kBall::Type, int>& counts) {
    if (delegate_) {
        for (const auto& [type, count] : counts) {
            delegate_->vanishBall_PlayStageNodeDelegate(type, count);
        }
    }
    if (bombVanished) {
        vanishBall();
        return;
    }
    resetAllBallFlags();
    setStatus(passStatus == VanishingNoStep ? SettleNoStep : SettleAfterMove);
}

// Passes a hit to the four cells around the ball. Front tiles change right here, whereas gimmick
// balls are only marked; the return value concerns the balls alone and tells _vanishBall to run
// its second loop.
bool PlayStageNode::swallowVanishWithNeighbor(BallNode* ball) {
    const Cell cell = cellOf(ball);
    if (cell.isNull()) return false;
    bool marked = false;
    const float delay = std::max(0.0f, ball->getVanishDelayTime());
    for (kDirection::Type direction :
         {kDirection::Up, kDirection::Right, kDirection::Down, kDirection::Left}) {
        const int row = cell.row + kDirection::rowStep(direction);
        const int column = cell.column + kDirection::columnStep(direction);
        if (!isInside(row, column)) continue;
        back_[row][column]->vanishNeighborBall();
        BallNode* neighbour = getBallFromColumn(row, column);
        // A gimmick ball that its own hit will reach in this pass takes that hit with its tile;
        // hitting the tile here as well would leave a block with more layers than its tile.
        const bool ownHitPending =
            neighbour && neighbour->isGimmick() && neighbour->needVanishExcludeReasonNeighbor();
        if (!ownHitPending) {
            StageTileFrontNode* front = front_[row][column];
            const kGimmickFront::Type before = front->vanishNeighborBall();
            // vanishNeighborBall returns the type from before the hit, so a difference from the
            // present type means that the tile really changed. Tiles that ignore neighbours get no
            // effect.
            if (before != front->getGimmickType()) {
                playFrontBreakEffect(before, Cell(row, column), delay);
                if (before == kGimmickFront::WaffleTile) record().setIsRemoveWaffle(true);
            }
        }
        if (neighbour && neighbour->isGimmick()) {
            neighbour->setVanishFromNeighbor();
            marked = true;
        }
    }
    return marked;
}

void PlayStageNode::doBallVanish(BallNode* ball) {
    // The picture left behind to shrink away is only a look.
    const std::string& picture = ball->getBodyTexture();
    if (!picture.empty() && makesLookEffects()) {
        auto* copy = BoardPicture::create(picture);
        copy->setScale(ball->getBodyScale());
        copy->setPosition(ball->getStaticPosition());
        ballContainer_->addChild(copy, 1);
        const float delay = std::max(0.0f, ball->getVanishDelayTime());
        copy->runAction(engine::Sequence::create({engine::Delay::create(delay),
                                                  engine::ScaleTo::create(0.1f, 0.0f),
                                                  engine::RemoveSelf::create()}));
    }
    ball->removeFromParent();
}

void PlayStageNode::addScore(int score) {
    if (delegate_) delegate_->addScore_PlayStageNodeDelegate(score);
}

void PlayStageNode::addScoreWithCalcCombo(int score, int combo) {
    const float product = (combo - 1) * Const::ScoreComoboRate;
    const float multiplier = product > 0.0f ? 1.0f + product : 1.0f;
    addScore(static_cast<int>(score * multiplier));
}
