#pragma once

// The puzzle board: the grid of tiles, the balls on it, and the turn cycle that resolves every
// move (vanish passes, gravity and refill, chains, countdown bombs, waffles, the move search).
// It reports every outcome to its delegate (the play scene, or the headless player).
//
// Sections of the implementation, one source file each:
//   PlayStageNode.cpp        construction, geometry and lookups, the status machine and update
//   PlayStageNodeVanish.cpp  match detection and the vanish pass
//   PlayStageNodeFall.cpp    gravity and refill
//   PlayStageNodeMove.cpp    touches, swaps, the move search, hints, shuffle and auto play
//   PlayStageNodeBomb.cpp    bombs and swapped combinations
//   PlayStageNodeGimmick.cpp gimmicks, sticks, wheels and items
// The rules that already stand apart from any node are in game/model: the balls and the tiles
// (what each kind allows and becomes when hit), the traits of each cell, what runs make of their
// balls, where a bomb's blast reaches, what a spawner drops, the picks of shuffles, pre-play items
// and the closing bonus, the move search's table, the board's chance and the play's record.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "board/BallNode.h"
#include "board/BoardTypes.h"
#include "engine/core/Geometry.h"
#include "engine/core/Node.h"
#include "engine/core/RefPtr.h"
#include "model/BoardRandom.h"
#include "model/BoardTwister.h"
#include "model/Cell.h"
#include "model/CellTraits.h"
#include "model/PlayRecord.h"
#include "model/SearchTable.h"
#include "model/SpawnRules.h"
#include "stage/StageTileData.h"

class PlayStageNodeDelegate;
class StageTileBackNode;
class StageTileFrontNode;

// Everything a board is built from: the grids the stage loader decodes.
struct PlayStageRecords {
    StageTileBackGrid back;
    StageTileFrontGrid front;
    StageBallGrid balls;
    StageFrameGrid frames;

    bool empty() const { return back.empty() || back.front().empty(); }
    // The grids of a stage file by number (through the stage loader) or by path.
    static PlayStageRecords loadStage(int stageNo);
    static PlayStageRecords loadFile(const std::string& path);
    // The grids of a stage file already read, parsed and checked.
    static PlayStageRecords fromDocument(const rapidjson::Value& document);
};

class PlayStageNode : public engine::Node, public BallNode::Observer {
public:
    enum kStatus : int {
        Initial = 0,
        CheckSwap = 2,
        BombsSwapped = 3,
        MiracleSwapped = 4,
        WheelSwapped = 5,
        SettleAfterMove = 6,
        SettleNoStep = 7,
        ItemVanish = 8,
        ItemDone = 9,
        RandomVanish = 10,
        BonusFire = 11,
        Idle = 14,
        TargetFork = 15,
        TargetDecoration = 16,
        FairyRunning = 17,
        ScriptedMove = 18,
        Preparing = 20,
        Swapping = 21,
        Vanishing = 22,
        VanishingNoStep = 23,
        Effect = 26,
        BonusStart = 27,
        BonusEnd = 29,
        GameEnd = 30,
        Continue = 31,
        Shuffling = 32,
        CancelItem = 33,
    };

    struct CanSwapBall {
        kDirection::Type direction = kDirection::None;
        BallNode* ball = nullptr;
        int priority = 0;
        // Higher priority first.
        bool operator<(const CanSwapBall& other) const { return priority > other.priority; }
    };

    struct MatchRun {
        kAlign::Type align;
        std::vector<BallNode*> balls;
    };

    static constexpr int TagShake = 99999;
    static constexpr int TagHint = 99998;
    static constexpr int TagShuffle = 99997;
    static constexpr int TagMarkerLoop = 99996;

    static const int CellCount[2];  // rows, columns

    // Builds the board of the stage held by the play record. The int is not used.
    static PlayStageNode* create(int unused);
    // Builds the board from grids already decoded (tests, the simulator).
    static PlayStageNode* createWithRecords(const PlayStageRecords& records);
    bool init(int unused);
    bool initWithRecords(const PlayStageRecords& records);

    void setDelegate(PlayStageNodeDelegate* delegate) { delegate_ = delegate; }
    PlayStageNodeDelegate* getDelegate() const { return delegate_; }

    // --- Geometry and lookups ------------------------------------------------------------------
    int rows() const { return rows_; }
    int columns() const { return columns_; }
    engine::Size getCellSize() const { return BallNode::BallSize; }
    engine::Vec2 getBallPosition(int row, int column) const {
        return {column * BallNode::BallSize.width + originX_,
                row * BallNode::BallSize.height + originY_};
    }
    Cell getCellFromPosition(engine::Vec2 position) const;
    engine::Vec2 getBallPositionFromDirection(const BallNode* ball,
                                              kDirection::Type direction) const;
    BallNode* getBallFromPosition(engine::Vec2 position) const;
    BallNode* getBallFromColumn(int row, int column) const {
        if (!isInside(row, column)) return nullptr;
        const std::size_t index = static_cast<std::size_t>(row * columns_ + column);
        const unsigned count = cellBallCount_[index];
        if (count == 0) return nullptr;
        if (count == 1) return cellBall_[index];
        return scanBallAt(Cell(row, column));
    }
    BallNode* getBallFromDirection(const BallNode* ball, kDirection::Type direction) const;
    bool canPutBallCheckOnlyTile(int row, int column) const {
        return isInside(row, column) && (cellTraits(row, column) & TakesBall);
    }
    bool canPutBall(int row, int column) const;
    bool canSwapBall(const BallNode* ball) const;
    bool isInside(int row, int column) const {
        return row >= 0 && row < rows_ && column >= 0 && column < columns_;
    }
    Cell cellOf(const BallNode* ball) const {
        return ball->observer() == this ? ball->boardCell()
                                        : getCellFromPosition(ball->getStaticPosition());
    }
    StageTileBackNode* backTile(int row, int column) const { return back_[row][column]; }
    StageTileFrontNode* frontTile(int row, int column) const { return front_[row][column]; }
    // The live balls, in creation order.
    const std::vector<BallNode*>& getBalls() const { return balls_; }
    engine::Node* getBallContainer() const { return ballContainer_; }

    // --- Status machine ------------------------------------------------------------------------
    kStatus getStatus() const { return status_; }
    // Told of every status the board takes (the tests and tools follow the turn cycle with it).
    void setOnStatusChanged(std::function<void(kStatus)> observer) {
        onStatusChanged_ = std::move(observer);
    }
    void setStatus(kStatus status);
    void update(float dt) override;
    bool isUpdateQuiet() const override;
    void startPlay();
    void timeIsLimit();
    void doContine() {
        recordInput(PlayRecord::Input::Continue);
        setStatus(Continue);
    }
    void cancelUseItem() {
        recordInput(PlayRecord::Input::Cancel);
        setStatus(CancelItem);
    }
    bool canUserInteraction() const;
    void doBonusStart();
    bool isBonus() const { return isBonus_; }
    void onEnter() override;
    bool isAllBallsStatic() const;

    // --- Matching and vanishing ----------------------------------------------------------------
    bool setCanVanishFlgToBalls();
    void gatherVanishBalls(BallNode* ball, kAlign::Type align, std::vector<BallNode*>& out) const;
    void gatherVanishBalls(Cell cell, kBall::Type type, kAlign::Type align,
                           std::vector<BallNode*>& out) const;
    void vanishBall();
    void vanishBallWithOutStep();
    bool swallowVanishWithNeighbor(BallNode* ball);
    void doBallVanish(BallNode* ball);
    void addScore(int score);
    void addScoreWithCalcCombo(int score, int combo);
    const std::vector<MatchRun>& lastMatchRuns() const { return matchRuns_; }

    // --- Gravity and refill --------------------------------------------------------------------
    bool fallBall(bool animate);
    bool addBall(bool animate, bool withDrops, bool withWallChoco, bool withBakudan);

    // --- Player moves --------------------------------------------------------------------------
    bool onBeginDragBall(engine::Vec2 point, bool scripted = false);
    void onDraggingBall(engine::Vec2 point, bool scripted = false);
    void onEndDragBall() {}
    void swapBall(BallNode* a, BallNode* b, std::function<void()> callback);
    void gatherCanSwapBalls(std::vector<CanSwapBall>& out) const;
    void gatherCanSwapBallsWithHighPriority(std::vector<CanSwapBall>& out) const;
    bool checkCanSwap() const;
    void startHintAnimation();
    void stopHintAnimation();
    void doShuffle();
    void _doShuffle();
    void debug_doAutoPlay();
    // A prepared move replayed on the next touch while the status is ScriptedMove.
    void setScriptedMove(engine::Vec2 beginPoint, engine::Vec2 dragPoint);

    // --- Bombs ---------------------------------------------------------------------------------
    void setCanVanishFlgFromBomb(BallNode* ball);
    void setCanVanishFlgFromBomb(kBomb::Type type, engine::Vec2 position, float delay);
    bool _setCanVanishFlgFromBomb(Cell cell, float delay);
    void setCanVanishFlgFromBallVertical(engine::Vec2 position);
    void setCanVanishFlgFromBallHorizontal(engine::Vec2 position);
    void setCanVanishFlgFromBallCircle(engine::Vec2 position, float delay);
    void setCanVanishFlgFromBallCircleAfter(BallNode* ball);
    float setCanVanishFlgFromMiracle();
    float _setCanVanishFlgFromMiracle(engine::Vec2 origin, kBall::Type colour, bool swapped);
    float setCanVanishFlgFromBombsSwaped();
    bool existBombBall() const;
    void shakeAnimationFromBomb();

    // --- Gimmicks and items --------------------------------------------------------------------
    void useItem(kItem::Type item);
    void increaseBakudanCount(int n);
    int getJellyCount() const;
    void doBakudanEffect(std::function<void()> callback);
    void addWaffle(std::vector<Cell> cells);
    void addStickData(engine::Vec2 position);
    bool doStick();
    void addWheelData(engine::Vec2 position, kDirection::Type direction);
    engine::Node* createWheelSprite(engine::Vec2 position);
    bool doWheel();
    void _setCanVanishFlgFromItem(BallNode* ball, float delay);
    void _setCanVanishFlgFromRandom(int n);
    std::size_t pendingStickCount() const { return sticks_.size(); }
    std::size_t pendingWheelCount() const { return wheels_.size(); }

    // --- Chance -------------------------------------------------------------------------------
    // Where the board's own draws stood when it was built: the engine's seeded sources as they
    // stood then, or a state of its own from the system's entropy. A play record keeps it, and
    // the engine's sources set to it build the same board.
    BoardRandom::State startRandomState() const { return startRandomState_; }

    // --- The play's record ----------------------------------------------------------------------
    // Every input the board took since startPlay, with the frame it came in, the stage, the
    // pre-play items and where the board's chance started; its end is left to whoever ends the
    // play (playEnd gives it).
    const PlayRecord& playRecord() const { return playRecord_; }
    // The end as the board and the play's counts stand now.
    PlayRecord::End playEnd(const std::string& result, int stars) const;
    // The board's balls, two letters a cell (kind, bomb), row by row from the bottom.
    std::string ballLetters() const;

    // --- For tests and tools -------------------------------------------------------------------
    // Puts a ball of the type at a cell (no ball must be there), static and indexed.
    BallNode* putBall(int row, int column, kBall::Type type);
    // Runs a function after `delay` seconds on the board's timeline.
    void runAfter(float delay, std::function<void()> function);
    // Adds an effect node (it removes itself when done) at a board position.
    void addEffect(engine::Node* effect, engine::Vec2 position, int zOrder = 8);
    // Nothing draws an unseen board (a play without a window): the effects that are only looks
    // (breaks, bomb changes, the line beams) are then not even made, unless the board's art is
    // shown all the same (tests of the effects).
    void setUnseen(bool unseen);
    bool makesLookEffects() const;
    // Makes the effect with Effect::create(args...) and adds it, when looks are made.
    template <class Effect, class... Args>
    void addLookEffect(engine::Vec2 position, Args... args) {
        if (makesLookEffects()) addEffect(Effect::create(args...), position);
    }

    void ballStaticPositionChanged(BallNode* ball, engine::Vec2 previous) override;
    void ballKindChanged(BallNode* ball) override;
    void ballStatusChanged(BallNode* ball, BallNode::Status previous) override;

protected:
    ~PlayStageNode() override;

private:
    struct StickData {
        std::vector<engine::Node*> sprites;  // retained
    };
    struct WheelData {
        engine::Node* sprite;  // retained
        kDirection::Type direction;
        int row;
        int column;
    };
    // A fall gimmick's marker and the pictures its loop goes through.
    struct MarkerLoop {
        engine::RefPtr<engine::Node> marker;
        std::vector<std::string> frames;
    };
    struct CircleWaitEntry {
        engine::Vec2 position;
        float delay;
    };
    struct LineSection {
        std::vector<Cell> cells;
        bool fedDiagonally = false;
    };

    void prepareTile(const PlayStageRecords& records);
    void loopMarker(engine::Node* marker, std::vector<std::string> frames);
    void runMarkerLoop(const MarkerLoop& loop);
    void prepareFrame(const PlayStageRecords& records);
    void prepareStage(const PlayStageRecords& records);
    void applyPrePlayItems();
    // Ball list and the cell index that answers lookups like a scan of the list.
    void appendBall(BallNode* ball);
    void eraseBall(std::size_t index);
    bool eraseBall(BallNode* ball);
    void indexAdd(BallNode* ball, Cell cell);
    void indexRemove(BallNode* ball, Cell cell);
    BallNode* scanBallAt(Cell cell) const;
    BallNode* placeNewBall(kBall::Type type, int row, int column);

    // Vanish pass pieces.
    void _vanishBall();
    kGimmickFront::Type hitTilesOfBall(BallNode* ball);
    void vanishGimmickBall(BallNode* ball, float delay);
    void playFrontBreakEffect(kGimmickFront::Type before, Cell cell, float delay);
    void endVanishPass(kStatus passStatus, bool bombVanished,
                       const std::map<kBall::Type, int>& counts);
    void resetAllBallFlags();

    // Gravity pieces.
    void fallAndRefill();
    // Whether fallAndRefill() would return at once.
    bool fallIsIdle() const {
        return fallWasIdle_ && fallRevision_ == idleFallRevision_ &&
               tileRevision_ == idleFallTileRevision_;
    }
    // What the two tiles of each cell let a ball do (model/CellTraits), kept until a tile
    // changes.
    using CellTrait = CellTraits::Trait;
    static constexpr CellTrait LetsFall = CellTraits::LetsFall;
    static constexpr CellTrait TakesBall = CellTraits::TakesBall;
    static constexpr CellTrait StandsStill = CellTraits::StandsStill;
    static constexpr CellTrait StandsOnBall = CellTraits::StandsOnBall;
    static constexpr CellTrait Spawns = CellTraits::Spawns;
    static constexpr CellTrait Vanishes = CellTraits::Vanishes;
    unsigned char cellTraits(int row, int column) const {
        if (cellTraitsRevision_ != tileRevision_) refreshCellTraits();
        return cellTraits_.at(row, column);
    }
    void refreshCellTraits() const;
    bool letsBallFall(int row, int column) const {
        return isInside(row, column) && (cellTraits(row, column) & LetsFall);
    }
    bool _fallBallDown(BallNode* ball, bool animate);
    // A ball arrived in a cell of the column, left one, or started or ended a motion there.
    void touchFallColumn(int column) {
        if (static_cast<std::size_t>(column) < fallColumnDirty_.size())
            fallColumnDirty_[static_cast<std::size_t>(column)] = 1;
    }
    void countMovingInColumn(int column, int change) {
        fallColumnMoving_[static_cast<std::size_t>(column)] += change;
    }
    bool _fallBallSlope(BallNode* ball, bool fromRight, bool animate);
    bool warpChainReachesSpawner(int row, int column) const;
    void fallBallDownNodeAnimation(BallNode* ball, engine::Vec2 target, float duration,
                                   std::function<void()> callback);
    void fallBallSimpleNodeAnimation(BallNode* ball, engine::Vec2 target, float duration,
                                     std::function<void()> callback);
    // What the next spawned ball is (model/SpawnRules), from the play's counts.
    SpawnRules::Spawn nextSpawn(bool withDrops, bool withWallChoco, bool withBakudan);

    // Moves. The search reads the table of the rules for moves, which follows the board: a ball
    // arriving, leaving or changing kind marks its cell, a changed tile marks the whole table,
    // and a search first brings the marked cells up to date. The board keeps which ball each
    // entry stands for.
    int searchIndex(int row, int column) const { return searchTable_.index(row, column); }
    void refreshSearchCell(int row, int column) const;
    void refreshSearchCells() const;
    void markSearchCell(Cell cell);
    // The moves (or only whether there is one, without a list) by trying every ball of the list.
    bool searchMoves(std::vector<CanSwapBall>* out) const;
    // The same answer from the bit sets, for a table that fits them while every ball has a cell
    // to itself.
    bool searchMovesWithBits(std::vector<CanSwapBall>* out) const;
    bool searchBitsFit() const { return (rows_ + 2) * (columns_ + 2) <= SearchBits::kEntries; }
    // Whether three neighbours in a row or a column could make a run, by the bit sets (which
    // then fit, while every ball has a cell to itself).
    bool searchShowsRun() const;
    void resolveSwap(BallNode* a, BallNode* b);
    void undoSwap(BallNode* a, BallNode* b);
    bool settledWithoutMove();
    // The moves of the top priority in search order, and those shuffled by a twister with the
    // seed (the board's own auto play).
    void gatherTopMoves(std::vector<CanSwapBall>& out) const;
    void gatherBestMoves(std::vector<CanSwapBall>& out, std::uint32_t seed) const;

    // Bombs.
    void sweepLine(Cell cell, bool vertical);
    void playLineEffect(kAlign::Type align, kBall::Type colour, engine::Vec2 position);

    // Update steps.
    void updateSettled();
    void decrementBakudanAndGrowWaffle();

    int rows_ = 0;
    int columns_ = 0;
    float originX_ = 0.0f;
    float originY_ = 0.0f;
    // Counts every change gravity and refill read besides the tiles: a ball arriving in a cell or
    // leaving it, a ball starting or ending a motion. While neither count moves, falling and
    // refilling once more does nothing, as it did last time.
    std::uint32_t fallRevision_ = 0;
    int movingBalls_ = 0;  // balls of the list that are not Static
    mutable CellTraits cellTraits_;
    mutable std::uint32_t cellTraitsRevision_ = 0;
    bool fallWasIdle_ = false;
    std::uint32_t idleFallRevision_ = 0;
    std::uint32_t idleFallTileRevision_ = 0;
    // The stretches of the fall layer, rebuilt only when the front tiles change.
    std::vector<LineSection> sections_;
    std::vector<unsigned char> sectionsLayout_;
    std::uint32_t sectionsTileRevision_ = 0;
    std::vector<unsigned char> movingColumns_;
    // The straight falls of a column read only its own cells, unless a warp in it leads out:
    // a column untouched since its last look would be found as then (a ball still falling or
    // none), and is passed over.
    std::vector<unsigned char> fallColumnDirty_;
    std::vector<unsigned char> fallColumnFound_;
    // The balls in each column's cells that are not Static, so a still column's balls need not
    // be asked.
    std::vector<int> fallColumnMoving_;
    mutable SearchTable searchTable_;
    mutable std::vector<BallNode*> searchBalls_;
    mutable std::vector<unsigned char> searchCellMarked_;
    mutable std::vector<std::uint32_t> markedSearchCells_;
    // The tiles count their changes here; a count the table has not seen rebuilds it whole.
    std::uint32_t tileRevision_ = 1;
    mutable std::uint32_t searchTileRevision_ = 0;
    // Cells holding more than one ball (only ever for a moment): the table then answers for the
    // first of them, so searches that go cell by cell wait until there are none.
    int crowdedCells_ = 0;
    // The number the next ball appended to the list gets (BallNode::listOrder).
    std::uint32_t nextListOrder_ = 0;
    void recordInput(PlayRecord::Input::Kind kind, int row = 0, int column = 0, int value = 0);
    // Frames since startPlay.
    std::uint64_t playFrame() const;

    PlayRecord playRecord_;
    std::uint64_t playStartFrame_ = 0;
    bool playStarted_ = false;
    mutable BoardRandom random_;
    BoardRandom::State startRandomState_;
    mutable BoardTwister twister_;
    kStatus status_ = Initial;
    PlayStageNodeDelegate* delegate_ = nullptr;
    std::function<void(kStatus)> onStatusChanged_;
    std::vector<std::vector<StageTileBackNode*>> back_;
    std::vector<std::vector<StageTileFrontNode*>> front_;
    std::vector<BallNode*> balls_;              // retained
    std::vector<BallNode*> cellBall_;           // rows * columns: the ball when exactly one
    std::vector<unsigned char> cellBallCount_;  // rows * columns
    engine::Node* ballContainer_ = nullptr;
    BallNode* draggingBall_ = nullptr;
    engine::Vec2 dragStartPoint_;
    std::vector<CircleWaitEntry> circleWaits_;
    std::vector<StickData> sticks_;
    std::vector<WheelData> wheels_;
    bool isBonus_ = false;
    bool unseen_ = false;
    std::vector<MarkerLoop> markers_;
    engine::Vec2 scriptedBeginPoint_;
    engine::Vec2 scriptedDragPoint_;
    engine::Vec2 restingPosition_;
    bool hasRestingPosition_ = false;
    int shuffleStep_ = 0;
    // Set when a hint is started (the only way the balls' hint pulses start), until stopped.
    bool hintMayShow_ = false;
    std::vector<MatchRun> matchRuns_;
    std::vector<Cell> waffleSourceCells_;
};
