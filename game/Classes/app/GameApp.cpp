#include "app/GameApp.h"

#include <string>
#include <vector>

#include "Libs/SoundManager.h"
#include "Scenes/BaseScene.h"
#include "Scenes/StageSelectScene.h"
#include "Scenes/TitleScene.h"
#include "Utils/UtilLocalize.h"
#include "board/BoardSound.h"
#include "data/RemoteConfigManager.h"
#include "data/UserDataManager.h"
#include "deployment/DeploymentSettings.h"
#include "engine/core/Director.h"
#include "engine/io/FileUtils.h"
#include "engine/io/Log.h"
#include "online/AdsManager.h"
#include "online/FAConst.h"
#include "online/FacebookAnalytics.h"
#include "online/FacebookManager.h"
#include "online/FirebaseAnalyticsManager.h"
#include "online/GAConst.h"
#include "online/GoogleAnalytics.h"
#include "online/NativeLauncher.h"
#include "online/PurchaseEventHandler.h"
#include "online/PushManager.h"
#include "online/ZenoManager.h"
#include "platform/AnalyticsDelivery.h"
#include "platform/DesktopAds.h"
#include "platform/DesktopLauncher.h"
#include "platform/DesktopReminders.h"
#include "platform/DesktopSheets.h"
#include "platform/FacebookPlugin.h"
#include "platform/FirebaseApp.h"
#include "platform/StorePlugin.h"
#include "stage/PlayingDataManager.h"

GameApp::GameApp() {
    setVersion(kVersion);
    setUrlOpener([](const std::string& url) { return DesktopLauncher::openUrl(url); });
}

GameApp::~GameApp() {
    StorePlugin::removeListener(purchaseEventHandler_.get());
}

void GameApp::initGLContextAttrs() {
    setGLContextAttrs({8, 8, 8, 8, 24, 8});
}

const std::vector<std::string>& GameApp::launchSearchPaths() {
    static const std::vector<std::string> paths = {
        "localizable",
        "editor_res",
        "editor_res/spine",
        "editor_res/spine/boss_blue",
        "editor_res/spine/clear_monster",
        "editor_res/spine/map_1_monster",
        "editor_res/spine/map_2_monster",
        "editor_res/spine/map_3_monster",
        "editor_res/spine/map_4_monster",
        "editor_res/spine/map_5_monster",
        "editor_res/spine/top_1_monster",
        "editor_res/spine/top_2_monster",
        "editor_res/fonts",
    };
    return paths;
}

bool GameApp::applicationDidFinishLaunching() {
    // The game's folders sit below each root the program was given (the built pictures and sounds,
    // the layouts), so each is added under every existing root, after all of them.
    auto& files = engine::FileUtils::shared();
    const std::vector<std::string> roots = files.searchPaths();
    for (const std::string& path : launchSearchPaths()) {
        for (const std::string& root : roots) {
            if (files.isDirectoryExist(root + path)) files.addSearchPath(root + path);
        }
    }

    // The window's frame pacing is 1/60 s; the design area is 640 x 1136, shown whole.
    auto& director = engine::Director::shared();
    director.setDesignResolution({640, 1136});

    FacebookPlugin::init();
    initialize();

    UserDataManager::getInstance()->setupHeart();

    auto* profile = UserDataManager::getInstance();
    profile->incrementCount(UserDataManagerCountKey::Launch);
    const int launches = profile->getCount(UserDataManagerCountKey::Launch);
    GoogleAnalytics::customDimension(GACDIndex::LaunchCount, GACDValue::Count(launches));
    FacebookAnalytics::updateUserProperties(FAPropertyName::LaunchCount,
                                            FAPropertyValue::Count(launches));

    BaseScene::setWorldMapSceneFactory([] { return StageSelectScene::createScene(); });
    engine::Scene* first = firstScene_ ? firstScene_() : TitleScene::createScene();
    if (!first) {
        engine::Log::error("launch: the first scene cannot be built");
        return false;
    }
    director.runWithScene(first);
    return true;
}

void GameApp::applicationDidEnterBackground() {
    // The reminders are handed over as the game leaves the screen, as on the phone.
    DesktopReminders::handOver();
    engine::Director::shared().stopAnimation();
}

void GameApp::applicationWillEnterForeground() {
    // The player is back: no reminder is wanted now.
    DesktopReminders::cancelAll();
    engine::Director::shared().startAnimation();
}

void GameApp::applicationWillExit(const std::string& program) {
    DesktopReminders::handOver();
    DesktopReminders::keepAfterExit(program);
    DesktopReminders::stop();
}

void GameApp::initialize() {
    setupFirebase();
    setupGA();
    setupPurchase();
    setupZeno();
    setupAd();
    resetFacebookManager();

    // The profile keeps the stage the player last chose; the play record only reports it.
    PlayingDataManager::setOnStageSelected(
        [](int stageNo) { UserDataManager::getInstance()->setLastSelectedStageNo(stageNo); });
    // The board plays its sounds through the game's sound manager and its two switches.
    BoardSound::setPlayer(
        {[](const std::string& file) { SoundManager::getInstance()->playSoundEffect(file); },
         [](int combo) { SoundManager::getInstance()->playSoundEffectVanishBall(combo); }});
    // The desktop side of the launcher (browser, install id, purchase reports, reminders) and of
    // the push schedule.
    DesktopLauncher::registerJavaMethods();
    PushManager::registerNatives();
    DesktopSheets::setTextLookup(
        [](const std::string& key) { return UtilLocalize::getString(key); });
    // This run hands over reminders of its own.
    DesktopReminders::forgetKept();
}

void GameApp::setupFirebase() {
    FirebaseApp* app = FirebaseApp::create();
    RemoteConfigManager::setup(app);
    FirebaseAnalyticsManager::setup(app);
}

void GameApp::setupGA() {
    // Reports go to the analytics file of the writable directory on the desktop.
    AnalyticsDelivery::registerJavaMethods();
    GoogleAnalytics::setup(
        DeploymentSettings::get(DeploymentSettingsKey::GoogleAnalyticsTrackingId));
    if (!UserDataManager::getInstance()->isFirstLaunch()) return;
    // A new player starts every dimension from nothing.
    GoogleAnalytics::trackView(GAScreen::FirstLaunch);
    GoogleAnalytics::customDimension(GACDIndex::ReachStage, GACDValue::Stage(0));
    FacebookAnalytics::updateUserProperties(FAPropertyName::ReachStage, FAPropertyValue::Stage(0));
    GoogleAnalytics::customDimension(GACDIndex::UseItem, GACDValue::Count(0));
    FacebookAnalytics::updateUserProperties(FAPropertyName::UseItem, FAPropertyValue::Count(0));
    GoogleAnalytics::customDimension(GACDIndex::UseCoin, GACDValue::Coin(0));
    FacebookAnalytics::updateUserProperties(FAPropertyName::UseCoin, FAPropertyValue::Coin(0));
    GoogleAnalytics::customDimension(GACDIndex::StarAvarage, GACDValue::StarAvarage(0.0f));
    FacebookAnalytics::updateUserProperties(FAPropertyName::StarCount,
                                            FAPropertyValue::StarAvarage(0.0f));
    GoogleAnalytics::customDimension(GACDIndex::Movie, GACDValue::No);
    FacebookAnalytics::updateUserProperties(FAPropertyName::Movie, FAPropertyValue::No);
    FacebookAnalytics::updateUserProperties(FAPropertyName::Purchase, FAPropertyValue::No);
}

void GameApp::setupPurchase() {
    purchaseEventHandler_ = std::make_unique<PurchaseEventHandler>();
    StorePlugin::setListener(purchaseEventHandler_.get());
    // Initialising reads the store's address and refreshes its products.
    StorePlugin::init();
}

void GameApp::setupZeno() {
    std::string base = DeploymentSettings::get(DeploymentSettingsKey::BackendBaseUrl);
    if (!base.empty() && base.back() != '/') base += '/';
    Zeno::ZenoManager::getInstance()->setup(
        DeploymentSettings::getInt(DeploymentSettingsKey::BackendAppId, kZenoAppId),
        DeploymentSettings::get(DeploymentSettingsKey::BackendAppSecret), base);
}

void GameApp::setupAd() {
    DesktopAds::registerJavaMethods();
    SDK::AdsManager::getInstance()->init();
}

void GameApp::resetFacebookManager() {
    // Friends are fetched again after this run's login; the neighbourhood players stay.
    FacebookManager::removeFacebookSavedData();
}
