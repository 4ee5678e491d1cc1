/*
 * Plays one stage as a scene: it builds the screen around the board, forwards touches and item
 * keys to the board, and answers the board's reports. Those reports feed the shared play record
 * and the goal display, and PlayJudge turns both into a verdict. Status changes go through
 * setStatus, which runs the clock and raises the end card. A win takes two steps: Clear while the
 * board settles and plays its bonus, then Congrats. Nodes that stay still go into the backdrop;
 * what changes hangs on the scene itself.
 */
#include "PreviewPlayScene.h"

#include <algorithm>
#include <cmath>
#include <regex>

#include "Libs/SoundManager.h"
#include "PreviewArt.h"
#include "PreviewBackdrop.h"
#include "PreviewBoardStill.h"
#include "engine/core/Actions.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/Ref.h"
#include "engine/ui/LayerColor.h"
#include "engine/ui/ParticleSystem.h"
#include "stage/PlayRules.h"
#include "stage/PlayingDataManager.h"
#include "stage/StageReader.h"

// Sections:
//   construction        the background, header, board and footer
//   play                intro card, start, status, timer, items, auto play, the closing bonus
//   header              score, gauge and stars, steps or time left
//   messages and cards  banners, the fairy, the end card
//   delegate            the board's reports

namespace preview {

namespace {

// The record is a single object for the whole program and outlives the scene, so init has to start
// the stage on it before the counts are used.
PlayingDataManager& record() {
    return *PlayingDataManager::getInstance();
}

void playSound(const char* file) {
    SoundManager::getInstance()->playSoundEffect(file);
}

// Gives 12 for "levels/stage_12.json" and 0 when the path does not end in such a name;
// "stage_12.json.bak" is 0 too. init takes 0 as a refusal.
int stageNumberOf(const std::string& path) {
    static const std::regex name(R"(stage_(\d+)\.json$)");
    std::smatch match;
    if (std::regex_search(path, match, name)) return std::atoi(match[1].str().c_str());
    return 0;
}

constexpr double kPi = 3.14159265358979323846;
// Draw order among the scene's own children. The mask has to lie above header and footer to darken
// them, banners above the mask, and the intro and end cards on top.
constexpr int kZBackground = -10;
constexpr int kZBoard = 0;
constexpr int kZHeader = 10;
constexpr int kZFooter = 10;
constexpr int kZMask = 20;
constexpr int kZMessage = 30;
constexpr int kZCard = 40;

// The candy colours of the screen.
const engine::Rgba8 kInk(92, 32, 110, 255);      // outlines and dark text
const engine::Rgba8 kCream(255, 250, 255, 255);  // light text
const engine::Rgba8 kGold(255, 214, 90, 255);
const engine::Rgba8 kPanelTop(255, 255, 255, 236);
const engine::Rgba8 kPanelBottom(252, 232, 248, 236);
const engine::Rgba8 kPanelBorder(178, 96, 190, 255);

// Header geometry (design units).
const engine::Vec2 kHeaderCentre(320, 1018);
const engine::Size kHeaderSize(624, 196);
const engine::Vec2 kGaugeCentre(122, 1018);
constexpr float kGaugeScale = 0.86f;
const engine::Vec2 kConditionCentre(430, 962);
// Smaller than the 262 by 80 pill behind it, so the goals keep a margin.
const engine::Size kConditionBox(230, 55);

// The scene's four item keys, in their footer order.
constexpr kItem::Type kFooterItems[4] = {kItem::Fork, kItem::Decoration, kItem::Fairy,
                                         kItem::Extend};
// These keys, kFooterItems, the pictures in buildFooter and itemSlots_ share one index. Reordering
// one means reordering the others, and also the places that use slot 3 directly for Extend.
constexpr const char* kFooterKeys[4] = {"F", "D", "Y", "E"};

// Returns -1 for an item without a slot. pressItem tests for that; showItemMask does not, as it is
// called for Fork and Decoration, slots 0 and 1.
int itemSlotIndex(kItem::Type item) {
    for (int index = 0; index < 4; ++index) {
        if (kFooterItems[index] == item) return index;
    }
    return -1;
}

// A quick swell and back, from the node's resting scale (pulses never stack up).
void pulse(engine::Node* node, float to, float rest = 1.0f) {
    // Ends whatever the node is running, not just an earlier pulse, so a node with other actions
    // should not be pulsed. Resetting the scale matters because the stopped pulse may have left it
    // half swollen.
    node->stopAllActions();
    node->setScale(rest);
    node->runAction(engine::Sequence::create(
        {engine::ScaleTo::create(0.08f, rest * to), engine::ScaleTo::create(0.12f, rest)}));
}

}  // namespace

// --- construction
// ---------------------------------------------------------------------------------

PreviewPlayScene* PreviewPlayScene::create(const std::string& stagePath, const Options& options,
                                           std::string* error) {
    // Until init succeeds the scene belongs to this function, hence the plain delete on failure.
    // Afterwards it is autoreleased, and the caller has to put it to use or retain it before the
    // pool is emptied.
    auto* scene = new PreviewPlayScene();
    if (!scene->init(stagePath, options, error)) {
        delete scene;
        return nullptr;
    }
    scene->autorelease();
    return scene;
}

// The board keeps a plain pointer to this scene as its delegate, so it is cleared in case
// something else still holds the board. After an early failure in init there is no board yet.
PreviewPlayScene::~PreviewPlayScene() {
    if (board_) board_->setDelegate(nullptr);
}

// Tray, board, item mask and banners take their place from this point, so moving it moves them
// together. The screen is 640 by 1136, which puts it in the middle across and 28 units below the
// middle in height.
engine::Vec2 PreviewPlayScene::boardCentre() {
    return {320.0f, 540.0f};
}

// The order matters: the stage is read and checked, the record is started, the board is created,
// and the backdrop exists before the build steps that fill it. On failure the error text is set if
// the caller asked for one, except when the base scene itself fails.
bool PreviewPlayScene::init(const std::string& stagePath, const Options& options,
                            std::string* error) {
    if (!Scene::init()) return false;
    stagePath_ = stagePath;
    options_ = options;
    const int stageNo = stageNumberOf(stagePath);
    if (stageNo == 0) {
        if (error) *error = stagePath + ": not a stage file name (stage_N.json)";
        return false;
    }
    stage_ = StageReader::readStageData(stagePath, stageNo);
    if (!stage_.isValid()) {
        if (error) *error = stage_.fault.message();
        return false;
    }
    record().startStage(stage_);
    record().setIsAutoPlay(options.autoPlay);
    // Hints are for a player, so they are off while auto play is on; toggleAutoPlay keeps the same
    // pairing.
    record().setCanHint(!options.autoPlay);

    PlayStageNode* board = PlayStageNode::createWithRecords(PlayStageRecords::loadFile(stagePath));
    if (!board) {
        if (error) *error = stagePath + ": the board cannot be built from this stage";
        return false;
    }
    board_ = board;
    // Set before play starts, so that the board's reports have somewhere to go.
    board_->setDelegate(this);

    backdrop_ = PreviewBackdrop::create();
    addChild(backdrop_, kZBackground);
    buildBackground();
    buildBoard();
    buildHeader();
    buildFooter();
    messageLayer_ = engine::Node::create();
    addChild(messageLayer_, kZMessage);
    // The stage may open in auto play, and the badge has to show that from the first frame.
    refreshAutoBadge();

    auto* touches = engine::TouchListener::create();
    touches->setSwallowTouches(true);
    touches->onBegan = [this](const engine::Touch& touch) {
        // A press during the intro just closes it. Returning false turns the touch down, so the
        // same press does not also grab a ball.
        if (intro_) {
            skipIntro();
            return false;
        }
        // While the closing bonus runs, a held finger plays it three times faster.
        if (status_ == Status::Clear) {
            engine::Director::shared().scheduler().setTimeScale(3.0f);
            // The time scale belongs to the shared scheduler, not to this scene. The flag records
            // that it was changed here, so that release, the end of the bonus or leaving the
            // scene, whichever comes first, puts it back.
            ownsTimeScale_ = true;
        }
        board_->onBeginDragBall(touch.location());
        return true;
    };
    touches->onMoved = [this](const engine::Touch& touch) {
        board_->onDraggingBall(touch.location());
    };
    // Used for both the end and the cancelling of a touch, so that a cancelled one also lets go of
    // the ball and restores the speed.
    auto ended = [this](const engine::Touch& touch) {
        // A mouse click has no movement, where a finger on glass always has some: an item that
        // waits for its target takes the click's point as the finger's last move.
        const PlayStageNode::kStatus aiming = board_->getStatus();
        if (aiming == PlayStageNode::TargetFork || aiming == PlayStageNode::TargetDecoration) {
            // Has to come before onEndDragBall, which closes the gesture.
            board_->onDraggingBall(touch.location());
        }
        board_->onEndDragBall();
        if (ownsTimeScale_) engine::Director::shared().scheduler().setTimeScale(1.0f);
        ownsTimeScale_ = false;
    };
    touches->onEnded = ended;
    touches->onCancelled = ended;
    engine::Director::shared().eventDispatcher().addTouchListener(touches, this);
    // Needed for update(), which watches the board for the start of the closing bonus.
    scheduleUpdate();
    return true;
}

// What goes into the backdrop's content may be baked into one picture, after which changes to
// these nodes would not show. Sky and sweets qualify because no action runs on them.
void PreviewPlayScene::buildBackground() {
    engine::Node* still = backdrop_->content();
    auto* sky = engine::LayerGradient::create(engine::Rgba8(255, 206, 226, 255),
                                              engine::Rgba8(186, 160, 246, 255));
    still->addChild(sky);
    // Big soft sweets drifting behind everything.
    struct Sweet {
        const char* picture;
        float x, y, scale, turn;
    };
    static const Sweet sweets[] = {
        {"images/ball/pink/ball.png", 40, 1100, 1.3f, 12},
        {"images/ball/yellow/ball.png", 610, 880, 1.1f, -8},
        {"images/ball/blue/ball.png", 20, 300, 1.2f, 6},
        {"images/ball/green/ball.png", 620, 160, 1.4f, -14},
        {"images/ball/purple/ball.png", 600, 1110, 0.9f, 9},
        {"images/ball/red/ball.png", 60, 70, 1.0f, -6},
    };
    for (const Sweet& sweet : sweets) {
        auto* sprite = engine::Sprite::create(sweet.picture);
        sprite->setPosition(sweet.x, sweet.y);
        sprite->setScale(sweet.scale);
        // 46 of 255 is about 18 percent, so the sweets stay a faint pattern behind the panels.
        sprite->setOpacity(46);
        sprite->setRotation(sweet.turn);
        still->addChild(sprite);
    }
}

void PreviewPlayScene::buildBoard() {
    const engine::Vec2 centre = boardCentre();
    auto* tray =
        makePanel({664, 664}, {engine::Rgba8(255, 255, 255, 120), engine::Rgba8(246, 220, 255, 140),
                               engine::Rgba8(255, 255, 255, 200), 30, 5});
    tray->setPosition(centre);
    // The tray stays put in the backdrop, while the board is a child of the scene and can move
    // over it.
    backdrop_->content()->addChild(tray);
    board_->setPosition(centre);
    addChild(board_, kZBoard);
    // The board's tiles and frame, with the screen behind them, become one picture; the
    // backdrop leaves out what that picture always covers, even while the board shakes.
    auto* still = PreviewBoardStill::create(board_, backdrop_->content());
    // The negative order puts the still picture behind the board's other children.
    board_->addChild(still, -1);
    // The hole is 4 units smaller on each side than the area the picture covers, so a shake of up
    // to 4 units does not bare its rim. An area 600 wide leaves a hole 592 wide.
    constexpr float kShake = 4.0f;
    engine::Rect hole = still->area();
    // The area is measured from the board's own origin; adding the centre brings it into scene
    // space.
    hole.origin = hole.origin + centre + engine::Vec2(kShake, kShake);
    hole.size = engine::Size(hole.size.width - 2 * kShake, hole.size.height - 2 * kShake);
    backdrop_->setHole(hole);
}

// Two parents are filled here: captions, disc and panels go to the backdrop, while gauge, stars,
// numbers and goals go to the header node because they change during play.
void PreviewPlayScene::buildHeader() {
    auto* header = engine::Node::create();
    addChild(header, kZHeader);
    engine::Node* still = backdrop_->content();
    auto* panel = makePanel(kHeaderSize, {kPanelTop, kPanelBottom, kPanelBorder, 34, 5});
    panel->setPosition(kHeaderCentre);
    still->addChild(panel);

    // The gauge: a disc, the score arc around it, and the three stars along the arc.
    auto* disc = engine::Sprite::create("images/play/bg_gauge.png");
    disc->setPosition(kGaugeCentre);
    disc->setScale(kGaugeScale);
    still->addChild(disc);
    gauge_ = engine::ProgressTimer::create(engine::Sprite::create("images/play/gauge.png"));
    gauge_->setType(engine::ProgressTimer::Type::Radial);
    gauge_->setReverseDirection(true);
    gauge_->setRotation(-163.0f);
    gauge_->setPercentage(0.0f);
    gauge_->setPosition(kGaugeCentre);
    gauge_->setScale(kGaugeScale);
    header->addChild(gauge_);

    // Half the scaled disc less 15 units, which sets the stars a little inside its rim. A disc 200
    // wide gives 86 - 15 = 71.
    const float radius = disc->contentSize().width * kGaugeScale * 0.5f - 15.0f;
    const float top = stage_.scores.size() >= 3 ? static_cast<float>(stage_.scores[2]) : 1.0f;
    for (int index = 0; index < 3; ++index) {
        const float threshold = index < static_cast<int>(stage_.scores.size())
                                    ? static_cast<float>(stage_.scores[index])
                                    : top;
        // Score 0 lies at -100 degrees and the third threshold at 15. With thresholds 1000, 2000
        // and 4000 the stars sit at -71.25, -42.5 and 15 degrees. The max keeps a zero threshold
        // from dividing by zero.
        const double angle = (threshold / std::max(top, 1.0f) * 115.0 - 100.0) * kPi / 180.0;
        const engine::Vec2 at =
            kGaugeCentre + engine::Vec2(static_cast<float>(radius * std::cos(angle)),
                                        static_cast<float>(radius * std::sin(angle)));
        auto* holder = engine::Node::create();
        holder->setPosition(at);
        header->addChild(holder, 2);
        auto* empty = engine::Sprite::create("images/play/star_empty.png");
        empty->setScale(0.72f);
        holder->addChild(empty);
        auto* lit = engine::Sprite::create("images/play/star.png");
        // The lit star is present from the start at scale 0. drawScore finds it by its name and
        // grows it over the empty one.
        lit->setScale(0.0f);
        lit->setName("lit");
        holder->addChild(lit);
        stars_[index] = holder;
    }

    // A stage without a step limit is played against the clock. The same test decides in
    // showIntro, setStatus and the step reports, and they have to agree.
    const bool timeStage = stage_.stepLimit < 1;
    limitTitle_ = makeTitle(timeStage ? "TIME" : "MOVES", 20, kInk, kCream, 0);
    limitTitle_->setPosition(kGaugeCentre + engine::Vec2(0, 34));
    still->addChild(limitTitle_);
    limitText_ = makeTitle("", 52, kCream, kInk, 4);
    limitText_->setPosition(kGaugeCentre + engine::Vec2(0, -6));
    header->addChild(limitText_, 3);
    // Has to follow the creation of limitText_, which it writes to.
    drawRestLimit(timeStage ? stage_.timeLimit : stage_.stepLimit);

    auto* title = makeTitle("STAGE " + std::to_string(stage_.stageNo), 24, kPanelBorder, kCream, 0);
    title->setPosition(430, 1088);
    still->addChild(title);
    auto* scoreCaption = makeTitle("SCORE", 18, kInk, kCream, 0);
    scoreCaption->setPosition(330, 1046);
    still->addChild(scoreCaption);
    scoreText_ = makeTitle("0", 40, kGold, kInk, 4);
    // Anchored at its left edge, so the number grows to the right and keeps its distance from the
    // caption.
    scoreText_->setAnchor({0.0f, 0.5f});
    scoreText_->setPosition(376, 1046);
    header->addChild(scoreText_, 3);

    auto* pill =
        makePanel({262, 80}, {engine::Rgba8(248, 226, 255, 255), engine::Rgba8(236, 206, 250, 255),
                              engine::Rgba8(205, 150, 222, 255), 26, 3});
    pill->setPosition(kConditionCentre);
    still->addChild(pill);
    // Kept as a member because the vanish reports count on it and checkGameStatus asks it whether
    // the goals are met.
    conditions_ = ConditionsContainerNode::create(stage_.conditions, kConditionBox);
    conditions_->setPosition(kConditionCentre + engine::Vec2(0, -1));
    header->addChild(conditions_, 3);
}

void PreviewPlayScene::buildFooter() {
    auto* footer = engine::Node::create();
    addChild(footer, kZFooter);
    static const char* const pictures[4] = {"images/item/item_1.png", "images/item/item_2.png",
                                            "images/item/item_3.png", "images/item/item_4.png"};
    for (int index = 0; index < 4; ++index) {
        auto* slot = engine::Node::create();
        // The slots stand at x 170, 270, 370 and 470. Each is a node of its own, so a pulse swells
        // disc, picture and key badge together.
        slot->setPosition(170.0f + index * 100.0f, 138.0f);
        footer->addChild(slot);
        // A radius of half the side makes the panel round; the 34 unit badge with radius 17 works
        // the same way.
        auto* disc = makePanel({92, 92}, {kPanelTop, kPanelBottom, kPanelBorder, 46, 4});
        slot->addChild(disc);
        auto* picture = engine::Sprite::create(pictures[index]);
        picture->setScale(0.62f);
        slot->addChild(picture);
        auto* badge = makePanel(
            {34, 34}, {engine::Rgba8(255, 120, 170, 255), engine::Rgba8(230, 70, 140, 255),
                       engine::Rgba8(255, 255, 255, 255), 17, 3});
        badge->setPosition(32, -32);
        slot->addChild(badge);
        auto* key = makeTitle(kFooterKeys[index], 18, kCream, kInk, 0);
        key->setPosition(32, -31);
        slot->addChild(key);
        itemSlots_[index] = slot;
    }
    auto* help = makeTitle("drag to swap   A auto   R restart   N / P stage", 17, kInk, kCream, 2);
    help->setPosition(320, 58);
    // The help line does not change, so it can go into the backdrop, unlike the slots.
    backdrop_->content()->addChild(help);
}

// --- play
// -----------------------------------------------------------------------------------------

void PreviewPlayScene::onEnter() {
    Scene::onEnter();
    // Entering again, after another scene lay on top for instance, must not restart a stage that
    // is under way.
    if (status_ != Status::None) return;
    if (options_.skipIntro) {
        startPlay();
    } else {
        showIntro();
    }
}

// The clock stops and the shared time scale is put back, as the next scene would otherwise run at
// triple speed.
void PreviewPlayScene::onExit() {
    stopTimer();
    if (ownsTimeScale_) engine::Director::shared().scheduler().setTimeScale(1.0f);
    ownsTimeScale_ = false;
    Scene::onExit();
}

void PreviewPlayScene::showIntro() {
    setStatus(Status::ShowCondition);
    playSound(SoundPath::ShowModal);
    intro_ = engine::Node::create();
    // Lets the fade in skipIntro, which runs on this one node, carry shade, card and texts along.
    intro_->setCascadeOpacity(true);
    addChild(intro_, kZCard);
    auto* shade = engine::LayerColor::create(engine::Rgba8(40, 10, 50, 110));
    intro_->addChild(shade);
    auto* card = makePanel({520, 300}, {kPanelTop, kPanelBottom, kPanelBorder, 40, 6});
    card->setPosition(320, 600);
    intro_->addChild(card);
    auto* title = makeTitle("STAGE " + std::to_string(stage_.stageNo), 54, kCream, kInk, 5);
    title->setPosition(320, 694);
    intro_->addChild(title);
    const bool timeStage = stage_.stepLimit < 1;
    auto* limit = makeTitle(timeStage ? std::to_string(stage_.timeLimit) + " seconds"
                                      : std::to_string(stage_.stepLimit) + " moves",
                            24, kInk, kCream, 0);
    limit->setPosition(320, 640);
    intro_->addChild(limit);
    auto* goals = ConditionsContainerNode::create(stage_.conditions, {440, 94});
    goals->setPosition(320, 560);
    intro_->addChild(goals);
    // The pop is on the card's panel alone; the texts are its siblings and stand still at full
    // size.
    card->setScale(0.2f);
    card->runAction(engine::Sequence::create(
        {engine::ScaleTo::create(0.14f, 1.06f), engine::ScaleTo::create(0.08f, 1.0f)}));
    // After 1.6 seconds the intro ends by the same route as a touch. The wait runs on the intro
    // node, so stopping that node's actions cancels it.
    intro_->runAction(engine::Sequence::create(
        {engine::Delay::create(1.6f), engine::Call::create([this] { skipIntro(); })}));
}

void PreviewPlayScene::skipIntro() {
    if (!intro_) return;
    engine::Node* intro = intro_;
    // Cleared before the fade: the node lives on for 0.2 seconds, but further touches must already
    // reach the board and a second call has to do nothing.
    intro_ = nullptr;
    // Stops the pending wait, which would otherwise call back during the fade.
    intro->stopAllActions();
    intro->runAction(
        engine::Sequence::create({engine::FadeOut::create(0.2f), engine::RemoveSelf::create()}));
    startPlay();
}

void PreviewPlayScene::startPlay() {
    SoundManager::getInstance()->playBgm(SoundPath::Bgm);
    // Set before the board starts, so that its first reports find the scene playing and a time
    // stage has its clock running.
    setStatus(Status::Playing);
    board_->startPlay();
}

// Clear is left out on purpose: the stage is won then, but the bonus can still add score, and the
// end card must wait for the final number.
bool PreviewPlayScene::hasEnded() const {
    return status_ == Status::Congrats || status_ == Status::NoMoreStep ||
           status_ == Status::NoMoreTime || status_ == Status::ExplodedBakudan ||
           status_ == Status::GameOver;
}

int PreviewPlayScene::score() const {
    return record().getScoreCurrent();
}

int PreviewPlayScene::stars() const {
    return PlayJudge::starCount(stage_.scores, score());
}

void PreviewPlayScene::setStatus(Status status) {
    // Reporting the same status twice has no effect, which keeps a second end card from being
    // built.
    if (status == status_) return;
    // Stored before the work below, since hasEnded and showEndCard read it.
    status_ = status;
    if (status == Status::Playing) {
        if (stage_.stepLimit < 1) startTimer();
        return;
    }
    // Leaving Playing in whatever way stops the clock, so the closing bonus does not use up time.
    stopTimer();
    if (hasEnded()) {
        hideItemMask();
        showEndCard();
    }
}

void PreviewPlayScene::startTimer() {
    // The flag keeps a second start from scheduling the tick again.
    if (timerRunning_) return;
    timerRunning_ = true;
    schedule("time_limit", 1.0f, [this](float) { onSecond(); });
}

void PreviewPlayScene::stopTimer() {
    if (!timerRunning_) return;
    timerRunning_ = false;
    unschedule("time_limit");
}

void PreviewPlayScene::onSecond() {
    record().incrementTime();
    // Worked out after the count went up: with a limit of 60 the first tick shows 59 and the
    // sixtieth shows 0.
    int rest = stage_.timeLimit - record().getTimeCurrent();
    if (rest < 1) rest = 0;
    drawRestLimit(rest);
    // The scene does not end the stage here. It tells the board, and the failure arrives through
    // checkGameStatus. While play goes on at 0, the board is told again each second.
    if (status_ == Status::Playing && rest < 1) board_->timeIsLimit();
}

void PreviewPlayScene::update(float) {
    // The board asks for the closing bonus by its status once it has settled on a clear.
    if (status_ == Status::Clear && !bonusAsked_ &&
        board_->getStatus() == PlayStageNode::BonusStart) {
        // Set before the banner, because the board can stay at BonusStart for many frames while
        // the banner shows and must be asked once.
        bonusAsked_ = true;
        if (PlayJudge::hasClosingBonus(stage_, record(), board_->existBombBall())) {
            // The bonus starts from the banner's callback, about a second later. Without a bonus
            // to play, the stage goes straight to its end card.
            showMessage(Message::LastBonus, [this] { board_->doBonusStart(); });
        } else {
            setStatus(Status::Congrats);
        }
    }
}

void PreviewPlayScene::pressItem(kItem::Type item) {
    if (status_ != Status::Playing) return;
    const PlayStageNode::kStatus boardStatus = board_->getStatus();
    // The same key again leaves the aiming.
    if ((item == kItem::Fork && boardStatus == PlayStageNode::TargetFork) ||
        (item == kItem::Decoration && boardStatus == PlayStageNode::TargetDecoration)) {
        // Handled ahead of canUserInteraction, so aiming can be left whatever that test says about
        // a board that waits for a target.
        board_->cancelUseItem();
        hideItemMask();
        return;
    }
    if (!board_->canUserInteraction()) return;
    const int slot = itemSlotIndex(item);
    if (slot >= 0) pulse(itemSlots_[slot], 1.2f);
    playSound(SoundPath::Click);
    // Up before useItem, so that a report of the finished item finds the mask and takes it down.
    // The other two items need no target and get none.
    if (item == kItem::Fork || item == kItem::Decoration) showItemMask(item);
    board_->useItem(item);
    if (item == kItem::Extend) {
        auto* plus = makeTitle("+5", 44, kGold, kInk, 4);
        // Footer and message layer both sit at the scene's origin, so a slot's position can be
        // used in either.
        plus->setPosition(itemSlots_[3]->position() + engine::Vec2(0, 70));
        plus->setCascadeOpacity(true);
        messageLayer_->addChild(plus);
        plus->runAction(
            engine::Sequence::create({engine::Spawn::create({engine::MoveBy::create(0.8f, {0, 60}),
                                                             engine::FadeOut::create(0.8f)}),
                                      engine::RemoveSelf::create()}));
    }
}

void PreviewPlayScene::showItemMask(kItem::Type item) {
    // Removes an earlier mask first, which leaves one at most and no forgotten node behind.
    hideItemMask();
    itemMask_ = engine::Node::create();
    addChild(itemMask_, kZMask);
    // The header and the footer darken; the board stays bright for picking a ball.
    const engine::Vec2 centre = boardCentre();
    // The upper band runs from y 865 to 1136 and the lower one from 0 to 215, leaving 650 units
    // around the board's centre bright.
    auto* above =
        engine::LayerColor::create(engine::Rgba8(0, 0, 0, 160), 640, 1136 - (centre.y + 325));
    above->setPosition(0, centre.y + 325);
    itemMask_->addChild(above);
    auto* below = engine::LayerColor::create(engine::Rgba8(0, 0, 0, 160), 640, centre.y - 325);
    itemMask_->addChild(below);
    const int slot = itemSlotIndex(item);
    // The real slot lies under the dark band, so a copy at the same place shows which item is in
    // use.
    auto* copy = engine::Sprite::create(item == kItem::Fork ? "images/item/item_1.png"
                                                            : "images/item/item_2.png");
    copy->setPosition(itemSlots_[slot]->position());
    copy->setScale(0.8f);
    itemMask_->addChild(copy);
    const std::string what =
        item == kItem::Fork ? "pick a sweet to remove it" : "pick a sweet to stripe it";
    const char* key = item == kItem::Fork ? "F" : "D";
    auto* hint = makeTitle(what + "   (" + key + " cancels)", 24, kCream, kInk, 3);
    // Lies just inside the upper band, where light text stands out.
    hint->setPosition(320, 893);
    itemMask_->addChild(hint);
}

void PreviewPlayScene::hideItemMask() {
    // Callers need not know whether a mask is up; items without one end up here as well.
    if (!itemMask_) return;
    itemMask_->removeFromParent();
    itemMask_ = nullptr;
}

void PreviewPlayScene::toggleAutoPlay() {
    const bool on = !record().getIsAutoPlay();
    record().setIsAutoPlay(on);
    record().setCanHint(!on);
    refreshAutoBadge();
    // An idle board is set going right away, with the hint stopped first. On a busy one this
    // changes just the record's flags and the badge.
    if (on && status_ == Status::Playing && board_->getStatus() == PlayStageNode::Idle) {
        board_->stopHintAnimation();
        board_->debug_doAutoPlay();
    } else if (!on && board_->getStatus() == PlayStageNode::Idle) {
        // Back in the player's hands, a waiting board starts hinting again.
        board_->startHintAnimation();
    }
}

// Brings the badge in line with the record and can be called at will: an existing badge is kept, a
// superfluous one removed.
void PreviewPlayScene::refreshAutoBadge() {
    if (record().getIsAutoPlay()) {
        if (autoBadge_) return;
        autoBadge_ = makePanel({120, 40},
                               {engine::Rgba8(120, 230, 160, 255), engine::Rgba8(60, 190, 120, 255),
                                engine::Rgba8(255, 255, 255, 255), 20, 3});
        autoBadge_->setPosition(566, 880);
        auto* text = makeTitle("AUTO", 22, kCream, engine::Rgba8(20, 90, 50, 255), 3);
        // Half of 120 by 40: children of a panel are placed from its lower left corner, unlike
        // those of the plain nodes used as holders.
        text->setPosition(60, 20);
        autoBadge_->addChild(text);
        addChild(autoBadge_, kZHeader);
    } else if (autoBadge_) {
        autoBadge_->removeFromParent();
        autoBadge_ = nullptr;
    }
}

// --- header
// ---------------------------------------------------------------------------------------

void PreviewPlayScene::drawRestLimit(int rest) {
    // Held at 0, so an overdrawn count does not show as negative.
    limitText_->setString(std::to_string(std::max(0, rest)));
    pulse(limitText_, 1.15f);
}

void PreviewPlayScene::drawScore() {
    const int current = score();
    scoreText_->setString(std::to_string(current));
    const float top = stage_.scores.size() >= 3 ? static_cast<float>(stage_.scores[2]) : 0.0f;
    if (top > 0) {
        // Drops the run towards the previous score, so quick successive scores do not pull the arc
        // to different ends.
        gauge_->stopAllActions();
        // The third threshold corresponds to 35 percent of the full circle: with 4000 as top, a
        // score of 2000 gives 17.5. Higher scores push the arc further, up to 100.
        gauge_->runAction(
            engine::ProgressTo::create(0.2f, std::min(100.0f, current / top * 35.0f)));
    }
    for (int index = 0; index < 3 && index < static_cast<int>(stage_.scores.size()); ++index) {
        // The flag lights a star once, though this runs on each score. One big score may light
        // several stars in the same pass.
        if (starShown_[index] || current < stage_.scores[index]) continue;
        starShown_[index] = true;
        engine::Node* lit = stars_[index]->childByName("lit");
        lit->runAction(engine::Sequence::create(
            {engine::ScaleTo::create(0.16f, 1.1f), engine::ScaleTo::create(0.1f, 0.78f)}));
        // Runs beside the scaling and takes equally long, 0.16 + 0.1 seconds, so the turn ends as
        // the star settles.
        lit->runAction(engine::RotateBy::create(0.26f, 360.0f));
        auto* sparkle = engine::ParticleSystem::create("particles/result/star.plist");
        sparkle->setAutoRemoveOnFinish(true);
        stars_[index]->addChild(sparkle);
        playSound(SoundPath::Star);
    }
}

// --- messages and cards
// ---------------------------------------------------------------------------

void PreviewPlayScene::showMessage(Message message, std::function<void()> done) {
    // Both tables are indexed by the Message value, so their order has to follow the enum. The
    // empty voice belongs to the shuffle banner, which has just the common sound.
    static const char* const pictures[] = {
        "images/message/nice.png", "images/message/juicy.png", "images/message/amazing.png",
        "images/message/last_bonus.png", "images/message/shuffle.png"};
    static const char* const voices[] = {SoundPath::Nice, SoundPath::Juicy, SoundPath::Amazing,
                                         SoundPath::LastBonus, nullptr};
    const int index = static_cast<int>(message);
    if (voices[index]) playSound(voices[index]);
    playSound(SoundPath::Message);
    auto* banner = engine::Sprite::create(pictures[index]);
    banner->setPosition(boardCentre() + engine::Vec2(0, 40));
    banner->setScale(0.1f);
    banner->setOpacity(0);
    messageLayer_->addChild(banner);
    // The steps add up to 0.16 + 0.08 + 0.55 + 0.25 = 1.04 seconds before done is called. The
    // callback hangs on the banner's action, so removing the banner earlier would lose it and
    // leave a waiting board without its answer.
    banner->runAction(engine::Sequence::create(
        {engine::Spawn::create(
             {engine::FadeIn::create(0.12f), engine::ScaleTo::create(0.16f, 1.25f)}),
         engine::ScaleTo::create(0.08f, 1.1f), engine::Delay::create(0.55f),
         engine::Spawn::create(
             {engine::FadeOut::create(0.25f), engine::MoveBy::create(0.25f, {0, 50})}),
         engine::Call::create([done] {
             if (done) done();
         }),
         engine::RemoveSelf::create()}));
}

// The flight takes 0.2 + 1.0 + 0.2 seconds and rises 260 units, from y 318 to 578. Then done is
// called, which is how the board learns that it may apply the item.
void PreviewPlayScene::showFairy(std::function<void()> done) {
    auto* fairy = engine::Sprite::create("images/item/item_3.png");
    fairy->setScale(1.6f);
    fairy->setOpacity(0);
    fairy->setPosition(320, 568 - 250);
    messageLayer_->addChild(fairy);
    auto* dust = engine::ParticleSystem::create("particles/miracle/colorbomb_2.plist");
    dust->setPosition(60, 40);
    fairy->addChild(dust, -1);
    // A second, endless action beside the flight; it ends when the flight's last step removes the
    // node.
    fairy->runAction(engine::RepeatForever::create(engine::Sequence::create(
        {engine::RotateTo::create(0.3f, -6.0f), engine::RotateTo::create(0.3f, 6.0f)})));
    fairy->runAction(engine::Sequence::create(
        {engine::Spawn::create(
             {engine::FadeIn::create(0.2f), engine::MoveBy::create(0.2f, {0, 100})}),
         engine::EaseSineInOut::create(engine::MoveBy::create(1.0f, {0, 60})),
         engine::Spawn::create(
             {engine::FadeOut::create(0.2f), engine::MoveBy::create(0.2f, {0, 100})}),
         engine::Call::create([done] {
             if (done) done();
         }),
         engine::RemoveSelf::create()}));
    playSound(SoundPath::Bite);
}

// Reads status_ for its wording, so it has to run after setStatus has stored an ended status. The
// score is final by then.
void PreviewPlayScene::showEndCard() {
    const bool cleared = status_ == Status::Congrats;
    playSound(cleared ? SoundPath::Congrats : SoundPath::GameOver);
    SoundManager::getInstance()->stopBgm();
    auto* layer = engine::Node::create();
    addChild(layer, kZCard);
    auto* shade = engine::LayerColor::create(engine::Rgba8(40, 10, 50, 0));
    // The shade starts fully clear and darkens, so the board does not vanish at a stroke.
    shade->runAction(engine::FadeTo::create(0.3f, 140));
    layer->addChild(shade);
    if (cleared) {
        auto* confetti = engine::ParticleSystem::create("particles/congrats/kamifubuki.plist");
        confetti->setPosition(320, 1136);
        confetti->setAutoRemoveOnFinish(true);
        layer->addChild(confetti, 2);
    }
    auto* card = engine::Node::create();
    card->setPosition(320, 600);
    layer->addChild(card, 1);
    auto* panel = makePanel({540, 440}, {kPanelTop, kPanelBottom, kPanelBorder, 44, 6});
    card->addChild(panel);

    // The preset heading is the one for Congrats, which has no case below. Its empty reason also
    // suppresses the second line.
    const char* heading = "STAGE CLEAR!";
    const char* reason = "";
    switch (status_) {
        case Status::NoMoreStep:
            heading = "OUT OF MOVES";
            reason = "no moves left";
            break;
        case Status::NoMoreTime:
            heading = "TIME'S UP";
            reason = "the time ran out";
            break;
        case Status::ExplodedBakudan:
            heading = "KABOOM!";
            reason = "a countdown bomb went off";
            break;
        case Status::GameOver:
            heading = "NO MORE MOVES";
            reason = "nothing on the board can move";
            break;
        default:
            break;
    }
    auto* title =
        makeTitle(heading, 52, cleared ? kGold : engine::Rgba8(255, 140, 170, 255), kInk, 5);
    title->setPosition(0, 160);
    card->addChild(title);
    if (*reason) {
        auto* why = makeTitle(reason, 22, kInk, kCream, 0);
        why->setPosition(0, 116);
        card->addChild(why);
    }
    // Counted from the score alone, so a failed stage can show stars too.
    const int earned = stars();
    for (int index = 0; index < 3; ++index) {
        // The stars stand at -120, 0 and 120, with the middle one 20 units higher. Positions are
        // relative to the card's centre.
        const float x = (index - 1) * 120.0f;
        const float y = index == 1 ? 40.0f : 20.0f;
        auto* empty = engine::Sprite::create("images/play/star_empty.png");
        empty->setPosition(x, y);
        empty->setScale(1.7f);
        card->addChild(empty);
        if (index >= earned) continue;
        auto* lit = engine::Sprite::create("images/play/star.png");
        lit->setPosition(x, y);
        lit->setScale(0.0f);
        card->addChild(lit);
        // The starts are staggered at 0.35, 0.6 and 0.85 seconds, each with its own sound, so the
        // stars light up one after another.
        lit->runAction(engine::Sequence::create(
            {engine::Delay::create(0.35f + 0.25f * index),
             engine::Call::create([] { playSound(SoundPath::StarResult); }),
             engine::ScaleTo::create(0.18f, 2.1f), engine::ScaleTo::create(0.1f, 1.8f)}));
    }
    auto* scoreCaption = makeTitle("SCORE", 22, kInk, kCream, 0);
    scoreCaption->setPosition(0, -62);
    card->addChild(scoreCaption);
    auto* scoreValue = makeTitle(std::to_string(score()), 56, kGold, kInk, 5);
    scoreValue->setPosition(0, -108);
    card->addChild(scoreValue);
    auto* keys =
        makeTitle(cleared ? "R  play again      N  next stage" : "R  try again      N  next stage",
                  22, kPanelBorder, kCream, 0);
    keys->setPosition(0, -180);
    card->addChild(keys);
    // Here the whole card is one node, so panel, texts and stars pop up together.
    card->setScale(0.2f);
    card->runAction(engine::Sequence::create(
        {engine::ScaleTo::create(0.16f, 1.06f), engine::ScaleTo::create(0.08f, 1.0f)}));
}

// --- delegate
// -------------------------------------------------------------------------------------

void PreviewPlayScene::didSwapBall_PlayStageNodeDelegate() {
    // Counted before the rest is worked out, so the move just made is already taken off.
    record().incrementStep();
    // Moves and seconds share one label. On a time stage the swap is still counted, but the
    // clock's number must stay.
    if (stage_.stepLimit >= 1) drawRestLimit(record().getStepLimit() - record().getStepCurrent());
}

void PreviewPlayScene::drawRestStepFromBonus_PlayStageNodeDelegate(int rest) {
    if (stage_.stepLimit >= 1) drawRestLimit(rest);
}

// Chains of 3, 4 and 5 or more bring a banner; shorter ones pass without. The empty callback means
// nothing waits for it to end.
void PreviewPlayScene::endTurn_PlayStageNodeDelegate(int chain) {
    if (chain >= 5) {
        showMessage(Message::Amazing, {});
    } else if (chain == 4) {
        showMessage(Message::Juicy, {});
    } else if (chain == 3) {
        showMessage(Message::Nice, {});
    }
}

void PreviewPlayScene::addScore_PlayStageNodeDelegate(int score) {
    // The record first, since drawScore reads the new total from there.
    record().addScore(score);
    drawScore();
}

void PreviewPlayScene::shuffleBall_PlayStageNodeDelegate() {
    playSound(SoundPath::Shuffle);
    // The board shuffles when the banner is nearly gone, so the player sees the reason before the
    // balls move.
    showMessage(Message::Shuffle, [this] { board_->doShuffle(); });
}

void PreviewPlayScene::vanishBall_PlayStageNodeDelegate(kBall::Type type, int count) {
    conditions_->countVanishBall(type, count);
}

void PreviewPlayScene::vanishJelly_PlayStageNodeDelegate() {
    // Sets the goal to what is left on the board instead of counting down, so several jellies gone
    // at once come out right.
    conditions_->setJellyConditionValue(board_->getJellyCount());
}

void PreviewPlayScene::vanishBomb_PlayStageNodeDelegate(kBomb::Type type) {
    conditions_->countVanishBomb(type);
}

void PreviewPlayScene::vanishMix_PlayStageNodeDelegate(kBomb::Type a, kBomb::Type b) {
    conditions_->countVanishMix(a, b);
}

// The board asks here whether the stage goes on. The scene's status is already changed when the
// answer is returned, and a verdict that is neither cleared nor failed changes nothing.
int PreviewPlayScene::checkGameStatus_PlayStageNodeDelegate() {
    const PlayJudge::Verdict verdict =
        PlayJudge::judge(stage_, record(), conditions_->isClear(), false);
    if (verdict.result == PlayJudge::Cleared) {
        // Not Congrats yet: update() waits for the board to reach BonusStart and decides there
        // about the bonus.
        setStatus(Status::Clear);
    } else if (verdict.result == PlayJudge::Failed) {
        // A failure with another cause than time is shown as being out of moves.
        setStatus(verdict.cause == PlayJudge::Cause::NoMoreTime ? Status::NoMoreTime
                                                                : Status::NoMoreStep);
    }
    return verdict.result;
}

void PreviewPlayScene::cannotMove_PlayStageNodeDelegate() {
    setStatus(Status::GameOver);
}

void PreviewPlayScene::explodedBakudan_PlayStageNodeDelegate() {
    // The status waits for the end of the effect, as setting it at once would put the end card
    // over the explosion.
    board_->doBakudanEffect([this] { setStatus(Status::ExplodedBakudan); });
}

void PreviewPlayScene::useItem_PlayStageNodeDelegate(kItem::Type, std::function<void()> callback) {
    // The board's callback travels through the fairy's flight and is called at its end.
    showFairy(std::move(callback));
}

void PreviewPlayScene::didUsedItem_PlayStageNodeDelegate(kItem::Type) {
    hideItemMask();
}

void PreviewPlayScene::didDecrementBakudanCount_PlayStageNodeDelegate(int count) {
    // The Extend item's moment: its slot calls for attention.
    if (count == 2) {
        itemSlots_[3]->runAction(
            engine::Repeat::create(engine::Sequence::create({engine::ScaleTo::create(0.15f, 1.2f),
                                                             engine::ScaleTo::create(0.15f, 1.0f)}),
                                   3));
    }
}

void PreviewPlayScene::didBonus_PlayStageNodeDelegate() {
    // A finger may still be down when the bonus ends. The speed is restored first, so the end card
    // plays at normal pace, and the cleared flag leaves the later release nothing to undo.
    if (ownsTimeScale_) engine::Director::shared().scheduler().setTimeScale(1.0f);
    ownsTimeScale_ = false;
    setStatus(Status::Congrats);
}

void PreviewPlayScene::flyBallToBoss_PlayStageNodeDelegate(const std::string&, engine::Vec2) {}

}  // namespace preview
