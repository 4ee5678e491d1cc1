/*
 * Builds the match board from a stage's grids and runs it frame by frame through a status machine.
 * Creation checks the grids, fixes the random start state, then makes tiles, frame pictures and
 * balls in that order. From then on update looks at the status and lets balls fall, vanishes them
 * or judges the settled board, until it waits for the next move. The ball list owns the balls; the
 * cell index and the moving counts mirror it through the calls a ball makes to its observer, so
 * balls must enter and leave by appendBall and eraseBall. Inputs and the start state go into a
 * play record for replays.
 */
#include "board/PlayStageNode.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <random>
#include <string>

#include "board/BoardArt.h"
#include "board/BoardClipping.h"
#include "board/BoardDebugReport.h"
#include "board/BoardPicture.h"
#include "board/EffectNodes.h"
#include "board/PlayStageNodeDelegate.h"
#include "board/StageTileBackNode.h"
#include "board/StageTileFrontNode.h"
#include "engine/core/Actions.h"
#include "engine/core/Director.h"
#include "engine/core/Random.h"
#include "engine/core/Ref.h"
#include "model/BoardPicks.h"
#include "stage/PlayingDataManager.h"
#include "stage/StageReader.h"
#include "stage/StageTileManager.h"

const int PlayStageNode::CellCount[2] = {9, 9};

namespace {
// This is shared play data that lives outside the board, not the board's own playRecord_; what is
// changed through it is seen by others too.
PlayingDataManager& record() {
    return *PlayingDataManager::getInstance();
}
}  // namespace

PlayStageRecords PlayStageRecords::loadStage(int stageNo) {
    PlayStageRecords records;
    records.back = StageTileManager::loadStageTileBackData(stageNo);
    records.front = StageTileManager::loadStageTileFrontData(stageNo);
    records.balls = StageTileManager::loadStageBallType(stageNo);
    records.frames = StageTileManager::loadStageFrameData(stageNo);
    return records;
}

PlayStageRecords PlayStageRecords::loadFile(const std::string& path) {
    // Read and parsed once for all four grids.
    rapidjson::Document document;
    // A file that does not load gives empty records, and initWithRecords refuses those, so the
    // failure reaches the caller as a null board.
    if (!StageReader::load(path, document, nullptr)) return {};
    return fromDocument(document);
}

PlayStageRecords PlayStageRecords::fromDocument(const rapidjson::Value& document) {
    PlayStageRecords records;
    records.back = StageReader::loadStageTileBackData(document);
    records.front = StageReader::loadStageTileFrontData(document);
    records.balls = StageReader::loadStageBallType(document);
    // The frames are worked out with the back grid, so that grid has to be loaded first.
    records.frames = StageReader::loadStageFrameData(document, records.back);
    return records;
}

PlayStageNode* PlayStageNode::create(int unused) {
    return engine::createRef<PlayStageNode>(unused);
}

PlayStageNode* PlayStageNode::createWithRecords(const PlayStageRecords& records) {
    auto* node = new PlayStageNode();
    if (!node->initWithRecords(records)) {
        // The node is not yet autoreleased here, so a failed set-up has to delete it itself. After
        // autorelease the caller holds no reference of its own and must retain the board or add it
        // to a parent.
        delete node;
        return nullptr;
    }
    node->autorelease();
    return node;
}

// The number is ignored. The stage comes from the shared play data, which must therefore name the
// stage before a board is made this way.
bool PlayStageNode::init(int) {
    return initWithRecords(PlayStageRecords::loadStage(record().getStageNo()));
}

bool PlayStageNode::initWithRecords(const PlayStageRecords& records) {
    if (!Node::init()) return false;
    // A refused stage gives empty grids; a board is never built from those, nor from grids
    // whose sizes disagree.
    if (records.empty()) return false;
    const std::size_t rowCount = records.back.size();
    const std::size_t columnCount = records.back.front().size();
    auto sameShape = [&](const auto& grid) {
        if (grid.size() != rowCount) return false;
        return std::all_of(grid.begin(), grid.end(),
                           [&](const auto& row) { return row.size() == columnCount; });
    };
    // The frame grid is left out of this check because prepareFrame limits itself to the cells
    // that both it and the board have.
    if (!sameShape(records.back) || !sameShape(records.front) || !sameShape(records.balls)) {
        return false;
    }
    rows_ = static_cast<int>(rowCount);
    columns_ = static_cast<int>(columnCount);
    // With a shared random state set, as in a replay, the board starts from that state; otherwise
    // it makes a fresh one from the device's seed. Both ways the start state is kept, since the
    // same draws are needed to play the record again.
    engine::Random::State sources;
    if (engine::Random::state(&sources)) {
        startRandomState_ = {sources.platform, sources.device};
    } else {
        const engine::Random::State fresh = engine::Random::stateOfSeed(
            (std::uint64_t(engine::Random::deviceSeed()) << 32) | engine::Random::deviceSeed());
        startRandomState_ = {fresh.platform, fresh.device};
    }
    random_.setState(startRandomState_);
    playRecord_ = PlayRecord{};
    playRecord_.stage = record().getStageNo();
    // The state is written down as it was before the first draw. Taking it after prepareStage
    // would make a replay build another board.
    playRecord_.randomDraws = startRandomState_.draws;
    playRecord_.randomSeeds = startRandomState_.seeds;
    for (kItem::Type item : record().getUsingItems()) playRecord_.items.push_back(item);
    // Centred on the board's origin: with an odd count the middle cell sits at 0.
    auto origin = [](int count, float size) {
        const int half = count / 2;
        // With a size of 80, 9 cells give half 4 and an origin of -320, so cell 4 is at 0. With 8
        // cells the origin is 40 - 320 = -280, and the two middle cells lie at -40 and 40.
        return (count % 2 == 1) ? -half * size : size / 2 - half * size;
    };
    originX_ = origin(columns_, BallNode::BallSize.width);
    originY_ = origin(rows_, BallNode::BallSize.height);
    // The index is sized before any ball exists, because appendBall writes to it while
    // prepareStage places the balls.
    cellBall_.assign(rowCount * columnCount, nullptr);
    cellBallCount_.assign(rowCount * columnCount, 0);
    fallColumnMoving_.assign(columnCount, 0);
    setContentSize({rows_ * BallNode::BallSize.width, columns_ * BallNode::BallSize.height});

    // The order is fixed: prepareTile makes the tile grids and the ball container, and
    // prepareStage reads the first and fills the second.
    prepareTile(records);
    prepareFrame(records);
    prepareStage(records);
    scheduleUpdate();
    return true;
}

// The base class lets go of its children only after this body has run, so tiles and balls can live
// a little longer than the board's members. They are cut off from the counter and the observer
// first, then the board gives back the references it holds itself.
PlayStageNode::~PlayStageNode() {
    for (auto& row : front_) {
        for (StageTileFrontNode* tile : row) tile->setChangeCounter(nullptr);
    }
    for (auto& row : back_) {
        for (StageTileBackNode* tile : row) tile->setChangeCounter(nullptr);
    }
    for (BallNode* ball : balls_) {
        ball->setObserver(nullptr);
        ball->release();
    }
    for (StickData& stick : sticks_) {
        for (engine::Node* sprite : stick.sprites) sprite->release();
    }
    for (WheelData& wheel : wheels_) wheel.sprite->release();
}

// --- Construction --------------------------------------------------------------------------------

void PlayStageNode::prepareTile(const PlayStageRecords& records) {
    const engine::Size cellSize = getCellSize();
    // A copy, because breakWarpLoops works on the grid it is given while the caller's records stay
    // as they were loaded. The back tiles below must read this copy, not the records.
    StageTileBackGrid backRecords = records.back;
    breakWarpLoops(backRecords);
    front_.assign(rows_, std::vector<StageTileFrontNode*>(columns_, nullptr));
    back_.assign(rows_, std::vector<StageTileBackNode*>(columns_, nullptr));
    for (int row = 0; row < rows_; ++row) {
        for (int column = 0; column < columns_; ++column) {
            auto* front = StageTileFrontNode::create(cellSize);
            front->setChangeCounter(&tileRevision_);
            front->setData(records.front[row][column]);
            front->setPosition(getBallPosition(row, column));
            addChild(front, 2);
            front_[row][column] = front;
        }
    }
    for (int row = 0; row < rows_; ++row) {
        for (int column = 0; column < columns_; ++column) {
            const StageTileBack& data = backRecords[row][column];
            auto* back = StageTileBackNode::create(cellSize);
            back->setChangeCounter(&tileRevision_);
            back->setData(data);
            back->setPosition(getBallPosition(row, column));
            addChild(back, 0);
            back_[row][column] = back;
            // A marker is made only for a cell that has a background and a fall type other than
            // the normal one.
            if (data.bg == 0 || data.fallType == kGimmickFall::Normal) continue;

            const engine::Vec2 centre = getBallPosition(row, column);
            if (data.fallType == kGimmickFall::WarpEnter ||
                data.fallType == kGimmickFall::WarpExit) {
                const bool enter = data.fallType == kGimmickFall::WarpEnter;
                const std::string base = std::string("images/play_stage/gimmick_fall/warp_") +
                                         (enter ? "enter" : "exit");
                auto* marker = BoardPicture::create(base + "_0.png");
                marker->setPosition(centre + engine::Vec2(0.0f, enter ? -12.0f : 12.0f));
                std::vector<std::string> frames;
                // Picture 0 both starts and ends the list, so it stands for two steps where one
                // round meets the next.
                for (int index : {0, 1, 2, 3, 4, 5, 0}) {
                    frames.push_back(base + "_" + std::to_string(index) + ".png");
                }
                loopMarker(marker, std::move(frames));
                const char* first =
                    enter ? "particles/warp/warp_bottom1.plist" : "particles/warp/warp_up1.plist";
                const char* second =
                    enter ? "particles/warp/warp_bottom2.plist" : "particles/warp/warp_up2.plist";
                for (const char* particle : {first, second}) {
                    auto* system = BoardPicture::create(particle);
                    system->setPosition(marker->contentSize().width * 0.5f,
                                        marker->contentSize().height * 0.5f);
                    marker->addChild(system);
                }
                addChild(marker, 5);
            } else if (data.fallType == kGimmickFall::DropExit) {
                auto* marker = BoardPicture::create("images/play_stage/gimmick_fall/fall_0.png");
                marker->setPosition(centre + engine::Vec2(0.0f, -12.0f));
                std::vector<std::string> frames;
                // Runs up to 3 and back to 1 without repeating either end; the next round supplies
                // the 0, so the movement swings evenly.
                for (int index : {0, 1, 2, 3, 2, 1}) {
                    frames.push_back("images/play_stage/gimmick_fall/fall_" +
                                     std::to_string(index) + ".png");
                }
                loopMarker(marker, std::move(frames));
                addChild(marker, 6);
            } else {
                // The picture is found by the number of the fall type, so a further type needs a
                // picture of that number or a branch of its own.
                auto* marker = BoardPicture::create("images/play_stage/gimmick_fall/" +
                                                    std::to_string(data.fallType) + ".png");
                marker->setPosition(centre);
                marker->setFitSize(cellSize);
                addChild(marker, 6);
            }
        }
    }
    // Balls show only over existing cells: the container clips them to the cells' outline.
    std::vector<engine::Rect> cells;
    // Needs the finished back grid, as each cell that can hold a ball gives one rectangle around
    // its centre to the outline.
    for (int row = 0; row < rows_; ++row) {
        for (int column = 0; column < columns_; ++column) {
            if (!back_[row][column]->canPutBall()) continue;
            const engine::Vec2 centre = getBallPosition(row, column);
            cells.emplace_back(centre.x - cellSize.width * 0.5f, centre.y - cellSize.height * 0.5f,
                               cellSize.width, cellSize.height);
        }
    }
    ballContainer_ = BoardClipping::createBallContainer(cells);
    addChild(ballContainer_, 1);
}

void PlayStageNode::prepareFrame(const PlayStageRecords& records) {
    // Both limits count: a frame grid smaller than the board leaves the remaining cells without
    // lines, and a larger one is cut off at the board's edge.
    for (std::size_t row = 0; row < records.frames.size() && static_cast<int>(row) < rows_; ++row) {
        for (std::size_t column = 0;
             column < records.frames[row].size() && static_cast<int>(column) < columns_; ++column) {
            const StageFrame& frame = records.frames[row][column];
            const engine::Vec2 centre =
                getBallPosition(static_cast<int>(row), static_cast<int>(column));
            for (int line : {frame.tate, frame.yoko}) {
                // -1 stands for no picture; other numbers go straight into the file name.
                if (line == -1) continue;
                auto* picture = BoardPicture::create("images/play_stage/frame_line/" +
                                                     std::to_string(line) + ".png");
                picture->setPosition(centre);
                picture->setFitSize(BallNode::FrameSizeYoko);
                addChild(picture, 3);
            }
            for (int corner : frame.corners) {
                if (corner == -1) continue;
                auto* picture = BoardPicture::create("images/play_stage/frame_corner/" +
                                                     std::to_string(corner) + ".png");
                picture->setPosition(centre);
                picture->setFitSize(BallNode::FrameSizeCorner);
                addChild(picture, 4);
            }
        }
    }
}

// Position and status are set before appendBall, which works out the cell from the static position
// and counts each ball that is not Static as moving. In the other order a new ball would be
// indexed in the wrong cell or keep the board from settling.
BallNode* PlayStageNode::placeNewBall(kBall::Type type, int row, int column) {
    BallNode* ball = BallNode::create(type);
    const engine::Vec2 centre = getBallPosition(row, column);
    ball->setStaticPosition(centre);
    ball->setPosition(centre);
    ball->setStatus(BallNode::Static);
    ballContainer_->addChild(ball, 1);
    appendBall(ball);
    return ball;
}

BallNode* PlayStageNode::putBall(int row, int column, kBall::Type type) {
    return placeNewBall(type, row, column);
}

// Fills the board in steps that build on each other. Fixed pieces come first so that later codes
// find their cells taken, then the placed balls, then random ones until no run is left. Special
// kinds follow on the clean board, and the pre-play items choose last, from the balls that are
// still plain.
void PlayStageNode::prepareStage(const PlayStageRecords& records) {
    setStatus(Preparing);
    const int colours = record().getBallTypeCount();
    auto canHoldCode = [&](int row, int column) {
        // A code on a hole, a waffle maker or a cell that already has its block or waffle would
        // put a ball where none can be, or two balls in one cell.
        return back_[row][column]->canPutBall() &&
               front_[row][column]->getGimmickType() != kGimmickFront::WaffleMaker &&
               !getBallFromColumn(row, column);
    };

    // 1. Blocks and waffles stand on their tiles.
    for (int row = rows_ - 1; row >= 0; --row) {
        for (int column = 0; column < columns_; ++column) {
            const int front = front_[row][column]->getGimmickType();
            if (front >= kGimmickFront::BlockTile1 && front <= kGimmickFront::BlockTile4) {
                // The offset carries over from tile to ball: BlockTile3 lies 2 above BlockTile1
                // and becomes Block1 + 2. Both lists of kinds must keep the same order.
                placeNewBall(
                    static_cast<kBall::Type>(kBall::Block1 + front - kGimmickFront::BlockTile1),
                    row, column);
            } else if (front == kGimmickFront::WaffleTile) {
                placeNewBall(kBall::Waffle, row, column);
            }
        }
    }

    // 2. The balls the stage file places.
    for (int row = rows_ - 1; row >= 0; --row) {
        // The scan order is part of the result, since random codes draw their colour inside it.
        // Another order would give another board from the same start state, and existing records
        // would no longer replay.
        for (int column = 0; column < columns_; ++column) {
            const int code = records.balls[row][column];
            if (code <= 0 || !canHoldCode(row, column)) continue;
            // Codes 1 to 36 are six kinds for each of six colours. Code 9 gives (9 - 1) / 6 =
            // colour 1 and (9 - 1) % 6 = kind 2, a horizontal line; code 36 gives colour 5 and
            // kind 5, a countdown bomb.
            if (code <= 36) {
                const auto colour = static_cast<kBall::Type>((code - 1) / 6);
                const int kind = (code - 1) % 6;
                if (kind == 5) {
                    BallNode* ball = placeNewBall(colour, row, column);
                    // Countdown bombs placed by colour start with the stage's count, as the
                    // random ones do: with no count they would go off after the first move.
                    ball->changeBakudan(record().getBakudanCount());
                    continue;
                }
                BallNode* ball = placeNewBall(colour, row, column);
                static constexpr kBomb::Type kinds[5] = {kBomb::None, kBomb::LineVertical,
                                                         kBomb::LineHorizontal, kBomb::Circle,
                                                         kBomb::Stick};
                if (kinds[kind] != kBomb::None) ball->setBombType(kinds[kind]);
                continue;
            }
            // Codes above 36 draw their colour. Miracle and wheel take their kind at once; the
            // other special kinds wait for step 4, when the search for runs can no longer remove
            // them.
            BallNode* ball = placeNewBall(random_.colour(colours), row, column);
            if (code == kGimmickBall::RandomMiracle) ball->setBombType(kBomb::Miracle);
            if (code == kGimmickBall::RandomWheel) ball->setBombType(kBomb::Wheel);
        }
    }

    // 3. Fill the rest and clean the board of runs.
    for (int attempt = 0; attempt < 100000; ++attempt) {
        for (int row = 0; row < rows_; ++row) {
            for (int column = 0; column < columns_; ++column) {
                if (getBallFromColumn(row, column)) continue;
                if (front_[row][column]->needPutBallToPrepare() ||
                    canPutBallCheckOnlyTile(row, column)) {
                    placeNewBall(random_.colour(colours), row, column);
                }
            }
        }
        if (!setCanVanishFlgToBalls()) break;
        // Goes from the back because eraseBall closes the gap in the list: the indices still to
        // come are lower and stay valid.
        for (std::size_t index = balls_.size(); index-- > 0;) {
            BallNode* ball = balls_[index];
            if (!ball->needVanish()) continue;
            // The list still holds a reference after this, so the pointer stays good until
            // eraseBall releases it.
            ball->removeFromParent();
            eraseBall(index);
        }
    }
    // Clears what the searches for runs left on the balls that stayed, so that the first move does
    // not start with marks from the set-up.
    for (BallNode* ball : balls_) ball->resetChangeBombType();
    resetAllBallFlags();

    // 4. Codes whose kind is applied once the board is clean.
    for (int row = rows_ - 1; row >= 0; --row) {
        for (int column = 0; column < columns_; ++column) {
            const int code = records.balls[row][column];
            // Lower codes were finished in step 2. The test relies on RandomLineVertical being
            // numbered below the other codes handled in the switch.
            if (code < kGimmickBall::RandomLineVertical) continue;
            if (!back_[row][column]->canPutBall() ||
                front_[row][column]->getGimmickType() == kGimmickFront::WaffleMaker) {
                continue;
            }
            BallNode* ball = getBallFromColumn(row, column);
            // The fill can have left this cell empty, as it only serves tiles that ask for a ball;
            // the code gets a ball of its own then.
            if (!ball) ball = placeNewBall(random_.colour(colours), row, column);
            if (ball->isGimmick()) continue;
            switch (code) {
                case kGimmickBall::RandomLineVertical:
                    ball->setBombType(kBomb::LineVertical);
                    break;
                case kGimmickBall::RandomLineHorizontal:
                    ball->setBombType(kBomb::LineHorizontal);
                    break;
                case kGimmickBall::RandomCircle:
                    ball->setBombType(kBomb::Circle);
                    break;
                case kGimmickBall::RandomStick:
                    ball->setBombType(kBomb::Stick);
                    break;
                case kGimmickBall::RandomBakudan:
                    ball->changeBakudan(record().getBakudanCount());
                    break;
                case kGimmickBall::RandomMiracle:
                    ball->setBombType(kBomb::Miracle);
                    break;
                case kGimmickBall::RandomWheel:
                    ball->setBombType(kBomb::Wheel);
                    break;
                case kGimmickBall::RandomDropA:
                    ball->changeGimmick(kBall::DropA);
                    // The drop is counted in the shared play data together with the change of the
                    // ball, so the count agrees with what is on the board.
                    record().incrementAlreadyAddStageDrop(kBall::DropA);
                    break;
                case kGimmickBall::RandomDropB:
                    ball->changeGimmick(kBall::DropB);
                    record().incrementAlreadyAddStageDrop(kBall::DropB);
                    break;
                case kGimmickBall::RandomWallChoco:
                    ball->changeGimmick(kBall::WallChoco);
                    break;
                default:
                    break;
            }
        }
    }

    applyPrePlayItems();
}

void PlayStageNode::applyPrePlayItems() {
    const std::vector<kItem::Type> items = record().getUsingItems();
    // Returns before any draw, so a play without items leaves random_ as the set-up left it.
    if (items.empty()) return;
    std::vector<BallNode*> plain;
    for (BallNode* ball : balls_) {
        if (ball->model().isPlain()) plain.push_back(ball);
    }
    // The plain balls are put into an order drawn from the board's own random sources. The same
    // start state therefore gives the items to the same balls in a replay.
    BoardPicks::inDrawnOrder(plain, random_, twister_);
    BoardPicks::givePrePlayItems(plain, items, random_,
                                 [](BallNode* ball, kBomb::Type bomb) { ball->setBombType(bomb); });
}

// --- Geometry and lookups
// -------------------------------------------------------------------------

Cell PlayStageNode::getCellFromPosition(engine::Vec2 position) const {
    // The cell centres form a regular lattice, so the candidate is computed and then compared
    // exactly, which gives the same answer as comparing every cell.
    const engine::Vec2 origin = getBallPosition(0, 0);
    const float columnGuess = (position.x - origin.x) / BallNode::BallSize.width;
    const float rowGuess = (position.y - origin.y) / BallNode::BallSize.height;
    // Written as a negation so that a position that is not a number is refused as well. The bound
    // also matters for the cast below, which cuts towards zero and would otherwise turn -0.9 + 0.5
    // into cell 0.
    if (!(columnGuess >= -0.5f && rowGuess >= -0.5f)) return Cell::null();
    const int column = static_cast<int>(columnGuess + 0.5f);
    const int row = static_cast<int>(rowGuess + 0.5f);
    if (!isInside(row, column)) return Cell::null();
    // A point near a centre is not enough: a guess of 2.02 rounds to column 2, but the position
    // differs from that centre and the answer is null. A ball between two cells is therefore never
    // taken to stand in one.
    if (!(getBallPosition(row, column) == position)) return Cell::null();
    return Cell(row, column);
}

engine::Vec2 PlayStageNode::getBallPositionFromDirection(const BallNode* ball,
                                                         kDirection::Type direction) const {
    // The point 0,0 is also the middle cell's centre on a board with odd counts, so the direction,
    // not the returned point, tells whether there is a neighbour.
    if (direction == kDirection::None) return {0.0f, 0.0f};
    engine::Vec2 position = ball->getStaticPosition();
    position.x += kDirection::columnStep(direction) * BallNode::BallSize.width;
    position.y += kDirection::rowStep(direction) * BallNode::BallSize.height;
    return position;
}

BallNode* PlayStageNode::getBallFromPosition(engine::Vec2 position) const {
    const Cell cell = getCellFromPosition(position);
    if (cell.isNull()) {
        // A point that is no cell centre can still be a ball's static position only for a ball
        // that is off the lattice, which the board never makes; scan for safety.
        for (BallNode* ball : balls_) {
            if (ball->getStaticPosition() == position) return ball;
        }
        return nullptr;
    }
    return getBallFromColumn(cell.row, cell.column);
}

BallNode* PlayStageNode::getBallFromDirection(const BallNode* ball,
                                              kDirection::Type direction) const {
    if (direction == kDirection::None) return nullptr;
    const Cell cell = cellOf(ball);
    if (cell.isNull()) return nullptr;
    return getBallFromColumn(cell.row + kDirection::rowStep(direction),
                             cell.column + kDirection::columnStep(direction));
}

// Rebuilds the per-cell facts taken from both tile layers and stores the tile revision they belong
// to. A later difference between the two revisions shows that a tile has changed and the facts are
// stale.
void PlayStageNode::refreshCellTraits() const {
    cellTraits_.rebuild(
        rows_, columns_,
        [this](int row, int column) -> const TileBack& { return back_[row][column]->model(); },
        [this](int row, int column) -> const TileFront& { return front_[row][column]->model(); });
    cellTraitsRevision_ = tileRevision_;
}

// A cell can receive a ball if its tile allows it and either the tile itself lets balls be added
// or a ball stands ready to fall in from above. Being able to hold a ball is not enough: an empty
// cell with nothing above it that can reach it answers false.
bool PlayStageNode::canPutBall(int row, int column) const {
    if (!canPutBallCheckOnlyTile(row, column)) return false;
    const StageTileBackNode* back = back_[row][column];
    if (back->canAddBall()) return true;
    // Rows count upwards, so the next row up is row + 1. For a warp exit the cell above is the
    // warp's entrance, wherever on the board that lies.
    int aboveRow = row + 1;
    int aboveColumn = column;
    if (back->isWarpExit()) {
        aboveRow = back->getWarpEnterRow();
        aboveColumn = back->getWarpEnterLine();
    }
    if (!isInside(aboveRow, 0)) return false;
    // A ball can also come in diagonally: for column 4 the columns 3, 4 and 5 are tried. The row
    // was checked before the loop, and the columns are checked one by one since the outer ones may
    // lie off the board.
    for (int c = aboveColumn - 1; c <= aboveColumn + 1; ++c) {
        if (!isInside(aboveRow, c)) continue;
        if (letsBallFall(aboveRow, c) && getBallFromColumn(aboveRow, c)) return true;
    }
    return false;
}

bool PlayStageNode::canSwapBall(const BallNode* ball) const {
    const Cell cell = cellOf(ball);
    if (cell.isNull()) return false;
    return front_[cell.row][cell.column]->canSwapBall() &&
           back_[cell.row][cell.column]->canSwapBall();
}

// --- Ball list and cell index
// ----------------------------------------------------------------------

void PlayStageNode::appendBall(BallNode* ball) {
    ball->retain();
    balls_.push_back(ball);
    ball->setListOrder(nextListOrder_++);
    ball->setObserver(this);
    if (ball->getStatus() != BallNode::Static) ++movingBalls_;
    ball->setBoardCell(getCellFromPosition(ball->getStaticPosition()));
    indexAdd(ball, ball->boardCell());
}

// The order matters. The ball leaves the list before the index, since indexRemove may search the
// list for the ball that remains in the cell and must not find this one. The release comes last
// because it can destroy the ball.
void PlayStageNode::eraseBall(std::size_t index) {
    BallNode* ball = balls_[index];
    balls_.erase(balls_.begin() + static_cast<std::ptrdiff_t>(index));
    indexRemove(ball, cellOf(ball));
    if (ball->getStatus() != BallNode::Static) --movingBalls_;
    ball->setObserver(nullptr);
    ball->release();
}

bool PlayStageNode::eraseBall(BallNode* ball) {
    auto found = std::find(balls_.begin(), balls_.end(), ball);
    if (found == balls_.end()) return false;
    eraseBall(static_cast<std::size_t>(found - balls_.begin()));
    return true;
}

// A cell's pointer is set only while exactly one ball is there. The first ball makes the count 1
// and is stored; a second makes it 2, clears the pointer and adds one to crowdedCells_; a third
// changes only the count. Balls without a cell are not indexed at all.
void PlayStageNode::indexAdd(BallNode* ball, Cell cell) {
    if (cell.isNull()) return;
    const std::size_t index = static_cast<std::size_t>(cell.row * columns_ + cell.column);
    const unsigned count = ++cellBallCount_[index];
    cellBall_[index] = count == 1 ? ball : nullptr;
    if (count == 2) ++crowdedCells_;
    ++fallRevision_;
    touchFallColumn(cell.column);
    if (ball->getStatus() != BallNode::Static) countMovingInColumn(cell.column, 1);
    markSearchCell(cell);
}

void PlayStageNode::indexRemove(BallNode* ball, Cell cell) {
    if (cell.isNull()) return;
    const std::size_t index = static_cast<std::size_t>(cell.row * columns_ + cell.column);
    if (cellBallCount_[index] == 0) return;
    if (ball->getStatus() != BallNode::Static) countMovingInColumn(cell.column, -1);
    const unsigned count = --cellBallCount_[index];
    // From two balls to one, the remaining ball is found by its static position. The leaving ball
    // must already have a new position or be out of the list, which both callers see to.
    cellBall_[index] = count == 1 ? scanBallAt(cell) : nullptr;
    if (count == 1) --crowdedCells_;
    ++fallRevision_;
    touchFallColumn(cell.column);
    markSearchCell(cell);
}

BallNode* PlayStageNode::scanBallAt(Cell cell) const {
    const engine::Vec2 centre = getBallPosition(cell.row, cell.column);
    for (BallNode* ball : balls_) {
        if (ball->getStaticPosition() == centre) return ball;
    }
    return nullptr;
}

// Called after the move: the static position is already the new one, while boardCell still holds
// the old cell. That is what lets the ball be taken out of one cell and put into the other.
void PlayStageNode::ballStaticPositionChanged(BallNode* ball, engine::Vec2) {
    indexRemove(ball, ball->boardCell());
    ball->setBoardCell(getCellFromPosition(ball->getStaticPosition()));
    indexAdd(ball, ball->boardCell());
}

// A new kind can make or break a possible match, but it fills and empties no cell, so only the
// search is told and the fall data stay.
void PlayStageNode::ballKindChanged(BallNode* ball) {
    markSearchCell(ball->boardCell());
}

// Keeps the moving counts for the board and for each column. Becoming Static takes one off,
// leaving Static adds one, and a change between two moving statuses alters neither. It must be
// called only for a real change, as Static to Static would take one off twice.
void PlayStageNode::ballStatusChanged(BallNode* ball, BallNode::Status previous) {
    ++fallRevision_;
    if (ball->boardCell().isNull()) {
        // Without a cell the ball belongs to no known column, so each column has to be looked at
        // again.
        std::fill(fallColumnDirty_.begin(), fallColumnDirty_.end(), 1);
    } else {
        const int column = ball->boardCell().column;
        touchFallColumn(column);
        if (ball->getStatus() == BallNode::Static) {
            countMovingInColumn(column, -1);
        } else if (previous == BallNode::Static) {
            countMovingInColumn(column, 1);
        }
    }
    if (ball->getStatus() == BallNode::Static) {
        --movingBalls_;
    } else if (previous == BallNode::Static) {
        ++movingBalls_;
    }
}

// --- Status machine
// --------------------------------------------------------------------------------

void PlayStageNode::setStatus(kStatus status) {
    // Setting the present status again does nothing: no second callback, and for Idle no second
    // end of turn.
    if (status == status_) return;
    // Stored before the callback and the switch, so code called from them sees the new status and
    // may set another one itself.
    status_ = status;
    if (onStatusChanged_) onStatusChanged_(status);
    if (status != Idle) stopHintAnimation();
    switch (status) {
        case Idle:
            BoardDebugReport::reportBallsWithoutKind(*this);
            record().endTurn();
            if (record().getIsAutoPlay()) {
                debug_doAutoPlay();
            } else if (record().getCanHint()) {
                startHintAnimation();
            }
            break;
        // These statuses are only passed through. The callback hears them, and Idle follows within
        // the same call, with its end of turn, auto play or hint.
        case ItemDone:
        case Continue:
        case CancelItem:
            setStatus(Idle);
            break;
        case BonusFire:
            // The next update finds SettleNoStep and reaches updateSettled, where the bonus fires
            // its bombs.
            setStatus(SettleNoStep);
            break;
        case BonusEnd:
            if (delegate_) delegate_->didBonus_PlayStageNodeDelegate();
            break;
        default:
            break;
    }
}

// Needs no walk over the balls, as appendBall, eraseBall and ballStatusChanged keep the count.
bool PlayStageNode::isAllBallsStatic() const {
    return movingBalls_ == 0;
}

// Does at most one stage of work in a frame. While a ball moves, only the fall goes on; once all
// rest, the status decides what vanishes or whether the board is judged.
void PlayStageNode::update(float) {
    // The test rests on the numeric order of the statuses: from this number on, update does
    // nothing. isUpdateQuiet uses the same bound, so the two must change together.
    if (status_ >= 13) return;
    if (!isAllBallsStatic()) {
        fallAndRefill();
        return;
    }
    switch (status_) {
        case ItemVanish:
        case RandomVanish:
            vanishBallWithOutStep();
            return;
        case MiracleSwapped: {
            const float wait = setCanVanishFlgFromMiracle();
            // No branch of update acts on Effect, so the frames during the wait do not mark the
            // same balls again. The delayed call goes on from here with the vanish.
            setStatus(Effect);
            runAfter(wait, [this] {
                record().incrementCombo();
                vanishBall();
            });
            return;
        }
        case BombsSwapped: {
            setStatus(Effect);
            const float wait = setCanVanishFlgFromBombsSwaped();
            runAfter(wait, [this] {
                record().incrementCombo();
                vanishBall();
            });
            return;
        }
        case CheckSwap:
        case WheelSwapped:
            if (setCanVanishFlgToBalls()) {
                record().incrementCombo();
                vanishBall();
                return;
            }
            // A swapped wheel needs no run: when the search finds none, doWheel still gets its
            // chance.
            if (status_ == WheelSwapped && doWheel()) return;
            break;
        default:
            break;
    }
    if (status_ != SettleAfterMove && status_ != SettleNoStep) return;
    // Even with all balls at rest, cells may be open for a fall or a refill. The board is judged
    // only if this call sets nothing in motion.
    fallAndRefill();
    if (!isAllBallsStatic()) return;
    updateSettled();
}

bool PlayStageNode::isUpdateQuiet() const {
    // The same choices as update() makes, without making them.
    if (status_ >= 13) return true;
    if (!isAllBallsStatic()) return fallIsIdle();
    // A status that update acts on has to be listed here too, or a frame with work to do would be
    // called quiet.
    switch (status_) {
        case ItemVanish:
        case RandomVanish:
        case MiracleSwapped:
        case BombsSwapped:
        case CheckSwap:
        case WheelSwapped:
        case SettleAfterMove:
        case SettleNoStep:
            return false;
        default:
            return true;
    }
}

// Goes down a fixed list and returns at the first entry that acts; the board then settles again
// and starts from the top. Runs come first, then waiting circles, wheels and sticks, then the
// bonus, the judgement of the game, the countdowns and waffles, and last the search for a possible
// swap. The game is thus judged only when nothing is left to go off.
void PlayStageNode::updateSettled() {
    auto vanishByStatus = [this] {
        if (status_ == SettleNoStep) {
            vanishBallWithOutStep();
        } else {
            vanishBall();
        }
    };

    if (setCanVanishFlgToBalls()) {
        record().incrementCombo();
        vanishByStatus();
        return;
    }

    bool circleWaiting = false;
    // All waiting circles go in the same pass. Position and delay are noted before the ball is
    // forced to vanish, and the vanish itself is left until after the loop, so the list is not
    // changed while it is walked.
    for (BallNode* ball : balls_) {
        if (!ball->isCircleWait()) continue;
        circleWaits_.push_back({ball->getStaticPosition(), ball->getVanishDelayTime()});
        ball->setVanishForce();
        setCanVanishFlgFromBallCircleAfter(ball);
        circleWaiting = true;
    }
    if (circleWaiting) {
        vanishByStatus();
        return;
    }

    if (doWheel()) return;
    if (!sticks_.empty() && doStick()) return;

    if (isBonus_) {
        // Takes the first bomb in the list and returns, because the vanish can change the list.
        // Each settle fires the next bomb still there, until the loop finds none.
        for (BallNode* ball : balls_) {
            if (!ball->isBomb()) continue;
            ball->setVanishFromNormal(-1.0f);
            setCanVanishFlgFromBomb(ball);
            vanishBallWithOutStep();
            return;
        }
        fallAndRefill();
        // If the refill set balls moving, the status stays as it is and a later settle comes back
        // here, so the bonus ends only on a resting board.
        if (isAllBallsStatic()) setStatus(BonusEnd);
        return;
    }

    // An answer of 2 leads to the bonus and 1 ends the game; with anything else, or without a
    // delegate, play goes on.
    const int judgement = delegate_ ? delegate_->checkGameStatus_PlayStageNodeDelegate() : 0;
    if (judgement == 2) {
        setStatus(BonusStart);
        return;
    }
    if (judgement == 1) {
        setStatus(GameEnd);
        return;
    }

    // Only a settle after a move lowers the countdowns and grows the waffles. Vanishes that ran
    // through SettleNoStep cost no move and skip this.
    if (status_ == SettleAfterMove) {
        decrementBakudanAndGrowWaffle();
        // A countdown that ran out has already ended the game, and the search below would set the
        // status to Idle or Shuffling again.
        if (status_ == GameEnd) return;
    }

    if (checkCanSwap()) {
        // The combo count is handed over before Idle is set, since Idle ends the turn in the
        // shared data and may start the next auto-play move at once.
        if (delegate_) delegate_->endTurn_PlayStageNodeDelegate(record().getCountCombo());
        setStatus(Idle);
        return;
    }
    settledWithoutMove();
}

// Returns true if the balls present can be arranged into a match, and then leaves the shuffle to
// the delegate. Otherwise no order of them would help, so the game ends and false comes back.
bool PlayStageNode::settledWithoutMove() {
    setStatus(Shuffling);
    if (BoardPicks::shuffleCanMatch(balls_,
                                    [](const BallNode* ball) { return ball->getBallType(); })) {
        if (delegate_) delegate_->shuffleBall_PlayStageNodeDelegate();
        return true;
    }
    setStatus(GameEnd);
    if (delegate_) delegate_->cannotMove_PlayStageNodeDelegate();
    return false;
}

void PlayStageNode::decrementBakudanAndGrowWaffle() {
    bool exploded = false;
    bool anyBakudan = false;
    int smallest = INT_MAX;
    for (BallNode* ball : balls_) {
        if (!ball->isBakudan()) continue;
        anyBakudan = true;
        // A false answer means that this bomb's count has run out. The loop still goes on, so each
        // countdown is lowered in the same turn.
        if (!ball->decrementCountBakudan()) exploded = true;
        smallest = std::min(smallest, ball->getCountBakudan());
    }
    if (exploded) {
        setStatus(GameEnd);
        if (delegate_) delegate_->explodedBakudan_PlayStageNodeDelegate();
        return;
    }
    // Counts of 3 and 5 become 2 and 4, and the delegate is told 2, the nearest danger. Without a
    // countdown bomb there is no call, so INT_MAX never gets out.
    if (anyBakudan && delegate_)
        delegate_->didDecrementBakudanCount_PlayStageNodeDelegate(smallest);

    // Waffles grow only if the shared data say that none was removed. Both waffle tiles and waffle
    // makers count as places to grow from, and without any of them addWaffle is not called.
    if (!record().getIsRemoveWaffle()) {
        std::vector<Cell> cells;
        for (int row = 0; row < rows_; ++row) {
            for (int column = 0; column < columns_; ++column) {
                const int type = front_[row][column]->getGimmickType();
                if (type == kGimmickFront::WaffleTile || type == kGimmickFront::WaffleMaker) {
                    cells.emplace_back(row, column);
                }
            }
        }
        if (!cells.empty()) addWaffle(cells);
    }
}

// The frame of this call is frame 0 for the recorded inputs. The start marks are set before the
// status, because Idle can begin auto play at once and its first swap must already be recorded.
void PlayStageNode::startPlay() {
    playStartFrame_ = engine::Director::shared().frameCount();
    playStarted_ = true;
    playRecord_.autoPlay = record().getIsAutoPlay();
    if (checkCanSwap()) {
        setStatus(Idle);
        return;
    }
    setStatus(Shuffling);
    if (delegate_) delegate_->shuffleBall_PlayStageNodeDelegate();
}

// Works only while the board waits for a move. In any other status the call does nothing, and
// updateSettled makes the same judgement when the board comes to rest. A won game goes straight to
// BonusEnd here, without the bonus.
void PlayStageNode::timeIsLimit() {
    if (status_ != Idle) return;
    const int judgement = delegate_ ? delegate_->checkGameStatus_PlayStageNodeDelegate() : 0;
    if (judgement == 2) {
        setStatus(BonusEnd);
    } else if (judgement == 1) {
        setStatus(GameEnd);
    }
}

bool PlayStageNode::canUserInteraction() const {
    return !record().getIsAutoPlay() && status_ == Idle;
}

// Turns one plain ball into a bomb for each step left, as far as there are plain balls. With a
// limit of 20, 15 steps used and 30 plain balls, 5 turn at 0, 0.1, 0.2, 0.3 and 0.4 seconds; the
// display gets 5, 4, 3, 2, 1 and, at 0.5, 0. The bombs begin to fire at 0.8.
void PlayStageNode::doBonusStart() {
    std::vector<BallNode*> plain;
    for (BallNode* ball : balls_) {
        if (ball->model().isPlain()) plain.push_back(ball);
    }
    BoardPicks::inDrawnOrder(plain, random_, twister_);
    const int rest = std::max(0, record().getStepLimit() - record().getStepCurrent());
    const int count = std::min(rest, static_cast<int>(plain.size()));
    for (int index = 0; index < count; ++index) {
        // The delayed call holds a reference, so the ball exists when its turn comes even if the
        // board has let it go.
        engine::RefPtr<BallNode> ball(plain[index]);
        const int left = count - index;
        auto convert = [this, ball, left] {
            // The kind is drawn when the ball turns, not when the call is planned, so the draws
            // follow the order of the delays.
            ball->setBombType(BoardPicks::randomBomb(random_));
            addLookEffect<EffectChangeBombNode>(ball->getStaticPosition());
            if (delegate_) delegate_->drawRestStepFromBonus_PlayStageNodeDelegate(left);
        };
        // The first ball turns at once; a zero delay on the timeline would be one frame late.
        if (index == 0) {
            convert();
        } else {
            runAfter(0.1f * index, convert);
        }
    }
    const float end = 0.1f * count;
    runAfter(end, [this] {
        if (delegate_) delegate_->drawRestStepFromBonus_PlayStageNodeDelegate(0);
    });
    runAfter(end + 0.3f, [this] {
        // Set before BonusFire, which moves on to SettleNoStep in the same call; updateSettled
        // then takes its bonus branch instead of judging the game again.
        isBonus_ = true;
        setStatus(BonusFire);
    });
}

std::uint64_t PlayStageNode::playFrame() const {
    return engine::Director::shared().frameCount() - playStartFrame_;
}

// Inputs before startPlay are dropped, as they would have no frame to count from. The value is a
// direction for a swap and an item for an item; for other kinds it is not stored.
void PlayStageNode::recordInput(PlayRecord::Input::Kind kind, int row, int column, int value) {
    if (!playStarted_) return;
    PlayRecord::Input input;
    input.frame = playFrame();
    input.kind = kind;
    input.row = row;
    input.column = column;
    if (kind == PlayRecord::Input::Swap) input.direction = value;
    if (kind == PlayRecord::Input::Item) input.item = value;
    playRecord_.inputs.push_back(input);
}

// Writes two characters for each cell, row by row from row 0: the ball type as a letter and the
// bomb type as a digit. Type 2 with bomb type 1 gives "C1" and an empty cell "..", so 9 by 9 cells
// make 162 characters. Replays compare this text with the recorded one, so a new format would no
// longer match older records.
std::string PlayStageNode::ballLetters() const {
    std::string letters;
    letters.reserve(static_cast<std::size_t>(rows_ * columns_ * 2));
    for (int row = 0; row < rows_; ++row) {
        for (int column = 0; column < columns_; ++column) {
            const BallNode* ball = getBallFromColumn(row, column);
            letters += ball ? static_cast<char>('A' + ball->getBallType()) : '.';
            letters += ball ? static_cast<char>('0' + ball->getBombType()) : '.';
        }
    }
    return letters;
}

PlayRecord::End PlayStageNode::playEnd(const std::string& result, int stars) const {
    PlayRecord::End end;
    end.known = true;
    end.result = result;
    end.score = record().getScoreCurrent();
    end.stars = stars;
    end.steps = record().getStepCurrent();
    // Without a start there is no frame to count from, so the length is 0.
    end.frames = playStarted_ ? playFrame() : 0;
    end.board = ballLetters();
    return end;
}

void PlayStageNode::onEnter() {
    Node::onEnter();
    // Taken each time the board enters, so the position has to be set before that to count as the
    // resting one.
    restingPosition_ = position();
    hasRestingPosition_ = true;
}

void PlayStageNode::runAfter(float delay, std::function<void()> function) {
    // The delay runs as an action of the board itself, and a negative one counts as zero.
    runAction(engine::DelayedCall::create({std::max(0.0f, delay)}, std::move(function)));
}

void PlayStageNode::loopMarker(engine::Node* marker, std::vector<std::string> frames) {
    // The loop is kept even if it is not started now, because setUnseen may start it later. The
    // frames have been moved into the list, so the start below must read them from there.
    markers_.push_back({marker, std::move(frames)});
    if (makesLookEffects()) runMarkerLoop(markers_.back());
}

void PlayStageNode::runMarkerLoop(const MarkerLoop& loop) {
    engine::Action* action =
        engine::RepeatForever::create(engine::AnimateFrames::create(loop.frames, 0.12f));
    // The tag lets setUnseen stop just this loop and leave other actions of the marker running.
    action->setTag(TagMarkerLoop);
    loop.marker->runAction(action);
}

void PlayStageNode::setUnseen(bool unseen) {
    const bool before = makesLookEffects();
    unseen_ = unseen;
    // Compares the outcome, not the flag: while BoardArt is shown, effects are made both before
    // and after, and the loops must not be started a second time.
    if (before == makesLookEffects()) return;
    // The markers' loops are only looks too, and the frames of an unseen board step them for
    // nobody.
    for (const MarkerLoop& loop : markers_) {
        if (before) {
            loop.marker->stopActionsByTag(TagMarkerLoop);
        } else {
            runMarkerLoop(loop);
        }
    }
}

bool PlayStageNode::makesLookEffects() const {
    return !unseen_ || BoardArt::isShown();
}

void PlayStageNode::addEffect(engine::Node* effect, engine::Vec2 position, int zOrder) {
    if (!effect) return;
    effect->setPosition(position);
    addChild(effect, zOrder);
}

// Clears what a search or swap has written on the balls, since a mark left over would be read as a
// result of the next one.
void PlayStageNode::resetAllBallFlags() {
    for (BallNode* ball : balls_) {
        ball->setIsChecked(false);
        ball->setIsSwapingObject(false);
        ball->setIsSwapingSubject(false);
        ball->resetVanish();
        ball->resetAlreadyBombEffect();
    }
}
