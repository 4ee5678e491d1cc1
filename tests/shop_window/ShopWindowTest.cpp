// The world map in a real window with a real server behind it: the login-bonus scratch card
// scratched and uncovered, the coin shop, the store's sheet, and a bought coin pack showing in
// the header. Each step is drawn and saved as a picture.
#include <fstream>

#include "OnlineTestSupport.h"
#include "Scenes/StageSelectScene.h"
#include "data/UserDataManager.h"
#include "engine/render/TextureCache.h"
#include "engine/render/Window.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Widget.h"
#include "modals/BirthdayModalLayer.h"
#include "modals/ScratchModalLayer.h"
#include "modals/ScratchNode.h"
#include "modals/ScratchResultLayer.h"
#include "modals/ShopModalLayer.h"
#include "modals/SimpleModalLayer.h"
#include "modals/StageModalLayer.h"
#include "nodes/HeaderNode.h"
#include "nodes/RankingListView.h"
#include "online/FacebookManager.h"
#include "online/PurchaseEventHandler.h"
#include "online/ZenoConst.h"
#include "platform/DesktopSheets.h"
#include "stage/StageDataManager.h"

namespace onlinetest {
namespace {

// Searches depth first and returns the first node of the type, testing a child before its
// descendants. The running scene itself is not tested, only what lies below it. The result is null
// when nothing matches or no scene runs, which lets stepUntil use it both to wait for a node and
// to wait for its removal.
template <class T>
T* findOnScreen() {
    // The lambda is held in a std::function captured by reference so that it can call itself.
    std::function<T*(engine::Node*)> search = [&search](engine::Node* node) -> T* {
        for (engine::Node* child : node->children()) {
            if (auto* found = dynamic_cast<T*>(child)) return found;
            if (T* deeper = search(child)) return deeper;
        }
        return nullptr;
    };
    engine::Node* scene = engine::Director::shared().runningScene();
    return scene ? search(scene) : nullptr;
}

class ShopWindowTest : public OnlineTest {
protected:
    void SetUp() override {
        // Checked before the base SetUp, so a machine without a display starts none of the online
        // set-up.
        if (!engine::Window::displayAvailable()) GTEST_SKIP() << "no display (run under xvfb-run)";
        OnlineTest::SetUp();
        engine::WindowOptions options;
        options.width = 450;
        options.height = 800;
        options.resizable = false;
        options.hidden = true;
        std::string error;
        window_ = engine::Window::open(options, &error);
        if (!window_) GTEST_SKIP() << error;
        // Emptied once the window is open, so pictures are loaded anew with the window in place.
        engine::TextureCache::shared().clear();
        shots_ = BONBON_BINARY_DIR "/screenshots/online/";
        std::filesystem::create_directories(shots_);
    }
    void TearDown() override {
        if (!window_) return;
        // The base cleans up while the window still exists; the window goes last.
        OnlineTest::TearDown();
        window_.reset();
    }

    // Draws the scene as it stands and saves that drawing, without advancing time. Call settle()
    // first if something is still moving.
    void shoot(const std::string& name) {
        window_->draw(engine::Director::shared().runningScene());
        EXPECT_TRUE(window_->savePng(shots_ + name + ".png")) << name;
    }
    // Runs a fixed number of frames so that motion can finish before a picture or a tap. Where a
    // step has a visible outcome, the test waits with stepUntil instead.
    void settle(int count = 60) { frames(count); }

    std::unique_ptr<engine::Window> window_;
    std::string shots_;
};

TEST_F(ShopWindowTest, ScratchTheLoginBonusThenBuyCoinsThatShowInTheHeader) {
    startServer();
    // The master data as the loading screen leaves it, and a player with stages to choose from.
    const std::string data = BONBON_SOURCE_DIR "/content/served/pomvale/data/";
    writeTable("pi", engine::FileUtils::shared().readText(data + "purchase_item.json"));
    writeTable("sc", engine::FileUtils::shared().readText(data + "scratch.json"));
    engine::FileUtils::shared().createDirectory(writable("stages"));
    const std::string stage =
        engine::FileUtils::shared().readText(BONBON_SOURCE_DIR "/content/stages/stage_1.json");
    // All fifty stage files get the content of stage 1; the test needs them to exist, not to
    // differ.
    for (int stageNo = 1; stageNo <= 50; ++stageNo)
        std::ofstream(StageDataManager::getFileFullPath(stageNo)) << stage;
    auto* profile = UserDataManager::getInstance();
    profile->setupHeart();
    // Progress stands at stage 6, the stage whose dialog and ranking are opened near the end.
    profile->updateProgress(UserDataManagerKey::ProgressStageName, 6);
    PurchaseEventHandler store;
    // The listener is set before refresh() so that it is already in place for whatever the refresh
    // reports.
    StorePlugin::setListener(&store);
    StorePlugin::refresh();
    bool ready = false;
    auto& events = engine::Director::shared().eventDispatcher();
    events.addCustomListener(Zeno::ZenoNotificationKey::REQUEST_SUCCESS_PURCHASE_ITEM_LIST,
                             [&ready](const engine::CustomEvent&) { ready = true; });
    // The product list is requested only from the login's success event, so waiting for "ready"
    // covers both replies in their order. Both listeners are in place before requestLogin().
    events.addCustomListener(Zeno::ZenoNotificationKey::REQUEST_SUCCESS_LOGIN,
                             [](const engine::CustomEvent&) {
                                 Zeno::ZenoManager::getInstance()->requestPurchaseItemList();
                             });
    Zeno::ZenoManager::getInstance()->requestLogin();
    ASSERT_TRUE(stepUntil([&] { return ready; }));
    Zeno::ZenoUserData::getInstance()->addPoint(120);  // coins won earlier, not uploaded yet

    engine::Director::shared().runWithScene(StageSelectScene::createScene(1));
    // The day's first visit: the login-bonus card comes by itself.
    ScratchModalLayer* card = nullptr;
    // The condition also stores the node it finds, so "card" is set once the wait succeeds.
    ASSERT_TRUE(stepUntil([&] { return (card = findOnScreen<ScratchModalLayer>()) != nullptr; }));
    settle(50);
    shoot("01_scratch_cards");
    tapNode(card->getCards()[4]->findDescendant("btn"));
    ScratchResultLayer* result = nullptr;
    // The panel can be on screen before its button shows, so the wait asks for both. Tapping
    // earlier would not reach a visible button.
    ASSERT_TRUE(stepUntil([&] {
        result = findOnScreen<ScratchResultLayer>();
        return result && result->getButton()->isVisible();
    }));
    settle(10);
    shoot("02_scratch_prize");
    tapNode(result->getButton());
    // The close button becomes visible only after the prize panel is dismissed, so it marks the
    // point where the cards can be checked.
    ASSERT_TRUE(stepUntil([&] { return card->closeButton()->isVisible(); }));
    settle(40);
    for (ScratchNode* each : card->getCards()) EXPECT_TRUE(each->isOpen());
    shoot("03_scratch_uncovered");
    tapNode(card->closeButton());
    ASSERT_TRUE(stepUntil([] { return findOnScreen<ScratchModalLayer>() == nullptr; }));
    EXPECT_TRUE(profile->already(UserDataManagerAlreadyKey::GivenFirstLoginBonus));

    // The header's coins before buying.
    auto* header = findOnScreen<HeaderNode>();
    ASSERT_NE(header, nullptr);
    // Looks the label up on every call, so each comparison reads the text shown at that moment.
    auto coinsShown = [header] {
        return header->findDescendant<engine::Text>("text_coin")->string();
    };
    // Read after the scratch prize, so it holds the 120 coins added above and the prize as well.
    // The purchase is checked as a difference from it, whatever the prize was.
    const int before = Zeno::ZenoUserData::getInstance()->getTotalPoint();
    settle(10);
    EXPECT_EQ(coinsShown(), std::to_string(before));

    // The header's "+" opens the notice, then the shop.
    tapNode(header->findDescendant("btn_add"));
    SimpleModalLayer* notice = nullptr;
    ASSERT_TRUE(stepUntil([&] { return (notice = findOnScreen<SimpleModalLayer>()) != nullptr; }));
    settle(40);
    tapNode(notice->findDescendant("btn"));
    ShopModalLayer* shop = nullptr;
    ASSERT_TRUE(stepUntil([&] { return (shop = findOnScreen<ShopModalLayer>()) != nullptr; }));
    settle(50);
    shoot("04_shop");
    ASSERT_GE(shop->productIds().size(), 3u);
    EXPECT_EQ(shop->productIds()[0], "bonbon.starter");
    const auto& ids = shop->productIds();
    // The pack is found by its id, not at a fixed place in the list. If it is absent, std::find
    // gives the end and "at" equals the size, which the next check catches.
    const auto at = std::find(ids.begin(), ids.end(), "bonbon.coin.550") - ids.begin();
    ASSERT_LT(at, static_cast<long>(ids.size()));
    // One is added to skip the spacer at the top of the list: the product at index 2 is in item 3.
    tapNode(shop->listView()->item(static_cast<std::size_t>(at) + 1)->findDescendant("btn"));
    // The shop's button only opens the store's sheet; the purchase itself is confirmed by the
    // press on "btn_buy" below.
    ASSERT_TRUE(stepUntil([] { return DesktopSheets::findSheet(DesktopSheets::kStoreSheetName); }));
    settle(5);
    shoot("05_store_sheet");
    ASSERT_TRUE(DesktopSheets::pressSheetButton(DesktopSheets::kStoreSheetName, "btn_buy"));

    // The first purchase asks the player's age; then the shop closes and the header has the pack.
    BirthdayModalLayer* birthday = nullptr;
    ASSERT_TRUE(
        stepUntil([&] { return (birthday = findOnScreen<BirthdayModalLayer>()) != nullptr; }));
    settle(40);
    // The date is handed straight to the dialog, without going through its input controls.
    birthday->sendBirthday("19990505");
    // The shop closing by itself is the sign that the purchase went through, so the balance is
    // read only after it.
    ASSERT_TRUE(stepUntil([] { return findOnScreen<ShopModalLayer>() == nullptr; }));
    settle(30);
    EXPECT_EQ(Zeno::ZenoUserData::getInstance()->getTotalPoint(), before + 550);
    EXPECT_EQ(coinsShown(), std::to_string(before + 550));
    shoot("06_header_after_purchase");

    // The stage dialog with the friends' ranking of the stage, from the server.
    const std::int64_t board = server::BackendStore::rankingIdOfStage(6);
    server_->store().registerScore(board, Zeno::ZenoUserData::getInstance()->getUserId(), 4200);
    profile->updateBestScore(UserDataManagerKey::ProgressStageName, 6, 4200);
    std::string friends = "[";
    const char* names[] = {"Mia", "Leo", "Ava"};
    for (int i = 0; i < 3; ++i) {
        // The same id, 3100 to 3102, names the server account and the entry in the friends list,
        // which ties a friend to a score.
        const std::string id = std::to_string(3100 + i);
        const auto account = server_->store().createAccount(id);
        server_->store().updateProfile(account.id, names[i], id);
        server_->store().registerScore(board, account.id, 6000 - 1500 * i);
        // The comma goes before every entry but the first, so the list stays valid JSON once "]"
        // is added.
        friends += std::string(i ? "," : "") + "{\"id\":\"" + id + "\",\"first_name\":\"" +
                   names[i] + "\"}";
    }
    // The friends are saved before the ranking is requested, so the request can take them into
    // account.
    FacebookManager::saveFriends(friends + "]");
    ASSERT_TRUE(waitFor(Zeno::ZenoNotificationKey::REQUEST_SUCCESS_GET_RANKING_LIST,
                        [] { Zeno::ZenoManager::getInstance()->requestRankingList(); }));
    auto* map = findOnScreen<StageSelectScene>();
    ASSERT_NE(map, nullptr);
    map->showStageModalLayer(6, nullptr);
    RankingListView* ranking = nullptr;
    // Waits for the six items, not just for the view, which may appear before it is filled.
    ASSERT_TRUE(stepUntil([&] {
        ranking = findOnScreen<RankingListView>();
        return ranking && ranking->items().size() == 6u;
    }));
    settle(90);
    // Saved before picture 07: the numbers in the names do not follow the order of the steps here.
    shoot("08_stage_ranking");
    auto* stageDialog = findOnScreen<StageModalLayer>();
    ASSERT_NE(stageDialog, nullptr);
    // The dialog is taken away so that the sign-in sheet is drawn over the bare map.
    stageDialog->removeFromParent();
    settle(5);

    // And the Facebook sign-in of the desktop plug-in, over the map.
    std::string error;
    server_->services().addTestAccount("Alice Sweet", "", "", &error);
    server_->services().addTestAccount("Bob Candy", "", "", &error);
    FacebookPlugin::login({"public_profile"});
    ASSERT_TRUE(stepUntil([] { return DesktopSheets::findSheet(DesktopSheets::kSignInName); }));
    settle(5);
    shoot("07_facebook_sign_in");
    // The sheet was wanted only for its picture, so it is cancelled and nobody is signed in.
    DesktopSheets::pressSheetButton(DesktopSheets::kSignInName, "btn_cancel");
    settle(5);
}

}  // namespace
}  // namespace onlinetest
