/*
 * Runs a chain of loading steps one at a time: run notes the step and starts its method, and the
 * step's success callback runs the next. Steps that ask the backend wait for a pair of events
 * through listen, while the file and table steps take a success and a failure callback. Failures
 * of both kinds lead to fail, which offers the step held in step_ again. manifests_ and purchases_
 * are queues used up from the front, so a retry resumes at the entry that failed. The chain starts
 * when the enter transition is over and ends in openNext.
 */
#include "Scenes/LoadingScene.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "Libs/CSLoaderManager.h"
#include "Libs/Const.h"
#include "Scenes/PlayScene.h"
#include "Scenes/StageSelectScene.h"
#include "Scenes/TitleScene.h"
#include "Utils/UtilLocalize.h"
#include "Utils/UtilTransition.h"
#include "data/ConfigDataManager.h"
#include "data/ItemDataManager.h"
#include "data/PurchaseItemDataManager.h"
#include "data/ScratchDataManager.h"
#include "data/UserDataManager.h"
#include "data/UserDataManagerKey.h"
#include "engine/core/Actions.h"
#include "engine/core/Application.h"
#include "engine/core/Director.h"
#include "engine/core/RefPtr.h"
#include "engine/core/Scene.h"
#include "engine/io/Log.h"
#include "engine/io/Value.h"
#include "engine/ui/LayerColor.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/Widget.h"
#include "modals/SimpleConfirmModalLayer.h"
#include "modals/SimpleModalLayer.h"
#include "online/FacebookAnalytics.h"
#include "online/FacebookManager.h"
#include "online/NativeLauncher.h"
#include "online/ZenoConst.h"
#include "online/ZenoManager.h"
#include "online/ZenoUserData.h"
#include "platform/FacebookPlugin.h"
#include "stage/PlayingDataManager.h"
#include "stage/StageDataManager.h"
#include "stage/TutorialManager.h"

namespace {

// One round of the picture animation lasts 8 x 0.12 = 0.96 seconds.
constexpr float kFrameSeconds = 0.12f;
constexpr int kFrameCount = 8;
constexpr int kFriendsLimit = 20;

// Without an application instance the version check still gets a version to compare, "1.0.0".
std::string appVersion() {
    engine::Application* app = engine::Application::getInstance();
    return app ? app->getVersion() : "1.0.0";
}

// Leaves the loading for a fresh title (after a version dialog sent the player to the store).
void backToTitle() {
    UtilTransition::fade(TitleScene::createScene());
}

}  // namespace

// Null when the layout cannot be loaded or its root is not a LoadingScene. The two Facebook values
// are stored before the scene can enter, because signIn reads them much later from the members.
engine::Scene* LoadingScene::createScene(const std::string& facebookId,
                                         const std::string& facebookName) {
    // The reader has to be known before the layout is loaded, since it is what creates the
    // LoadingScene object for the layout.
    engine::LayoutLoader::registerReader(ReaderName, [] { return LoadingScene::create(); });
    auto* loading = dynamic_cast<LoadingScene*>(CSLoaderManager::loadCsb(LayoutFile, true));
    if (!loading) {
        engine::Log::error("%s: the loading screen's layout cannot be loaded", LayoutFile);
        return nullptr;
    }
    loading->facebookId_ = facebookId;
    loading->facebookName_ = facebookName;
    engine::Scene* scene = engine::Scene::create();
    scene->addChild(loading);
    return scene;
}

LoadingScene* LoadingScene::create() {
    return engine::createRef<LoadingScene>();
}

bool LoadingScene::init() {
    if (!BaseScene::init()) return false;
    auto* black = engine::LayerColor::create(engine::Rgba8(0, 0, 0, 255), visibleSize_.width,
                                             visibleSize_.height);
    // Depth -1 puts the black behind everything the layout adds at depth 0 or above.
    addChild(black, -1);
    // This is the scene's own list. sendUnconfirmedPurchases shortens it in step with the wait
    // list kept by PurchaseWaitManager.
    purchases_ = PurchaseWaitManager::getItems();
    return true;
}

// The listeners hold a plain pointer to this scene, so they must be gone before it is.
LoadingScene::~LoadingScene() {
    removeListeners();
}

void LoadingScene::onEnter() {
    BaseScene::onEnter();
    if (auto* sprite = findDescendant<engine::Sprite>("sp")) {
        std::vector<std::string> frames;
        // The picture names count from 1, loading_1.png to loading_8.png.
        for (int i = 1; i <= kFrameCount; ++i) {
            char name[48];
            std::snprintf(name, sizeof name, "images/loading/loading_%d.png", i);
            frames.emplace_back(name);
        }
        sprite->runAction(
            engine::RepeatForever::create(engine::AnimateFrames::create(frames, kFrameSeconds)));
    }
    if (auto* label = findDescendant<engine::Text>("text")) {
        // The layout's text is the word already in the player's language.
        std::string word = label->string();
        // Takes the layout's own dots off, so the loop below can add its own: "Loading..." becomes
        // "Loading". For a text of dots alone find_last_not_of gives npos, npos + 1 wraps to 0 and
        // the whole text is erased, which is well defined.
        word.erase(word.find_last_not_of('.') + 1);
        std::vector<engine::TimedAction*> steps;
        for (const char* dots : {".", "..", "...", ""}) {
            const std::string text = word + dots;
            // The text is captured by value, because the action calls this long after the loop
            // variable is gone.
            steps.push_back(engine::Call::create([label, text] { label->setString(text); }));
            steps.push_back(engine::Delay::create(0.5f));
        }
        label->runAction(engine::RepeatForever::create(engine::Sequence::create(steps)));
    }
}

void LoadingScene::onEnterTransitionFinished() {
    BaseScene::onEnterTransitionFinished();
    // The scene may enter more than once; without this flag a second entry would start the chain
    // again beside the first.
    if (started_) return;
    started_ = true;
    run(Step::Config);
}

// step_ is set before the step starts, because a step may fail or move on before its method
// returns, and fail repeats whatever step_ holds. Steps with nothing to do call run again from
// inside, so calls can nest.
void LoadingScene::run(Step step) {
    step_ = step;
    // The array has one place for each step up to and including Finished, so the enum's value
    // serves as the index. Retries are counted too.
    ++starts_[static_cast<int>(step)];
    switch (step) {
        case Step::Config:
            loadConfig();
            break;
        case Step::SignIn:
            signIn();
            break;
        case Step::Friends:
            loadFriends();
            break;
        case Step::Rankings:
            loadRankings();
            break;
        case Step::Products:
            loadProducts();
            break;
        case Step::Presents:
            loadPresents();
            break;
        case Step::StageManifest:
            loadStageManifest();
            break;
        case Step::StageFiles:
            loadStageFiles();
            break;
        case Step::ProductTable:
            loadProductTable();
            break;
        case Step::ItemTable:
            loadItemTable();
            break;
        case Step::LotteryTable:
            loadLotteryTable();
            break;
        case Step::UnconfirmedPurchases:
            sendUnconfirmedPurchases();
            break;
        case Step::Finished:
            finish();
            break;
    }
}

// The listeners go first, so a late answer to the failed request cannot move the chain on while
// the dialog is open. The reference held by the callback keeps the scene alive until the player
// has closed the dialog.
void LoadingScene::fail() {
    removeListeners();
    engine::RefPtr<LoadingScene> self(this);
    showNetworkError([self] { self->run(self->step_); });
}

// An id of 0 stands for no listener. Both ids are cleared here, so calling this twice in a row
// does nothing the second time.
void LoadingScene::removeListeners() {
    auto& events = engine::Director::shared().eventDispatcher();
    if (successListener_) events.removeListener(successListener_);
    if (failureListener_) events.removeListener(failureListener_);
    successListener_ = failureListener_ = 0;
}

void LoadingScene::listen(const std::string& success, const std::string& failure,
                          std::function<void(const engine::CustomEvent&)> onSuccess,
                          std::function<void()> onFailure) {
    // One pair of listeners exists at a time. Each step calls listen before it sends its request,
    // so the answer cannot arrive before somebody hears it.
    removeListeners();
    auto& events = engine::Director::shared().eventDispatcher();
    successListener_ = events.addCustomListener(
        success, [this, onSuccess = std::move(onSuccess)](const engine::CustomEvent& event) {
            removeListeners();
            onSuccess(event);
        });
    failureListener_ = events.addCustomListener(
        failure, [this, onFailure = std::move(onFailure)](const engine::CustomEvent&) {
            // fail removes the pair itself; a handler of the step's own gets the pair removed for
            // it, so it may call listen again at once.
            if (!onFailure) {
                fail();
                return;
            }
            removeListeners();
            onFailure();
        });
}

// --- the steps -------------------------------------------------------------------------------

void LoadingScene::loadConfig() {
    // The answer may come after the scene has left the screen; the reference keeps the object
    // alive until then. The other steps with callbacks do the same.
    engine::RefPtr<LoadingScene> self(this);
    ConfigDataManager::getInstance()->load([self] { self->checkVersion(); },
                                           [self] { self->fail(); });
}

// Three outcomes: 2 goes straight on to the sign-in, 1 offers an update the player may decline,
// and any other value forces the update. If the dialog cannot be built, the optional update is
// passed over, but the forced one returns to the title.
void LoadingScene::checkVersion() {
    const int need = ConfigDataManager::getInstance()->needVersionUp(appVersion());
    if (need == 2) {
        run(Step::SignIn);
        return;
    }
    engine::RefPtr<LoadingScene> self(this);
    if (need == 1) {
        auto* dialog = SimpleConfirmModalLayer::create(UtilLocalize::getString("version_up"),
                                                       SimpleConfirmModalLayer::Yes,
                                                       SimpleConfirmModalLayer::No);
        if (!dialog) {
            run(Step::SignIn);
            return;
        }
        // Accepting ends this loading: the browser opens and the title replaces the scene, so no
        // further step is run from here. Only declining continues the chain.
        dialog->setOnClickPositive([] {
            NativeLauncher::launchBrowser(Const::ReviewUrl());
            backToTitle();
        });
        dialog->setOnClickNegative([self] { self->run(Step::SignIn); });
        addChild(dialog, kModalZOrder);
        dialog->show();
        return;
    }
    // A forced update: the loading goes no further in this version.
    auto* dialog = SimpleModalLayer::create(UtilLocalize::getString("version_up_force"));
    if (!dialog) {
        backToTitle();
        return;
    }
    dialog->setOnClick([] {
        NativeLauncher::launchBrowser(Const::ReviewUrl());
        backToTitle();
    });
    addChild(dialog, kModalZOrder);
    dialog->show();
}

void LoadingScene::signIn() {
    listen(Zeno::ZenoNotificationKey::REQUEST_SUCCESS_LOGIN,
           Zeno::ZenoNotificationKey::REQUEST_FAILED_LOGIN, [this](const engine::CustomEvent&) {
               // The user id is read after the login has succeeded, as part of the success
               // handler, and before any later step starts.
               FacebookAnalytics::setUserId(Zeno::ZenoUserData::getInstance()->getUserId());
               run(Step::Friends);
           });
    // The access token is handed over before the login request is made, so the request can make
    // use of it.
    Zeno::ZenoManager::getInstance()->setFacebookAccessToken(FacebookPlugin::getAccessToken());
    Zeno::ZenoManager::getInstance()->requestLoginWithFacebook(facebookId_, facebookName_);
}

void LoadingScene::loadFriends() {
    // When the friends' ids need no loading, the step ends here without a request and without
    // listeners.
    if (!FacebookManager::needLoadNeighborhoodsFacebookIds()) {
        run(Step::Rankings);
        return;
    }
    listen(Zeno::ZenoNotificationKey::REQUEST_SUCCESS_GET_NEIGHBORHOODS_FACEBOOKIDS,
           Zeno::ZenoNotificationKey::REQUEST_FAILED_GET_NEIGHBORHOODS_FACEBOOKIDS,
           [this](const engine::CustomEvent& event) {
               // An event without a list saves nothing but still counts as success, so the chain
               // goes on.
               if (const auto* ids = event.data<engine::ValueVector>())
                   FacebookManager::saveNeighborhoodsFacebookIds(*ids);
               run(Step::Rankings);
           });
    const int progress =
        UserDataManager::getInstance()->getProgress(UserDataManagerKey::ProgressStageName);
    // A player who has cleared nothing yet belongs with the players of the first area (the area
    // "of progress 0" would be no area, a range the backend refuses, and the loading would stop).
    const int mapNo = std::max(1, StageDataManager::getMapNoFromStageNo(progress));
    const int perMap = StageDataManager::StageCountPerMap;
    // The range covers the stages of one map, first to last. With 25 stages to a map, map 3 would
    // give 75 - 24 = 51 up to 75.
    Zeno::ZenoManager::getInstance()->requestGetNeighborhoodsFacebookIds(
        UserDataManagerKey::ProgressStageName, perMap * mapNo - (perMap - 1), perMap * mapNo,
        kFriendsLimit);
}

// The event's data is not read here. The answer is only the signal to go on, and the same holds
// for the products and the presents.
void LoadingScene::loadRankings() {
    listen(Zeno::ZenoNotificationKey::REQUEST_SUCCESS_GET_RANKING_LIST,
           Zeno::ZenoNotificationKey::REQUEST_FAILED_GET_RANKING_LIST,
           [this](const engine::CustomEvent&) { run(Step::Products); });
    Zeno::ZenoManager::getInstance()->requestRankingList();
}

void LoadingScene::loadProducts() {
    listen(Zeno::ZenoNotificationKey::REQUEST_SUCCESS_PURCHASE_ITEM_LIST,
           Zeno::ZenoNotificationKey::REQUEST_FAILED_PURCHASE_ITEM_LIST,
           [this](const engine::CustomEvent&) { run(Step::Presents); });
    Zeno::ZenoManager::getInstance()->requestPurchaseItemList();
}

void LoadingScene::loadPresents() {
    listen(Zeno::ZenoNotificationKey::REQUEST_SUCCESS_PRESENT_LIST,
           Zeno::ZenoNotificationKey::REQUEST_FAILED_PRESENT_LIST,
           [this](const engine::CustomEvent&) { run(Step::StageManifest); });
    Zeno::ZenoManager::getInstance()->requestPresentList();
}

void LoadingScene::loadStageManifest() {
    engine::RefPtr<LoadingScene> self(this);
    StageDataManager::loadManifest(
        [self](std::vector<StageDataManifest> manifests) {
            // The list replaces whatever an earlier attempt left, and StageFiles then works it off
            // from the front.
            self->manifests_ = std::move(manifests);
            self->run(Step::StageFiles);
        },
        [self] { self->fail(); });
}

void LoadingScene::loadStageFiles() {
    // Packages that are current are passed over; a failed one is fetched again on retry, and
    // the ones before it are not.
    while (!manifests_.empty() && !manifests_.front().needUpdate)
        manifests_.erase(manifests_.begin());
    if (manifests_.empty()) {
        run(Step::ProductTable);
        return;
    }
    engine::RefPtr<LoadingScene> self(this);
    StageDataManager::load(
        manifests_.front(),
        [self] {
            // The package leaves the list only after it has loaded, which is why a failed one is
            // still at the front for the retry. The direct call, instead of run, keeps the start
            // count at one for the whole list rather than one for each package.
            self->manifests_.erase(self->manifests_.begin());
            self->loadStageFiles();
        },
        [self] { self->fail(); });
}

void LoadingScene::loadProductTable() {
    engine::RefPtr<LoadingScene> self(this);
    PurchaseItemDataManager::getInstance()->load([self] { self->run(Step::ItemTable); },
                                                 [self] { self->fail(); });
}

void LoadingScene::loadItemTable() {
    engine::RefPtr<LoadingScene> self(this);
    ItemDataManager::getInstance()->load([self] { self->run(Step::LotteryTable); },
                                         [self] { self->fail(); });
}

void LoadingScene::loadLotteryTable() {
    engine::RefPtr<LoadingScene> self(this);
    ScratchDataManager::getInstance()->load([self] { self->run(Step::UnconfirmedPurchases); },
                                            [self] { self->fail(); });
}

// Sends one receipt at a time and calls itself after each answer. With two waiting, the first
// success leaves one, the second leaves none, and the next call moves on to Finished.
void LoadingScene::sendUnconfirmedPurchases() {
    if (purchases_.empty()) {
        run(Step::Finished);
        return;
    }
    // A copy, because both handlers still need the receipt after the entry has been erased from
    // purchases_.
    const PurchaseWaitItem item = purchases_.front();
    listen(
        Zeno::ZenoNotificationKey::REQUEST_SUCCESS_PURCHASE,
        Zeno::ZenoNotificationKey::REQUEST_FAILED_PURCHASE,
        [this, item](const engine::CustomEvent&) {
            // The receipt leaves the stored wait list and the scene's own list together; left in
            // either, it would be sent again.
            PurchaseWaitManager::removeItem(item.receipt);
            didSendPurchaseComplete(item.productId);
            purchases_.erase(purchases_.begin());
            sendUnconfirmedPurchases();
        },
        [this, item] {
            // A failure that is not a refusal keeps the receipt in both lists, so the retry, or a
            // later launch, can send it again.
            if (!Zeno::ZenoManager::getInstance()->isLastPurchaseRefused()) {
                fail();
                return;
            }
            // A receipt the backend refuses for good would stop every launch here: it
            // leaves the wait list uncredited, and the loading goes on.
            engine::Log::error(
                "unconfirmed purchase of %s: the backend refuses its receipt; dropped",
                item.productId.c_str());
            PurchaseWaitManager::removeItem(item.receipt);
            purchases_.erase(purchases_.begin());
            sendUnconfirmedPurchases();
        });
    Zeno::ZenoManager::getInstance()->requestPurchaseSuccess(item.productId, item.receipt);
}

void LoadingScene::finish() {
    // For launch order type 1 the invitation comes first, and the next scene opens from its
    // callback.
    if (UserDataManager::getInstance()->getLaunchOrderType() == 1) {
        engine::RefPtr<LoadingScene> self(this);
        showInviteFacebookModalIfNeed([self] { self->openNext(); });
        return;
    }
    openNext();
}

void LoadingScene::openNext() {
    auto* profile = UserDataManager::getInstance();
    // A stage the app was killed during costs its life now, before any map shows the lives.
    profile->useHeartAtLaunchIfNeed();
    engine::Scene* next = nullptr;
    if (TutorialManager::isClear(kTutorial::First)) {
        // The next stage is the one after the last cleared, held at the last existing stage. With
        // 200 stages, progress 30 gives stage 31 and progress 200 stays at 200.
        const int stageNo =
            std::min(profile->getProgress(UserDataManagerKey::ProgressStageName) + 1,
                     StageDataManager::getCountAllStage());
        const int mapNo = StageDataManager::getMapNoFromStageNo(stageNo);
        profile->setLastSelectedMapNo(mapNo);
        profile->setLastSelectedStageNo(stageNo);
        next = StageSelectScene::createScene(mapNo);
    } else {
        // A player who has not cleared the first tutorial skips the map and goes directly into
        // stage 1.
        PlayingDataManager::getInstance()->setStageNo(1);
        next = PlayScene::createScene(1);
    }
    if (!next) {
        // Never a black screen: without the next scene the player is told and may try again.
        engine::Log::error("loading: the next scene cannot be built");
        // step_ is Finished by now, so the retry runs finish again and, through it, openNext;
        // nothing is loaded a second time.
        fail();
        return;
    }
    UtilTransition::fade(next);
}
