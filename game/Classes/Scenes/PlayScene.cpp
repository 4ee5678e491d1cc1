/*
 * Runs one play of a stage: it builds the screen around a board node, passes touches to the board
 * and turns the board's reports into score, limits, conditions and dialogs. setUpStage does the
 * building after the enter transition, and the condition dialog and an optional lesson then lead
 * to Playing. setStatus is the hub from there: it starts and stops the clock, writes play records
 * and opens the dialog that belongs to a status. The methods ending in _PlayStageNodeDelegate are
 * the board's way back into the scene. Steps, time and score are kept in PlayingDataManager, not
 * in the scene.
 */
#include "Scenes/PlayScene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Libs/CSLoaderManager.h"
#include "Libs/SoundManager.h"
#include "Utils/UtilLocalize.h"
#include "Utils/UtilString.h"
#include "Utils/UtilTransition.h"
#include "board/BoardSound.h"
#include "board/BoardStillNode.h"
#include "board/PlayStageNode.h"
#include "data/RemoteConfigManager.h"
#include "data/UserDataManager.h"
#include "engine/core/Actions.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/RefPtr.h"
#include "engine/core/Scene.h"
#include "engine/io/Log.h"
#include "engine/ui/LayerColor.h"
#include "engine/ui/ParticleSystem.h"
#include "engine/ui/ProgressTimer.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/Widget.h"
#include "modals/BuyItemModalLayer.h"
#include "modals/ConditionModalLayer.h"
#include "modals/MenuModalLayer.h"
#include "modals/SimpleConfirmModalLayer.h"
#include "modals/StageModalSupport.h"
#include "modals/TutorialModalLayer.h"
#include "nodes/ItemSelectNode.h"
#include "nodes/MessageNode.h"
#include "nodes/ScoreStarNode.h"
#include "nodes/StillBackdropNode.h"
#include "online/GAConst.h"
#include "online/GoogleAnalytics.h"
#include "stage/ConditionNode.h"
#include "stage/ConditionsContainerNode.h"
#include "stage/PlayRecordFiles.h"
#include "stage/PlayRules.h"
#include "stage/PlayingDataManager.h"
#include "stage/StageDataManager.h"
#include "stage/TutorialManager.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr float kPanelMoveSeconds = 0.2f;
const engine::Size kConditionBox(230, 55);

PlayingDataManager& record() {
    return *PlayingDataManager::getInstance();
}

SoundManager& sound() {
    return *SoundManager::getInstance();
}

engine::Scheduler& scheduler() {
    return engine::Director::shared().scheduler();
}

// A null node, or one that is not a text, is passed over, so callers can hand in the result of a
// search without checking it.
void setText(engine::Node* node, const std::string& text) {
    if (auto* widget = dynamic_cast<engine::Text*>(node)) widget->setString(text);
}

// Ties an item to the tutorial that introduces it; offeredItems uses the pair to decide whether
// the item may be shown yet.
struct InPlayItem {
    kItem::Type item;
    kTutorial::Type tutorial;
};

// The order matters twice: it is the order of the footer from its first slot on, and shownItemSlot
// uses a lesson's place as an index into it.
constexpr InPlayItem kInPlayItems[] = {
    {kItem::Fork, static_cast<kTutorial::Type>(6)},
    {kItem::Decoration, static_cast<kTutorial::Type>(14)},
    {kItem::Fairy, static_cast<kTutorial::Type>(16)},
};

// One flag for the whole program, handed out by reference so that setShowsDebugPanel can assign to
// it. setUpStage reads it, so a change shows from the next stage that is set up.
bool& showsDebugPanel() {
    static bool shows = false;
    return shows;
}

// Whether the tutorial is the one of this stage at the start of play.
bool tutorialBelongsTo(kTutorial::Type tutorial, int stageNo) {
    const kTutorial::Type here = TutorialManager::getType(stageNo, kTutorialPlace::Play);
    return here == tutorial;
}

// Multiplies the horizontal scales from the node up to the root: a node at 0.5 inside a parent at
// 0.8 gives 0.4. It serves nodes that are scaled evenly, as the vertical scale is not looked at.
float worldScaleOf(const engine::Node* node) {
    float scale = 1.0f;
    for (; node; node = node->parent()) scale *= node->scaleX();
    return scale;
}

}  // namespace

// Measured from the centres of two opposite corner cells, widened by half a cell on each side.
// With cells 70 wide and centres from x 40 to x 600, the area starts at 5 and is 600 - 40 + 70 =
// 630 wide. Row 0 and column 0 must be the lower left corner, or the size would come out wrong.
// Without a board the area is empty.
engine::Rect PlayScene::boardArea() const {
    if (!stageNode_) return {};
    const engine::Size cell = stageNode_->getCellSize();
    const engine::Vec2 first = stageNode_->toWorldSpace(stageNode_->getBallPosition(0, 0));
    const engine::Vec2 last = stageNode_->toWorldSpace(
        stageNode_->getBallPosition(stageNode_->rows() - 1, stageNode_->columns() - 1));
    return engine::Rect(first.x - cell.width / 2, first.y - cell.height / 2,
                        last.x - first.x + cell.width, last.y - first.y + cell.height);
}

bool PlayScene::isOnBoard(engine::Vec2 worldPoint) const {
    return stageNode_ && boardArea().contains(worldPoint);
}

// --- creation -----------------------------------------------------------------------------------

engine::Scene* PlayScene::createScene(int stageNo) {
    // The layout contains nodes of these types, so their readers have to be registered before it
    // is loaded.
    ConditionNode::registerReader();
    ItemSelectNode::registerReader();
    ScoreStarNode::registerReader();
    engine::LayoutLoader::registerReader(ReaderName, [] { return PlayScene::create(); });
    engine::Node* root = CSLoaderManager::loadCsb(LayoutFile, true);
    // The cast yields null both for a layout that did not load and for one whose root is another
    // type, so one check covers both.
    auto* play = dynamic_cast<PlayScene*>(root);
    if (!play) {
        engine::Log::error("%s: the play scene's layout cannot be loaded", LayoutFile);
        return nullptr;
    }
    // The stage number has to be in place before the scene is shown, since setUpStage builds
    // everything from it.
    play->setStageNo(stageNo);
    engine::Scene* scene = engine::Scene::create();
    scene->addChild(play);
    return scene;
}

PlayScene* PlayScene::create() {
    return engine::createRef<PlayScene>();
}

// The board may be held elsewhere a little longer than this scene, so it must stop reporting here.
// The listeners capture a plain pointer to the scene and have to go for the same reason.
PlayScene::~PlayScene() {
    if (stageNode_) stageNode_->setDelegate(nullptr);
    removeZenoListeners();
    auto& events = engine::Director::shared().eventDispatcher();
    if (coinListener_) events.removeListener(coinListener_);
    if (interstitialListener_) events.removeListener(interstitialListener_);
}

// The sound callbacks set here capture nothing of the scene, so they stay valid after it is gone.
// The status starts at None, which is what lets onEnterTransitionFinished set up the stage.
bool PlayScene::init() {
    if (!BaseScene::init()) return false;
    status_ = None;
    // The area's picture covers the whole screen: the white of the base layer would only be
    // painted over in every frame.
    setOpacity(0);
    // The board's sounds are the play scene's to give a voice.
    BoardSound::setPlayer(
        {[](const std::string& file) { SoundManager::getInstance()->playSoundEffect(file); },
         [](int combo) { SoundManager::getInstance()->playSoundEffectVanishBall(combo); }});
    // Leaving the app in the middle of a play costs the life the play would have cost.
    UserDataManager::getInstance()->setNeedUseHeartAtLaunch(true);
    return true;
}

void PlayScene::setShowsDebugPanel(bool shows) {
    showsDebugPanel() = shows;
}

std::string PlayScene::getBackgroundPicture(int stageNo) {
    // A stage beyond the installed areas still shows the first area's sky.
    const int mapNo = std::max(1, StageDataManager::getMapNoFromStageNo(stageNo));
    return "images/map/" + std::to_string(mapNo) + "/bg.jpg";
}

// Tells which boss a stage has, 0 for none. Every 25th stage has one: 25, 75 and 125 give 1, while
// the multiples of 50 count up from 2, so 50 gives 2 and 200 gives 5. From 250 on they begin again
// at 2, and 300 gives 3.
int PlayScene::getBossNo(int stageNo) {
    if (stageNo < 25 || stageNo % 25 != 0) return 0;
    if (stageNo % 50 != 0) return 1;
    const int m = stageNo / 50;
    return m < 5 ? m + 1 : m - 3;
}

std::vector<kItem::Type> PlayScene::offeredItems(int stageNo) {
    std::vector<kItem::Type> items;
    for (const InPlayItem& entry : kInPlayItems) {
        // An item counts as met when its tutorial is cleared, or when this very stage is the one
        // that teaches it. The second case matters because the lesson is not cleared yet when the
        // footer is built.
        if (tutorialBelongsTo(entry.tutorial, stageNo) || TutorialManager::isClear(entry.tutorial))
            items.push_back(entry.item);
    }
    return items;
}

int PlayScene::shownItemSlot(kTutorial::Type tutorial) const {
    // The lesson names the item's place among all three; the footer leaves out the items the
    // player has not met yet, so the item may sit further left.
    const int place = TutorialManager::getItemFingerSlot(tutorial);
    // Also keeps the index below inside the table. The caller takes -1 to mean that there is no
    // item to point at.
    if (place < 0 || place >= static_cast<int>(std::size(kInPlayItems))) return -1;
    const std::vector<kItem::Type> shown = offeredItems(stageNo_);
    const auto found = std::find(shown.begin(), shown.end(), kInPlayItems[place].item);
    // If Fork is not offered but Decoration is, Decoration has place 1 in the table and slot 0 in
    // the footer.
    return found == shown.end() ? -1 : static_cast<int>(found - shown.begin());
}

engine::Node* PlayScene::layoutChild(const std::string& path) const {
    return findDescendant(path);
}

// --- entering
// -------------------------------------------------------------------------------------

void PlayScene::onEnter() {
    BaseScene::onEnter();
    // The scene can enter again after it has been set up; a second cover would then stay on top,
    // since only setUpStage fades one out.
    if (enteredOnce_) return;
    enteredOnce_ = true;
    auto* cover = engine::LayerColor::create(engine::Rgba8(0, 0, 0, 255), visibleSize_.width,
                                             visibleSize_.height);
    // The screen stays black during the transition, so the player does not see the layout before
    // the board and the header are filled in.
    addChild(cover, kModalZOrder);
    cover_ = cover;
}

void PlayScene::onEnterTransitionFinished() {
    BaseScene::onEnterTransitionFinished();
    // After a completed setup the status is no longer None, so entering again does not build a
    // second board.
    if (status_ == None) setUpStage();
}

void PlayScene::onExit() {
    stopTimerToTimeLimit();
    // The time scale belongs to the shared scheduler, so a speed-up left on would carry over into
    // the next scene.
    resetTimeScale();
    BaseScene::onExit();
}

void PlayScene::setUpStage() {
    sound().pauseBgm();
    UserDataManager* profile = UserDataManager::getInstance();
    profile->incrementCount(UserDataManagerCountKey::Play);
    // The stage data comes before the rest of the setup, because the header, the conditions and
    // the choice between steps and time all depend on it.
    stageData_ = StageDataManager::readStageData(stageNo_);
    if (!stageData_.isValid()) {
        // The stage dialog showed this stage, so its file was there; should it have gone
        // since, the player goes back to the map rather than look at an empty board.
        engine::Log::error("PlayScene: stage %d cannot be read", stageNo_);
        goToWorldMap();
        return;
    }
    drawScore(0);
    if (auto* bg = dynamic_cast<engine::Sprite*>(layoutChild("bg")))
        bg->setTexture(getBackgroundPicture(stageNo_));

    engine::Node* container = layoutChild("container_stage");
    if (engine::Node* dummy = container ? container->childByName("dummy") : nullptr)
        dummy->removeFromParent();
    stageNode_ = PlayStageNode::create(stageNo_);
    if (!stageNode_ || !container) {
        engine::Log::error("PlayScene: the board of stage %d cannot be built", stageNo_);
        goToWorldMap();
        return;
    }
    stageNode_->setPosition(0, 0);
    // From here on the board can report to this scene. The destructor takes the link away again.
    stageNode_->setDelegate(this);
    container->addChild(stageNode_);
    // The board has to hang in its container by now, because baking works out its place on the
    // screen.
    bakeStillParts();

    engine::Node* arms = layoutChild("container_boss_arm");
    if (getBossNo(stageNo_) != 0) {
        setUpBoss();
        if (arms) arms->setVisible(true);
    } else if (arms) {
        arms->setVisible(false);
    }
    setUpHeader();
    setUpFooter();
    if (engine::Node* debug = layoutChild("debug")) debug->setVisible(showsDebugPanel());

    // The first coin spending of the play is the one analytics hears about.
    coinListener_ = engine::Director::shared().eventDispatcher().addCustomListener(
        UserDataManagerNotificationKey::DidChangeCoin, [this](const engine::CustomEvent&) {
            engine::Director::shared().eventDispatcher().removeListener(coinListener_);
            coinListener_ = 0;
            GoogleAnalytics::trackEvent(GAEventCategory::UseCoin, GAEventAction::UseCoin,
                                        GAEventLabel::Stage(stageNo_), 0);
        });
    installTouchListener();
    GoogleAnalytics::trackView(GAScreen::Stage(stageNo_));

    setStatus(ShowCondition);
    // The cover goes last, when the screen behind it is complete. The node removes itself after
    // fading, so the member is cleared first and does not keep a stale pointer.
    if (cover_) {
        engine::Node* cover = cover_;
        cover_ = nullptr;
        cover->runAction(engine::Sequence::create(
            {engine::FadeOut::create(0.2f), engine::RemoveSelf::create()}));
    }
}

void PlayScene::bakeStillParts() {
    // In a window the parts that never move are drawn once: the area's sky and the board's tray
    // into one picture of the screen, the board's tiles and frame (with what lies behind them)
    // into another that shakes with the board. The sky's picture leaves out what the board's
    // always covers. Headless, everything draws as it stands.
    auto* backdrop = StillBackdropNode::create();
    std::vector<std::string> stills = {"bg", "board_tray"};
    // A boss peeks out from behind the header's panel: there the panels stay live above it.
    if (getBossNo(stageNo_) == 0) stills.insert(stills.end(), {"bg_header", "bg_footer"});
    for (const std::string& name : stills) {
        engine::Node* still = layoutChild(name);
        if (!still || !still->parent()) continue;
        // Taking the node from its parent may drop the last reference to it; this one keeps it
        // alive until the backdrop holds it.
        engine::RefPtr<engine::Node> keep(still);
        // The position is converted while the old parent is still known, so that the part keeps
        // its place on the screen under its new parent.
        still->setPosition(toNodeSpace(still->parent()->toWorldSpace(still->position())));
        still->removeFromParent();
        backdrop->content()->addChild(still);
    }
    addChild(backdrop, -1);
    auto* board = BoardStillNode::create(stageNode_, backdrop->content());
    stageNode_->addChild(board, -1);
    // The board shakes by a few points when bombs go off; the hole stays inside its reach.
    constexpr float kShake = 4.0f;
    // The hole is the board's area drawn in by 4 points on every side: a width of 630 leaves 622,
    // starting 4 points further right.
    engine::Rect hole = board->area();
    hole.origin = stageNode_->toWorldSpace(hole.origin) + engine::Vec2(kShake, kShake);
    hole.size = engine::Size(hole.size.width - 2 * kShake, hole.size.height - 2 * kShake);
    backdrop->setHole(hole);
}

void PlayScene::setUpHeader() {
    engine::Node* header = layoutChild("header");
    if (!header) return;
    // A step limit below 1 marks a stage played against the clock. setStatus and the step reports
    // use the same test, so all of them have to change together.
    const bool timeStage = stageData_.stepLimit < 1;
    if (timeStage)
        setText(header->findDescendant("text_title"), UtilLocalize::getString("label_time"));
    setText(header->findDescendant("text_stage"),
            UtilString::fillNumbers(UtilLocalize::getString("label_stage_number"), {stageNo_}));
    drawRestLimit(timeStage ? stageData_.timeLimit : stageData_.stepLimit);

    if (engine::Node* holder = header->findDescendant("container_condition")) {
        conditionsNode_ = ConditionsContainerNode::create(stageData_.conditions, kConditionBox);
        conditionsNode_->setPosition(0, -1);
        holder->addChild(conditionsNode_);
    }
    engine::Node* backGauge = header->findDescendant("bg_gauge");
    if (backGauge) {
        // The ring is optional: without bg_gauge in the layout gauge_ stays null, and
        // addScore_PlayStageNodeDelegate then leaves it alone.
        gauge_ = engine::ProgressTimer::create(engine::Sprite::create("images/play/gauge.png"));
        gauge_->setType(engine::ProgressTimer::Type::Radial);
        gauge_->setReverseDirection(true);
        gauge_->setRotation(-163.0f);
        gauge_->setPercentage(0.0f);
        const engine::Size size = backGauge->contentSize();
        gauge_->setPosition(size.width / 2, size.height / 2);
        backGauge->addChild(gauge_);
    }
    // The gauge's picture may be drawn smaller than it is; the stars follow the drawn ring.
    const float radius =
        backGauge ? backGauge->contentSize().width * backGauge->scaleX() / 2 - 15.0f : 0.0f;
    const auto& scores = stageData_.scores;
    // The third score is the full mark. A missing or zero one is replaced by 1, so the division
    // below cannot be by zero.
    const float top = scores.size() >= 3 && scores[2] > 0 ? static_cast<float>(scores[2]) : 1.0f;
    for (int k = 0; k < 3; ++k) {
        auto* star = header->findDescendant<ScoreStarNode>("star_" + std::to_string(k));
        if (!star) continue;
        // The particles wait here until the star is earned; addScore_PlayStageNodeDelegate sets
        // them off.
        if (auto* particle = star->findDescendant<engine::ParticleSystem>("particle"))
            particle->stopSystem();
        const float threshold =
            k < static_cast<int>(scores.size()) ? static_cast<float>(scores[k]) : top;
        // Spreads the stars over an arc from -100 degrees for a score of 0 to 15 degrees for the
        // full mark. A threshold at half the mark lies at 0.5 x 115 - 100 = -42.5 degrees. The
        // factor pi / 180 turns that into radians for cos and sin.
        const double angle = (threshold / top * 115.0 - 100.0) * kPi / 180.0;
        // The offset is added to the star's place in the layout, so that place has to be the
        // centre of the ring.
        star->setPosition(star->position() +
                          engine::Vec2(static_cast<float>(radius * std::cos(angle)),
                                       static_cast<float>(radius * std::sin(angle))));
        scoreStars_.push_back(star);
    }
}

void PlayScene::setUpFooter() {
    engine::Node* footer = layoutChild("footer");
    if (!footer) return;
    stage_modal::onClick(footer, "btn_pause", [this] { onClickPause(); });

    const std::vector<kItem::Type> offered = offeredItems(stageNo_);
    UserDataManager* profile = UserDataManager::getInstance();
    // What every item button needs, the three in the footer and the one in the separate panel: not
    // in use at first, a tap to use it, a tap to buy more, and a place in itemNodes_.
    auto wire = [this](ItemSelectNode* node) {
        node->setUse(false);
        node->setOnClick([this](ItemSelectNode* tapped) { onClickSelectItemNode(tapped); });
        node->setOnClickBuy(
            [this](ItemSelectNode* tapped) { showBuyItemModal(tapped->getItemType()); });
        itemNodes_.push_back(node);
    };
    for (int k = 0; k < 3; ++k) {
        auto* node = footer->findDescendant<ItemSelectNode>("item_" + std::to_string(k));
        if (!node) continue;
        // The offered items fill the slots from the first on without gaps, and the slots left over
        // are hidden. A player with two items sees slots 0 and 1.
        if (k >= static_cast<int>(offered.size())) {
            node->setVisible(false);
            continue;
        }
        node->setItemType(offered[k], profile->getHasItemCount(offered[k]));
        wire(node);
    }
    itemBakudanContainer_ = footer->findDescendant("item_bakudan");
    if (itemBakudanContainer_) {
        // Extend is not among the footer's offers. It has a panel of its own, which starts hidden
        // and slides in when didDecrementBakudanCount_PlayStageNodeDelegate asks for it.
        if (auto* node = itemBakudanContainer_->findDescendant<ItemSelectNode>("item")) {
            node->setItemType(kItem::Extend, profile->getHasItemCount(kItem::Extend));
            wire(node);
        }
        hideItemBakudanContainer(false);
    }
}

void PlayScene::installTouchListener() {
    engine::Node* container = layoutChild("container_stage");
    if (!container) return;
    auto* touches = engine::TouchListener::create();
    touches->setSwallowTouches(true);
    touches->onBegan = [this](const engine::Touch& touch) {
        // Without a board the touch is refused, so it is not swallowed either.
        if (!stageNode_) return false;
        // While the closing bonus plays, a held finger plays it three times faster.
        if (status_ == Clear) {
            scheduler().setTimeScale(3.0f);
            // Remembers that the speed was changed here, so resetTimeScale does not undo a scale
            // set by somebody else.
            ownsTimeScale_ = true;
        }
        stageNode_->onBeginDragBall(touch.location());
        return true;
    };
    touches->onMoved = [this](const engine::Touch& touch) {
        if (stageNode_) stageNode_->onDraggingBall(touch.location());
    };
    auto ended = [this](const engine::Touch& touch) {
        if (stageNode_) {
            // A mouse click has no movement where a finger on glass always has some: an item
            // waiting for its target takes the click's point as the finger's last move.
            const PlayStageNode::kStatus aiming = stageNode_->getStatus();
            if (aiming == PlayStageNode::TargetFork || aiming == PlayStageNode::TargetDecoration)
                stageNode_->onDraggingBall(touch.location());
            stageNode_->onEndDragBall();
        }
        resetTimeScale();
    };
    // A cancelled touch ends like a lifted finger; otherwise the board would keep a drag that no
    // finger holds and the bonus would stay fast.
    touches->onEnded = ended;
    touches->onCancelled = ended;
    engine::Director::shared().eventDispatcher().addTouchListener(touches, container);
}

// Does nothing unless this scene changed the speed, so it can be called at the end of each touch,
// on leaving and after the bonus without a check.
void PlayScene::resetTimeScale() {
    if (ownsTimeScale_) scheduler().setTimeScale(1.0f);
    ownsTimeScale_ = false;
}

// --- the debug panel
// ----------------------------------------------------------------------------------

engine::Widget::ClickCallback PlayScene::onLocateClickCallback(const std::string& callbackName) {
    // Matches the callback names written in the layout to methods of this scene. An unknown name
    // gets an empty callback.
    if (callbackName == "onClickAutoPlay") return [this](engine::Widget*) { onClickAutoPlay(); };
    if (callbackName == "onClickNextStage") return [this](engine::Widget*) { onClickNextStage(); };
    return {};
}

void PlayScene::onClickAutoPlay() {
    if (!stageNode_) return;
    const bool on = !record().getIsAutoPlay();
    record().setIsAutoPlay(on);
    // Hints are for a player at work, so they are allowed exactly when the automatic play is off.
    record().setCanHint(!on);
    // Outside Playing, or while the board is busy, only the flags change. An idle board has to be
    // told at once, since nothing else would set it going.
    if (status_ != Playing || stageNode_->getStatus() != PlayStageNode::Idle) return;
    if (on) {
        stageNode_->stopHintAnimation();
        stageNode_->debug_doAutoPlay();
    } else {
        stageNode_->startHintAnimation();
    }
}

void PlayScene::onClickNextStage() {
    const int next = stageNo_ + 1;
    // At the last stage there is no data for the next one, and the tap does nothing.
    if (!StageDataManager::isExistStageData(next)) return;
    record().setStageNo(next);
    UtilTransition::fade(createScene(next));
}

// --- status and play
// --------------------------------------------------------------------------------

void PlayScene::startPlay() {
    // The music starts here, after the condition dialog, having been paused in setUpStage.
    sound().playBgm(SoundPath::Bgm);
    const kTutorial::Type tutorial = TutorialManager::getType(stageNo_, kTutorialPlace::Play);
    if (tutorial == kTutorial::None) {
        startPlayAfterTutorial();
        return;
    }
    TutorialModalLayer* lesson = TutorialModalLayer::create(tutorial);
    if (!lesson) {
        // A lesson that cannot be built counts as cleared, and the play starts without it rather
        // than wait for a dialog that will not come.
        TutorialManager::setClear(tutorial);
        startPlayAfterTutorial();
        return;
    }
    lesson->setOnClick([this, tutorial] {
        auto cleared = [tutorial] { TutorialManager::setClear(tutorial); };
        // Two cells mean a finger moving from one to the other, a slot of 0 or more means a finger
        // on that item, and with neither the lesson is cleared at once. In the first two cases
        // clearing is left to the finger's callback.
        const std::vector<Cell> cells = TutorialManager::getMoveFingerCells(tutorial);
        const int slot = shownItemSlot(tutorial);
        if (cells.size() == 2) {
            showTutorialCellFinger(cells[0], cells[1], cleared);
        } else if (slot >= 0) {
            showTutoriarlItemFinger(slot, cleared);
        } else {
            cleared();
        }
        // The play does not wait for the finger: it starts as soon as the lesson is closed.
        startPlayAfterTutorial();
    });
    addChild(lesson, kModalZOrder);
    lesson->show();
}

void PlayScene::startPlayAfterTutorial() {
    // The status comes first, so that whatever the board reports while it starts meets a scene
    // that is already Playing.
    setStatus(Playing);
    if (stageNode_) stageNode_->startPlay();
}

void PlayScene::setStatus(kStatus status) {
    // Setting the current status again does nothing, so a repeated report cannot open a second
    // dialog or write a second record.
    if (status == status_) return;
    status_ = status;
    if (status == Playing) {
        // Coming back from Pause passes through here as well, which is how the clock starts again.
        if (stageData_.stepLimit < 1) startTimerToTimeLimit();
        return;
    }
    // Every status other than Playing stops the clock, so no time runs behind a dialog.
    stopTimerToTimeLimit();
    // A play given up when a continue is offered keeps the record of where it stopped, so only
    // the board's own game over (no move and no shuffle) writes one as it ends.
    switch (status) {
        case Congrats:
            writePlayRecord("cleared");
            break;
        case NoMoreStep:
            writePlayRecord("noMoreStep");
            break;
        case NoMoreTime:
            writePlayRecord("noMoreTime");
            break;
        case ExplodedBakudan:
            writePlayRecord("explodedBakudan");
            break;
        default:
            break;
    }
    switch (status) {
        case ShowCondition:
            showConditionModal();
            break;
        case Clear:
            // The stage is won: quitting from here on (bonus, congratulations) must not cost a
            // life.
            UserDataManager::getInstance()->setNeedUseHeartAtLaunch(false);
            showBonusNode();
            break;
        case Congrats:
            showCongratModal();
            break;
        case ClearResult:
            showClearModal();
            break;
        case GameOver:
            showGameOverModal();
            break;
        case NoMoreStep:
        case NoMoreTime:
        case ExplodedBakudan: {
            // The time can run out while an item still waits for its target, so the mask has to go
            // before the offer to continue appears.
            removeStageMask();
            const char* message = status == NoMoreStep   ? "no_more_step"
                                  : status == NoMoreTime ? "no_more_time"
                                                         : "will_exploded_bakudan";
            using Type = ContinueModalLayer::kBtnType;
            const Type scratch = status == NoMoreStep   ? Type::ScratchStep
                                 : status == NoMoreTime ? Type::ScratchTime
                                                        : Type::ScratchBakudan;
            const Type plain = status == NoMoreStep   ? Type::Step
                               : status == NoMoreTime ? Type::Time
                                                      : Type::Bakudan;
            GoogleAnalytics::trackView(GAScreen::Continue);
            // Each kind of failure offers two ways to go on, the scratch one first, both matching
            // what ran out.
            showContinueModal(UtilLocalize::getString(message), {{scratch, 0}, {plain, 0}});
            break;
        }
        default:
            break;
    }
}

// Completes a copy of the board's record with the result and the stars earned by the current
// score. The JSON text stays in playRecordText_, and write is given playRecordPath_ to fill in.
// Without a board nothing is written.
void PlayScene::writePlayRecord(const char* result) {
    if (!stageNode_) return;
    PlayRecord playRecord = stageNode_->playRecord();
    playRecord.end = stageNode_->playEnd(
        result, PlayJudge::starCount(stageData_.scores, record().getScoreCurrent()));
    playRecordText_ = playRecord.toJson();
    PlayRecordFiles::write(playRecord, &playRecordPath_);
}

void PlayScene::showConditionModal() {
    sound().playSoundEffect(SoundPath::ShowModal);
    ConditionModalLayer* mission = ConditionModalLayer::create(stageData_.conditions);
    // The play normally starts when the dialog has gone. Without a dialog it must start here, or
    // the scene would stay in ShowCondition.
    if (!mission) {
        startPlay();
        return;
    }
    mission->setDidHide([this] { startPlay(); });
    addChild(mission, kModalZOrder);
    mission->show();
}

// The step count goes up with each swap on both kinds of stage, so this also holds where only the
// time is limited. retire uses it to tell whether a heart is due.
bool PlayScene::hasSwapped() const {
    return record().getStepCurrent() > 0;
}

// --- the one-second timer
// -----------------------------------------------------------------------------

void PlayScene::startTimerToTimeLimit() {
    // The flag keeps the timer from being scheduled twice, which would count two seconds for each
    // one. The time already played lives in the record and so survives a stop and a new start.
    if (isTimerRunning_) return;
    isTimerRunning_ = true;
    schedule("time_limit", 1.0f, [this](float dt) { scheduleSecond(dt); });
}

void PlayScene::stopTimerToTimeLimit() {
    if (!isTimerRunning_) return;
    isTimerRunning_ = false;
    unschedule("time_limit");
}

void PlayScene::scheduleSecond(float) {
    record().incrementTime();
    // The rest is worked out anew from the record each second: with a limit of 60, the 59th call
    // shows 1, and the 60th shows 0 and tells the board that the time is up.
    int rest = stageData_.timeLimit - record().getTimeCurrent();
    if (rest < 1) rest = 0;
    drawRestLimit(rest);
    if (status_ == Playing && rest < 1 && stageNode_) {
        // True only for the length of the call, so code reached through timeIsLimit can tell that
        // the clock asked for the verdict.
        judgingTimeLimit_ = true;
        stageNode_->timeIsLimit();
        judgingTimeLimit_ = false;
    }
}

// --- header
// -------------------------------------------------------------------------------------------

void PlayScene::drawScore(int score) {
    setText(layoutChild("text_score"), std::to_string(score));
}

void PlayScene::drawRestLimit(int rest) {
    // The same text shows steps or seconds, depending on the stage. A rest below zero is shown as
    // 0.
    setText(layoutChild("text_steps"), std::to_string(std::max(0, rest)));
}

// --- items
// ------------------------------------------------------------------------------------------

void PlayScene::onClickSelectItemNode(ItemSelectNode* node) {
    // Taps are ignored while a dialog is open or the board is still moving, because an item used
    // then would meet a board in between two states.
    if (status_ != Playing || !stageNode_ || !stageNode_->canUserInteraction()) return;
    // Fairy and Extend act at once. Fork and Decoration need a target on the board, so they darken
    // the rest of the screen and wait for one.
    switch (node->getItemType()) {
        case kItem::Fairy:
            stageNode_->useItem(kItem::Fairy);
            break;
        case kItem::Extend:
            hideItemBakudanContainer(true);
            stageNode_->useItem(kItem::Extend);
            break;
        case kItem::Fork:
        case kItem::Decoration:
            // While a mask is up an item is already waiting for its target, and a second choice is
            // ignored.
            if (layoutChild("container_stage_mask") &&
                layoutChild("container_stage_mask")->childByName(StageMaskName))
                return;
            showStageMask(node);
            stageNode_->useItem(node->getItemType());
            break;
        default:
            break;
    }
}

void PlayScene::showStageMask(ItemSelectNode* node) {
    engine::Node* holder = layoutChild("container_stage_mask");
    if (!holder) return;
    // Everything but the board darkens: four bands around it, laid out in screen space.
    auto* mask = engine::Node::create();
    mask->setName(StageMaskName);
    // Puts the mask's origin on the screen's lower left corner, so the bands and the board's area
    // can be used in screen coordinates as they are.
    mask->setPosition(holder->toNodeSpace(engine::Vec2(0, 0)));
    holder->addChild(mask);
    const engine::Rect board = boardArea();
    const float left = board.origin.x, right = board.origin.x + board.size.width;
    const float bottom = board.origin.y, top = board.origin.y + board.size.height;
    // Top, bottom, left and right of the board, without overlap, so no part is darkened twice. On
    // a screen of 640 x 960 with a board of 630 x 630 at (5, 200), the top band is 130 high, the
    // bottom one 200, and the side bands are 5 wide each.
    const engine::Rect bands[] = {
        {0, top, visibleSize_.width, visibleSize_.height - top},
        {0, 0, visibleSize_.width, bottom},
        {0, bottom, left, top - bottom},
        {right, bottom, visibleSize_.width - right, top - bottom},
    };
    for (const engine::Rect& band : bands) {
        // A board that reaches the edge of the screen leaves no band on that side.
        if (band.size.width <= 0 || band.size.height <= 0) continue;
        auto* shade = engine::LayerColor::create(engine::Rgba8(0, 0, 0, 160), band.size.width,
                                                 band.size.height);
        shade->setPosition(band.origin);
        mask->addChild(shade);
    }
    // Touches on the board still reach it (the item takes its target from there); the mask
    // keeps everything else quiet.
    auto* blocker = engine::TouchListener::create();
    blocker->setSwallowTouches(true);
    // Touches off the board are claimed and swallowed; one on the board is refused here and
    // travels on to the board's own listener.
    blocker->onBegan = [this](const engine::Touch& touch) { return !isOnBoard(touch.location()); };
    engine::Director::shared().eventDispatcher().addTouchListener(blocker, mask);

    // The real button lies under the shade, so a copy with the same item, count, size and place is
    // put above it. Tapping the copy takes the choice back.
    ItemSelectNode* copy = ItemSelectNode::createWithCsb();
    if (!copy) return;
    copy->setItemType(node->getItemType(), node->getHasCount());
    copy->setUse(true);
    copy->setScale(worldScaleOf(node));
    copy->setPosition(mask->toNodeSpace(node->worldPosition()));
    copy->setOnClick([this](ItemSelectNode*) {
        // The board has to forget the waiting item as well; taking away only the mask would leave
        // it looking for a target.
        if (stageNode_) stageNode_->cancelUseItem();
        removeStageMask();
    });
    copy->setOnClickBuy([this](ItemSelectNode*) {
        if (stageNode_) stageNode_->cancelUseItem();
        removeStageMask();
    });
    mask->addChild(copy);
}

void PlayScene::removeStageMask() {
    engine::Node* holder = layoutChild("container_stage_mask");
    // Without a mask nothing happens, so the callers need not know whether an item was waiting.
    if (engine::Node* mask = holder ? holder->childByName(StageMaskName) : nullptr)
        mask->removeFromParent();
}

void PlayScene::showBuyItemModal(kItem::Type item) {
    BuyItemModalLayer* dialog = BuyItemModalLayer::create(item);
    if (!dialog) return;
    dialog->setOnNeedShowShop([this] { showShopModalLayer(); });
    addChild(dialog, kModalZOrder);
    dialog->show();
}

void PlayScene::showItemBakudanContainer(bool animated) {
    if (!itemBakudanContainer_) return;
    const float width = itemBakudanContainer_->contentSize().width;
    // Centres a panel whose origin is its left edge: 300 wide on a screen of 640, it goes to x
    // 170.
    const engine::Vec2 target((visibleSize_.width - width) / 2,
                              itemBakudanContainer_->position().y);
    // A move still under way would pull the panel on towards its old target, so it is stopped
    // before the new one starts.
    itemBakudanContainer_->stopAllActions();
    if (animated) {
        itemBakudanContainer_->runAction(engine::MoveTo::create(kPanelMoveSeconds, target));
    } else {
        itemBakudanContainer_->setPosition(target);
    }
}

void PlayScene::hideItemBakudanContainer(bool animated) {
    if (!itemBakudanContainer_) return;
    const float width = itemBakudanContainer_->contentSize().width;
    // One panel width to the right of the shown place. A panel as wide as a screen of 640 moves
    // from x 0 to x 640, just past the right edge.
    const engine::Vec2 target((visibleSize_.width + width) / 2,
                              itemBakudanContainer_->position().y);
    itemBakudanContainer_->stopAllActions();
    if (animated) {
        itemBakudanContainer_->runAction(engine::MoveTo::create(kPanelMoveSeconds, target));
    } else {
        itemBakudanContainer_->setPosition(target);
    }
}

// --- pause and retire
// --------------------------------------------------------------------------------

void PlayScene::onClickPause() {
    if (status_ != Playing || !stageNode_ || !stageNode_->canUserInteraction()) return;
    // Set before the menu is built, so the clock stands still from the moment of the tap.
    setStatus(Pause);
    engine::Node* button = layoutChild("btn_pause");
    const engine::Vec2 anchor = button ? button->worldPosition() : engine::Vec2(60, 60);
    MenuModalLayer* menu =
        MenuModalLayer::create(anchor, "images/play/btn_pause.png", {"images/menu/btn_exit.png"});
    // Without a menu there would be no way out of Pause, so the play goes on.
    if (!menu) {
        setStatus(Playing);
        return;
    }
    menu->setOnSelectHelp([this](MenuModalLayer*) { showHelpModalLayer(); });
    // The play resumes only when the menu has finished hiding, so the clock does not run behind
    // it. Leaving waits in the same way.
    menu->setOnSelectClose(
        [this](MenuModalLayer* layer) { layer->hide([this] { setStatus(Playing); }); });
    menu->setOnSelectExtra(
        [this](MenuModalLayer* layer, int) { layer->hide([this] { retire(); }); });
    addChild(menu, kModalZOrder);
    menu->show(nullptr);
}

void PlayScene::retire() {
    if (!hasSwapped()) {
        // Nothing was played, so nothing is due: the flag set at the start must not charge later.
        UserDataManager::getInstance()->setNeedUseHeartAtLaunch(false);
        goToWorldMap();
        return;
    }
    SimpleConfirmModalLayer* confirm =
        SimpleConfirmModalLayer::create(UtilLocalize::getString("confirm_retire"),
                                        SimpleConfirmModalLayer::Yes, SimpleConfirmModalLayer::No);
    // If the question cannot be asked, the play resumes and no heart is taken.
    if (!confirm) {
        setStatus(Playing);
        return;
    }
    confirm->setOnClickPositive([this] {
        UserDataManager* profile = UserDataManager::getInstance();
        // The heart is paid here and the launch flag is lowered with it; left up, it would charge
        // the same play again at the next launch.
        profile->useHasHeart(false);
        profile->setNeedUseHeartAtLaunch(false);
        goToWorldMap();
    });
    // Saying no goes back to the play, not to a paused screen with no menu.
    confirm->setOnClickNegative([this] { setStatus(Playing); });
    addChild(confirm, kModalZOrder);
    confirm->show();
}

void PlayScene::goToWorldMap() {
    BaseScene::replaceWorldMapScene();
}

// --- banners
// -----------------------------------------------------------------------------------------

void PlayScene::showMessage(int type, std::function<void()> didHide) {
    MessageNode* banner = MessageNode::create(static_cast<MessageNode::kType>(type));
    if (!banner) {
        // The callback has to run even without a banner: the shuffle waits for it, and the board
        // would stand still otherwise.
        if (didHide) didHide();
        return;
    }
    banner->setPosition(visibleSize_.width / 2, visibleSize_.height / 2);
    banner->setDidHide(std::move(didHide));
    // One depth below the dialogs, so a banner does not cover one that opens meanwhile.
    addChild(banner, kModalZOrder - 1);
    banner->show();
}

// --- the board's reports
// -------------------------------------------------------------------------------

void PlayScene::didSwapBall_PlayStageNodeDelegate() {
    // The step is counted before the rest is drawn: with a limit of 20, the first swap shows 19.
    // On a timed stage the count still goes up, but the text is left to the clock.
    record().incrementStep();
    if (stageData_.stepLimit >= 1) drawRestLimit(stageData_.stepLimit - record().getStepCurrent());
}

void PlayScene::drawRestStepFromBonus_PlayStageNodeDelegate(int rest) {
    // During the bonus the board says how many steps are left; the record's own count is not
    // touched.
    if (stageData_.stepLimit >= 1) drawRestLimit(rest);
}

void PlayScene::endTurn_PlayStageNodeDelegate(int chain) {
    // Chains of 5 or more, 4 and 3 each have their own banner, and shorter ones pass in silence.
    // No callback is given, since nothing waits for these banners.
    if (chain >= 5) {
        showMessage(static_cast<int>(MessageNode::kType::Amazing), nullptr);
    } else if (chain == 4) {
        showMessage(static_cast<int>(MessageNode::kType::Juicy), nullptr);
    } else if (chain == 3) {
        showMessage(static_cast<int>(MessageNode::kType::Nice), nullptr);
    }
}

void PlayScene::addScore_PlayStageNodeDelegate(int n) {
    record().addScore(n);
    const int score = record().getScoreCurrent();
    drawScore(score);
    const auto& scores = stageData_.scores;
    if (gauge_ && scores.size() >= 3 && scores[2] > 0) {
        // Scores can come faster than the gauge moves, so the sweep still under way is stopped and
        // a new one starts from where it stands.
        gauge_->stopAllActions();
        // 35 percent of the circle is the mark for the third score: with a third score of 10000,
        // 5000 points move the gauge to 17.5.
        gauge_->runAction(engine::ProgressTo::create(
            0.2f, static_cast<float>(score) / static_cast<float>(scores[2]) * 35.0f));
    }
    for (std::size_t k = 0; k < scoreStars_.size() && k < scores.size(); ++k) {
        // All stars are checked with each score, since one large gain can pass several thresholds
        // together.
        if (score < scores[k]) continue;
        // This is reached again with every later score, so the star's answer decides whether the
        // particles are set off.
        if (!scoreStars_[k]->showAnimation()) continue;
        if (auto* particle = scoreStars_[k]->findDescendant<engine::ParticleSystem>("particle"))
            particle->resetSystem();
    }
}

void PlayScene::shuffleBall_PlayStageNodeDelegate() {
    sound().playSoundEffect(SoundPath::Shuffle);
    showMessage(static_cast<int>(MessageNode::kType::Shuffle), [this] {
        // The board shuffles only after the banner has gone, so the player can see it happen.
        if (stageNode_) stageNode_->doShuffle();
    });
}

void PlayScene::vanishBall_PlayStageNodeDelegate(kBall::Type type, int count) {
    // A layout without container_condition leaves conditionsNode_ null, and the counts then go
    // nowhere. The same check guards the reports below.
    if (conditionsNode_) conditionsNode_->countVanishBall(type, count);
}

void PlayScene::vanishJelly_PlayStageNodeDelegate() {
    if (conditionsNode_ && stageNode_)
        conditionsNode_->setJellyConditionValue(stageNode_->getJellyCount());
}

void PlayScene::vanishBomb_PlayStageNodeDelegate(kBomb::Type type) {
    if (conditionsNode_) conditionsNode_->countVanishBomb(type);
}

void PlayScene::vanishMix_PlayStageNodeDelegate(kBomb::Type a, kBomb::Type b) {
    if (conditionsNode_) conditionsNode_->countVanishMix(a, b);
}

int PlayScene::checkGameStatus_PlayStageNodeDelegate() {
    const PlayJudge::Verdict verdict =
        PlayJudge::judge(stageData_, record(), conditionsNode_ && conditionsNode_->isClear(),
                         RemoteConfigManager::isSoonLastBonus());
    // A verdict of neither kind leaves the status as it is, and the play goes on. The result is
    // also returned, so the board learns it from the same call.
    if (verdict.result == PlayJudge::Cleared) {
        setStatus(Clear);
    } else if (verdict.result == PlayJudge::Failed) {
        setStatus(verdict.cause == PlayJudge::Cause::NoMoreTime ? NoMoreTime : NoMoreStep);
    }
    return verdict.result;
}

void PlayScene::cannotMove_PlayStageNodeDelegate() {
    // setStatus writes no record for GameOver, so it is written here, before the dialog opens.
    writePlayRecord("gameOver");
    setStatus(GameOver);
}

void PlayScene::explodedBakudan_PlayStageNodeDelegate() {
    setStatus(ExplodedBakudan);
}

void PlayScene::useItem_PlayStageNodeDelegate(kItem::Type, std::function<void()> callback) {
    showFairy(std::move(callback));
}

void PlayScene::didUsedItem_PlayStageNodeDelegate(kItem::Type item) {
    // The item is booked when the board reports it as used, not when it is tapped, so a choice
    // taken back on the mask books nothing here.
    UserDataManager::getInstance()->useItem(item, stageNo_);
    removeStageMask();
}

void PlayScene::didDecrementBakudanCount_PlayStageNodeDelegate(int count) {
    // The panel slides in at exactly 2, not again at 1, so a count going down by ones brings it in
    // a single time.
    if (count == 2) showItemBakudanContainer(true);
}

void PlayScene::didBonus_PlayStageNodeDelegate() {
    // The speed-up ends with the bonus, even when the finger is still down; otherwise the
    // congratulations would run three times too fast.
    resetTimeScale();
    setStatus(Congrats);
}
