#include "board/LookAheadPlayer.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <utility>

#include "board/StageTileBackNode.h"
#include "board/StageTileFrontNode.h"
#include "engine/core/Random.h"
#include "stage/PlayingDataManager.h"

namespace {

// One cell of the model board.
struct ModelCell {
    bool exists = false;
    bool ball = false;
    bool unknown = false;  // refilled from a spawner: its colour is not known yet
    int key = -1;          // the colour a run sees (bakudan as their colour), -1 for none
    kBomb::Type bomb = kBomb::None;
    bool bakudan = false;
    int countdown = 0;
    bool drop = false;
    bool gimmick = false;  // block, chocolate wall or waffle
    int front = 0;
    int jelly = 0;       // layers left
    int fall = 0;        // fall kind of the cell
    bool wall = false;   // a chocolate wall: line sweeps stop at it
    int warpEnter = -1;  // on a warp exit: the index of the entrance that feeds it
};

// What the stage still asks for, as the value of each thing a move can do.
struct Weights {
    std::array<double, 6> colour = {};
    double jelly = 0.4;
    double dropRow = 0.0;
    double dropExit = 0.0;
    std::array<double, 7> bombMade = {0.0, 3.0, 3.0, 4.5, 2.5, 7.0, 3.0};
    std::array<double, 7> bombFired = {};
    std::array<double, kClear::Count> mix = {};
    double blocker = 1.5;
    double bakudan = 6.0;
    // What the clear conditions still ask for, so a move is judged by what it brings of that:
    // colours (-1 = not asked), jelly cells, drops, bombs set off by kind, combinations.
    std::array<int, 6> colourLeft = {-1, -1, -1, -1, -1, -1};
    int jellyLeft = -1;
    int dropsLeft = -1;
    std::array<int, 7> bombsLeft = {-1, -1, -1, -1, -1, -1, -1};
    std::array<int, kClear::Count> mixLeft = {};
    bool conditions = false;  // a stage with conditions (not a score stage)
};

// A move that meets every condition still open ends the stage: nothing else weighs as much.
constexpr double kClearsTheStage = 400.0;

bool holds(int front) {
    return front == kGimmickFront::Net || front == kGimmickFront::Lock ||
           front == kGimmickFront::WaffleMaker ||
           (front >= kGimmickFront::BlockTile1 && front <= kGimmickFront::WaffleTile);
}

bool isLineBomb(kBomb::Type bomb) {
    return bomb == kBomb::LineHorizontal || bomb == kBomb::LineVertical;
}

class Model {
public:
    Model(const PlayStageNode& board, const Weights& weights)
        : rows_(board.rows()), columns_(board.columns()), weights_(weights) {
        cells_.resize(static_cast<std::size_t>(rows_ * columns_));
        for (int row = 0; row < rows_; ++row) {
            for (int column = 0; column < columns_; ++column) {
                ModelCell& cell = at(row, column);
                const StageTileBackNode* back = board.backTile(row, column);
                const StageTileFrontNode* front = board.frontTile(row, column);
                cell.exists = back->canPutBall();
                cell.front = front->getGimmickType();
                cell.fall = back->getGimmickFallType();
                cell.jelly = back->getGimmickBack() == kGimmickBack::DoubleJelly ? 2
                             : back->isJelly()                                   ? 1
                                                                                 : 0;
                if (back->isWarpExit() && back->getWarpEnterRow() >= 0)
                    cell.warpEnter = back->getWarpEnterRow() * columns_ + back->getWarpEnterLine();
                const BallNode* ball = board.getBallFromColumn(row, column);
                if (!ball) continue;
                cell.ball = true;
                const kBall::Type type = ball->getBallType();
                if (type <= kBall::BakudanPurple && static_cast<int>(type) != 6) {
                    cell.key = kBall::Util::convertNormalBallIfBakudan(type);
                }
                cell.bomb = ball->isBomb() ? ball->getBombType() : kBomb::None;
                cell.bakudan = ball->isBakudan();
                cell.countdown = ball->getCountBakudan();
                cell.drop = ball->isDrop();
                cell.gimmick = ball->isGimmick() && !cell.drop;
                cell.wall = type == kBall::WallChoco;
            }
        }
    }

    bool inside(int row, int column) const {
        return row >= 0 && row < rows_ && column >= 0 && column < columns_;
    }
    ModelCell& at(int row, int column) { return cells_[row * columns_ + column]; }
    const ModelCell& at(int row, int column) const { return cells_[row * columns_ + column]; }

    bool swappable(int row, int column) const {
        const ModelCell& cell = at(row, column);
        return cell.ball && !cell.unknown && !cell.drop && !cell.gimmick && !holds(cell.front);
    }

    // The value of the swap of (row, column) with its neighbour in the direction; false when
    // the board would undo it.
    bool evaluate(int row, int column, kDirection::Type direction, double* value) {
        const int otherRow = row + kDirection::rowStep(direction);
        const int otherColumn = column + kDirection::columnStep(direction);
        swapBalls(at(row, column), at(otherRow, otherColumn));
        // After the swap the dragged ball stands on the other cell.
        const ModelCell& dragged = at(otherRow, otherColumn);
        const ModelCell& other = at(row, column);
        marks_.assign(cells_.size(), 0);
        value_ = 0.0;
        mixMade_ = false;
        gains_ = Gains();
        const bool wheel = dragged.bomb == kBomb::Wheel || other.bomb == kBomb::Wheel;
        const bool miracle = dragged.bomb == kBomb::Miracle || other.bomb == kBomb::Miracle;
        if (wheel) {
            const bool horizontal = direction == kDirection::Left || direction == kDirection::Right;
            const int wheelRow = dragged.bomb == kBomb::Wheel ? otherRow : row;
            const int wheelColumn = dragged.bomb == kBomb::Wheel ? otherColumn : column;
            for (int offset = -1; offset <= 1; ++offset) {
                if (horizontal) {
                    sweep(wheelRow + offset, wheelColumn, false);
                } else {
                    sweep(wheelRow, wheelColumn + offset, true);
                }
            }
            value_ += fired(kBomb::Wheel);
        } else if (miracle) {
            const ModelCell& plain = dragged.bomb == kBomb::Miracle ? other : dragged;
            if (plain.bakudan || plain.gimmick || plain.drop) return false;
            mix(dragged.bomb, other.bomb);
            if (plain.bomb == kBomb::Miracle) {
                for (std::size_t index = 0; index < cells_.size(); ++index) marks_[index] = 1;
            } else {
                markColour(plain.key, plain.bomb);
                mark(row, column);
                mark(otherRow, otherColumn);
            }
            value_ += fired(kBomb::Miracle);
        } else if (dragged.bomb != kBomb::None && other.bomb != kBomb::None) {
            mix(dragged.bomb, other.bomb);
            fireSwappedBombs(otherRow, otherColumn, row, column);
        } else if (!findRuns(Cell(row, column), Cell(otherRow, otherColumn))) {
            return false;
        }
        for (int chain = 0; chain < 6; ++chain) {
            resolveMarks();
            fall();
            marks_.assign(cells_.size(), 0);
            if (!findRuns(Cell(), Cell())) break;
        }
        *value = value_ + readiness() + conditionValue();
        return true;
    }

private:
    // What a move brought toward the conditions.
    struct Gains {
        std::array<int, 6> colour = {};
        int jelly = 0;
        int drops = 0;
        std::array<int, 7> bombs = {};
        std::array<int, kClear::Count> mixes = {};
    };

    // Balls of a colour beyond what its condition still asks are worth no more than any ball;
    // and a move that meets every open condition clears the stage.
    double conditionValue() const {
        if (!weights_.conditions) return 0.0;
        double value = 0.0;
        bool all = true;
        auto need = [&](int left, int gained) {
            if (left < 0) return;
            if (gained < left) all = false;
        };
        for (int key = 0; key < 6; ++key) {
            const int left = weights_.colourLeft[key];
            if (left >= 0 && gains_.colour[key] > left)
                value -= weights_.colour[key] * (gains_.colour[key] - left);
            need(left, gains_.colour[key]);
        }
        need(weights_.jellyLeft, gains_.jelly);
        need(weights_.dropsLeft, gains_.drops);
        for (int bomb = 0; bomb < 7; ++bomb) need(weights_.bombsLeft[bomb], gains_.bombs[bomb]);
        for (int type = 0; type < kClear::Count; ++type)
            if (weights_.mixLeft[type] > 0 && gains_.mixes[type] < weights_.mixLeft[type])
                all = false;
        return value + (all ? kClearsTheStage : 0.0);
    }

    // A wanted combination left side by side is nearly as good as made, and two bombs for it
    // drawing closer are on their way: a player builds combinations over several moves.
    double readiness() const {
        std::vector<std::pair<int, kBomb::Type>> bombs;
        for (int index = 0; index < static_cast<int>(cells_.size()); ++index) {
            const ModelCell& cell = cells_[index];
            if (cell.ball && !holds(cell.front) && cell.bomb != kBomb::None)
                bombs.push_back({index, cell.bomb});
        }
        std::array<int, kClear::Count> nearest;
        nearest.fill(1000);
        for (std::size_t a = 0; a < bombs.size(); ++a) {
            for (std::size_t b = a + 1; b < bombs.size(); ++b) {
                const auto type =
                    ConditionCounter::conditionOfMix(bombs[a].second, bombs[b].second);
                if (!type || weights_.mix[*type] <= 0.0) continue;
                const int distance =
                    std::abs(bombs[a].first / columns_ - bombs[b].first / columns_) +
                    std::abs(bombs[a].first % columns_ - bombs[b].first % columns_);
                nearest[*type] = std::min(nearest[*type], distance);
            }
        }
        double value = 0.0;
        for (int type = 0; type < kClear::Count; ++type) {
            if (nearest[type] >= 1000) continue;
            value += weights_.mix[type] * (nearest[type] == 1 ? 0.6 : 0.3 / nearest[type]);
        }
        return value;
    }

    static void swapBalls(ModelCell& a, ModelCell& b) {
        std::swap(a.unknown, b.unknown);
        std::swap(a.key, b.key);
        std::swap(a.bomb, b.bomb);
        std::swap(a.bakudan, b.bakudan);
        std::swap(a.countdown, b.countdown);
        std::swap(a.drop, b.drop);
        std::swap(a.gimmick, b.gimmick);
        std::swap(a.wall, b.wall);
    }

    bool runnable(int row, int column) const {
        const ModelCell& cell = at(row, column);
        return cell.ball && !cell.unknown && cell.key >= 0 && cell.front != kGimmickFront::Lock;
    }

    void mark(int row, int column) {
        if (inside(row, column)) marks_[row * columns_ + column] = 1;
    }

    void mix(kBomb::Type a, kBomb::Type b) {
        const auto type = ConditionCounter::conditionOfMix(a, b);
        if (type) ++gains_.mixes[*type];
        if (type && weights_.mix[*type] > 0.0) {
            value_ += weights_.mix[*type];
            mixMade_ = true;
        }
    }

    // Bombs kept back for a wanted combination count against a move that wastes them, but not
    // once the move has made the combination.
    double fired(kBomb::Type bomb) {
        // The conditions count the two line bombs as one kind.
        ++gains_.bombs[bomb == kBomb::LineVertical ? kBomb::LineHorizontal : bomb];
        const double weight = weights_.bombFired[bomb];
        return mixMade_ ? std::max(0.0, weight) : weight;
    }

    // A line sweep from one cell out to both edges of its row (or column), each way stopping
    // after a chocolate wall, as a line bomb's does.
    void sweep(int row, int column, bool vertical) {
        if (!inside(row, column)) return;
        mark(row, column);
        for (int way : {-1, 1}) {
            for (int step = 1;; ++step) {
                const int r = vertical ? row + way * step : row;
                const int c = vertical ? column : column + way * step;
                if (!inside(r, c)) break;
                mark(r, c);
                if (at(r, c).ball && at(r, c).wall) break;
            }
        }
    }

    void markColour(int key, kBomb::Type becomes) {
        for (int row = 0; row < rows_; ++row) {
            for (int column = 0; column < columns_; ++column) {
                ModelCell& cell = at(row, column);
                if (!cell.ball || cell.unknown || cell.key != key) continue;
                mark(row, column);
                if (becomes != kBomb::None && cell.bomb == kBomb::None) {
                    cell.bomb = isLineBomb(becomes) ? kBomb::LineVertical : becomes;
                }
            }
        }
    }

    void fireSwappedBombs(int draggedRow, int draggedColumn, int otherRow, int otherColumn) {
        const kBomb::Type a = at(draggedRow, draggedColumn).bomb;
        const kBomb::Type b = at(otherRow, otherColumn).bomb;
        mark(draggedRow, draggedColumn);
        mark(otherRow, otherColumn);
        auto square = [&](int centreRow, int centreColumn, int radius) {
            for (int r = centreRow - radius; r <= centreRow + radius; ++r)
                for (int c = centreColumn - radius; c <= centreColumn + radius; ++c) mark(r, c);
        };
        if (isLineBomb(a) && isLineBomb(b)) {
            sweep(draggedRow, draggedColumn, false);
            sweep(draggedRow, draggedColumn, true);
        } else if (a == kBomb::Circle && b == kBomb::Circle) {
            square(draggedRow, draggedColumn, 2);
            square(otherRow, otherColumn, 2);
        } else if ((isLineBomb(a) && b == kBomb::Circle) || (a == kBomb::Circle && isLineBomb(b))) {
            for (int offset = -1; offset <= 1; ++offset) {
                sweep(draggedRow + offset, draggedColumn, false);
                sweep(draggedRow, draggedColumn + offset, true);
            }
        } else {
            fireBomb(draggedRow, draggedColumn, a);
            fireBomb(otherRow, otherColumn, b);
        }
        at(draggedRow, draggedColumn).bomb = kBomb::None;
        at(otherRow, otherColumn).bomb = kBomb::None;
        value_ += fired(a) + fired(b);
    }

    void fireBomb(int row, int column, kBomb::Type bomb) {
        switch (bomb) {
            case kBomb::LineHorizontal:
                sweep(row, column, false);
                break;
            case kBomb::LineVertical:
                sweep(row, column, true);
                break;
            case kBomb::Circle:
                // It goes off twice; the second blast lands after the fall, nearly the same 3 x 3.
                for (int r = row - 1; r <= row + 1; ++r)
                    for (int c = column - 1; c <= column + 1; ++c) mark(r, c);
                value_ += 4.0;
                break;
            case kBomb::Miracle: {
                std::array<int, 6> counts = {};
                for (const ModelCell& cell : cells_)
                    if (cell.ball && !cell.unknown && cell.key >= 0) ++counts[cell.key];
                const int key = static_cast<int>(std::max_element(counts.begin(), counts.end()) -
                                                 counts.begin());
                markColour(key, kBomb::None);
                break;
            }
            case kBomb::Stick:
                value_ += 4.5;  // three sticks at random balls
                break;
            case kBomb::Wheel:
                for (int offset = -1; offset <= 1; ++offset) sweep(row + offset, column, false);
                break;
            default:
                break;
        }
    }

    // Marks every run of three or more; a new bomb stays where the run made it. The first pass
    // of a swap counts only runs through the two swapped cells.
    bool findRuns(Cell first, Cell second) {
        std::vector<int> horizontal(cells_.size(), 0), vertical(cells_.size(), 0);
        bool found = false;
        auto walk = [&](bool alongRow) {
            const int lines = alongRow ? rows_ : columns_;
            const int length = alongRow ? columns_ : rows_;
            for (int line = 0; line < lines; ++line) {
                int start = 0;
                while (start < length) {
                    const int row = alongRow ? line : start;
                    const int column = alongRow ? start : line;
                    if (!runnable(row, column)) {
                        ++start;
                        continue;
                    }
                    const int key = at(row, column).key;
                    int end = start + 1;
                    while (end < length) {
                        const int r = alongRow ? line : end;
                        const int c = alongRow ? end : line;
                        if (!runnable(r, c) || at(r, c).key != key) break;
                        ++end;
                    }
                    const int count = end - start;
                    if (count >= 3) {
                        bool counts = first.isNull();
                        for (int i = start; i < end && !counts; ++i) {
                            const Cell cell(alongRow ? line : i, alongRow ? i : line);
                            counts = cell == first || cell == second;
                        }
                        if (counts) {
                            found = true;
                            for (int i = start; i < end; ++i) {
                                const int index =
                                    alongRow ? line * columns_ + i : i * columns_ + line;
                                (alongRow ? horizontal : vertical)[index] = count;
                            }
                        }
                    }
                    start = end;
                }
            }
        };
        walk(true);
        walk(false);
        if (!found) return false;
        // Bombs made by the runs: a crossing makes a circle, five a miracle, four a line.
        std::vector<unsigned char> made(cells_.size(), 0);
        for (std::size_t index = 0; index < cells_.size(); ++index) {
            if (!horizontal[index] && !vertical[index]) continue;
            marks_[index] = 1;
            const int longest = std::max(horizontal[index], vertical[index]);
            kBomb::Type bomb = kBomb::None;
            if (longest >= 5) {
                bomb = kBomb::Miracle;
            } else if (horizontal[index] && vertical[index]) {
                bomb = kBomb::Circle;
            } else if (longest == 4) {
                bomb = kBomb::LineHorizontal;
            }
            if (bomb != kBomb::None) made[index] = static_cast<unsigned char>(bomb);
        }
        // One bomb per run is enough for the model: it keeps the first cell that would make one.
        std::vector<unsigned char> taken(cells_.size(), 0);
        for (std::size_t index = 0; index < cells_.size(); ++index) {
            if (!made[index] || taken[index]) continue;
            const int row = static_cast<int>(index) / columns_;
            const int column = static_cast<int>(index) % columns_;
            const bool alongRow = horizontal[index] >= vertical[index];
            const int span = std::max(horizontal[index], vertical[index]);
            for (int i = -span; i <= span; ++i) {
                const int r = alongRow ? row : row + i;
                const int c = alongRow ? column + i : column;
                if (inside(r, c)) taken[r * columns_ + c] = 1;
            }
            const kBomb::Type bomb = static_cast<kBomb::Type>(made[index]);
            value_ += weights_.bombMade[bomb];
            newBombs_.push_back({static_cast<int>(index), bomb});
        }
        return true;
    }

    void hitGimmick(ModelCell& cell) {
        value_ += weights_.blocker;
        if (cell.front >= kGimmickFront::BlockTile2 && cell.front <= kGimmickFront::BlockTile4) {
            --cell.front;
            return;
        }
        cell = ModelCell{true, false, false, -1, kBomb::None, false,
                         0,    false, false, 0,  cell.jelly,  cell.fall};
    }

    void resolveMarks() {
        // Bombs among the marked balls go off, which may mark more.
        for (int round = 0; round < 4; ++round) {
            bool anyFired = false;
            for (int row = 0; row < rows_; ++row) {
                for (int column = 0; column < columns_; ++column) {
                    ModelCell& cell = at(row, column);
                    const int index = row * columns_ + column;
                    if (!marks_[index] || !cell.ball || cell.bomb == kBomb::None) continue;
                    if (cell.front == kGimmickFront::Net || cell.front == kGimmickFront::Lock)
                        continue;
                    const kBomb::Type bomb = cell.bomb;
                    cell.bomb = kBomb::None;
                    value_ += fired(bomb);
                    fireBomb(row, column, bomb);
                    anyFired = true;
                }
            }
            if (!anyFired) break;
        }
        std::vector<unsigned char> neighbourHit(cells_.size(), 0);
        for (int row = 0; row < rows_; ++row) {
            for (int column = 0; column < columns_; ++column) {
                const int index = row * columns_ + column;
                if (!marks_[index]) continue;
                ModelCell& cell = at(row, column);
                if (!cell.exists || !cell.ball || cell.drop) continue;
                if (cell.front == kGimmickFront::Net || cell.front == kGimmickFront::Lock) {
                    cell.front = kGimmickFront::None;
                    value_ += weights_.blocker;
                    continue;
                }
                if (cell.gimmick) {
                    hitGimmick(cell);
                    continue;
                }
                value_ += 1.0;
                if (cell.key >= 0 && !cell.unknown) {
                    value_ += weights_.colour[cell.key];
                    ++gains_.colour[cell.key];
                }
                if (cell.jelly > 0) {
                    --cell.jelly;
                    value_ += weights_.jelly;
                    if (cell.jelly == 0) ++gains_.jelly;
                }
                if (cell.bakudan) value_ += weights_.bakudan * (1.0 + 10.0 / (cell.countdown + 1));
                for (const auto& [r, c] :
                     {std::pair{row + 1, column}, std::pair{row - 1, column},
                      std::pair{row, column + 1}, std::pair{row, column - 1}}) {
                    if (inside(r, c)) neighbourHit[r * columns_ + c] = 1;
                }
                cell.ball = false;
                cell.unknown = false;
                cell.key = -1;
                cell.bomb = kBomb::None;
                cell.bakudan = false;
            }
        }
        for (std::size_t index = 0; index < cells_.size(); ++index) {
            if (!neighbourHit[index] || marks_[index]) continue;
            ModelCell& cell = cells_[index];
            if (!cell.ball) continue;
            if (cell.front == kGimmickFront::Lock) {
                cell.front = kGimmickFront::None;
                value_ += weights_.blocker;
            } else if (cell.gimmick) {
                hitGimmick(cell);
            }
        }
        // The bombs the runs made take the place of one of their balls.
        for (const auto& [index, bomb] : newBombs_) {
            ModelCell& cell = cells_[index];
            cell.ball = true;
            cell.unknown = true;  // it keeps a colour, but the model does not chase it
            cell.bomb = bomb;
        }
        newBombs_.clear();
    }

    // Where the ball that falls into (row, column) comes from: straight down through holes
    // (tunnels) and through warps, whose exit is fed from its entrance and whose entrance feeds
    // nothing below it. -1 with `open` set when nothing stands in the way up to a spawner at the
    // top (a new, unknown ball comes), -1 with `open` clear when the cell is cut off above.
    int sourceOf(int row, int column, bool* open) const {
        *open = false;
        int r = row + 1, c = column;
        for (int hops = 0; hops < rows_ * 2 && inside(r, c); ++hops, ++r) {
            const ModelCell& cell = at(r, c);
            if (!cell.exists) {
                if (cell.fall == kGimmickFall::DropExit || cell.fall == kGimmickFall::FallStop)
                    return -1;
                continue;
            }
            if (holds(cell.front)) return -1;
            // The entrance's balls leave through the warp, not down into this column.
            if (cell.fall == kGimmickFall::WarpEnter) return -1;
            if (cell.ball) {
                if (cell.fall == kGimmickFall::DropExit || cell.fall == kGimmickFall::FallStop)
                    return -1;
                return r * columns_ + c;
            }
            if (cell.fall == kGimmickFall::WarpExit && cell.warpEnter >= 0) {
                // On through the warp: its entrance first, then what lies above the entrance.
                const int enterRow = cell.warpEnter / columns_;
                const int enterColumn = cell.warpEnter % columns_;
                const ModelCell& enter = at(enterRow, enterColumn);
                if (holds(enter.front)) return -1;
                if (enter.ball) return cell.warpEnter;
                r = enterRow;
                c = enterColumn;
            }
        }
        *open = true;
        return -1;
    }

    void moveBall(int fromIndex, int toRow, int toColumn) {
        ModelCell& from = cells_[fromIndex];
        ModelCell& target = at(toRow, toColumn);
        if (from.drop) value_ += weights_.dropRow * std::max(0, fromIndex / columns_ - toRow);
        swapBalls(target, from);
        target.ball = true;
        from.ball = false;
        if (target.drop && target.fall == kGimmickFall::DropExit) {
            value_ += weights_.dropExit;
            ++gains_.drops;
            target.ball = false;
            target.drop = false;
        }
    }

    // One pass of straight falls, bottom up; false when nothing moved or came.
    bool fallStraight() {
        bool moved = false;
        for (int row = 0; row < rows_; ++row) {
            for (int column = 0; column < columns_; ++column) {
                ModelCell& target = at(row, column);
                if (!target.exists || target.ball || holds(target.front)) continue;
                bool open = false;
                const int source = sourceOf(row, column, &open);
                if (source >= 0) {
                    moveBall(source, row, column);
                    moved = true;
                } else if (open) {
                    target.ball = true;
                    target.unknown = true;
                    target.key = -1;
                    target.bomb = kBomb::None;
                    moved = true;
                }
            }
        }
        return moved;
    }

    // A cell nothing reaches from above takes a ball sliding down from its upper right (first)
    // or upper left, as the board feeds such cells; false when none slid.
    bool slideDiagonally() {
        for (int row = rows_ - 2; row >= 0; --row) {
            for (int column = 0; column < columns_; ++column) {
                const ModelCell& target = at(row, column);
                if (!target.exists || target.ball || holds(target.front)) continue;
                bool open = false;
                if (sourceOf(row, column, &open) >= 0 || open) continue;
                for (int side : {1, -1}) {
                    const int r = row + 1, c = column + side;
                    if (!inside(r, c)) continue;
                    const ModelCell& from = at(r, c);
                    if (!from.exists || !from.ball || holds(from.front) ||
                        from.fall == kGimmickFall::DropExit || from.fall == kGimmickFall::FallStop)
                        continue;
                    moveBall(r * columns_ + c, row, column);
                    return true;
                }
            }
        }
        return false;
    }

    // Balls fall until the board is still: straight down, through holes and warps, then
    // diagonally into the cells cut off above, and again. Cells fed from a spawner fill with
    // unknown balls.
    void fall() {
        for (int pass = 0; pass < rows_ * columns_; ++pass) {
            const bool straight = fallStraight();
            if (!slideDiagonally() && !straight) break;
        }
    }

    int rows_;
    int columns_;
    const Weights& weights_;
    std::vector<ModelCell> cells_;
    std::vector<unsigned char> marks_;
    std::vector<std::pair<int, kBomb::Type>> newBombs_;
    double value_ = 0.0;
    bool mixMade_ = false;
    Gains gains_;
};

Weights weightsFor(const HeadlessPlay& play) {
    Weights weights;
    const StageData& stage = play.stage();
    const bool scoreStage = PlayJudge::isScoreStage(stage);
    if (scoreStage) {
        // Score comes from long chains and bombs.
        weights.bombFired = {0.0, 4.0, 4.0, 5.0, 3.0, 8.0, 4.0};
        return weights;
    }
    weights.conditions = true;
    for (const ConditionCounter::Entry& entry : play.conditions().entries()) {
        if (entry.currentValue <= 0) continue;
        const int left = entry.currentValue;
        if (entry.clearType >= kClear::Ball1 && entry.clearType <= kClear::Ball6)
            weights.colourLeft[entry.clearType - kClear::Ball1] = left;
        if (entry.clearType == kClear::Jelly) weights.jellyLeft = left;
        if (entry.clearType == kClear::Drop1 || entry.clearType == kClear::Drop2)
            weights.dropsLeft = std::max(0, weights.dropsLeft) + left;
        if (entry.clearType == kClear::BombLine) weights.bombsLeft[kBomb::LineHorizontal] = left;
        if (entry.clearType == kClear::BombCircle) weights.bombsLeft[kBomb::Circle] = left;
        if (entry.clearType == kClear::BombMiracle) weights.bombsLeft[kBomb::Miracle] = left;
        if (entry.clearType >= kClear::MixLineLine && entry.clearType <= kClear::MixMiracleMiracle)
            weights.mixLeft[entry.clearType] = left;
        switch (entry.clearType) {
            case kClear::Jelly:
                weights.jelly = 7.0;
                weights.blocker = 2.5;
                break;
            case kClear::Drop1:
            case kClear::Drop2:
                weights.dropRow = 2.5;
                weights.dropExit = 40.0;
                break;
            case kClear::Ball1:
            case kClear::Ball2:
            case kClear::Ball3:
            case kClear::Ball4:
            case kClear::Ball5:
            case kClear::Ball6:
                weights.colour[entry.clearType - kClear::Ball1] = 3.0;
                break;
            case kClear::BombLine:
                weights.bombMade[kBomb::LineHorizontal] = weights.bombMade[kBomb::LineVertical] =
                    14.0;
                weights.bombFired[kBomb::LineHorizontal] = weights.bombFired[kBomb::LineVertical] =
                    16.0;
                break;
            case kClear::BombCircle:
                weights.bombMade[kBomb::Circle] = 16.0;
                weights.bombFired[kBomb::Circle] = 18.0;
                break;
            case kClear::BombMiracle:
                weights.bombMade[kBomb::Miracle] = 25.0;
                weights.bombFired[kBomb::Miracle] = 25.0;
                break;
            default:
                if (entry.clearType >= kClear::MixLineLine &&
                    entry.clearType <= kClear::MixMiracleMiracle) {
                    weights.mix[entry.clearType] = 80.0;
                    const bool wantsLine = entry.clearType == kClear::MixLineLine ||
                                           entry.clearType == kClear::MixLineCircle ||
                                           entry.clearType == kClear::MixMiracleLine;
                    const bool wantsCircle = entry.clearType == kClear::MixLineCircle ||
                                             entry.clearType == kClear::MixCircleCircle ||
                                             entry.clearType == kClear::MixMiracleCircle;
                    const bool wantsMiracle = entry.clearType >= kClear::MixMiracleLine;
                    if (wantsLine)
                        weights.bombMade[kBomb::LineHorizontal] =
                            weights.bombMade[kBomb::LineVertical] = 12.0;
                    if (wantsCircle) weights.bombMade[kBomb::Circle] = 14.0;
                    if (wantsMiracle) weights.bombMade[kBomb::Miracle] = 20.0;
                    // Setting a wanted bomb off on its own wastes it.
                    if (wantsLine)
                        weights.bombFired[kBomb::LineHorizontal] =
                            weights.bombFired[kBomb::LineVertical] = -10.0;
                    if (wantsCircle) weights.bombFired[kBomb::Circle] = -10.0;
                    if (wantsMiracle) weights.bombFired[kBomb::Miracle] = -12.0;
                }
                break;
        }
    }
    return weights;
}

}  // namespace

std::vector<LookAheadPlayer::Move> LookAheadPlayer::rankMoves(const HeadlessPlay& play) {
    const PlayStageNode& board = *play.board();
    const Weights weights = weightsFor(play);
    const Model start(board, weights);
    std::vector<Move> moves;
    for (int row = 0; row < board.rows(); ++row) {
        for (int column = 0; column < board.columns(); ++column) {
            if (!start.swappable(row, column)) continue;
            for (kDirection::Type direction : {kDirection::Right, kDirection::Up}) {
                const int otherRow = row + kDirection::rowStep(direction);
                const int otherColumn = column + kDirection::columnStep(direction);
                if (!start.inside(otherRow, otherColumn) || !start.swappable(otherRow, otherColumn))
                    continue;
                Model model = start;
                double value = 0.0;
                if (!model.evaluate(row, column, direction, &value)) continue;
                // Lower moves stir more of the board; the noise keeps plays apart.
                value += 0.05 * (board.rows() - row) + (engine::Random::next32() % 1000) * 1e-4;
                moves.push_back({row, column, direction, value});
            }
        }
    }
    std::stable_sort(moves.begin(), moves.end(),
                     [](const Move& a, const Move& b) { return a.value > b.value; });
    return moves;
}

bool LookAheadPlayer::makeMove(HeadlessPlay& play) {
    const int thinkFrames = static_cast<int>(ThinkSeconds / HeadlessPlay::FrameSeconds);
    for (int frame = 0; frame < thinkFrames && play.isWaitingForPlayer(); ++frame) play.step();
    if (!play.isWaitingForPlayer()) return true;  // the time ran out while thinking
    PlayingDataManager& record = *PlayingDataManager::getInstance();
    const int stepsBefore = record.getStepCurrent();
    for (const Move& move : rankMoves(play)) {
        if (!play.swap(move.row, move.column, move.direction)) continue;
        // A swap the board undoes costs nothing and gives the board back: try the next one.
        while (!play.isWaitingForPlayer() && !play.hasEnded() &&
               record.getStepCurrent() == stepsBefore)
            play.step();
        if (!play.isWaitingForPlayer() || record.getStepCurrent() != stepsBefore) return true;
    }
    // The model saw nothing the board takes: play the board's own best move.
    std::vector<PlayStageNode::CanSwapBall> candidates;
    play.board()->gatherCanSwapBallsWithHighPriority(candidates);
    for (const PlayStageNode::CanSwapBall& candidate : candidates) {
        const Cell cell = play.board()->cellOf(candidate.ball);
        if (cell.isNull()) continue;
        if (play.swap(cell.row, cell.column, candidate.direction)) return true;
    }
    return false;
}

bool LookAheadPlayer::playToEnd(HeadlessPlay& play, double maxSeconds,
                                const std::function<bool()>& stop) {
    const double end = play.time() + maxSeconds;
    for (;;) {
        if (stop && stop()) return true;
        if (play.hasEnded()) return true;
        if (play.time() >= end) return false;
        // With nothing to play the board settles it itself (a shuffle or the end of play).
        if (!play.isWaitingForPlayer() || !makeMove(play)) play.step();
    }
}
