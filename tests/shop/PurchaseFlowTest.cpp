// A store purchase from a screen to the backend and back, with the store's own sheet in the
// scene and a real bonbon-server: retries after failed reports, the coins and analytics counted
// once, the age question after the first purchase only, cancelling and restoring.
#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "OnlineTestSupport.h"
#include "Scenes/BaseScene.h"
#include "board/BoardTypes.h"
#include "data/ExtensionUserDefault.h"
#include "data/UserDataManager.h"
#include "engine/ui/Label.h"
#include "modals/BirthdayModalLayer.h"
#include "modals/SimpleModalLayer.h"
#include "online/PurchaseEventHandler.h"
#include "online/PurchaseWaitManager.h"
#include "online/ZenoConst.h"
#include "platform/DesktopSheets.h"

namespace onlinetest {
namespace {

// Notes each step of the purchase flow and then passes it on to BaseScene, so the real handling
// still runs. The tests read completed for reports that ended well and purchased for purchases
// that are wholly done, which can come later when the age question stands between the two.
class RecordingScene : public BaseScene {
public:
    static RecordingScene* create() { return engine::createRef<RecordingScene>(); }
    void didSendPurchaseComplete(const std::string& productId) override {
        completed.push_back(productId);
        BaseScene::didSendPurchaseComplete(productId);
    }
    void didPurchase() override {
        ++purchased;
        BaseScene::didPurchase();
    }
    void didRestore() override {
        ++restored;
        BaseScene::didRestore();
    }
    std::vector<std::string> completed;
    int purchased = 0;
    int restored = 0;
};

// Counts lines, not occurrences: a line that holds the text twice counts once. Callers put the
// quotes into the text to match a whole quoted word.
int analyticsLinesWith(const std::string& part) {
    int count = 0;
    for (const auto& line : AnalyticsDelivery::readLines())
        if (line.find(part) != std::string::npos) ++count;
    return count;
}

// Looks at direct children only and returns the first of the type, or null. A dialog nested deeper
// would not be found, so a null result says only that none hangs directly on the parent.
template <class T>
T* childOf(engine::Node* parent) {
    for (engine::Node* child : parent->children())
        if (auto* found = dynamic_cast<T*>(child)) return found;
    return nullptr;
}

class PurchaseFlowTest : public OnlineTest {
protected:
    void SetUp() override {
        OnlineTest::SetUp();
        startServer();
        // The starter is the only row with only_once set. Its id 2 is the number the restore test
        // passes to getBuyItem.
        writeTable("pi", R"({"data":[
          {"id":1,"product_id":"bonbon.coin.100","title":"t","only_once":0,"node_name":"modals/shop/ShopCoinNode","image":"","count_item_set":0,"ga_name":"coin100","ga_value":120,"fa_name":"coin_100"},
          {"id":2,"product_id":"bonbon.starter","title":"t","only_once":1,"node_name":"modals/shop/ShopStarterNode","image":"","count_item_set":3,"ga_name":"starter","ga_value":240,"fa_name":"starter"}]})");
        bool loggedIn = false;
        // The listener is in place before the login is requested, so the success cannot be missed.
        auto id = engine::Director::shared().eventDispatcher().addCustomListener(
            Zeno::ZenoNotificationKey::REQUEST_SUCCESS_LOGIN,
            [&loggedIn](const engine::CustomEvent&) { loggedIn = true; });
        Zeno::ZenoManager::getInstance()->requestLogin();
        ASSERT_TRUE(stepUntil([&] { return loggedIn; }));
        // The listener holds a reference to a local variable of SetUp and must be gone before
        // SetUp returns, or a later login would write to a dead variable.
        engine::Director::shared().eventDispatcher().removeListener(id);
        // The store gets the address of a fixture member, which stays valid for the whole test
        // body; a local handler here would not.
        StorePlugin::setListener(&handler_);
        screen_ = RecordingScene::create();
        scene_->addChild(screen_);
    }

    // Answers the store's sheet in the scene as the player would.
    void answerSheet(const char* button) {
        // The sheet is not assumed to be up when this is called, so it is waited for. A failed
        // ASSERT leaves only this helper, and the calling test runs on.
        ASSERT_TRUE(
            stepUntil([] { return DesktopSheets::findSheet(DesktopSheets::kStoreSheetName); }));
        frames(2);
        ASSERT_TRUE(DesktopSheets::pressSheetButton(DesktopSheets::kStoreSheetName, button));
    }
    // Waits for the network-error dialog and closes it, which retries.
    void closeNetworkError() {
        SimpleModalLayer* error = nullptr;
        // The condition also stores the dialog it finds, so error is set once the wait succeeds.
        ASSERT_TRUE(
            stepUntil([&] { return (error = childOf<SimpleModalLayer>(screen_)) != nullptr; }));
        frames(40);
        tapNode(error->findDescendant("btn"));
        frames(40);
    }
    // Reads the server's store directly instead of through the API, so it shows what the backend
    // really credited and not what the game believes. It needs an account behind the current user
    // id, hence the login in SetUp.
    std::int64_t backendPaidPoints() {
        return server_->store()
            .findAccount(Zeno::ZenoUserData::getInstance()->getUserId())
            ->balance.paidPoint;
    }

    PurchaseEventHandler handler_;
    RecordingScene* screen_ = nullptr;
};

TEST_F(PurchaseFlowTest, AReportThatFailsTwiceIsRetriedAndCountedOnce) {
    // The backend cannot be reached for the first two reports.
    Zeno::ZenoManager::getInstance()->setup(kAppId, kSecret, "http://127.0.0.1:1/");
    screen_->purchaseItem("bonbon.coin.100");
    EXPECT_TRUE(screen_->isLoadingShown());
    answerSheet("btn_buy");
    // The purchase enters the wait list before any report has succeeded; this is what lets a
    // failed report be repeated.
    ASSERT_TRUE(stepUntil([] { return !PurchaseWaitManager::getItems().empty(); }));
    // Copied now because the entry disappears once the backend confirms it, and the end of the
    // test sends the same receipt again.
    const std::string receipt = PurchaseWaitManager::getItems().front().receipt;
    // Closing the first dialog sends the second report, which goes to the same unreachable address
    // and fails as well.
    closeNetworkError();
    EXPECT_EQ(PurchaseWaitManager::getItems().size(), 1u) << "kept until the backend confirms";
    // The working address has to be back before the second dialog is closed, because closing it
    // sends the third report at once.
    Zeno::ZenoManager::getInstance()->setup(kAppId, kSecret, baseUrl_);
    closeNetworkError();

    ASSERT_TRUE(stepUntil([&] { return !screen_->completed.empty(); }));
    // The extra frames give a duplicate completion time to show up; checked at once, a second one
    // could be missed.
    frames(30);
    EXPECT_EQ(screen_->completed, (std::vector<std::string>{"bonbon.coin.100"}));
    EXPECT_TRUE(PurchaseWaitManager::getItems().empty());
    // The game's own count and the backend's are compared separately: 200 in either would mean
    // that a retry was credited again.
    EXPECT_EQ(Zeno::ZenoUserData::getInstance()->getPaidPoint(), 100);
    EXPECT_EQ(backendPaidPoints(), 100);
    EXPECT_EQ(analyticsLinesWith("\"ショップ\""), 1);
    EXPECT_EQ(analyticsLinesWith("\"sendPurchase\""), 1);
    EXPECT_EQ(analyticsLinesWith("\"sendAdBrixPurchase\""), 1);
    EXPECT_FALSE(screen_->isLoadingShown());

    // The first purchase asks the player's age before it is done.
    auto* birthday =
        dynamic_cast<BirthdayModalLayer*>(screen_->childByTag(BaseScene::kBirthdayModalTag));
    ASSERT_NE(birthday, nullptr);
    // The report has been completed, yet the purchase is not done: didPurchase waits for the
    // answer to the age question.
    EXPECT_EQ(screen_->purchased, 0);
    frames(40);
    birthday->sendBirthday("20000101");
    ASSERT_TRUE(stepUntil([&] { return screen_->purchased == 1; }));
    EXPECT_EQ(analyticsLinesWith("年齢確認"), 1);

    // The second purchase is done at once, and is a purchase of its own.
    screen_->purchaseItem("bonbon.coin.100");
    answerSheet("btn_buy");
    // No dialog is answered here, so the count can reach 2 only if the age question does not hold
    // the purchase up again.
    ASSERT_TRUE(stepUntil([&] { return screen_->purchased == 2; }));
    frames(30);
    EXPECT_EQ(screen_->childByTag(BaseScene::kBirthdayModalTag), nullptr);
    EXPECT_EQ(screen_->completed.size(), 2u);
    // The same product under a new receipt is credited again, 100 + 100; what is counted once is
    // the receipt, not the product.
    EXPECT_EQ(backendPaidPoints(), 200);
    EXPECT_EQ(analyticsLinesWith("\"ショップ\""), 2);
    EXPECT_TRUE(PurchaseWaitManager::getItems().empty());

    // The store telling the game about the first receipt once more credits nothing.
    screen_->sendPurchaseComplete("bonbon.coin.100", receipt);
    // The repeated receipt still ends in a completion, the third, so the screen is not left
    // waiting, while the points stay at 200.
    ASSERT_TRUE(stepUntil([&] { return screen_->completed.size() == 3; }));
    EXPECT_EQ(backendPaidPoints(), 200);
    EXPECT_EQ(analyticsLinesWith("\"ショップ\""), 2) << "analytics once per receipt";
}

TEST_F(PurchaseFlowTest, AReceiptRefusedForGoodLeavesTheWaitListWithoutARetryDialog) {
    // The entry is put in by hand because no sale produced this receipt; without it an empty list
    // would prove nothing about removal.
    PurchaseWaitManager::addItem("bonbon.coin.100", "forged-receipt");
    screen_->sendPurchaseComplete("bonbon.coin.100", "forged-receipt");
    ASSERT_TRUE(stepUntil([] { return PurchaseWaitManager::getItems().empty(); }));
    // Waits on after the list is empty so that a dialog opened a little later would still be
    // caught.
    frames(30);
    EXPECT_EQ(childOf<SimpleModalLayer>(screen_), nullptr) << "no retry can make it good";
    EXPECT_FALSE(screen_->isLoadingShown());
    EXPECT_TRUE(screen_->completed.empty());
    EXPECT_EQ(backendPaidPoints(), 0);
}

TEST_F(PurchaseFlowTest, CancellingTheSheetOnlyTakesTheOverlayAway) {
    screen_->purchaseItem("bonbon.coin.100");
    answerSheet("btn_cancel");
    ASSERT_TRUE(stepUntil([&] { return !screen_->isLoadingShown(); }));
    // The overlay is already gone; these frames give a late message or completion the chance to
    // appear before the checks.
    frames(20);
    EXPECT_TRUE(screen_->completed.empty());
    EXPECT_TRUE(PurchaseWaitManager::getItems().empty());
    EXPECT_EQ(childOf<SimpleModalLayer>(screen_), nullptr) << "no message for a cancel";
    EXPECT_EQ(backendPaidPoints(), 0);
}

TEST_F(PurchaseFlowTest, AStoreSheetThatGoesWithItsScreenIsACancelAndTheStoreSellsAgain) {
    screen_->purchaseItem("bonbon.coin.100");
    ASSERT_TRUE(stepUntil([] { return DesktopSheets::findSheet(DesktopSheets::kStoreSheetName); }));
    // The running scene is replaced while its sheet is still open. screen_ belonged to that scene,
    // so from here on the test uses only next.
    engine::Director::shared().runWithScene(engine::Scene::create());
    frames(5);
    auto* next = RecordingScene::create();
    engine::Director::shared().runningScene()->addChild(next);
    next->purchaseItem("bonbon.coin.100");
    ASSERT_TRUE(stepUntil([] { return DesktopSheets::findSheet(DesktopSheets::kStoreSheetName); }))
        << "the store is not stuck on the sheet that went away";
    ASSERT_TRUE(DesktopSheets::pressSheetButton(DesktopSheets::kStoreSheetName, "btn_buy"));
    ASSERT_TRUE(stepUntil([&] { return next->completed.size() == 1; }));
    // One sale of 100: the sheet that went away credited nothing, only the one bought on the new
    // screen did.
    EXPECT_EQ(backendPaidPoints(), 100);
}

TEST_F(PurchaseFlowTest, RestoringReplaysWhatWasKeptForGoodWithoutTheBackend) {
    // With the age already confirmed the question is skipped; otherwise purchased would stay at 0
    // until someone answered it.
    UserDataManager::getInstance()->setAlready(UserDataManagerAlreadyKey::ConfirmBirthday);
    screen_->purchaseItem("bonbon.starter");
    answerSheet("btn_buy");
    ASSERT_TRUE(stepUntil([&] { return screen_->purchased == 1; }));
    EXPECT_EQ(UserDataManager::getInstance()->getHasItemCount(kItem::Fork), 3);
    EXPECT_TRUE(UserDataManager::getInstance()->already(UserDataManagerAlreadyKey::getBuyItem(2)));
    // Remembered instead of written as a number, since the test only needs the balance to be the
    // same after the restore.
    const std::int64_t credited = backendPaidPoints();

    // A new install of the same store account: a fresh profile.
    UserDataManager::getInstance()->setHasItemCount(kItem::Fork, 0);
    ExtensionUserDefault::getInstance()->deleteValueForKey(
        UserDataManagerAlreadyKey::getBuyItem(2));
    screen_->restoreItem();
    ASSERT_TRUE(stepUntil([&] { return screen_->restored == 1; }));
    // The first entry comes from the purchase and the second from the restore, which runs through
    // the same completion.
    EXPECT_EQ(screen_->completed, (std::vector<std::string>{"bonbon.starter", "bonbon.starter"}));
    EXPECT_EQ(UserDataManager::getInstance()->getHasItemCount(kItem::Fork), 3);
    EXPECT_EQ(backendPaidPoints(), credited) << "the backend is not asked again";
    EXPECT_FALSE(screen_->isLoadingShown());
}

}  // namespace
// The table has the title and the buy button but leaves out the cancel button, so one sheet shows
// both the translated text and the fallback.
TEST_F(PurchaseFlowTest, TheStoreSheetSpeaksThroughTheGamesTablesAndEnglishWhereTheyHaveNoText) {
    // As the game's table does, a key without a text comes back as itself.
    const std::map<std::string, std::string> table = {{"sheet_store_title", "購入の確認"},
                                                      {"sheet_buy", "購入する"}};
    // The lookup refers to the local table, so it must be taken out again before the test ends.
    DesktopSheets::setTextLookup([&table](const std::string& key) {
        const auto found = table.find(key);
        return found == table.end() ? key : found->second;
    });
    screen_->purchaseItem("bonbon.coin.100");
    ASSERT_TRUE(stepUntil([] { return DesktopSheets::findSheet(DesktopSheets::kStoreSheetName); }));
    engine::Node* sheet = DesktopSheets::findSheet(DesktopSheets::kStoreSheetName);
    std::vector<std::string> texts;
    // A std::function and not auto, because the lambda calls itself by name to go down through all
    // levels of the sheet.
    std::function<void(engine::Node*)> collect = [&](engine::Node* node) {
        if (auto* label = dynamic_cast<engine::Label*>(node)) texts.push_back(label->string());
        for (engine::Node* child : node->children()) collect(child);
    };
    collect(sheet);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "購入の確認"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "購入する"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Cancel"), texts.end());
    // The lookup returns the key itself for a missing text; that key must not reach the player as
    // a label.
    EXPECT_EQ(std::find(texts.begin(), texts.end(), "sheet_cancel"), texts.end());
    // Cleared while the table still exists; the sheet is then cancelled so that the test leaves no
    // open purchase behind.
    DesktopSheets::setTextLookup(nullptr);
    answerSheet("btn_cancel");
}

}  // namespace onlinetest
