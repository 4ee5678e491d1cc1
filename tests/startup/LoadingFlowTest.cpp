// The loading screen against a real backend behind a scripted proxy: each step in turn, a retry
// that repeats only the step that failed, the version check, unconfirmed purchases, and where the
// player lands afterwards.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "Libs/Const.h"
#include "Libs/ExtensionButton.h"
#include "Scenes/LoadingScene.h"
#include "Scenes/PlayScene.h"
#include "Scenes/StageSelectScene.h"
#include "Scenes/TitleScene.h"
#include "StartupTestSupport.h"
#include "data/UserDataManager.h"
#include "data/UserDataManagerKey.h"
#include "engine/core/RefPtr.h"
#include "engine/ui/Widget.h"
#include "modals/LanguageModalLayer.h"
#include "modals/MenuListModalLayer.h"
#include "modals/RuleModalLayer.h"
#include "modals/SimpleConfirmModalLayer.h"
#include "modals/SimpleModalLayer.h"
#include "nodes/map/MapNode.h"
#include "nodes/map/MapStageNode.h"
#include "online/PurchaseWaitManager.h"
#include "online/ZenoUserData.h"
#include "platform/DesktopLauncher.h"
#include "stage/StageDataManager.h"
#include "stage/TutorialManager.h"

namespace {

using startuptest::GameWorld;
using startuptest::stepUntil;

// Looks at direct children only and returns the first of the wanted type in child order, so a
// dialog nested deeper is not found. A null parent gives null, which lets a poll call it on
// something that may not be there yet.
template <class T>
T* firstChildOf(engine::Node* parent) {
    if (!parent) return nullptr;
    for (engine::Node* child : parent->children())
        if (auto* found = dynamic_cast<T*>(child)) return found;
    return nullptr;
}

// A scene here is a plain container and the screen itself is its child, so the search goes one
// level below the running scene. The result is null while another screen is up, which is what the
// waits test for.
template <class T>
T* runningLayer() {
    return firstChildOf<T>(engine::Director::shared().runningScene());
}

// Google Test builds a new fixture for each test, so the world and its request counts belong to
// one test. Within a test the counts keep growing, and a test that loads several times must
// compare with a count taken beforehand.
class LoadingFlowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ::setenv("BONBON_AUDIO", "silent", 1);
        engine::AudioEngine::shared().useSilentBackend();
    }
    // A failed assertion here ends SetUp and skips the test body, but TearDown still runs.
    void SetUp() override {
        ASSERT_TRUE(world_.ready());
        engine::Random::seed(11);
        UtilLocalize::setLangage(UtilLocalize::English);
        DesktopLauncher::registerJavaMethods();
        // Stands in for launching a program: it notes the last argument, where the tests expect
        // the address, and reports success. The lambda captures the fixture, so it must not stay
        // installed after the test.
        DesktopLauncher::setProgramStarter([this](const std::vector<std::string>& argv) {
            opened_.push_back(argv.back());
            return true;
        });
        engine::Director::shared().reset();
        UserDataManager::getInstance()->setupHeart();
    }
    // Takes out the starter that points into this fixture before the fixture is destroyed.
    void TearDown() override {
        DesktopLauncher::setProgramStarter(nullptr);
        DesktopLauncher::unregisterJavaMethods();
        engine::Random::unseed();
    }

    // Starts the loading as Start on the title does, and runs until its steps begin.
    LoadingScene* startLoading() {
        // Neither this nor the lines below wait for any step; the caller drives the loading with
        // stepUntil or loadingLeft.
        engine::Scene* scene = LoadingScene::createScene("", "");
        // EXPECT with an explicit return, because the fatal ASSERT macros cannot be used in a
        // function that returns a value.
        EXPECT_NE(scene, nullptr);
        if (!scene) return nullptr;
        engine::Director::shared().runWithScene(scene);
        loading_ = firstChildOf<LoadingScene>(scene);
        return loading_;
    }
    // True once no loading screen is under the running scene. It does not tell where the player
    // landed, so callers check the next screen themselves. On a timeout the requests the proxy saw
    // are added as failures, which shows how far the loading got.
    bool loadingLeft() {
        const bool left = stepUntil([] { return runningLayer<LoadingScene>() == nullptr; });
        if (!left) {
            for (const std::string& line : world_.proxy().seen()) ADD_FAILURE() << "sent: " << line;
        }
        return left;
    }
    // The dialog's button, pressed once its box has arrived.
    static void press(engine::Node* dialog, const std::string& button) {
        // A fatal assertion leaves this helper only, not the test that called it; the test is
        // still marked as failed.
        ASSERT_NE(dialog, nullptr);
        startuptest::steps(60);
        auto* widget = dialog->findDescendant<ExtensionButton>(button);
        ASSERT_NE(widget, nullptr) << button;
        // Holds a reference so that the dialog can still be asked for its parent after the scene
        // has let go of it. Without it the wait below could read a destroyed node.
        engine::RefPtr<engine::Node> keep(dialog);
        auto& events = engine::Director::shared().eventDispatcher();
        // Began and Ended with the same touch id at the same spot make one tap. The position is
        // read after the 60 steps, when the box has stopped moving.
        events.handleTouch(engine::TouchPhase::Began, 1, widget->worldPosition());
        events.handleTouch(engine::TouchPhase::Ended, 1, widget->worldPosition());
        // The dialog flies out before it leaves; the next one may only be looked for after.
        EXPECT_TRUE(stepUntil([&keep] { return keep->parent() == nullptr; }, 5));
    }
    // Replaces the whole config table that the loading downloads, so it must run before
    // startLoading. The release is written as a JSON string and the force flag as a bare number.
    // The temporary stream closes at the end of the statement, so the file is complete on return.
    void writeConfig(const std::string& release, int force) {
        std::ofstream(world_.content() / "pomvale" / "data" / "config.json")
            << "{\"data\": [{\"type\": \"release_version_android\", \"value\": \"" << release
            << "\"}, {\"type\": \"force_update_android\", \"value\": " << force << "}]}";
    }
    // Adds both ways of signing in, an existing account and a new one, so a test need not know
    // which of them the loading takes.
    int signIns() { return world_.proxy().count("user/login") + world_.proxy().count("user/new"); }

    GameWorld world_;
    // Not owned: it points into the scene started last and must not be used once that scene has
    // been replaced.
    LoadingScene* loading_ = nullptr;
    std::vector<std::string> opened_;
};

TEST_F(LoadingFlowTest, ANewPlayerGoesThroughEveryStepAndStraightIntoStageOne) {
    ASSERT_NE(startLoading(), nullptr);
    ASSERT_TRUE(loadingLeft());
    EXPECT_NE(runningLayer<PlayScene>(), nullptr) << "tutorial 1 is not cleared yet";
    // Every area package, and every table, came down once.
    for (int area = 1; area <= GameWorld::kAreas; ++area)
        EXPECT_EQ(world_.proxy().count("pomvale/map/stage_" + std::to_string(area) + ".zip"), 1);
    // Each area package carries 50 stages, so a total of kAreas * 50 shows that the packages were
    // unpacked and counted, not just downloaded.
    EXPECT_EQ(StageDataManager::getCountAllStage(), GameWorld::kAreas * 50);
    for (const char* table :
         {"data/config.json", "data/purchase_item.json", "data/item.json", "data/scratch.json",
          "ranking/12/list", "purchase/items", "present/list"})
        EXPECT_EQ(world_.proxy().count(table), 1) << table;
    EXPECT_EQ(signIns(), 1);
    EXPECT_FALSE(Zeno::ZenoUserData::getInstance()->getUserId().empty());
}

// One scripted failure stops the loading at the rankings. Afterwards the ranking list has been
// asked for twice, the failure and the retry, while the config from before it and the products
// from after it were asked for once.
TEST_F(LoadingFlowTest, AFailedRankingStepRetriedGoesOnWithProductsWithoutSigningInAgain) {
    world_.proxy().failNext("ranking/12/list", 1);
    ASSERT_NE(startLoading(), nullptr);
    ASSERT_TRUE(stepUntil([this] { return firstChildOf<SimpleModalLayer>(loading_) != nullptr; }));
    EXPECT_EQ(loading_->currentStep(), LoadingScene::Step::Rankings);
    EXPECT_EQ(world_.proxy().count("purchase/items"), 0) << "no step is skipped";
    // Taken while the error dialog is up, so that a second sign-in caused by the retry would show
    // as a difference.
    const int signInsBefore = signIns();
    EXPECT_EQ(signInsBefore, 1);

    press(firstChildOf<SimpleModalLayer>(loading_), "btn");
    ASSERT_TRUE(loadingLeft());
    EXPECT_EQ(signIns(), signInsBefore);
    EXPECT_EQ(world_.proxy().count("ranking/12/list"), 2);
    EXPECT_EQ(world_.proxy().count("purchase/items"), 1);
    EXPECT_EQ(world_.proxy().count("data/config.json"), 1);
}

TEST_F(LoadingFlowTest, AFailedAreaPackageIsFetchedAgainAloneAndTheOthersOnce) {
    world_.proxy().failNext("pomvale/map/stage_2.zip", 2);
    ASSERT_NE(startLoading(), nullptr);
    // Two scripted failures mean two dialogs. The press waits until the old dialog has left its
    // parent, so the second pass cannot mistake it for the new one.
    for (int failure = 0; failure < 2; ++failure) {
        ASSERT_TRUE(
            stepUntil([this] { return firstChildOf<SimpleModalLayer>(loading_) != nullptr; }));
        EXPECT_EQ(loading_->currentStep(), LoadingScene::Step::StageFiles);
        press(firstChildOf<SimpleModalLayer>(loading_), "btn");
    }
    ASSERT_TRUE(loadingLeft());
    EXPECT_EQ(world_.proxy().count("pomvale/map/stage_1.zip"), 1);
    // Two failures and the success make three requests. The manifest and the other two packages
    // stay at one, so a retry resumes at the missing package instead of restarting the step.
    EXPECT_EQ(world_.proxy().count("pomvale/map/stage_2.zip"), 3);
    EXPECT_EQ(world_.proxy().count("pomvale/map/stage_3.zip"), 1);
    EXPECT_EQ(world_.proxy().count("pomvale/map/manifest.json"), 1);
    EXPECT_EQ(StageDataManager::getCountAllStage(), GameWorld::kAreas * 50);
}

TEST_F(LoadingFlowTest, TheVersionCheckLetsThePlayerOnAsksOrStops) {
    struct Case {
        const char* release;
        int force;
        bool asks;    // an optional update: yes or no
        bool forced;  // a forced update: only OK, back to the title
    };
    // With force 0, release 1.0.0 lets the player on and 1.2.0 asks first; 2.0.0 with force 1
    // stops the player.
    const Case cases[] = {
        {"1.0.0", 0, false, false}, {"1.2.0", 0, true, false}, {"2.0.0", 1, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.release);
        writeConfig(c.release, c.force);
        // The first two cases go on to the next as soon as a sign-in is seen, with their loading
        // still running, so it has to be dropped before another one starts.
        engine::Director::shared().reset();
        opened_.clear();
        const int signInsBefore = signIns();
        ASSERT_NE(startLoading(), nullptr);
        if (!c.asks && !c.forced) {
            // A new sign-in is the sign that the version check has been passed; only then does the
            // absence of both dialogs mean anything.
            ASSERT_TRUE(stepUntil([this, signInsBefore] { return signIns() > signInsBefore; }));
            EXPECT_EQ(firstChildOf<SimpleModalLayer>(loading_), nullptr);
            EXPECT_EQ(firstChildOf<SimpleConfirmModalLayer>(loading_), nullptr);
            continue;
        }
        if (c.asks) {
            ASSERT_TRUE(stepUntil(
                [this] { return firstChildOf<SimpleConfirmModalLayer>(loading_) != nullptr; }));
            EXPECT_EQ(signIns(), signInsBefore) << "the question comes before the sign-in";
            // Declining an optional update continues the same loading to the sign-in and opens
            // nothing.
            press(firstChildOf<SimpleConfirmModalLayer>(loading_), "btn_negative");
            ASSERT_TRUE(stepUntil([this, signInsBefore] { return signIns() > signInsBefore; }));
            EXPECT_TRUE(opened_.empty());
            continue;
        }
        ASSERT_TRUE(
            stepUntil([this] { return firstChildOf<SimpleModalLayer>(loading_) != nullptr; }));
        press(firstChildOf<SimpleModalLayer>(loading_), "btn");
        ASSERT_TRUE(loadingLeft());
        EXPECT_NE(runningLayer<TitleScene>(), nullptr);
        EXPECT_EQ(signIns(), signInsBefore) << "a forced update never signs in";
        // OK on a forced update opens the review page exactly once and leads to the title.
        ASSERT_EQ(opened_.size(), 1u);
        EXPECT_EQ(opened_[0], Const::ReviewUrl());
    }
}

TEST_F(LoadingFlowTest, UnconfirmedPurchasesAreSentAgainOneAfterTheOtherBeforeTheMap) {
    // With the first tutorial cleared, the loading ends on the map; otherwise it would go straight
    // into stage 1.
    TutorialManager::setClear(kTutorial::First);
    const std::string first = world_.buy("bonbon.coin.100");
    const std::string second = world_.buy("bonbon.coin.550");
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    PurchaseWaitManager::addItem("bonbon.coin.100", first);
    PurchaseWaitManager::addItem("bonbon.coin.550", second);
    int coinChanges = 0;
    // The listener writes to a local counter by reference, so it is removed below before the
    // counter goes out of scope.
    const auto listener = engine::Director::shared().eventDispatcher().addCustomListener(
        UserDataManagerNotificationKey::DidChangeCoin,
        [&](const engine::CustomEvent&) { ++coinChanges; });

    ASSERT_NE(startLoading(), nullptr);
    ASSERT_TRUE(loadingLeft());
    engine::Director::shared().eventDispatcher().removeListener(listener);
    EXPECT_NE(runningLayer<StageSelectScene>(), nullptr);

    // The bodies come in sending order, so finding the first receipt in the first body and the
    // second in the second proves the order of the wait list was kept.
    const std::vector<std::string> sent = world_.proxy().bodiesOf("purchase/complete");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_NE(sent[0].find(first), std::string::npos);
    EXPECT_NE(sent[1].find(second), std::string::npos);
    EXPECT_EQ(coinChanges, 2) << "each purchase completes once";
    EXPECT_TRUE(PurchaseWaitManager::getItems().empty());
    // Asks the backend's own store, so the check does not rest on what the client believes it has
    // bought.
    const auto registered =
        world_.backend().store().purchases(Zeno::ZenoUserData::getInstance()->getUserId());
    ASSERT_EQ(registered.size(), 2u);
}

TEST_F(LoadingFlowTest, AReceiptTheBackendRefusesForGoodLeavesTheWaitListAndTheLoadingGoesOn) {
    TutorialManager::setClear(kTutorial::First);
    const std::string genuine = world_.buy("bonbon.coin.100");
    ASSERT_FALSE(genuine.empty());
    // A receipt no store signed: the backend answers "0003" however often it is sent.
    PurchaseWaitManager::addItem("bonbon.coin.550", "forged-receipt");
    // Queued after the refused receipt on purpose: it gets through only if a refusal does not stop
    // the rest of the list.
    PurchaseWaitManager::addItem("bonbon.coin.100", genuine);

    ASSERT_NE(startLoading(), nullptr);
    ASSERT_TRUE(loadingLeft()) << "the refused receipt must not hold the player in the loading";
    EXPECT_NE(runningLayer<StageSelectScene>(), nullptr);
    EXPECT_EQ(world_.proxy().bodiesOf("purchase/complete").size(), 2u) << "each sent once";
    EXPECT_TRUE(PurchaseWaitManager::getItems().empty());
    const auto registered =
        world_.backend().store().purchases(Zeno::ZenoUserData::getInstance()->getUserId());
    ASSERT_EQ(registered.size(), 1u) << "only the genuine purchase is credited";
    EXPECT_EQ(registered[0].contentId, "bonbon.coin.100");
}

TEST_F(LoadingFlowTest, AReturningPlayerLandsOnTheMapOfTheNextStage) {
    struct Case {
        int progress;
        int mapNo;
        int stageNo;
    };
    // 150 stages are installed: progress 120 goes on at 121, all cleared stays at the last.
    // Progress only grows, so the cases run in its order.
    const Case cases[] = {{49, 1, 50}, {120, 3, 121}, {150, 3, 150}};
    TutorialManager::setClear(kTutorial::First);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.progress);
        engine::Director::shared().reset();
        UserDataManager::getInstance()->updateProgress(UserDataManagerKey::ProgressStageName,
                                                       c.progress);
        ASSERT_NE(startLoading(), nullptr);
        ASSERT_TRUE(loadingLeft());
        auto* map = runningLayer<StageSelectScene>();
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(map->getMapNo(), c.mapNo);
        EXPECT_EQ(UserDataManager::getInstance()->getLastSelectedMapNo(), c.mapNo);
        // Gives the map a couple of frames before its nodes are looked at.
        startuptest::steps(2);
        ASSERT_NE(map->mapNode(), nullptr);
        ASSERT_NE(map->mapNode()->getCurrentStageNode(), nullptr);
        EXPECT_EQ(map->mapNode()->getCurrentStageNode()->getStageNo(), c.stageNo);
    }
}

TEST_F(LoadingFlowTest, AnAppKilledDuringAStageLosesOneLifeAtTheNextLaunchBeforeTheMap) {
    TutorialManager::setClear(kTutorial::First);
    // Progress 3 makes stage 4 the next one, the stage the child process opens below.
    UserDataManager::getInstance()->updateProgress(UserDataManagerKey::ProgressStageName, 3);
    UserDataManager::getInstance()->setHasHeart(5);
    // Stage files must be there for the play screen; the first loading brings them.
    ASSERT_NE(startLoading(), nullptr);
    ASSERT_TRUE(loadingLeft());
    engine::Director::shared().reset();

    // The child gets a copy of the memory, so nothing it changes there reaches this process. What
    // the next loading learns about the interrupted stage must come from what the child stored
    // outside its memory.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The player opens stage 4 and plays on until the system kills the app.
        engine::Scene* play = PlayScene::createScene(4);
        // _exit skips the exit handlers and static destructors, which belong to the parent's test
        // run. Status 3 also makes the WIFSIGNALED check below fail, since the child then ended by
        // itself.
        if (!play) ::_exit(3);
        engine::Director::shared().runWithScene(play);
        for (;;) {
            // Game time moves 1/60 s per pass while the pass sleeps about 1 ms, so the short wait
            // in the parent can cover several seconds of play.
            engine::Director::shared().step(1 / 60.0f);
            ::usleep(1000);
        }
    }
    // Long enough for the play screen to be up; then the app is killed outright.
    ::usleep(800 * 1000);
    // SIGKILL cannot be caught, so the child has no chance to save or tidy up. The waitpid after
    // it reaps the child and gives the status to check.
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the stage was still being played";

    EXPECT_EQ(UserDataManager::getInstance()->getHasHeart(), 5)
        << "nothing is spent before the launch";
    int heartsWhenMapShows = -1;
    ASSERT_NE(startLoading(), nullptr);
    // The hearts are read inside the condition, on the very check that first sees the map. That
    // proves the life was taken before the map showed, not some frames later; -1 would mean the
    // map never came.
    ASSERT_TRUE(stepUntil([&] {
        if (runningLayer<StageSelectScene>()) {
            heartsWhenMapShows = UserDataManager::getInstance()->getHasHeart();
            return true;
        }
        return false;
    }));
    EXPECT_EQ(heartsWhenMapShows, 4);
    // And the life is spent once: the next launch costs nothing.
    engine::Director::shared().reset();
    ASSERT_NE(startLoading(), nullptr);
    ASSERT_TRUE(loadingLeft());
    EXPECT_EQ(UserDataManager::getInstance()->getHasHeart(), 4);
}

}  // namespace

TEST_F(LoadingFlowTest, TheFirstTitleSpeaksTheLanguageChosenOnItAndShowsTheIdLabelledInBlocks) {
    // The first run: the title is built before there is a language to build it in.
    engine::FileUtils::shared().addSearchPath(BONBON_SOURCE_DIR "/content/strings/");
    UtilLocalize::setLangage(UtilLocalize::None);
    engine::Director::shared().runWithScene(TitleScene::createScene());
    // Looks the title up afresh on every call instead of keeping a pointer, because choosing a
    // language may replace the title scene.
    auto languageDialog = [] {
        TitleScene* title = runningLayer<TitleScene>();
        return title ? firstChildOf<LanguageModalLayer>(title) : nullptr;
    };
    ASSERT_TRUE(stepUntil([&] { return languageDialog() != nullptr; }));
    press(languageDialog(), "btn_japanese");
    ASSERT_TRUE(stepUntil([] {
        TitleScene* title = runningLayer<TitleScene>();
        return title && firstChildOf<RuleModalLayer>(title) != nullptr;
    }));
    // Fetched after the terms dialog has appeared, so the texts below are read from the title that
    // is running now.
    TitleScene* title = runningLayer<TitleScene>();
    auto* start = title->findDescendant<engine::Button>("btn_play");
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->titleText(), "スタート");
    auto* tagline = title->findDescendant<engine::Text>("text_tagline");
    ASSERT_NE(tagline, nullptr);
    EXPECT_EQ(tagline->string(), "スイーツパズル");

    // The id is cut into blocks of eight characters with a space between them: 32 characters give
    // four blocks, and the 12 below give one of eight and a rest of four. The label follows the
    // language set at the time of the call.
    EXPECT_EQ(TitleScene::shownUserId("0123456789abcdef0123456789abcdef"),
              "ユーザーID: 01234567 89abcdef 01234567 89abcdef");
    UtilLocalize::setLangage(UtilLocalize::English);
    EXPECT_EQ(TitleScene::shownUserId("0123456789ab"), "ID: 01234567 89ab");
}

TEST_F(LoadingFlowTest, ALanguageChangedFromTheTitleMenuShowsTheTitleAgainInIt) {
    engine::FileUtils::shared().addSearchPath(BONBON_SOURCE_DIR "/content/strings/");
    // With the terms already agreed to and English set in SetUp, the title can start without a
    // dialog to answer first.
    UserDataManager::getInstance()->setAlready(UserDataManagerAlreadyKey::AgreeRule);
    engine::Director::shared().runWithScene(TitleScene::createScene());
    ASSERT_TRUE(stepUntil([] {
        TitleScene* title = runningLayer<TitleScene>();
        return title && title->isStarted();
    }));
    TitleScene* first = runningLayer<TitleScene>();
    first->onClickMenu();
    auto* list = firstChildOf<MenuListModalLayer>(first);
    ASSERT_NE(list, nullptr);
    // The list is used again after the language dialog has come and gone, so a reference is held
    // until the test ends.
    engine::RefPtr<MenuListModalLayer> keepList(list);
    // The list stays open while the language is chosen.
    startuptest::steps(60);
    auto* entry = list->findDescendant<ExtensionButton>("btn_language");
    ASSERT_NE(entry, nullptr);
    auto& events = engine::Director::shared().eventDispatcher();
    // Tapped by hand rather than with press, which waits for its dialog to leave; this list stays
    // open.
    events.handleTouch(engine::TouchPhase::Began, 1, entry->worldPosition());
    events.handleTouch(engine::TouchPhase::Ended, 1, entry->worldPosition());
    ASSERT_TRUE(stepUntil([first] { return firstChildOf<LanguageModalLayer>(first) != nullptr; }));
    press(firstChildOf<LanguageModalLayer>(first), "btn_korean");
    EXPECT_EQ(runningLayer<TitleScene>(), first) << "the title stays while its menu is open";
    press(list, "btn_close");
    // The title is rebuilt only after the menu closes. The old pointer is merely compared here,
    // not followed, since the old title may already be gone.
    ASSERT_TRUE(stepUntil([first] {
        TitleScene* title = runningLayer<TitleScene>();
        return title && title != first;
    }));
    auto* start = runningLayer<TitleScene>()->findDescendant<engine::Button>("btn_play");
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->titleText(), "시작");
}
