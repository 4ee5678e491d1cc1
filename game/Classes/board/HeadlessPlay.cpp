/*
 * Plays a stage without a window by stepping the shared director in fixed frames and answering the
 * board's calls as its delegate. An open builds the board and its scene, startPlay sets them
 * going, and the run functions then repeat skipQuietFrames and step until their condition or frame
 * limit is met. During a step the board calls back into the delegate methods, which pass on
 * reports, update the play record and conditions, and move sceneStatus_. That status decides when
 * the timer must stop, when the closing bonus starts and when a run is over. The record and the
 * director are shared instances, so one play is live at a time.
 */
#include "board/HeadlessPlay.h"

#include <algorithm>
#include <cstdlib>
#include <regex>

#include "Libs/Const.h"
#include "board/StageTileBackNode.h"
#include "engine/core/Director.h"
#include "engine/core/Scene.h"
#include "stage/PlayingDataManager.h"
#include "stage/StageReader.h"

namespace {
PlayingDataManager& record() {
    return *PlayingDataManager::getInstance();
}

// The pattern is tied to the end of the path, so "dir/stage_12.json" gives 12, while a name of
// another form gives 0.
int stageNumberOf(const std::string& path) {
    static const std::regex name(R"(stage_(\d+)\.json$)");
    std::smatch match;
    if (std::regex_search(path, match, name)) return std::atoi(match[1].str().c_str());
    return 0;
}

// The timer runs while the scene's status is Playing; it counts frames rather than reading a
// clock so that a play is the same at any speed.
constexpr int kFramesPerSecond = 60;
// A bound on one jump, so the clocks' sums stay short however long nothing happens.
constexpr std::uint64_t kMostSkippedFrames = 1 << 16;
}  // namespace

// The board is detached first because the delegate is this object. The scene and board references
// are released after this body, so both still exist while the director resets.
HeadlessPlay::~HeadlessPlay() {
    if (board_) board_->setDelegate(nullptr);
    engine::Director::shared().reset();
}

bool HeadlessPlay::open(const std::string& stagePath, const std::vector<kItem::Type>& items,
                        bool autoPlay, std::string* error) {
    // The file is read and parsed once, for its rules and its grids.
    rapidjson::Document document;
    StageFault fault;
    if (!StageReader::load(stagePath, document, &fault)) {
        if (error) *error = fault.message();
        return false;
    }
    // The jelly count is handed over as a callback that reads the document by reference, so the
    // document has to outlive this call.
    const StageData rules = StageReader::readStageData(
        document, stageNumberOf(stagePath),
        [&document] { return StageReader::loadStageJellyCount(document); });
    if (!rules.isValid()) {
        if (error) *error = rules.fault.message();
        return false;
    }
    // The other overload knows no path, so its message gets the path put in front here.
    if (!open(rules, PlayStageRecords::fromDocument(document), items, autoPlay, error)) {
        if (error) *error = stagePath + ": " + *error;
        return false;
    }
    return true;
}

// Also restarts an object that has played before: the old board is detached and released before
// the director resets, and the counters go back to their start values. The record is started
// before the board is created. On failure board_ stays null, and the play and move functions use
// it unchecked, so call them only after a true result.
bool HeadlessPlay::open(const StageData& rules, const PlayStageRecords& records,
                        const std::vector<kItem::Type>& items, bool autoPlay, std::string* error) {
    engine::Director& director = engine::Director::shared();
    if (board_) board_->setDelegate(nullptr);
    board_ = nullptr;
    scene_ = nullptr;
    director.reset();

    stage_ = rules;
    record().startStage(stage_);
    for (kItem::Type item : items) record().addUsingItems(item);
    record().setIsAutoPlay(autoPlay);
    record().setCanHint(!autoPlay);
    conditions_ = ConditionCounter(stage_.conditions);
    sceneStatus_ = SceneStatus::Playing;
    timerRunning_ = false;
    bonusAsked_ = false;
    frames_ = 0;

    PlayStageNode* board = PlayStageNode::createWithRecords(records);
    if (!board) {
        if (error) *error = "the board cannot be built from this stage";
        return false;
    }
    board_ = board;
    // An unseen board leaves out effects that are only looks, so exact frames need the opposite
    // setting.
    board->setUnseen(!exactFrames_);
    scene_ = engine::Scene::create();
    board->setPosition(director.designSize().width * 0.5f, director.designSize().height * 0.5f);
    scene_->addChild(board);
    board->setDelegate(this);
    director.runWithScene(scene_.get());
    return true;
}

void HeadlessPlay::startPlay() {
    setSceneStatus(SceneStatus::Playing);
    // A stage with no step limit is played against time, so only then does the one-second timer
    // run.
    if (stage_.stepLimit < 1) startTimer();
    board_->startPlay();
}

void HeadlessPlay::step() {
    // Reports made during the frame carry the time at its end.
    ++frames_;
    engine::Director::shared().step(FrameSeconds);
    // The timer fires on frames with the same remainder as the frame it started on: started at
    // frame 130 its phase is 10, so it fires at 190, 250 and so on.
    if (timerRunning_ && static_cast<int>(frames_ % kFramesPerSecond) == timerPhase_) onSecond();
    // The scene shows the last-bonus banner and, once it has gone, starts the board's bonus.
    if (sceneStatus_ == SceneStatus::Clear && !bonusAsked_ &&
        board_->getStatus() == PlayStageNode::BonusStart) {
        // Set before the board is asked, so the bonus is decided once per play. With a bonus the
        // play ends later, in didBonus; without one it ends here.
        bonusAsked_ = true;
        if (PlayJudge::hasClosingBonus(stage_, record(), board_->existBombBall())) {
            board_->doBonusStart();
        } else {
            setSceneStatus(SceneStatus::Congrats);
        }
    }
    if (onFrame_) onFrame_();
}

// Picking a target for an item counts as waiting too, so a run also stops between useItem and
// tapAt.
bool HeadlessPlay::isWaitingForPlayer() const {
    const int status = board_->getStatus();
    return sceneStatus_ == SceneStatus::Playing &&
           (status == PlayStageNode::Idle || status == PlayStageNode::TargetFork ||
            status == PlayStageNode::TargetDecoration);
}

// The failures that continuePlay can undo count as ended. Clear does not, because the closing
// bonus is still to come.
bool HeadlessPlay::hasEnded() const {
    return sceneStatus_ != SceneStatus::Playing && sceneStatus_ != SceneStatus::Clear;
}

bool HeadlessPlay::runUntilWaiting(double maxSeconds) {
    // The seconds become whole frames, rounded down: 0.51 s gives 30 frames. The loop tests for
    // waiting before the limit, so a board that settles on the very last frame still gives true.
    const std::uint64_t limit = frames_ + static_cast<std::uint64_t>(maxSeconds * kFramesPerSecond);
    while (!isWaitingForPlayer() && !hasEnded()) {
        if (frames_ >= limit) return false;
        skipQuietFrames(limit);
        step();
    }
    return true;
}

// A board waiting for a move does not stop this run; without auto play it may simply go on to the
// limit.
bool HeadlessPlay::runUntilEnded(double maxSeconds) {
    const std::uint64_t limit = frames_ + static_cast<std::uint64_t>(maxSeconds * kFramesPerSecond);
    while (!hasEnded()) {
        if (frames_ >= limit) return false;
        skipQuietFrames(limit);
        step();
    }
    return true;
}

// The choice is kept for the next open and also applied to a board already in play.
void HeadlessPlay::setExactFrames(bool exact) {
    exactFrames_ = exact;
    if (board_) board_->setUnseen(!exact);
}

void HeadlessPlay::skipQuietFrames(std::uint64_t limit) {
    // With one frame or less left there is nothing to jump, and the early return keeps the
    // unsigned subtraction below from wrapping.
    if (exactFrames_ || onFrame_ || frames_ + 1 >= limit) return;
    // The scene's own work at a frame's end: the bonus it is about to start, the second of the
    // timer.
    if (sceneStatus_ == SceneStatus::Clear && !bonusAsked_) return;
    // One frame is left for the step that follows: at frame 0 with limit 100 at most 99 are
    // skipped, and the step lands on 100.
    std::uint64_t most = limit - frames_ - 1;
    if (timerRunning_) {
        const std::uint64_t phase = static_cast<std::uint64_t>(timerPhase_);
        // Counts the frames before the timer's next second. With phase 10 at frame 130 it is (10 +
        // 60 - 11) % 60 = 59, so frames 131 to 189 may be skipped and the step makes 190, where
        // the second fires. At frame 189 it is 0 and nothing is skipped.
        const std::uint64_t ahead =
            (phase + kFramesPerSecond - (frames_ + 1) % kFramesPerSecond) % kFramesPerSecond;
        most = std::min(most, ahead);
    }
    most = std::min<std::uint64_t>(most, kMostSkippedFrames);
    // The last quiet frame is stepped, not skipped, so the frame that follows finds every node
    // as the frames one by one would have left it.
    const unsigned quiet =
        engine::Director::shared().quietFrames(FrameSeconds, static_cast<unsigned>(most) + 1);
    // This also keeps quiet - 1 from wrapping when no frame is quiet.
    if (quiet < 2) return;
    const unsigned skipped = quiet - 1;
    engine::Director::shared().skipQuietFrames(FrameSeconds, skipped);
    // The frame count moves with the director, because time() and the timer's phase are both taken
    // from it.
    frames_ += skipped;
}

double HeadlessPlay::time() const {
    return static_cast<double>(frames_) / kFramesPerSecond;
}

int HeadlessPlay::stars() const {
    return PlayJudge::starCount(stage_.scores, record().getScoreCurrent());
}

// Plays a whole touch within one call, from board coordinates. A refused begin sends neither drag
// nor end.
bool HeadlessPlay::touch(engine::Vec2 boardPoint, engine::Vec2 dragPoint) {
    const engine::Vec2 begin = board_->toWorldSpace(boardPoint);
    const engine::Vec2 drag = board_->toWorldSpace(dragPoint);
    if (!board_->onBeginDragBall(begin, false)) return false;
    board_->onDraggingBall(drag, false);
    board_->onEndDragBall();
    return true;
}

bool HeadlessPlay::swap(int row, int column, kDirection::Type direction) {
    if (!isWaitingForPlayer() || board_->getStatus() != PlayStageNode::Idle) return false;
    if (!board_->getBallFromColumn(row, column)) return false;
    const engine::Vec2 from = board_->getBallPosition(row, column);
    // The drag ends 20 units from the ball's position towards the neighbour; a column step of 1
    // and a row step of 0 give (x + 20, y).
    const engine::Vec2 to = from + engine::Vec2(20.0f * kDirection::columnStep(direction),
                                                20.0f * kDirection::rowStep(direction));
    const int before = board_->getStatus();
    touch(from, to);
    // The swap counts as taken when the board has left Idle, so the answer of touch is not used.
    return board_->getStatus() != before;
}

// Does the whole use in one call: takes the item, taps the ball, and puts the item back if the
// board is still waiting for a target.
bool HeadlessPlay::useItemAt(kItem::Type item, int row, int column) {
    if (!isWaitingForPlayer() || board_->getStatus() != PlayStageNode::Idle) return false;
    if (item != kItem::Fork && item != kItem::Decoration) return false;
    board_->useItem(item);
    const engine::Vec2 point = board_->getBallPosition(row, column);
    touch(point, point);
    if (board_->getStatus() == PlayStageNode::TargetFork ||
        board_->getStatus() == PlayStageNode::TargetDecoration) {
        // The pick was refused: the scene's mask stays until the player cancels.
        board_->cancelUseItem();
        return false;
    }
    return true;
}

// True means the item was handed to the board; what came of it is not checked.
bool HeadlessPlay::useFairy() {
    if (!isWaitingForPlayer() || board_->getStatus() != PlayStageNode::Idle) return false;
    board_->useItem(kItem::Fairy);
    return true;
}

bool HeadlessPlay::useExtend() {
    if (!isWaitingForPlayer() || board_->getStatus() != PlayStageNode::Idle) return false;
    board_->useItem(kItem::Extend);
    return true;
}

// Fork and Decoration leave the board waiting for a target, so tapAt or cancelItem has to follow.
// Fairy and Extend need no target.
bool HeadlessPlay::useItem(kItem::Type item) {
    if (item == kItem::Fairy) return useFairy();
    if (item == kItem::Extend) return useExtend();
    if (item != kItem::Fork && item != kItem::Decoration) return false;
    if (!isWaitingForPlayer() || board_->getStatus() != PlayStageNode::Idle) return false;
    board_->useItem(item);
    return true;
}

// A refused pick gives false but keeps the item in use, unlike useItemAt, so another cell can be
// tapped.
bool HeadlessPlay::tapAt(int row, int column) {
    const int status = board_->getStatus();
    if (status != PlayStageNode::TargetFork && status != PlayStageNode::TargetDecoration)
        return false;
    if (!board_->isInside(row, column)) return false;
    const engine::Vec2 point = board_->getBallPosition(row, column);
    touch(point, point);
    return board_->getStatus() != status;
}

bool HeadlessPlay::cancelItem() {
    const int status = board_->getStatus();
    if (status != PlayStageNode::TargetFork && status != PlayStageNode::TargetDecoration)
        return false;
    board_->cancelUseItem();
    return true;
}

// Works only from the three failures listed; GameOver and a cleared play give false and change
// nothing.
bool HeadlessPlay::continuePlay() {
    // As the scene's continue: steps or seconds back, or more turns for the countdown bombs.
    switch (sceneStatus_) {
        case SceneStatus::NoMoreStep:
            // The record counts steps upwards, so giving steps back means lowering the count of
            // those used. Time works the same way.
            record().minusStep(Const::ContinueAddStep);
            break;
        case SceneStatus::NoMoreTime:
            record().minusTime(Const::ContinueAddTime);
            break;
        case SceneStatus::ExplodedBakudan:
            board_->increaseBakudanCount(Const::ContinueAddBakudan);
            break;
        default:
            return false;
    }
    board_->doContine();
    setSceneStatus(SceneStatus::Playing);
    // The failure stopped the timer, so it starts here with a new phase, and the first second
    // after a continue is a full one.
    if (stage_.stepLimit < 1) startTimer();
    return true;
}

bool HeadlessPlay::runUntilFrame(std::uint64_t frame) {
    while (frames_ < frame) {
        // Narrower than hasEnded: after running out of steps or time, or a countdown, frames go on
        // passing, because a recorded continue may come at a later frame.
        if (sceneStatus_ == SceneStatus::Congrats || sceneStatus_ == SceneStatus::GameOver)
            return false;
        skipQuietFrames(frame);
        step();
    }
    return true;
}

const char* HeadlessPlay::statusName(SceneStatus status) {
    switch (status) {
        case SceneStatus::Playing:
            return "playing";
        case SceneStatus::Clear:
            return "clear";
        case SceneStatus::Congrats:
            return "cleared";
        case SceneStatus::NoMoreStep:
            return "noMoreStep";
        case SceneStatus::NoMoreTime:
            return "noMoreTime";
        case SceneStatus::ExplodedBakudan:
            return "explodedBakudan";
        case SceneStatus::GameOver:
            return "gameOver";
    }
    return "playing";
}

// Leaving Playing stops the timer, but returning to it does not start it; startPlay and
// continuePlay do that themselves.
void HeadlessPlay::setSceneStatus(SceneStatus status) {
    if (status != SceneStatus::Playing) stopTimer();
    sceneStatus_ = status;
}

void HeadlessPlay::startTimer() {
    // A second start must not move the phase of a running timer.
    if (timerRunning_) return;
    timerRunning_ = true;
    timerPhase_ = static_cast<int>(frames_ % kFramesPerSecond);
}

void HeadlessPlay::stopTimer() {
    timerRunning_ = false;
}

void HeadlessPlay::onSecond() {
    record().incrementTime();
    const int rest = stage_.timeLimit - record().getTimeCurrent();
    // With a limit of 60 the board is told at the 60th second. The scene's status is left alone
    // here; a time failure is set by checkGameStatus.
    if (sceneStatus_ == SceneStatus::Playing && rest < 1) board_->timeIsLimit();
}

void HeadlessPlay::report(const char* call, std::initializer_list<double> args) {
    if (!onReport_) return;
    Report entry;
    entry.time = time();
    entry.call = call;
    entry.args.assign(args);
    onReport_(entry);
}

// Stops at the first broken rule. The null cell is ruled out first, since its row and column could
// not be used to look up a tile or a slot.
std::string HeadlessPlay::checkInvariants() const {
    const PlayStageNode& board = *board_;
    std::vector<const BallNode*> seen(static_cast<std::size_t>(board.rows() * board.columns()),
                                      nullptr);
    for (const BallNode* ball : board.getBalls()) {
        const Cell cell = board.cellOf(ball);
        if (cell.isNull()) return "a ball stands on no cell";
        if (!board.backTile(cell.row, cell.column)->canPutBall()) {
            return "a ball stands on the missing cell " + std::to_string(cell.row) + "," +
                   std::to_string(cell.column);
        }
        // Cells are numbered row by row: with 9 columns, row 2 and column 3 give slot 21. A null
        // slot means no ball has claimed the cell yet.
        const BallNode*& slot =
            seen[static_cast<std::size_t>(cell.row * board.columns() + cell.column)];
        if (slot) {
            return "two balls on the cell " + std::to_string(cell.row) + "," +
                   std::to_string(cell.column);
        }
        slot = ball;
        if (ball->parent() != board.getBallContainer()) return "a live ball is off the board";
        // Looks the ball up the other way round, from cell to ball, so a disagreement between the
        // two lookups shows.
        if (board.getBallFromColumn(cell.row, cell.column) != ball)
            return "the cell index is stale";
    }
    return {};
}

// --- Delegate -----------------------------------------------------------------------------------

void HeadlessPlay::didSwapBall_PlayStageNodeDelegate() {
    report("didSwapBall");
    record().incrementStep();
}

void HeadlessPlay::drawRestStepFromBonus_PlayStageNodeDelegate(int rest) {
    report("drawRestStepFromBonus", {static_cast<double>(rest)});
}

void HeadlessPlay::endTurn_PlayStageNodeDelegate(int chain) {
    report("endTurn", {static_cast<double>(chain)});
}

// The report goes out before the record changes, so a listener reading the record sees the total
// without this score.
void HeadlessPlay::addScore_PlayStageNodeDelegate(int score) {
    report("addScore", {static_cast<double>(score)});
    record().addScore(score);
}

void HeadlessPlay::shuffleBall_PlayStageNodeDelegate() {
    report("shuffleBall");
    // The shuffle is asked for inside the board's own call, before this method returns to it.
    board_->doShuffle();
}

void HeadlessPlay::vanishBall_PlayStageNodeDelegate(kBall::Type type, int count) {
    report("vanishBall", {static_cast<double>(type), static_cast<double>(count)});
    conditions_.countVanishBall(type, count);
}

void HeadlessPlay::vanishJelly_PlayStageNodeDelegate() {
    report("vanishJelly");
    // The condition takes the board's present count instead of counting down, so it does not
    // depend on how many reports came.
    conditions_.setJellyConditionValue(board_->getJellyCount());
}

void HeadlessPlay::vanishBomb_PlayStageNodeDelegate(kBomb::Type type) {
    report("vanishBomb", {static_cast<double>(type)});
    conditions_.countVanishBomb(type);
}

void HeadlessPlay::vanishMix_PlayStageNodeDelegate(kBomb::Type a, kBomb::Type b) {
    report("vanishMix", {static_cast<double>(a), static_cast<double>(b)});
    conditions_.countVanishMix(a, b);
}

// The verdict goes back to the board and also moves the scene's status; a result that is neither
// Cleared nor Failed leaves the status as it is.
int HeadlessPlay::checkGameStatus_PlayStageNodeDelegate() {
    const PlayJudge::Verdict verdict =
        PlayJudge::judge(stage_, record(), conditions_.isClear(), soonLastBonus_);
    // Filled in by hand because report() carries no result. It is sent before the status changes,
    // so a listener still sees the old one.
    if (onReport_) {
        Report entry;
        entry.time = time();
        entry.call = "checkGameStatus";
        entry.hasResult = true;
        entry.result = verdict.result;
        onReport_(entry);
    }
    if (verdict.result == PlayJudge::Cleared) {
        // Clear is not yet the end: step() waits for the board to reach BonusStart and then
        // decides about the bonus.
        setSceneStatus(SceneStatus::Clear);
    } else if (verdict.result == PlayJudge::Failed) {
        setSceneStatus(verdict.cause == PlayJudge::Cause::NoMoreTime ? SceneStatus::NoMoreTime
                                                                     : SceneStatus::NoMoreStep);
    }
    return verdict.result;
}

void HeadlessPlay::cannotMove_PlayStageNodeDelegate() {
    report("cannotMove");
    // No continue is possible from this status, unlike the one set by explodedBakudan.
    setSceneStatus(SceneStatus::GameOver);
}

void HeadlessPlay::explodedBakudan_PlayStageNodeDelegate() {
    report("explodedBakudan");
    setSceneStatus(SceneStatus::ExplodedBakudan);
}

void HeadlessPlay::useItem_PlayStageNodeDelegate(kItem::Type item, std::function<void()> callback) {
    report("useItem", {static_cast<double>(item)});
    // There is no animation to wait for, so the board's callback runs before this method returns.
    // An empty callback is skipped.
    if (callback) callback();
}

void HeadlessPlay::didUsedItem_PlayStageNodeDelegate(kItem::Type item) {
    report("didUsedItem", {static_cast<double>(item)});
}

void HeadlessPlay::didDecrementBakudanCount_PlayStageNodeDelegate(int count) {
    report("didDecrementBakudanCount", {static_cast<double>(count)});
}

void HeadlessPlay::didBonus_PlayStageNodeDelegate() {
    report("didBonus");
    setSceneStatus(SceneStatus::Congrats);
}

// Report arguments are numbers, so the picture's name is left out and only the position is passed
// on.
void HeadlessPlay::flyBallToBoss_PlayStageNodeDelegate(const std::string&, engine::Vec2 position) {
    report("flyBallToBoss", {position.x, position.y});
}
