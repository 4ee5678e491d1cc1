// bonbon-tool screens: plays the real game in a window, as a new player, through its screens and
// dialogs in one language, saves a screenshot of each and a contact sheet of them all. The game
// talks to the backend of the deployment settings (scripts/screenshots starts one).
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <thread>

#include "Scenes/BaseScene.h"
#include "Scenes/PlayScene.h"
#include "Scenes/StageSelectScene.h"
#include "Scenes/TitleScene.h"
#include "ScreenSheet.h"
#include "ToolCommand.h"
#include "Utils/UtilLocalize.h"
#include "app/GameApp.h"
#include "commands/play/PlayPaths.h"
#include "data/ScratchDataManager.h"
#include "engine/audio/AudioEngine.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/Random.h"
#include "engine/core/Scene.h"
#include "engine/io/FileUtils.h"
#include "engine/render/FrameLoop.h"
#include "engine/render/TextureCache.h"
#include "engine/render/Window.h"
#include "modals/BirthdayModalLayer.h"
#include "modals/BuyHeartModalLayer.h"
#include "modals/BuyItemModalLayer.h"
#include "modals/ClearModalLayer.h"
#include "modals/ConditionModalLayer.h"
#include "modals/CongratsModalLayer.h"
#include "modals/ContinueModalLayer.h"
#include "modals/GameOverModalLayer.h"
#include "modals/HelpModalLayer.h"
#include "modals/InviteFacebookModalLayer.h"
#include "modals/LanguageModalLayer.h"
#include "modals/MenuListModalLayer.h"
#include "modals/MenuModalLayer.h"
#include "modals/PresentListModalLayer.h"
#include "modals/PromotePushModalLayer.h"
#include "modals/PushModalLayer.h"
#include "modals/ReviewModalLayer.h"
#include "modals/RuleModalLayer.h"
#include "modals/ScratchModalLayer.h"
#include "modals/ScratchResultLayer.h"
#include "modals/SelectMapModalLayer.h"
#include "modals/ShopModalLayer.h"
#include "modals/SimpleConfirmModalLayer.h"
#include "modals/SimpleModalLayer.h"
#include "modals/StageModalLayer.h"
#include "modals/TutorialModalLayer.h"
#include "nodes/MessageNode.h"
#include "nodes/RankingListView.h"
#include "nodes/map/MapNode.h"
#include "online/FacebookManager.h"
#include "platform/DesktopSheets.h"
#include "stage/StageDataManager.h"

namespace {

using namespace tool;
namespace fs = std::filesystem;

// The --language value picks the entry here and in kLanguageNames, so both tables keep one order
// and one entry for each value from 0 to 4. Language 2, for example, taps btn_korean and puts 한국어
// in the title of the contact sheet.
constexpr const char* kLanguageButtons[] = {"btn_english", "btn_japanese", "btn_korean",
                                            "btn_hantai", "btn_kantai"};
constexpr const char* kLanguageNames[] = {"English", "日本語", "한국어", "繁體中文", "简体中文"};

// Drives the running game from outside: it lets frames pass, finds nodes by type or name, sends
// touches and saves pictures. The steps below share one Tour, so its lists of shots, misses and
// faults grow over the whole run and decide the contact sheet and the exit code at the end. A
// missing screen is noted and the walk goes on.
class Tour {
public:
    // Window and loop are kept by reference and must outlive the tour. The clock for frames()
    // starts here, at construction.
    Tour(engine::Window& window, engine::FrameLoop& loop, std::string out)
        : window_(window), loop_(loop), out_(std::move(out)) {}

    // Frames at the game's pace, so replies from the backend arrive as they would for a player.
    void frames(int count) {
        for (int i = 0; i < count && open_; ++i) {
            // The deadline moves on from the last deadline, not from the present time. A slow
            // frame is therefore made up by the next ones, which find their deadline already past
            // and do not sleep.
            next_ += std::chrono::microseconds(16667);
            open_ = loop_.advanceFrame(1 / 60.0f);
            std::this_thread::sleep_until(next_);
        }
    }
    // Runs frames until the test holds (true) or the frames run out (false).
    bool until(const std::function<bool()>& test, int limit) {
        // The test comes before each frame, so something already there costs no waiting. At 60
        // frames a second a limit of 300 gives the game about five seconds.
        for (int i = 0; i < limit && open_; ++i) {
            if (test()) return true;
            frames(1);
        }
        // One last look after the final frame, and also when the window was closed, so the test
        // runs at least once and any pointer it sets is up to date.
        return test();
    }
    engine::Scene* scene() const { return engine::Director::shared().runningScene(); }
    // Searches the running scene depth first, a parent before its children, and returns the first
    // node of type T or of a class derived from it. The pointer does not keep the node alive: a
    // caller that runs frames and uses it afterwards holds it in a RefPtr.
    template <class T>
    T* find() const {
        engine::Scene* running = scene();
        if (!running) return nullptr;
        std::function<T*(engine::Node*)> search = [&](engine::Node* node) -> T* {
            if (auto* hit = dynamic_cast<T*>(node)) return hit;
            for (engine::Node* child : node->children())
                if (T* hit = search(child)) return hit;
            return nullptr;
        };
        return search(running);
    }
    // False for a null node only. True means that the touch was sent, not that anything answered
    // it, so callers look for the dialog they expect.
    bool tap(engine::Node* node) {
        if (!node) return false;
        const engine::Size size = node->contentSize();
        // The middle is worked out in the node's own coordinates and then converted, so the place
        // of its parents is taken into account.
        tapAt(node->toWorldSpace({size.width / 2, size.height / 2}));
        return true;
    }
    void tapAt(engine::Vec2 point) {
        auto& events = engine::Director::shared().eventDispatcher();
        // Began and Ended carry the same touch id and point, which makes them one tap. The frames
        // between them let the game handle the press before the release.
        events.handleTouch(engine::TouchPhase::Began, 1, point);
        frames(2);
        events.handleTouch(engine::TouchPhase::Ended, 1, point);
        frames(2);
    }
    bool tapNamed(const std::string& name) {
        engine::Scene* running = scene();
        return running && tap(running->findDescendant(name));
    }
    // Runs one frame first, so that a change made just before the call is in the picture. The name
    // serves as file name, sheet label and entry in the missed list, so it must be unique in a run
    // or a later shot overwrites an earlier one.
    void shot(const std::string& name) {
        frames(1);
        const std::string path = (fs::path(out_) / (name + ".png")).string();
        if (window_.savePng(path)) {
            shots_.push_back({name, path});
            std::cout << "{\"shot\":" << jsonString(name) << ",\"path\":" << jsonString(path) << "}"
                      << std::endl;
        } else {
            // A picture that could not be saved counts as missed: it stays off the sheet and makes
            // the command fail.
            missed_.push_back(name);
        }
    }
    void miss(const std::string& name) { missed_.push_back(name); }
    // Something a player would see wrong: reported, and the tour ends as failed.
    void fault(const std::string& what) {
        std::cout << "{\"fault\":" << jsonString(what) << "}" << std::endl;
        faults_.push_back(what);
    }

    // How much of a node the player sees, from 0 to 1: the pixels the node changes in the window
    // as it is, against those it changes with the nodes that may lie over it hidden.
    double visibleShare(engine::Node* node, const std::vector<engine::Node*>& over) {
        // Draws the scene with the node and without it and counts the pixels that differ. No game
        // frame runs in between, so animations stand still and the difference comes from the node
        // alone. The node is left visible.
        auto changedPixels = [&] {
            std::vector<std::uint8_t> with, without;
            int width = 0, height = 0;
            node->setVisible(true);
            window_.draw(scene());
            window_.readPixels(&with, &width, &height);
            node->setVisible(false);
            window_.draw(scene());
            window_.readPixels(&without, &width, &height);
            node->setVisible(true);
            long changed = 0;
            // A pixel takes four bytes, of which the first three are compared. Checking both sizes
            // keeps the loop inside the shorter buffer.
            for (std::size_t i = 0; i + 3 < with.size() && i + 3 < without.size(); i += 4) {
                for (std::size_t c = 0; c < 3; ++c) {
                    // A difference of up to 8 in a channel is ignored. The break counts a pixel
                    // once, however many of its channels differ.
                    if (std::abs(int(with[i + c]) - int(without[i + c])) > 8) {
                        ++changed;
                        break;
                    }
                }
            }
            return changed;
        };
        const long seen = changedPixels();
        // The earlier state is remembered so that a node that was hidden before the measurement is
        // hidden again after it.
        std::vector<bool> wasVisible;
        for (engine::Node* each : over) {
            wasVisible.push_back(each->isVisible());
            each->setVisible(false);
        }
        const long whole = changedPixels();
        for (std::size_t i = 0; i < over.size(); ++i) over[i]->setVisible(wasVisible[i]);
        // With 4500 pixels changed in the normal view and 5000 with the covering nodes hidden, the
        // share is 0.9. A node that changes nothing even when uncovered gets 0, which also avoids
        // a division by zero.
        return whole > 0 ? static_cast<double>(seen) / whole : 0;
    }

    // A dialog of the game in the running screen, as the screen itself opens it.
    template <class T>
    void dialog(const std::string& name, T* layer, int settle = 75) {
        // A dialog that could not be created arrives here as null, so callers pass the result of
        // create() without checking it.
        if (!layer || !scene()) {
            miss(name);
            return;
        }
        // Holds the layer through the frames below, in case the game itself removes it before the
        // shot is taken.
        engine::RefPtr<T> keep(layer);
        scene()->addChild(layer, 999);
        // Some dialogs take an argument in show() and others take none. The choice is made at
        // compile time for each T, and a null argument is passed wherever the class accepts one.
        if constexpr (requires { layer->show(nullptr); })
            layer->show(nullptr);
        else
            layer->show();
        frames(settle);
        shot(name);
        layer->removeFromParent();
        // A few frames without the dialog, so the next one opens over the plain screen again.
        frames(5);
    }

    const std::vector<screens::SheetEntry>& shots() const { return shots_; }
    const std::vector<std::string>& missed() const { return missed_; }
    const std::vector<std::string>& faults() const { return faults_; }
    bool open() const { return open_; }

private:
    engine::Window& window_;
    engine::FrameLoop& loop_;
    std::string out_;
    std::chrono::steady_clock::time_point next_ = std::chrono::steady_clock::now();
    // The answer of the latest advanceFrame(). Once it is false nothing sets it back, so frames()
    // returns at once and the remaining steps pass without waiting.
    bool open_ = true;
    std::vector<screens::SheetEntry> shots_;
    std::vector<std::string> missed_;
    std::vector<std::string> faults_;
};

// The first launch: the language, the terms, the title and its menus.
void firstLaunch(Tour& tour, int language) {
    // Up to ten seconds for the first dialog, as the game is still starting. The later steps build
    // on this one, because the language button has to be pressed before the terms can come up.
    if (tour.until([&] { return tour.find<LanguageModalLayer>() != nullptr; }, 600)) {
        tour.frames(60);
        tour.shot("01_language");
        tour.tapNamed(kLanguageButtons[language]);
    } else {
        tour.miss("01_language");
    }
    if (tour.until([&] { return tour.find<RuleModalLayer>() != nullptr; }, 300)) {
        tour.frames(60);
        tour.shot("02_terms");
        tour.tapNamed("btn_agree");
    } else {
        tour.miss("02_terms");
    }
    tour.frames(150);
    tour.shot("03_title");
    tour.tapNamed("btn_menu");
    tour.frames(60);
    if (auto* list = tour.find<MenuListModalLayer>()) {
        tour.shot("04_title_menu");
        // Taken out directly instead of through a button of its own, so the title's next button is
        // free to be tapped.
        list->removeFromParent();
    } else {
        tour.miss("04_title_menu");
    }
    tour.frames(10);
    tour.tapNamed("btn_setting");
    tour.frames(60);
    if (auto* menu = tour.find<MenuModalLayer>()) {
        tour.shot("05_title_settings");
        menu->removeFromParent();
    } else {
        tour.miss("05_title_settings");
    }
    tour.frames(10);
    // The Facebook sign-in of the desktop, with the first of the server's test accounts.
    tour.tapNamed("btn_facebook_login");
    // The sign-in appears as a sheet of the desktop platform, so it is looked up and pressed
    // through DesktopSheets and not with tapNamed(). clearWithFriends() counts on this sign-in
    // much later in the tour.
    if (tour.until([] { return DesktopSheets::findSheet(DesktopSheets::kSignInName); }, 300)) {
        tour.frames(30);
        tour.shot("05_facebook_sign_in");
        DesktopSheets::pressSheetButton(DesktopSheets::kSignInName, "btn_account_0");
        // Four seconds for the backend to answer before the signed-in title is taken.
        tour.frames(240);
        tour.shot("05_title_signed_in");
    } else {
        tour.miss("05_facebook_sign_in");
    }
}

// START: loading, then the first stage a new player is taken to.
void firstStage(Tour& tour) {
    tour.tapNamed("btn_play");
    tour.frames(40);
    tour.shot("06_loading");
    // Loading gets up to 1800 frames, about 30 seconds. Either scene ends the wait, since the game
    // may lead to a stage or to the map.
    const bool played = tour.until(
        [&] { return tour.find<PlayScene>() || tour.find<StageSelectScene>(); }, 60 * 30);
    if (!played) {
        tour.miss("07_first_stage");
        return;
    }
    tour.frames(90);
    tour.shot("07_first_stage");
    tour.frames(200);
    tour.shot("08_first_stage_tip");
}

// The map's own daily scratch card: a card, its prize, all cards uncovered, closed.
void loginBonus(Tour& tour) {
    ScratchModalLayer* card = nullptr;
    // The test stores what it finds as well as checking it, so card is set whenever the wait
    // succeeds.
    if (!tour.until([&] { return (card = tour.find<ScratchModalLayer>()) != nullptr; }, 240)) {
        tour.miss("28_scratch");
        return;
    }
    // The card is used again for its close button after several hundred frames, so it has to stay
    // alive until then.
    engine::RefPtr<ScratchModalLayer> keep(card);
    tour.frames(90);
    tour.shot("28_scratch");
    tour.tap(card->findDescendant("scratch_4"));
    tour.frames(150);
    tour.shot("29_scratch_prize");
    // The prize layer is looked up only now because the tap on the card brings it up. Without it
    // the uncovered view cannot be reached, but the card is still closed below.
    if (auto* result = tour.find<ScratchResultLayer>()) {
        tour.tap(result->findDescendant("btn_get"));
        tour.frames(150);
        tour.shot("30_scratch_uncovered");
    } else {
        tour.miss("30_scratch_uncovered");
    }
    tour.tap(card->findDescendant("btn_close"));
    tour.frames(90);
}

// Opens the map of area 1 and goes through the dialogs that belong to it. The scratch card is
// dealt with first, since it would cover the map in the shot and take the taps meant for the
// buttons.
void worldMap(Tour& tour) {
    engine::Director::shared().replaceScene(StageSelectScene::createScene(1));
    tour.frames(90);
    loginBonus(tour);
    tour.frames(60);
    tour.shot("09_world_map");
    tour.tapNamed("btn_setting");
    tour.frames(60);
    if (auto* menu = tour.find<MenuModalLayer>()) {
        tour.shot("10_map_settings");
        menu->removeFromParent();
    } else {
        tour.miss("10_map_settings");
    }
    tour.frames(10);
    tour.dialog("11_stage_dialog", StageModalLayer::create(1, kTutorial::None));
    tour.dialog("12_stage_dialog_boosters", StageModalLayer::create(30, kTutorial::None));
    tour.dialog("13_select_map", SelectMapModalLayer::create({320, 568}));
    // The map opens the shop itself, so the notice and the loading that come before it happen as
    // in play.
    if (auto* map = tour.find<BaseScene>()) map->showShopModalLayer();
    tour.frames(70);
    // This notice is optional: when it does not appear, nothing is noted as missed. When it does,
    // its button must be pressed before the shop can follow.
    if (auto* notice = tour.find<SimpleModalLayer>()) {
        tour.shot("14_before_purchase");
        tour.tap(notice->findDescendant("btn"));
    }
    ShopModalLayer* shop = nullptr;
    // The result of the wait is not needed, because shop stays null when the ten seconds run out.
    tour.until([&] { return (shop = tour.find<ShopModalLayer>()) != nullptr; }, 600);
    tour.frames(100);
    if (shop) {
        // The shop as the map opens it, a purchase through the store's sheet, and the header.
        engine::RefPtr<ShopModalLayer> keep(shop);
        tour.shot("14_shop");
        tour.tap(shop->findDescendant("btn"));
        if (tour.until([] { return DesktopSheets::findSheet(DesktopSheets::kStoreSheetName); },
                       300)) {
            tour.frames(30);
            tour.shot("14_store_sheet");
            DesktopSheets::pressSheetButton(DesktopSheets::kStoreSheetName, "btn_buy");
            tour.frames(240);
            // The shop goes before the shot so that the header is seen without it.
            shop->removeFromParent();
            tour.frames(60);
            tour.shot("14_header_after_purchase");
            // The first purchase asks for the date of birth; the dialogs below come without it.
            if (auto* birthday = tour.find<BirthdayModalLayer>()) birthday->removeFromParent();
        } else {
            tour.miss("14_store_sheet");
            shop->removeFromParent();
        }
        tour.frames(5);
    } else {
        tour.miss("14_shop");
    }
    tour.dialog("15_buy_lives", BuyHeartModalLayer::create());
    tour.dialog("16_buy_booster", BuyItemModalLayer::create(kItem::Fork));
    tour.dialog("17_buy_start_booster", BuyItemModalLayer::create(kItem::StartBomb));
    {
        PresentListModalLayer* presents = PresentListModalLayer::create();
        if (presents) {
            // Two made-up presents fill the list without a reply from the backend. One has a
            // message and the other has none, so both kinds of row are in the picture.
            Zeno::ZenoPresent a, b;
            a.presentId = "1", a.message = UtilLocalize::getString("push_text_heart_max"),
            a.totalPoint = 100;
            b.presentId = "2", b.totalPoint = 50;
            presents->reload({a, b});
        }
        tour.dialog("18_presents", presents);
    }
    tour.dialog("19_push_settings", PushModalLayer::create());
    tour.dialog("20_help", HelpModalLayer::create());
    tour.dialog("21_birthday", BirthdayModalLayer::create());
    tour.dialog("22_invite_facebook", InviteFacebookModalLayer::create());
    tour.dialog("23_review", ReviewModalLayer::create());
    tour.dialog("24_promote_push", PromotePushModalLayer::create());
    tour.dialog("25_terms_menu", RuleModalLayer::create());
    // The texts for this and the next dialog come from UtilLocalize, so they appear in the
    // language chosen at the start.
    tour.dialog("26_network_error",
                SimpleModalLayer::create(UtilLocalize::getString("network_error_with_retry")));
    tour.dialog("27_confirm", SimpleConfirmModalLayer::create(
                                  UtilLocalize::getString("confirm_skip_stage"),
                                  SimpleConfirmModalLayer::Yes, SimpleConfirmModalLayer::No));
}

// Every area at both ends of its road, where its gates to the neighbouring areas stand: a gate
// the player can hardly see behind the clouds, the buttons or the scenery is a fault.
void everyArea(Tour& tour) {
    constexpr double kLeastVisibleShare = 0.9;
    const int areas = StageDataManager::getCountAllMap();
    for (int mapNo = 1; mapNo <= areas; ++mapNo) {
        engine::Director::shared().replaceScene(StageSelectScene::createScene(mapNo));
        StageSelectScene* map = nullptr;
        // The scene shown before is still running until the next frame.
        auto arrived = [&] {
            map = tour.find<StageSelectScene>();
            return map && map->getMapNo() == mapNo && map->mapNode();
        };
        if (!tour.until(arrived, 300)) {
            tour.miss("42_area_" + std::to_string(mapNo));
            continue;
        }
        tour.frames(90);
        // Checked again after the settling time, which also refreshes the pointer in case the game
        // changed the scene meanwhile.
        if (!arrived()) {
            tour.miss("42_area_" + std::to_string(mapNo));
            continue;
        }
        engine::Node* warps = map->mapNode()->findDescendant("warps");
        // What is drawn over the map's gates: the screen's own buttons, clouds and header, and the
        // map's stages, monsters and scenery.
        std::vector<engine::Node*> over;
        // The scroll view is left out because it carries the map: hiding it would hide the gate
        // too and spoil the comparison.
        for (engine::Node* child : map->children())
            if (child != map->scrollView()) over.push_back(child);
        if (warps && warps->parent())
            for (engine::Node* sibling : warps->parent()->children())
                if (sibling != warps && sibling->name() != "bg") over.push_back(sibling);
        for (const bool top : {false, true}) {
            const char* gateName = top ? "end" : "start";
            engine::Node* gate = warps ? warps->childByName(gateName) : nullptr;
            // An area without a gate at this end is passed over and does not count as missed.
            if (!gate) continue;
            if (top)
                map->scrollView()->jumpToTop();
            else
                map->scrollView()->jumpToBottom();
            map->parallax();
            tour.frames(30);
            const std::string name =
                "42_area_" + std::to_string(mapNo) + (top ? "_top" : "_bottom");
            tour.shot(name);
            // Measured after the shot, in the same scroll position, so the saved picture shows
            // what a reported fault is about. A share of 0.85 is a fault reported as 85%, while
            // exactly 0.9 passes.
            const double share = tour.visibleShare(gate, over);
            if (share < kLeastVisibleShare)
                tour.fault(name + ": the \"" + gateName + "\" gate shows only " +
                           std::to_string(static_cast<int>(share * 100)) + "% of itself");
        }
    }
}

// The clear dialog with its friends panel full: the signed-in player's friends have no backend
// accounts of their own, so their rows are drawn as a ranking reply would bring them, once the
// real reply (the player's own row) has come.
void clearWithFriends(Tour& tour) {
    // Tour::dialog() cannot be used here, since the rows have to be drawn between showing the
    // dialog and taking the shot.
    ClearModalLayer* dialog = ClearModalLayer::create(5, 2, 12345, 60);
    if (!dialog || !tour.scene()) {
        tour.miss("38_clear");
        return;
    }
    engine::RefPtr<ClearModalLayer> keep(dialog);
    tour.scene()->addChild(dialog, 999);
    dialog->show();
    tour.frames(60);
    std::vector<Zeno::ZenoScore> rows;
    // Friends get 15200, 12300, 9400 and so on. The player's 12345, the score also given to the
    // dialog, fits between the first two, so inserting it at index 1 keeps the list in falling
    // order.
    int score = 15200;
    for (const auto& [id, person] : FacebookManager::getSavedFriends()) {
        Zeno::ZenoScore row;
        row.facebookId = id;
        row.userName = person.name;
        row.score = score;
        score -= 2900;
        rows.push_back(row);
    }
    Zeno::ZenoScore own;
    own.score = 12345;
    own.myScore = true;
    // With no friends the index becomes 0, as the list is still empty.
    rows.insert(rows.begin() + std::min<std::size_t>(1, rows.size()), own);
    // Ranks are given after the insertion and start at 1, so the player comes second when there
    // are friends.
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i].rank = static_cast<int>(i) + 1;
    // The player's own row is always in the list, so fewer than two rows means no friends. The
    // shot is still taken.
    if (rows.size() < 2) tour.fault("38_clear: the signed-in player has no friends to rank");
    // Looks inside this dialog only, whereas Tour::find() would start at the scene and could
    // return a ranking list from somewhere else.
    std::function<RankingListView*(engine::Node*)> search = [&](engine::Node* node) {
        if (auto* hit = dynamic_cast<RankingListView*>(node)) return hit;
        for (engine::Node* child : node->children())
            if (RankingListView* hit = search(child)) return hit;
        return static_cast<RankingListView*>(nullptr);
    };
    if (RankingListView* list = search(dialog)) list->drawScoreRanking(rows);
    tour.frames(90);
    tour.shot("38_clear");
    dialog->removeFromParent();
    tour.frames(5);
}

// The dialogs around a stage, in a running stage.
void aroundAStage(Tour& tour) {
    engine::Director::shared().replaceScene(PlayScene::createScene(5));
    tour.frames(60);
    tour.shot("31_mission");
    // The mission card waits for a tap.
    tour.tapAt({320, 568});
    tour.until([&] { return tour.find<ConditionModalLayer>() == nullptr; }, 300);
    tour.frames(120);
    tour.shot("32_play_tip");
    if (TutorialModalLayer* tip = tour.find<TutorialModalLayer>())
        tour.tap(tip->findDescendant("btn"));
    tour.frames(120);
    tour.shot("32_play");
    // A banner as a chain calls it, at its fullest.
    if (MessageNode* banner =
            tour.scene() ? MessageNode::create(MessageNode::kType::Amazing) : nullptr) {
        banner->setPosition(320, 568);
        tour.scene()->addChild(banner, 998);
        banner->show();
        tour.frames(30);
        tour.shot("32_banner");
        // Lets the banner run on after its shot, before the pause button is tried.
        tour.frames(60);
    }
    // Pausing waits for the board to settle: tap again until the menu is there.
    for (int attempt = 0; attempt < 5 && !tour.find<MenuModalLayer>(); ++attempt) {
        tour.tapNamed("btn_pause");
        tour.frames(60);
    }
    if (auto* menu = tour.find<MenuModalLayer>()) {
        tour.shot("33_pause");
        menu->removeFromParent();
    } else {
        tour.miss("33_pause");
    }
    tour.frames(10);
    // The boss of stage 25 and the item lesson of stage 45.
    for (const auto& [stage, name] :
         {std::pair{25, "40_boss_stage"}, std::pair{45, "41_item_lesson"}}) {
        // Each stage replaces the one before, so stage 45 is still running when the dialogs after
        // this loop are opened over it.
        engine::Director::shared().replaceScene(PlayScene::createScene(stage));
        tour.frames(60);
        tour.tapAt({320, 568});
        tour.frames(240);
        tour.shot(name);
    }
    // The lesson card goes, so that the dialogs below are seen over the stage alone.
    if (auto* lesson = tour.find<TutorialModalLayer>()) lesson->removeFromParent();
    tour.frames(10);
    using Btn = ContinueModalLayer::kBtnType;
    tour.dialog("34_continue",
                ContinueModalLayer::create(UtilLocalize::getString("no_more_step"),
                                           {{Btn::ScratchStep, 0}, {Btn::Step, 900}}));
    tour.dialog("35_continue_bomb",
                ContinueModalLayer::create(UtilLocalize::getString("will_exploded_bakudan"),
                                           {{Btn::ScratchBakudan, 450}, {Btn::Bakudan, 900}}));
    // This dialog and the next get longer than the usual 75 frames to settle.
    tour.dialog("36_game_over", GameOverModalLayer::create(true), 120);
    tour.dialog("37_congratulations", CongratsModalLayer::create(), 90);
    clearWithFriends(tour);
    // The numbers are values of kTutorial::Type. The cast does not check them, so renumbering that
    // enum would change which lessons are shown without any error here.
    for (int lesson : {1, 2, 6, 17, 19}) {
        const std::string name = "39_tutorial_" + std::to_string(lesson);
        tour.dialog(name, TutorialModalLayer::create(static_cast<kTutorial::Type>(lesson)));
    }
}

// Prepares folders, search paths and window, starts the game, and then runs the steps in a fixed
// order. The first launch needs the player's folder still fresh, and the later steps use the
// sign-in and progress it leaves behind. A problem in the setup ends the command at once, while a
// missing screen only shows in the result.
int run(const std::vector<std::string>& words) {
    CommandLine line("screens",
                     "Plays the game through its screens and dialogs in one language and saves a "
                     "screenshot of each and a contact sheet.");
    std::string out, data, assetsOption, contentOption, sheet;
    int language = 0;
    line.app.add_option("--out", out, "Folder for the screenshots")->required();
    line.app.add_option("--data", data, "The player's folder, fresh for a first launch")
        ->required();
    line.app.add_option("--language", language, "0 English, 1 Japanese, 2 Korean, 3 and 4 Chinese")
        ->check(CLI::Range(0, 4));
    line.app.add_option("--sheet", sheet, "Where to write the contact sheet");
    line.app.add_option("--assets", assetsOption, "The built assets");
    line.app.add_option("--content", contentOption, "The content folder");
    if (const auto exit = line.parse(words)) return *exit;
    stageplay::PlayPaths paths;
    std::string error;
    if (!stageplay::findPaths(assetsOption, contentOption, &paths, &error))
        return fail(kExitBadInput, "screens", error);
    std::error_code failed;
    fs::create_directories(out, failed);
    fs::create_directories(data, failed);
    auto& files = engine::FileUtils::shared();
    files.setWritablePath(fs::absolute(data).string() + "/");
    // The layouts folder is joined without a separator, so paths.content has to end in a slash.
    files.setSearchPaths({paths.assets, paths.content + "layouts/"});
    engine::TextureCache::shared().clear();
    // A fixed seed makes the random choices start alike in each run, which helps when comparing
    // pictures of two runs.
    engine::Random::seed(1);

    engine::WindowOptions options;
    // The fixed points 320, 568 used in the steps are the middle of this size, so they must change
    // together with it.
    options.width = 640;
    options.height = 1136;
    options.resizable = false;
    options.title = "Bonbon screens";
    auto window = engine::Window::open(options, &error);
    if (!window) return fail(kExitFailure, "screens", "cannot open the window: " + error);
    engine::AudioEngine::shared().useSilentBackend();
    // The loop and the tour refer to the window, so they are declared after it and destroyed
    // before it.
    engine::FrameLoop loop(*window);
    GameApp app;
    if (!app.run()) return fail(kExitFailure, "screens", "the game did not start");

    Tour tour(*window, loop, out);
    firstLaunch(tour, language);
    firstStage(tour);
    worldMap(tour);
    everyArea(tour);
    // The title of a returning player, who has a backend account and its id.
    engine::Director::shared().replaceScene(TitleScene::createScene());
    tour.frames(240);
    tour.shot("43_title_returning");
    aroundAStage(tour);
    if (!sheet.empty()) {
        // Six pictures of 200 pixels make each row of the sheet. The language index has passed the
        // range check above, so it is a valid place in the name table.
        if (!screens::writeSheet(tour.shots(), std::string("Bonbon: ") + kLanguageNames[language],
                                 6, 200, sheet, &error))
            return fail(kExitFailure, sheet, error);
    }
    for (const std::string& name : tour.missed())
        std::cout << "{\"missed\":" << jsonString(name) << "}" << std::endl;
    // Lets go of the scenes while the app, the loop and the window still exist, since those are
    // destroyed only when the function returns.
    engine::Director::shared().reset();
    // One missed picture or one fault is enough for a failing exit code, even when the sheet was
    // written.
    return tour.missed().empty() && tour.faults().empty() ? kExitOk : kExitFailure;
}

const ToolRegistration registration(
    {"screens", "Screenshots of every screen and dialog in one language, and a contact sheet",
     run});

}  // namespace
