/*
 * Shows one area of the world map and opens the dialogs that belong to it. The static factories
 * load the layout, fix the area number and wrap the result in a scene. onEnter then finds the
 * layout's nodes, adds the MapNode and scrolls to the starting stage, and
 * onEnterTransitionFinished starts the rest: friends' progress, the movie listener, the login card
 * or the next stage's dialog. Taps on the map come back through the delegate methods. Requests are
 * answered by events, so the scene keeps the listener ids, with 0 meaning none, and drops them
 * once answered or when it is destroyed.
 */
#include "Scenes/StageSelectScene.h"

#include <algorithm>
#include <string>
#include <vector>

#include "Libs/CSLoaderManager.h"
#include "Libs/ExtensionButton.h"
#include "Libs/SoundManager.h"
#include "Scenes/TitleScene.h"
#include "Utils/UtilLocalize.h"
#include "Utils/UtilTransition.h"
#include "data/RemoteConfigManager.h"
#include "data/UserDataManager.h"
#include "data/UserDataManagerKey.h"
#include "engine/core/Actions.h"
#include "engine/core/Director.h"
#include "engine/core/MainThreadQueue.h"
#include "engine/core/RefPtr.h"
#include "engine/core/Scene.h"
#include "engine/io/Log.h"
#include "engine/ui/LayerColor.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/Widget.h"
#include "modals/MenuModalLayer.h"
#include "modals/PresentListModalLayer.h"
#include "modals/ScratchModalLayer.h"
#include "modals/SelectMapModalLayer.h"
#include "modals/SimpleConfirmModalLayer.h"
#include "nodes/HeaderNode.h"
#include "nodes/map/MapNode.h"
#include "online/AdsManager.h"
#include "online/FAConst.h"
#include "online/FacebookAnalytics.h"
#include "online/FacebookManager.h"
#include "online/GAConst.h"
#include "online/GoogleAnalytics.h"
#include "online/PushManager.h"
#include "online/ZenoConst.h"
#include "online/ZenoManager.h"
#include "stage/StageDataManager.h"

namespace {

// The key under which the one-second tick is scheduled; startScratchTimer must use the same one to
// stop it.
constexpr const char* kScratchTimer = "scratch_timer";
constexpr const char* kFreeHeartBonus = "free_heart";
// Limits for the clouds' y in parallax: the top cloud never goes below the first, the bottom cloud
// never above the second.
constexpr float kTopCloudMin = 950;
constexpr float kBottomCloudMax = 245;
// How far the foreground moves, in layout units, between one end of the scroll and the other.
constexpr float kFrontTravel = 464;

// Callers test the result for null before asking it for a movie.
SDK::Ads* movieAds() {
    return SDK::AdsManager::getInstance()->getAds(SDK::kAdType::AdMob);
}

}  // namespace

engine::Scene* StageSelectScene::createScene(int mapNo) {
    // The readers have to be known before loadCsb runs, since the layout's root is built through
    // ReaderName; a root of another class fails the cast and gives a null scene.
    engine::LayoutLoader::registerReader(ReaderName, [] { return StageSelectScene::create(); });
    HeaderNode::registerReader();
    auto* map = dynamic_cast<StageSelectScene*>(CSLoaderManager::loadCsb(LayoutFile, true));
    if (!map) {
        engine::Log::error("%s: the world map's layout cannot be loaded", LayoutFile);
        return nullptr;
    }
    // The area is fixed before the scene is entered, because onEnter picks the map, the front
    // picture and the tracked screen by it.
    map->setMapNo(mapNo);
    engine::Scene* scene = engine::Scene::create();
    scene->addChild(map);
    return scene;
}

engine::Scene* StageSelectScene::createScene() {
    return createScene(UserDataManager::getInstance()->getLastSelectedMapNo());
}

StageSelectScene* StageSelectScene::create() {
    return engine::createRef<StageSelectScene>();
}

// The listeners below capture a bare this, so they must not outlive the scene. The map node may be
// held elsewhere for longer and would call back through its delegate pointer, so that is cleared
// too; the node is still reachable here because base class destructors run after this body.
StageSelectScene::~StageSelectScene() {
    removeProgressListeners();
    removePresentListeners();
    if (movieLoaded_) engine::Director::shared().eventDispatcher().removeListener(movieLoaded_);
    if (mapNode_) mapNode_->setDelegate(nullptr);
}

void StageSelectScene::setMapNo(int mapNo) {
    // An area outside the installed ones (a stale setting) falls back to the nearest one.
    const int maps = std::max(1, StageDataManager::getCountAllMap());
    // std::clamp needs an upper bound no lower than the lower one, hence the minimum of 1 above.
    // With 5 areas, 7 becomes 5 and 0 becomes 1, and the corrected number is the one stored for
    // the next visit.
    mapNo_ = std::clamp(mapNo, 1, maps);
    UserDataManager::getInstance()->setLastSelectedMapNo(mapNo_);
}

void StageSelectScene::onEnter() {
    BaseScene::onEnter();
    // A second onEnter on the same scene must not add another MapNode or wire the buttons twice,
    // so the set-up below runs once.
    if (entered_) return;
    entered_ = true;
    const int perMap = StageDataManager::StageCountPerMap;
    SoundManager::getInstance()->playBgm(SoundPath::BgmMap);
    GoogleAnalytics::trackView(GAScreen::Map(mapNo_, perMap));

    if (auto* header = findDescendant<HeaderNode>("header")) {
        // The header is the scene's own child: holding the scene from it would keep both alive
        // for good.
        header->setOnClickAdd([this] { showShopModalLayer(); });
    }
    setupButtons();

    scrollView_ = findDescendant<engine::ScrollView>("scroll_view");
    cloudTop_ = findDescendant("cloud_top");
    cloudBottom_ = findDescendant("cloud_bottom");
    // parallax computes absolute positions from these starting points, so they are taken before
    // the first scroll moves anything.
    if (cloudBottom_) cloudBottomStart_ = cloudBottom_->position();
    front_ = findDescendant<engine::Sprite>("front");
    if (front_) {
        frontStart_ = front_->position();
        front_->setTexture("images/map/" + std::to_string(mapNo_) + "/front.png");
    }
    // The scene stays up without its scroll view, with the buttons already wired; that is why the
    // methods below test scrollView_ and mapNode_ before use.
    if (!scrollView_) {
        engine::Log::error("%s has no \"scroll_view\"", LayoutFile);
        return;
    }
    mapNode_ = MapNode::create(mapNo_);
    if (mapNode_) {
        mapNode_->setDelegate(this);
        mapNode_->setAnchor({0.5f, 0.5f});
        scrollView_->setInnerContainerSize(mapNode_->contentSize());
        // The size is read back instead of reusing the map's own, so the map is centred in
        // whatever size the scroll view has settled on.
        const engine::Size inner = scrollView_->innerContainerSize();
        mapNode_->setPosition(inner.width / 2, inner.height / 2);
        scrollView_->innerContainer()->addChild(mapNode_);
    }
    scrollToInitialStage();

    const PushBonusData bonus = PushManager::getPushBonus();
    // The bonus is deleted once it has been started, otherwise the next map scene would start it
    // again. A bonus with another key is left stored.
    if (bonus.key == kFreeHeartBonus) {
        UserDataManager::getInstance()->startFreeHeartTime(bonus.value);
        PushManager::deletePushBonusString();
    }
    redrawScratchButton();
    if (auto* present = findDescendant("btn_present"))
        present->setVisible(!Zeno::ZenoManager::getInstance()->getPresentList().empty());
}

void StageSelectScene::setupButtons() {
    struct Binding {
        const char* name;
        void (StageSelectScene::*handler)();
    };
    // Layout names paired with member functions; a name missing from the layout is logged and
    // skipped, and the remaining buttons still work.
    const Binding bindings[] = {{"btn_scratch", &StageSelectScene::onClickScratch},
                                {"btn_present", &StageSelectScene::onClickPresent},
                                {"btn_map", &StageSelectScene::onClickMap},
                                {"btn_setting", &StageSelectScene::onClickSetting}};
    for (const Binding& binding : bindings) {
        auto* button = findDescendant<ExtensionButton>(binding.name);
        if (!button) {
            engine::Log::error("%s has no button \"%s\"", LayoutFile, binding.name);
            continue;
        }
        // The pointer is copied into the click handler because the bindings array is gone by the
        // time of a click.
        auto handler = binding.handler;
        button->addClickEvent([this, handler](engine::Widget*) { (this->*handler)(); });
    }
}

// Chooses the first scroll position. Without a remembered stage in this area y stays 0, which
// shows the area's lower end; the remembered stage is then used up.
void StageSelectScene::scrollToInitialStage() {
    if (!scrollView_) return;
    auto* profile = UserDataManager::getInstance();
    const int stageNo = profile->getLastSelectedStageNo();
    float y = 0;
    if (mapNode_ && stageNo > 0 && StageDataManager::getMapNoFromStageNo(stageNo) == mapNo_) {
        // The stage sits in the middle of the screen where the area allows it.
        const float viewHeight = scrollView_->contentSize().height;
        const float innerHeight = scrollView_->innerContainerSize().height;
        const engine::Vec2 stage = mapNode_->getPositionFromStageNo(stageNo);
        // Turns the stage's position inside the map into one inside the scrolled container: the
        // map's position is where its anchor lies, so the anchor's offset is taken off again.
        const float stageInInner = stage.y + mapNode_->position().y - mapNode_->anchorInPoints().y;
        // Scroll positions run from viewHeight - innerHeight at the top end to 0 at the bottom.
        // With a view of 1000 and an inner height of 3000, a stage at 1800 gives 500 - 1800 =
        // -1300; one at 200 would give 300 and is held at 0, and one at 2900 would give -2400 and
        // is held at -2000.
        y = std::max(viewHeight - innerHeight, std::min(0.0f, viewHeight / 2 - stageInInner));
    }
    scrollView_->setInnerContainerPosition({0, y});
    // -1 means no stage is remembered, so a later visit does not jump back to this one unless the
    // number is set again.
    profile->setLastSelectedStageNo(-1);
    // The scroll listener is not added until the transition ends, so the clouds are placed by hand
    // for this first position.
    parallax();
}

void StageSelectScene::parallax() {
    if (!scrollView_) return;
    const float y = scrollView_->innerContainerPosition().y;
    const float height = scrollView_->innerContainerSize().height;
    // With an inner height of 3000 the cloud stands at 2264 for y = 0 and at 984 for y = -1600; at
    // y = -1700 the sum is 904 and the limit of 950 takes over.
    if (cloudTop_) cloudTop_->setPositionY(std::max(kTopCloudMin, height + 0.8f * y - 736));
    if (cloudBottom_)
        cloudBottom_->setPositionY(std::min(kBottomCloudMax, cloudBottomStart_.y + 0.5f * y));
    // The fraction runs from 0 to -1 over the full scroll, so the foreground sinks by kFrontTravel
    // in all: with heights 3000 and 1136, y = -932 is half way and moves it by -232. An area no
    // taller than the screen is left out, which also avoids dividing by zero.
    if (front_ && height > visibleSize_.height)
        front_->setPositionY(y / (height - visibleSize_.height) * kFrontTravel + frontStart_.y);
}

void StageSelectScene::onEnterTransitionFinished() {
    BaseScene::onEnterTransitionFinished();
    if (transitionDone_) return;
    transitionDone_ = true;
    if (scrollView_) {
        scrollView_->addEventListener(
            [this](engine::ScrollView*, engine::ScrollView::EventType) { parallax(); });
    }
    requestFriendsProgress();

    auto& events = engine::Director::shared().eventDispatcher();
    movieLoaded_ = events.addCustomListener(
        SDK::AdsManagerNotificationKey::DidLoadMovieReward, [this](const engine::CustomEvent&) {
            auto& dispatcher = engine::Director::shared().eventDispatcher();
            // This listener serves once. Its id is zeroed so that the destructor does not remove
            // it again.
            dispatcher.removeListener(movieLoaded_);
            movieLoaded_ = 0;
            // The redraw is posted to the main thread's queue and may run later, so the queued
            // call holds the scene until then.
            engine::RefPtr<StageSelectScene> self(this);
            engine::MainThreadQueue::shared().post([self] { self->redrawScratchButton(); });
        });
    // A wait left over from an earlier visit goes on counting down here; with a scratch already
    // available no tick is needed.
    if (!UserDataManager::getInstance()->canMapScratch()) startScratchTimer();

    auto* profile = UserDataManager::getInstance();
    // A login card takes precedence over the next stage's dialog. The player's mark still appears
    // on the map and the request is marked as done, so the dialog does not open on a later visit
    // either.
    if (showLoginBonusIfNeed(true)) {
        if (profile->getNeedShowNextStageModal()) {
            if (mapNode_) mapNode_->animationAppearUserIcon();
            profile->setNeedShowNextStageModal(false);
        }
    } else if (profile->getNeedShowNextStageModal()) {
        showNextStageAutomatically();
    }
}

// Plays the step to the next stage: after 0.5 seconds the mark appears, 1.5 seconds later the
// stage dialog opens, and then the cover goes. The actions run on the cover, so removing it ends
// the touch block and drops their hold on the scene together.
void StageSelectScene::showNextStageAutomatically() {
    // While the player's mark moves on, nothing on the map may be touched.
    auto* cover = engine::LayerColor::create(engine::Rgba8(0, 0, 0, 0), visibleSize_.width,
                                             visibleSize_.height);
    auto* listener = engine::TouchListener::create();
    listener->setSwallowTouches(true);
    // Claiming each touch at its start is what lets the listener swallow it; the cover itself is
    // fully transparent.
    listener->onBegan = [](const engine::Touch&) { return true; };
    engine::Director::shared().eventDispatcher().addTouchListener(listener, 999, cover);
    addChild(cover, kModalZOrder);
    engine::RefPtr<StageSelectScene> self(this);
    cover->runAction(engine::Sequence::create({
        engine::Delay::create(0.5f),
        engine::Call::create([self] {
            UserDataManager::getInstance()->setNeedShowNextStageModal(false);
            if (self->mapNode_) self->mapNode_->animationAppearUserIcon();
        }),
        engine::Delay::create(1.5f),
        engine::Call::create([self] {
            const int progress =
                UserDataManager::getInstance()->getProgress(UserDataManagerKey::ProgressStageName);
            // Progress is the last stage cleared, so with 12 stored the dialog opens for stage 13.
            // It opens before the cover is removed, leaving no moment in which the map could be
            // tapped.
            self->showStageModalLayer(progress + 1, nullptr);
        }),
        engine::RemoveSelf::create(),
    }));
}

// --- friends --------------------------------------------------------------------------------

void StageSelectScene::removeProgressListeners() {
    auto& events = engine::Director::shared().eventDispatcher();
    if (progressSuccess_) events.removeListener(progressSuccess_);
    if (progressFailure_) events.removeListener(progressFailure_);
    progressSuccess_ = progressFailure_ = 0;
}

void StageSelectScene::requestFriendsProgress() {
    const std::map<std::string, FBUser> friends = FacebookManager::getSavedFriends();
    if (friends.empty()) return;
    std::vector<std::string> ids;
    for (const auto& [id, user] : friends) ids.push_back(id);
    // Listeners of an earlier request are dropped first, or one answer would be handled twice. The
    // new ones are in place before the request goes out, so that even an immediate answer finds
    // them.
    removeProgressListeners();
    auto& events = engine::Director::shared().eventDispatcher();
    progressSuccess_ = events.addCustomListener(
        Zeno::ZenoNotificationKey::REQUEST_SUCCESS_GET_PROGRESS,
        [this](const engine::CustomEvent& event) {
            removeProgressListeners();
            // A success event that carries no progress map leaves the map without friends instead
            // of failing.
            if (const auto* progress = event.data<Zeno::ZenoProgressMap>()) {
                if (mapNode_) mapNode_->drawFriends(*progress);
            }
        });
    progressFailure_ =
        events.addCustomListener(Zeno::ZenoNotificationKey::REQUEST_FAILED_GET_PROGRESS,
                                 [this](const engine::CustomEvent&) { removeProgressListeners(); });
    Zeno::ZenoManager::getInstance()->requestGetProgress(UserDataManagerKey::ProgressStageName,
                                                         ids);
}

// --- the map's taps -----------------------------------------------------------------------------

void StageSelectScene::onClickStage_MapNodeDelegate(int stageNo) {
    showStageModalLayer(stageNo, nullptr);
}

void StageSelectScene::onClickWarpPrev_MapNodeDelegate() {
    if (mapNo_ <= 1) return;
    // The area below opens at its last stage, the one next to the gate.
    UserDataManager::getInstance()->setLastSelectedStageNo(
        StageDataManager::StageCountPerMap * mapNo_ - StageDataManager::StageCountPerMap);
    UtilTransition::fade(createScene(mapNo_ - 1));
}

void StageSelectScene::onClickWarpNext_MapNodeDelegate() {
    // The number is not checked here, because setMapNo clamps it: past the last area the last one
    // opens again.
    UtilTransition::fade(createScene(mapNo_ + 1));
}

void StageSelectScene::onClickMap() {
    auto* button = findDescendant("btn_map");
    if (!button) return;
    SelectMapModalLayer* chooser = SelectMapModalLayer::create(button->worldPosition());
    if (!chooser) return;
    // The chooser is placed at the button's position, so the button is hidden while it is open;
    // keep holds the node until the closing callback shows it again.
    button->setVisible(false);
    engine::RefPtr<engine::Node> keep(button);
    chooser->setDidClose([keep] { keep->setVisible(true); });
    const int shown = mapNo_;
    chooser->setOnSelectMap([shown](SelectMapModalLayer* dialog, int mapNo) {
        // Choosing the area already on screen just closes the dialog, without building the scene
        // anew.
        if (mapNo == shown) {
            dialog->hide(nullptr);
            return;
        }
        UtilTransition::fade(createScene(mapNo));
    });
    addChild(chooser, kModalZOrder);
    chooser->show(nullptr);
}

void StageSelectScene::onClickSetting() {
    auto* button = findDescendant("btn_setting");
    if (!button) return;
    MenuModalLayer* menu =
        MenuModalLayer::create(button->worldPosition(), SettingImage, {ExitImage});
    if (!menu) return;
    engine::RefPtr<StageSelectScene> self(this);
    menu->setOnSelectHelp([self](MenuModalLayer*) { self->showHelpModalLayer(); });
    menu->setOnSelectClose([](MenuModalLayer* dialog) { dialog->hide(nullptr); });
    // The one extra entry is the exit picture passed to create, so the index needs no look.
    menu->setOnSelectExtra(
        [](MenuModalLayer*, int) { UtilTransition::fade(TitleScene::createScene()); });
    addChild(menu, kModalZOrder);
    menu->show(nullptr);
}

// --- scratch cards ------------------------------------------------------------------------------

bool StageSelectScene::showLoginBonusIfNeed(bool afterTransition) {
    (void)afterTransition;
    const std::string date = Zeno::ZenoManager::getInstance()->getLastApiAccessDate();
    // With no access date recorded there is no day to give the bonus for.
    if (date.empty()) return false;
    auto* profile = UserDataManager::getInstance();
    if (!profile->canGivenLoginBonus(date)) return false;
    const bool first = !profile->already(UserDataManagerAlreadyKey::GivenFirstLoginBonus);
    // The first-time card needs both a player who has never had a login bonus and test type 1; in
    // other cases the ordinary card is shown.
    const kScratch::Type kind = first && RemoteConfigManager::testTypeRateScratch() == 1
                                    ? kScratch::FirstLoginBonus
                                    : kScratch::LoginBonus;
    ScratchModalLayer* card = ScratchModalLayer::create(kind);
    if (!card) {
        engine::Log::error("map: no scratch card of kind %d can be drawn", static_cast<int>(kind));
        return false;
    }
    // The bonus is recorded when the card closes, not when it opens, so a card cut short by
    // quitting is due again. The captured date is the one checked above, even if the recorded
    // access date changes meanwhile.
    card->setDidClose([date](kPresentItem::Type) {
        auto* player = UserDataManager::getInstance();
        player->setAlready(UserDataManagerAlreadyKey::GivenFirstLoginBonus);
        player->setAlreadyGivenLoginBonus(date);
    });
    addChild(card, kModalZOrder);
    card->show(nullptr);
    return true;
}

// Sets the button to one of three states: scratch due and movie ready, enabled and moving; due
// without a movie, disabled with no text; still waiting, disabled with the remaining time.
void StageSelectScene::redrawScratchButton() {
    auto* button = findDescendant<ExtensionButton>("btn_scratch");
    if (!button) return;
    auto* label = button->findDescendant<engine::Text>("time");
    auto* profile = UserDataManager::getInstance();
    if (profile->canMapScratch()) {
        SDK::Ads* ads = movieAds();
        const bool ready = ads && ads->isMovieAvailable();
        button->setEnabled(ready);
        // The scratch timer calls this once a second, so an animation already running is left
        // alone instead of being restarted.
        if (ready && !button->isIdleAnimation()) button->doIdleAnimation();
        if (!ready) button->stopAnimation();
        if (label) label->setString("");
    } else {
        button->setEnabled(false);
        button->stopAnimation();
        if (label) label->setString(profile->getRestRecoveryMapScratchTimeString());
    }
}

void StageSelectScene::startScratchTimer() {
    schedule(kScratchTimer, 1.0f, [this](float) {
        // Redrawing comes first, so the tick that finds the wait over also switches the button
        // from the countdown to its ready state before the timer stops.
        redrawScratchButton();
        auto* profile = UserDataManager::getInstance();
        if (profile->canMapScratch()) {
            profile->resetLastMapScratchTime();
            unschedule(kScratchTimer);
        }
    });
}

void StageSelectScene::onClickScratch() {
    SDK::Ads* ads = movieAds();
    // Asked again at the tap, since the movie may have gone since the button was last drawn.
    if (!ads || !ads->isMovieAvailable()) return;
    auto* ask =
        SimpleConfirmModalLayer::create(UtilLocalize::getString("confirm_movie_scratch"),
                                        SimpleConfirmModalLayer::Yes, SimpleConfirmModalLayer::No);
    if (!ask) return;
    engine::RefPtr<StageSelectScene> self(this);
    ask->setOnClickPositive([self] { self->watchMovieForScratch(); });
    addChild(ask, kModalZOrder);
    ask->show();
}

void StageSelectScene::watchMovieForScratch() {
    SDK::Ads* ads = movieAds();
    if (!ads) return;
    SoundManager::getInstance()->pauseBgm();
    engine::RefPtr<StageSelectScene> self(this);
    // The callback is set before the movie is shown. It holds the scene while the movie plays, and
    // the music resumes whether or not a reward was earned.
    ads->setMovieClosedCallback([self](bool rewarded) {
        SoundManager::getInstance()->resumeBgm();
        if (!rewarded) return;
        auto* profile = UserDataManager::getInstance();
        profile->incrementCount(UserDataManagerCountKey::ViewMovie);
        // The wait has to start before the redraw, which then shows the countdown, and before the
        // timer, whose first tick would otherwise find the scratch available and stop.
        profile->startLastMapScratchTime();
        GoogleAnalytics::trackEvent(GAEventCategory::Movie, GAEventAction::ScratchMap,
                                    GAEventLabel::None, 0);
        GoogleAnalytics::customDimension(GACDIndex::Movie, GACDValue::Yes);
        FacebookAnalytics::updateUserProperties(FAPropertyName::Movie, FAPropertyValue::Yes);
        self->redrawScratchButton();
        self->startScratchTimer();
        if (ScratchModalLayer* card = ScratchModalLayer::create(kScratch::Map)) {
            self->addChild(card, kModalZOrder);
            card->show(nullptr);
        }
    });
    ads->showMovieReward();
}

// --- presents -----------------------------------------------------------------------------------

void StageSelectScene::removePresentListeners() {
    auto& events = engine::Director::shared().eventDispatcher();
    if (presentSuccess_) events.removeListener(presentSuccess_);
    if (presentFailure_) events.removeListener(presentFailure_);
    presentSuccess_ = presentFailure_ = 0;
}

void StageSelectScene::onClickPresent() {
    PresentListModalLayer* dialog = PresentListModalLayer::create();
    if (!dialog) return;
    dialog->reload(Zeno::ZenoManager::getInstance()->getPresentList());
    engine::RefPtr<StageSelectScene> self(this);
    dialog->setOnSelect([self](PresentListModalLayer* list, const std::string& presentId) {
        self->receivePresent(list, presentId);
    });
    // Presents may have been received while the list was open, so the button's visibility is
    // decided afresh when it goes.
    dialog->setDidHide([self] {
        if (auto* present = self->findDescendant("btn_present"))
            present->setVisible(!Zeno::ZenoManager::getInstance()->getPresentList().empty());
    });
    addChild(dialog, kModalZOrder);
    dialog->show(nullptr);
}

void StageSelectScene::receivePresent(PresentListModalLayer* dialog, const std::string& presentId) {
    showLoading();
    // Left-over listeners would close over a dialog from an earlier request, so they go before new
    // ones are added.
    removePresentListeners();
    // Both listeners hold the dialog, so it can still be reloaded or hidden when the answer
    // arrives.
    engine::RefPtr<PresentListModalLayer> list(dialog);
    auto& events = engine::Director::shared().eventDispatcher();
    presentSuccess_ = events.addCustomListener(
        Zeno::ZenoNotificationKey::REQUEST_SUCCESS_GET_PRESENT,
        [this, list](const engine::CustomEvent&) {
            removePresentListeners();
            hideLoading();
            // Tells whoever shows the coin count to refresh it, as a present may have changed it.
            engine::Director::shared().eventDispatcher().dispatchCustomEvent(
                UserDataManagerNotificationKey::DidChangeCoin);
            // The list is fetched again after the answer: what is left is shown, and an empty one
            // closes the dialog.
            const auto presents = Zeno::ZenoManager::getInstance()->getPresentList();
            if (presents.empty())
                list->hide();
            else
                list->reload(presents);
        });
    presentFailure_ = events.addCustomListener(
        Zeno::ZenoNotificationKey::REQUEST_FAILED_GET_PRESENT,
        [this, list](const engine::CustomEvent&) {
            removePresentListeners();
            hideLoading();
            // The present is still there to be tried again.
            list->reload(Zeno::ZenoManager::getInstance()->getPresentList());
            showNetworkError(nullptr);
        });
    Zeno::ZenoManager::getInstance()->requestGetPresent(presentId);
}
