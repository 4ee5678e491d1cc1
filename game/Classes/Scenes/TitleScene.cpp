/*
 * Runs the title screen, from its start-up steps to the buttons that lead into the game.
 * createScene loads the layout; onEnter fills it in, wires the buttons, resumes a Facebook sign-in
 * and builds a queue of steps: choosing a language, agreeing to the terms, playing the intro. A
 * finished step starts the next one or replaces the whole scene. The intro ends in didAnimation,
 * which sets started_, and until then the button handlers ignore taps. The Facebook callbacks at
 * the end decide whether the login button is shown.
 */
#include "Scenes/TitleScene.h"

#include "Libs/CSLoaderManager.h"
#include "Libs/Const.h"
#include "Libs/ExtensionButton.h"
#include "Libs/SoundManager.h"
#include "Scenes/LoadingScene.h"
#include "Utils/UtilLocalize.h"
#include "Utils/UtilTransition.h"
#include "data/UserDataManager.h"
#include "data/UserDataManagerKey.h"
#include "engine/core/Actions.h"
#include "engine/core/Application.h"
#include "engine/core/Director.h"
#include "engine/core/RefPtr.h"
#include "engine/core/Scene.h"
#include "engine/io/Log.h"
#include "engine/ui/SkeletonAnimation.h"
#include "engine/ui/Timeline.h"
#include "engine/ui/Widget.h"
#include "modals/LanguageModalLayer.h"
#include "modals/MenuListModalLayer.h"
#include "modals/MenuModalLayer.h"
#include "modals/PushModalLayer.h"
#include "modals/RuleModalLayer.h"
#include "online/FacebookManager.h"
#include "online/GAConst.h"
#include "online/GoogleAnalytics.h"
#include "online/NativeLauncher.h"
#include "online/PushManager.h"
#include "online/ZenoUserData.h"
#include "platform/FacebookPlugin.h"

namespace {

constexpr const char* kAnimation = "animation";
// The name of the timeline's frame event that ends the intro; it has to match the one in the
// layout, since it is what unlocks the buttons.
constexpr const char* kDidAnimation = "DidAnimation";
constexpr const char* kButtons[] = {"btn_play", "btn_facebook_login", "btn_setting", "btn_menu",
                                    "btn_take_over"};

}  // namespace

engine::Scene* TitleScene::createScene() {
    // The reader must be known before loadCsb, which builds the title through it; if the root is
    // not a TitleScene, the caller gets null.
    engine::LayoutLoader::registerReader(ReaderName, [] { return TitleScene::create(); });
    auto* title = dynamic_cast<TitleScene*>(CSLoaderManager::loadCsb(LayoutFile, true));
    if (!title) {
        engine::Log::error("%s: the title's layout cannot be loaded", LayoutFile);
        return nullptr;
    }
    engine::Scene* scene = engine::Scene::create();
    // Left alone, the title only plays its monsters' and buttons' slow idle loops, which twenty
    // pictures a second show smoothly enough for a third of the drawing.
    scene->setRestingFramesPerSecond(kRestingFramesPerSecond);
    scene->addChild(title);
    return scene;
}

std::string TitleScene::shownUserId(const std::string& id) {
    // A player reads the id out to support: in blocks of eight it is easy to read and to compare.
    std::string blocks;
    // A space goes before each block but the first, and substr cuts the last one short:
    // "abcdefghijklmnopqrst" becomes "abcdefgh ijklmnop qrst".
    for (std::size_t at = 0; at < id.size(); at += 8) blocks += (at ? " " : "") + id.substr(at, 8);
    std::string text = UtilLocalize::getString("label_user_id");
    const auto at = text.find("%s");
    // A translation without a placeholder still shows the id, added after the text.
    return at == std::string::npos ? text + " " + blocks : text.replace(at, 2, blocks);
}

TitleScene* TitleScene::create() {
    return engine::createRef<TitleScene>();
}

TitleScene::~TitleScene() {
    // Balances the retain in onEnter, which keeps the timeline usable for startAnimation
    // regardless of whether the action is still running.
    if (timeline_) timeline_->release();
}

// Finds a button and ties it to a member function. A missing one is logged and skipped, so a
// layout without it still gives a working title.
void TitleScene::wireButton(const char* name, void (TitleScene::*handler)()) {
    auto* button = findDescendant<ExtensionButton>(name);
    if (!button) {
        engine::Log::error("%s has no button \"%s\"", LayoutFile, name);
        return;
    }
    // The buttons wait still until the intro is over, and breathe from then on.
    button->stopAnimation();
    button->addClickEvent([this, handler](engine::Widget*) { (this->*handler)(); });
}

void TitleScene::onEnter() {
    BaseScene::onEnter();
    // Keeps a second onEnter from wiring the buttons, adding the monsters or building the queue
    // again.
    if (entered_) return;
    entered_ = true;
    GoogleAnalytics::trackView(GAScreen::Top);
    SoundManager::getInstance()->playBgm(SoundPath::BgmMap);

    if (auto* version = findDescendant<engine::Text>("text_version")) {
        engine::Application* app = engine::Application::getInstance();
        version->setString("v" + (app ? app->getVersion() : std::string("1.0.0")));
    }
    if (auto* userId = findDescendant<engine::Text>("text_user_id")) {
        auto* account = Zeno::ZenoUserData::getInstance();
        userId->setVisible(account->alreadyRegister());
        if (account->alreadyRegister())
            userId->setString(TitleScene::shownUserId(account->getUserId()));
    }
    addMonsters();

    wireButton("btn_play", &TitleScene::onClickStart);
    wireButton("btn_facebook_login", &TitleScene::onClickFacebookLogin);
    wireButton("btn_setting", &TitleScene::onClickSetting);
    wireButton("btn_menu", &TitleScene::onClickMenu);
    wireButton("btn_take_over", &TitleScene::onClickTakeOver);
    if (auto* takeOver = findDescendant("btn_take_over")) takeOver->setVisible(false);

    timeline_ = engine::LayoutLoader::createTimeline(LayoutFile);
    if (timeline_) {
        timeline_->retain();
        runAction(timeline_);
        const auto* intro = timeline_->animation(kAnimation);
        // The timeline is held at the intro's first frame, so that picture stands behind the
        // language and terms dialogs until startAnimation plays it.
        timeline_->gotoFrameAndPause(intro ? intro->start : 0);
        // Set before the intro can play, so its closing event is not missed.
        timeline_->setFrameEventCallback([this](const engine::FrameEvent& event) {
            if (event.name == kDidAnimation) didAnimation();
        });
    }
    // Starts hidden and comes back when there is no stored user, or when a later callback reports
    // that signing in or fetching failed.
    hideButtonLogin();
    // A player signed in on an earlier run is signed in again, and the player and friends, which
    // every launch clears, are fetched anew.
    if (FacebookPlugin::getUserID().empty())
        showButtonLogin();
    else if (FacebookPlugin::isLoggedIn())
        getFacebookUserInfo();
    else
        loginFacebook();

    buildStartQueue();
    doNextStartFunction();
}

void TitleScene::addMonsters() {
    auto* container = findDescendant("container_monster");
    if (!container) return;
    const engine::Size size = visibleSize_;
    struct Placement {
        const char* name;
        engine::Vec2 position;
    };
    // Positions are offsets from the middle of the screen: on 640 by 1136 the first monster stands
    // at (170, 416) and the second at (520, 508).
    const Placement monsters[] = {{"top_1_monster", {size.width / 2 - 150, size.height / 2 - 152}},
                                  {"top_2_monster", {size.width / 2 + 200, size.height / 2 - 60}}};
    for (const Placement& monster : monsters) {
        auto* skeleton = engine::SkeletonAnimation::createWithFile(
            std::string(monster.name) + ".json", std::string(monster.name) + ".atlas");
        if (!skeleton) continue;
        skeleton->setPosition(monster.position);
        skeleton->setAnimation(0, kAnimation, true);
        container->addChild(skeleton);
        // The second monster alone also bobs, 12 units up and down in 0.8 seconds. The two moves
        // cancel out, so it does not drift. Comparing addresses works because the loop variable
        // refers to the array's own element.
        if (&monster == &monsters[1]) {
            skeleton->runAction(engine::RepeatForever::create(engine::Sequence::create({
                engine::EaseSineInOut::create(engine::MoveBy::create(0.4f, {0, 12})),
                engine::EaseSineInOut::create(engine::MoveBy::create(0.4f, {0, -12})),
            })));
        }
    }
}

void TitleScene::onExit() {
    // Each queued start holds the title: a title replaced with starts still queued (a language
    // chosen on it builds a new title) lets them go, or it would never be freed.
    startFunctions_.clear();
    BaseScene::onExit();
}

// Queues the steps this player still needs, in the order they must run. With a language set and
// the terms agreed, the intro is the single entry.
void TitleScene::buildStartQueue() {
    startFunctions_.clear();
    engine::RefPtr<TitleScene> self(this);
    if (UtilLocalize::getLanguage() == UtilLocalize::None) {
        // The title was built before there was a language: it is built again in the chosen one,
        // and that title's queue goes on from the terms of use.
        startFunctions_.push_back([self] {
            self->showLanguageModalWithoutBtnClose(
                [] { engine::Director::shared().replaceScene(TitleScene::createScene()); });
        });
    }
    if (!UserDataManager::getInstance()->already(UserDataManagerAlreadyKey::AgreeRule)) {
        startFunctions_.push_back(
            [self] { self->showRuleModal([self] { self->doNextStartFunction(); }); });
    }
    startFunctions_.push_back([self] { self->startAnimation(); });
}

// Runs one step; going on is up to that step, which calls back here when its dialog is done.
void TitleScene::doNextStartFunction() {
    if (startFunctions_.empty()) return;
    // The step is moved out and popped before it runs, because it may call this method again or
    // lead to the queue being cleared while it is still executing.
    std::function<void()> next = std::move(startFunctions_.front());
    startFunctions_.pop_front();
    next();
}

void TitleScene::startAnimation() {
    engine::RefPtr<TitleScene> self(this);
    runAction(engine::Sequence::create({
        engine::Delay::create(0.1f),
        engine::Call::create([self] {
            if (self->timeline_) {
                self->timeline_->play(kAnimation, false);
            } else {
                // Without its intro the title must still come alive.
                self->didAnimation();
            }
        }),
    }));
}

// Reached from the intro's frame event, or straight from startAnimation when there is no timeline.
// Setting started_ is what makes the buttons respond.
void TitleScene::didAnimation() {
    for (const char* name : kButtons) {
        if (auto* button = findDescendant<ExtensionButton>(name)) button->doIdleAnimation();
    }
    started_ = true;
}

void TitleScene::showButtonLogin() {
    if (auto* button = findDescendant("btn_facebook_login")) button->setVisible(true);
}

void TitleScene::hideButtonLogin() {
    if (auto* button = findDescendant("btn_facebook_login")) button->setVisible(false);
}

void TitleScene::showRuleModal(std::function<void()> next) {
    RuleModalLayer* rule = RuleModalLayer::create();
    // If the dialog cannot be made, the start goes on without recording an agreement, so the terms
    // come up again at the next launch.
    if (!rule) {
        if (next) next();
        return;
    }
    rule->setOnClickAgree([next = std::move(next)](RuleModalLayer* dialog) {
        // The agreement is stored before the dialog begins to hide, and the next step waits until
        // it has gone.
        UserDataManager::getInstance()->setAlready(UserDataManagerAlreadyKey::AgreeRule);
        dialog->hide(next);
    });
    addChild(rule, kModalZOrder);
    rule->show(nullptr);
}

void TitleScene::showLanguageModal(std::function<void()> done) {
    openLanguageModal(std::move(done), true);
}

void TitleScene::showLanguageModalWithoutBtnClose(std::function<void()> done) {
    openLanguageModal(std::move(done), false);
}

void TitleScene::openLanguageModal(std::function<void()> done, bool closable) {
    LanguageModalLayer* dialog = LanguageModalLayer::create();
    if (!dialog) {
        if (done) done();
        return;
    }
    if (!closable) dialog->hideBtnClose();
    // The selection handler and the hide callback share one copy of done, which the callback can
    // empty even though lambda captures are constant.
    auto shared = std::make_shared<std::function<void()>>(std::move(done));
    dialog->setOnSelect([shared](LanguageModalLayer* modal, int) {
        modal->hide([shared] {
            // done is taken out before it is called, so a second selection during hiding finds
            // nothing left to run. It may replace the scene, which must not happen twice.
            if (*shared) std::exchange(*shared, nullptr)();
        });
    });
    addChild(dialog, kModalZOrder);
    dialog->show(nullptr);
}

// --- buttons ---------------------------------------------------------------------------------

void TitleScene::onClickStart() {
    if (!started_) return;
    const FBUser player = FacebookManager::getSavedPlayer();
    // Without a saved player the loading scene is given empty strings for id and name.
    engine::Scene* loading = player.id.empty() ? LoadingScene::createScene("", "")
                                               : LoadingScene::createScene(player.id, player.name);
    UtilTransition::fade(loading);
}

void TitleScene::onClickFacebookLogin() {
    if (!started_) return;
    loginFacebook();
}

void TitleScene::onClickSetting() {
    if (!started_) return;
    auto* button = findDescendant("btn_setting");
    if (!button) return;
    MenuModalLayer* menu =
        MenuModalLayer::create(button->worldPosition(), "images/title/btn_setting.png", {});
    if (!menu) return;
    engine::RefPtr<TitleScene> self(this);
    menu->setOnSelectHelp([self](MenuModalLayer*) { self->showHelpModalLayer(); });
    menu->setOnSelectClose([](MenuModalLayer* dialog) { dialog->hide(nullptr); });
    addChild(menu, kModalZOrder);
    menu->show(nullptr);
}

void TitleScene::onClickMenu() {
    if (!started_) return;
    MenuListModalLayer* list = MenuListModalLayer::create(FacebookPlugin::isLoggedIn());
    if (!list) return;
    // The tag is how didGetFacebookFriends finds this list again if it is still open.
    list->setTag(MenuListTag);
    engine::RefPtr<TitleScene> self(this);
    list->setOnSelectLanguage([self](MenuListModalLayer* menu) {
        // The list is held while the language dialog is open, since its buttons are rebuilt in the
        // new language after a choice.
        engine::RefPtr<MenuListModalLayer> keep(menu);
        self->showLanguageModal([keep] { keep->reloadBtns(keep->isFacebookLoggedIn()); });
    });
    list->setOnSelectHelp([](MenuListModalLayer*) {
        NativeLauncher::launchBrowser(
            Const::getHelpUrl(UtilLocalize::convertLaunageCode(UtilLocalize::getLanguage())));
    });
    list->setOnSelectPush([self](MenuListModalLayer*) {
        // The system's registration is asked for once: the flag is set before the request, so
        // later taps go straight to the game's own push dialog.
        if (!PushManager::alreadyOsPromoteModal()) {
            PushManager::setAlreadyOsPromoteModal();
            NativeLauncher::registPushNotification();
        }
        PushModalLayer* push = PushModalLayer::create();
        if (!push) return;
        self->addChild(push, kModalZOrder);
        push->show(nullptr);
    });
    list->setOnSelectFacebook([self](MenuListModalLayer* menu, bool loggedIn) {
        // Logging out updates the list at once. Logging in is answered later, and the list is then
        // refreshed by didGetFacebookFriends.
        if (loggedIn) {
            self->logoutFacebook();
            menu->reloadBtns(false);
        } else {
            self->loginFacebook();
        }
    });
    // A language changed from the list: the title is shown again in it once the list has gone.
    list->setDidClose([language = UtilLocalize::getLanguage()] {
        if (UtilLocalize::getLanguage() != language)
            engine::Director::shared().replaceScene(TitleScene::createScene());
    });
    addChild(list, kModalZOrder);
    list->show(nullptr);
}

void TitleScene::onClickTakeOver() {}

void TitleScene::onClickIcon() {
    if (!started_) return;
    NativeLauncher::changeIcon();
}

// --- Facebook on the title ---------------------------------------------------------------------

void TitleScene::didLoginFacebook(bool succeeded) {
    BaseScene::didLoginFacebook(succeeded);
    if (!succeeded) showButtonLogin();
}

void TitleScene::didLogoutFacebook() {
    BaseScene::didLogoutFacebook();
    showButtonLogin();
}

void TitleScene::didGetFacebookUserInfo() {
    BaseScene::didGetFacebookUserInfo();
    // An answer that leaves no saved player counts as not signed in, so the button is offered
    // again.
    if (FacebookManager::getSavedPlayer().id.empty()) showButtonLogin();
}

void TitleScene::failedGetFacebookUserInfo() {
    BaseScene::failedGetFacebookUserInfo();
    showButtonLogin();
}

void TitleScene::didGetFacebookFriends() {
    BaseScene::didGetFacebookFriends();
    // The friends' arrival is the point at which signing in counts as complete: the login button
    // goes, and an open menu list switches to its signed-in buttons. With the list closed the
    // lookup gives null and nothing is refreshed.
    hideButtonLogin();
    if (auto* list = dynamic_cast<MenuListModalLayer*>(childByTag(MenuListTag)))
        list->reloadBtns(true);
}

void TitleScene::failedGetFacebookFriends() {
    BaseScene::failedGetFacebookFriends();
    showButtonLogin();
}
