// Gravity and refill: straight falls through holes and warps, diagonal feeding of cells that
// nothing reaches from above, and the spawners with their schedules.
#include <vector>

#include "board/PlayStageNode.h"
#include "board/StageTileBackNode.h"
#include "board/StageTileFrontNode.h"
#include "engine/core/Actions.h"
#include "stage/PlayingDataManager.h"

namespace {
PlayingDataManager& record() {
    return *PlayingDataManager::getInstance();
}
constexpr float kFrame = 1.0f / 60.0f;

// A ball coming to rest on its cell once its way down has taken its time, on an unseen board.
class BallLanding final : public engine::DelayedCall {
public:
    static BallLanding* create(BallNode* ball, std::initializer_list<float> delays) {
        auto* landing = new BallLanding();
        landing->ball_ = ball;
        landing->initDelays(delays);
        landing->autorelease();
        return landing;
    }
    BallLanding* clone() const override {
        auto* copy = new BallLanding();
        copy->ball_ = ball_;
        copy->copyDelaysFrom(*this);
        copy->autorelease();
        return copy;
    }

protected:
    void perform() override {
        ball_->adjustPosition();
        ball_->setStatus(BallNode::Static);
    }

private:
    engine::RefPtr<BallNode> ball_;
};
}  // namespace

// Expects a warp exit at the given cell. For an exit whose entrance is (0, 5), it climbs (0, 5),
// (1, 5) and so on: a spawner on the way gives true, while a cell that lets nothing fall, or
// running off the top, gives false.
bool PlayStageNode::warpChainReachesSpawner(int row, int column) const {
    // Follows the stream that feeds a warp exit: up from its entrance, jumping again at every
    // further exit. A malformed stage could make the warps a loop; the walk is bounded.
    const StageTileBackNode* exit = back_[row][column];
    int r = exit->getWarpEnterRow();
    int c = exit->getWarpEnterLine();
    for (int steps = 0; steps <= rows_ * columns_ && isInside(r, c); ++steps) {
        if (!letsBallFall(r, c)) return false;
        const StageTileBackNode* back = back_[r][c];
        if (back->canAddBall()) return true;
        if (back->isWarpExit()) {
            const int nextRow = back->getWarpEnterRow();
            const int nextColumn = back->getWarpEnterLine();
            r = nextRow;
            c = nextColumn;
            continue;
        }
        ++r;
    }
    return false;
}

void PlayStageNode::fallAndRefill() {
    // Both read only the cells' balls, the balls' motion and the tiles; when none of these has
    // changed since a round in which neither did anything, this round would do nothing either.
    if (fallIsIdle()) return;
    const std::uint32_t before = fallRevision_;
    const std::uint32_t tilesBefore = tileRevision_;
    fallBall(true);
    addBall(true, true, true, true);
    fallWasIdle_ = fallRevision_ == before && tileRevision_ == tilesBefore;
    idleFallRevision_ = fallRevision_;
    idleFallTileRevision_ = tileRevision_;
}

bool PlayStageNode::fallBall(bool animate) {
    // 1. Stretches of each column (they change only when a front tile does, and every change
    // of a tile is counted in the tile revision).
    bool layoutChanged = sectionsLayout_.size() != static_cast<std::size_t>(rows_ * columns_);
    if (layoutChanged) sectionsLayout_.assign(static_cast<std::size_t>(rows_ * columns_), 0);
    const bool tilesSeen = !layoutChanged && sectionsTileRevision_ == tileRevision_;
    sectionsTileRevision_ = tileRevision_;
    for (int row = 0; !tilesSeen && row < rows_; ++row) {
        for (int column = 0; column < columns_; ++column) {
            const unsigned char open = front_[row][column]->canFallBall() ? 1 : 2;
            unsigned char& known =
                sectionsLayout_[static_cast<std::size_t>(row * columns_ + column)];
            if (known != open) {
                known = open;
                layoutChanged = true;
            }
        }
    }
    if (layoutChanged) sections_.clear();
    std::vector<LineSection>& sections = sections_;
    for (int column = 0; layoutChanged && column < columns_; ++column) {
        LineSection current;
        bool fedFromAbove = false;
        auto store = [&] {
            if (current.cells.empty()) return;
            current.fedDiagonally = !fedFromAbove;
            sections.push_back(std::move(current));
            current = LineSection();
            fedFromAbove = false;
        };
        for (int row = 0; row < rows_; ++row) {
            const StageTileBackNode* back = back_[row][column];
            if (front_[row][column]->canFallBall() && !back->isWarpEnter()) {
                current.cells.emplace_back(row, column);
                if (back->canAddBall() ||
                    (back->isWarpExit() && warpChainReachesSpawner(row, column))) {
                    fedFromAbove = true;
                }
                continue;
            }
            store();
            LineSection single;
            single.cells.emplace_back(row, column);
            single.fedDiagonally = back->isWarpEnter() || back->isWarpExit();
            sections.push_back(std::move(single));
        }
        store();
    }

    // 2. Straight falls, bottom up.
    bool moved = false;
    const std::size_t columnCount = static_cast<std::size_t>(columns_);
    movingColumns_.assign(columnCount, 0);
    auto moving = [this](int column) -> unsigned char& {
        return movingColumns_[static_cast<std::size_t>(column)];
    };
    if (!tilesSeen || fallColumnDirty_.size() != columnCount) {
        fallColumnDirty_.assign(columnCount, 1);
        fallColumnFound_.assign(columnCount, 0);
    }
    if (cellTraitsRevision_ != tileRevision_) refreshCellTraits();
    for (int column = 0; column < columns_; ++column) {
        const std::size_t at = static_cast<std::size_t>(column);
        if (!fallColumnDirty_[at] && !cellTraits_.hasWarp(at)) {
            // Untouched since a look that started nothing: the same look again.
            moving(column) = fallColumnFound_[at];
            moved = moved || fallColumnFound_[at];
            continue;
        }
        fallColumnDirty_[at] = 0;
        for (int row = 0; row < rows_; ++row) {
            const std::size_t index = static_cast<std::size_t>(row * columns_ + column);
            if (cellBallCount_[index] == 0) continue;
            // Most balls stand still on a ball: what _fallBallDown would find at once, seen here
            // without its lookups, and without asking the ball while all of the column's stand.
            const unsigned char traits = cellTraits_.at(row, column);
            const bool stands = (traits & StandsStill) ||
                                ((traits & StandsOnBall) && getBallFromColumn(row - 1, column));
            if (stands && fallColumnMoving_[at] == 0) continue;
            BallNode* ball = getBallFromColumn(row, column);
            if (!ball) continue;
            if (stands && ball->getStatus() == BallNode::Static) continue;
            const bool started = _fallBallDown(ball, animate);
            if (started || ball->getStatus() == BallNode::Falling) {
                moving(column) = 1;
                moved = true;
            }
        }
        // Whatever this look started touched the column again, so it is looked at next time.
        fallColumnFound_[at] = moving(column);
    }

    // 3. Diagonal feeding: at most one slide into each stretch, the right neighbour first.
    for (const LineSection& section : sections) {
        if (!section.fedDiagonally) continue;
        for (auto cell = section.cells.rbegin(); cell != section.cells.rend(); ++cell) {
            const int row = cell->row;
            const int column = cell->column;
            if (row == rows_ - 1 || !canPutBall(row, column)) continue;
            if (getBallFromColumn(row, column)) {
                // A ball that can fall from here is still coming down: wait for it.
                if (!letsBallFall(row, column)) continue;
                break;
            }
            bool done = false;
            bool rightQualified = false;
            const int right = column + 1;
            if (right < columns_ && !moving(right) && letsBallFall(row + 1, right)) {
                rightQualified = true;
                BallNode* ball = getBallFromColumn(row + 1, right);
                if (ball && _fallBallSlope(ball, true, animate)) {
                    moving(right) = 1;
                    moved = true;
                    break;
                }
            }
            const int left = column - 1;
            if (left >= 0 && !moving(left) && letsBallFall(row + 1, left)) {
                BallNode* ball = getBallFromColumn(row + 1, left);
                if (ball && _fallBallSlope(ball, false, animate)) {
                    moving(left) = 1;
                    moved = true;
                }
                done = true;
            }
            if (done || rightQualified) break;
        }
    }
    return moved;
}

bool PlayStageNode::_fallBallDown(BallNode* ball, bool animate) {
    if (ball->getStatus() != BallNode::Static) return false;
    const Cell cell = cellOf(ball);
    if (cell.isNull() || !letsBallFall(cell.row, cell.column)) return false;

    const StageTileBackNode* back = back_[cell.row][cell.column];
    const bool warp = back->isWarpEnter();
    int row = cell.row - 1;
    int column = cell.column;
    if (warp) {
        row = back->getWarpExitRow();
        column = back->getWarpExitLine();
        if (!isInside(row, column)) return false;
    } else if (row < 0) {
        return false;
    }

    Cell landing;
    for (; row >= 0; --row) {
        if (canPutBallCheckOnlyTile(row, column)) {
            if (getBallFromColumn(row, column)) break;
            landing = Cell(row, column);
            if (warp || !letsBallFall(row, column) || back_[row][column]->isWarpEnter()) break;
        } else if (!letsBallFall(row, column)) {
            break;
        }
    }
    if (landing.isNull()) return false;

    const engine::Vec2 target = getBallPosition(landing.row, landing.column);
    const int fallen = cell.row - landing.row;
    ball->setStaticPosition(target);
    // A warped ball comes out of the exit, even when the exit is a hole it drops through.
    if (warp)
        ball->setPosition(getBallPosition(back->getWarpExitRow() + 1, back->getWarpExitLine()));
    if (!animate) {
        ball->adjustPosition();
        ball->setStatus(BallNode::Static);
        return true;
    }
    ball->setStatus(BallNode::Falling);
    const float duration = warp ? 0.1f : 0.1f * static_cast<float>(fallen > 0 ? fallen : 1);
    if (!makesLookEffects()) {
        // On an unseen board the way down is not drawn: its three parts' times pass, so the ball
        // arrives in the very frame it would have, and its scale, which the way down ends where
        // it began, is left alone.
        ball->runAction(BallLanding::create(ball, {duration - 2.0f * kFrame, kFrame, kFrame}));
        return true;
    }
    engine::RefPtr<BallNode> held(ball);
    fallBallDownNodeAnimation(ball, target, duration, [held] {
        held->adjustPosition();
        held->setStatus(BallNode::Static);
    });
    return true;
}

bool PlayStageNode::_fallBallSlope(BallNode* ball, bool fromRight, bool animate) {
    if (ball->getStatus() != BallNode::Static) return false;
    const Cell cell = cellOf(ball);
    if (cell.isNull() || cell.row == 0 || !front_[cell.row][cell.column]->canFallBall())
        return false;
    const int targetRow = cell.row - 1;
    const int targetColumn = fromRight ? cell.column - 1 : cell.column + 1;
    if (!canPutBallCheckOnlyTile(targetRow, targetColumn) ||
        getBallFromColumn(targetRow, targetColumn)) {
        return false;
    }
    // A ball fed by a warp stays in the warp's stream.
    for (int row = cell.row; row < rows_ && letsBallFall(row, cell.column); ++row) {
        const StageTileBackNode* back = back_[row][cell.column];
        if (!back->isWarpExit()) continue;
        if (back->getWarpEnterLine() == targetColumn) return false;
        break;
    }
    const engine::Vec2 target = getBallPosition(targetRow, targetColumn);
    ball->setStaticPosition(target);
    if (!animate) {
        ball->adjustPosition();
        ball->setStatus(BallNode::Static);
        return true;
    }
    ball->setStatus(BallNode::Falling);
    if (!makesLookEffects()) {
        ball->runAction(BallLanding::create(ball, {0.1f}));
        return true;
    }
    engine::RefPtr<BallNode> held(ball);
    fallBallSimpleNodeAnimation(ball, target, 0.1f, [held] {
        held->adjustPosition();
        held->setStatus(BallNode::Static);
    });
    return true;
}

// The stretch runs alongside the travel, which gives up two frames for the squash and the return
// to normal size, so the whole still takes the given duration. The duration must exceed two
// frames; the shortest one passed here is 0.1.
void PlayStageNode::fallBallDownNodeAnimation(BallNode* ball, engine::Vec2 target, float duration,
                                              std::function<void()> callback) {
    ball->runAction(engine::ScaleTo::create(0.025f, 0.8f, 1.1f));
    ball->runAction(engine::Sequence::create(
        {engine::EaseSineIn::create(engine::MoveTo::create(duration - 2.0f * kFrame, target)),
         engine::ScaleTo::create(kFrame, 1.1f, 0.8f),
         engine::Spawn::create(
             {engine::MoveTo::create(kFrame, target), engine::ScaleTo::create(kFrame, 1.0f)}),
         engine::Call::create(std::move(callback))}));
}

// A plain move without stretch or squash, used for slides.
void PlayStageNode::fallBallSimpleNodeAnimation(BallNode* ball, engine::Vec2 target, float duration,
                                                std::function<void()> callback) {
    ball->runAction(engine::Sequence::create(
        {engine::EaseSineIn::create(engine::MoveTo::create(duration, target)),
         engine::Call::create(std::move(callback))}));
}

SpawnRules::Spawn PlayStageNode::nextSpawn(bool withDrops, bool withWallChoco, bool withBakudan) {
    PlayingDataManager& play = record();
    SpawnRules::Play counts;
    counts.stepLimit = play.getStepLimit();
    counts.stepCurrent = play.getStepCurrent();
    counts.colours = isBonus_ ? kBall::ColorCount : play.getBallTypeCount();
    counts.bakudanSpan = play.getSpanAddBakudan();
    counts.bakudanAdded = play.getIsAddBakudanBall();
    counts.bakudanCount = play.getBakudanCount();
    counts.wallSpan = play.getSpanAddWallChoco();
    counts.wallAdded = play.getIsAddWallChoco();
    if (withDrops) {
        for (const auto& [type, count] : play.needAddStageDropsView()) {
            counts.drops.push_back({type, count, play.getAlreadyAddStageDrop(type)});
        }
        if (!counts.drops.empty()) {
            counts.dropOnBoard = std::any_of(balls_.begin(), balls_.end(),
                                             [](const BallNode* ball) { return ball->isDrop(); });
        }
    }
    const SpawnRules::Spawn spawn =
        SpawnRules::next(counts, withDrops, withWallChoco, withBakudan, random_);
    if (spawn.drop) play.incrementAlreadyAddStageDrop(spawn.type);
    return spawn;
}

bool PlayStageNode::addBall(bool animate, bool withDrops, bool withWallChoco, bool withBakudan) {
    bool added = false;
    if (cellTraitsRevision_ != tileRevision_) refreshCellTraits();
    // By index: the list is made again, the same, should a tile change on the way.
    const std::vector<Cell>& spawners = cellTraits_.spawners();
    for (std::size_t spawner = 0; spawner < spawners.size(); ++spawner) {
        const int row = spawners[spawner].row;
        const int column = spawners[spawner].column;
        if (!(cellTraits(row, column) & Spawns)) continue;
        if (getBallFromColumn(row, column)) continue;
        const SpawnRules::Spawn spawn = nextSpawn(withDrops, withWallChoco, withBakudan);
        BallNode* ball = BallNode::create(spawn.type);
        if (spawn.bakudan >= 0) {
            ball->changeBakudan(spawn.bakudan);
            record().setIsAddBakudanBall(true);
        } else if (spawn.wall) {
            ball->changeGimmick(kBall::WallChoco);
            record().setIsAddWallChoco(true);
        }
        const engine::Vec2 target = getBallPosition(row, column);
        ball->setStaticPosition(target);
        ball->setPosition(target + engine::Vec2(0.0f, BallNode::BallSize.height));
        ballContainer_->addChild(ball, 1);
        appendBall(ball);
        added = true;
        if (!animate) {
            ball->adjustPosition();
            ball->setStatus(BallNode::Static);
            continue;
        }
        if (!makesLookEffects()) {
            ball->runAction(BallLanding::create(ball, {0.1f}));
            continue;
        }
        engine::RefPtr<BallNode> held(ball);
        ball->runAction(engine::Sequence::create(
            {engine::EaseSineIn::create(engine::MoveTo::create(0.1f, target)),
             engine::Call::create([held] {
                 held->adjustPosition();
                 held->setStatus(BallNode::Static);
             })}));
    }
    return added;
}
