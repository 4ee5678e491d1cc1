// The coin shop and the buy-lives dialog in a headless scene, with the backend's product list
// from a real server.
#include "OnlineTestSupport.h"
#include "data/UserDataManager.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Widget.h"
#include "modals/BuyHeartModalLayer.h"
#include "modals/ShopModalLayer.h"
#include "online/ZenoConst.h"

namespace onlinetest {
namespace {

// A null parent or an absent label gives the text "<missing name>" instead of a crash, so callers
// can pass the result of a lookup that may have failed, and the mismatch tells which label was not
// found.
std::string textOf(engine::Node* parent, const std::string& name) {
    auto* text = parent ? parent->findDescendant<engine::Text>(name) : nullptr;
    return text ? text->string() : "<missing " + name + ">";
}

// Counts lines, not occurrences: a line that holds the part twice adds one. Callers compare the
// count from before an action with the one after it, so lines already in the log do not matter.
int analyticsLinesWith(const std::string& part) {
    int count = 0;
    for (const auto& line : AnalyticsDelivery::readLines())
        if (line.find(part) != std::string::npos) ++count;
    return count;
}

// The currency comes first wherever it stood, so "4.99 €" becomes "€  4.99". Only digits and a
// point make up the number: "USD 1,200" stops at the comma and shows 1, and "(tax)" is dropped.
// Without a currency no spaces are added.
TEST(ShopPriceTest, CurrencyThenTwoSpacesThenTheNumber) {
    const struct {
        const char* price;
        const char* shown;
    } cases[] = {{"¥120", "¥  120"},
                 {"120", "120"},
                 {"$4.99", "$  4.99"},
                 {"4.99 €", "€  4.99"},
                 {"USD 1,200", "USD  1"},
                 {"", ""},
                 {"US$ 0.99 (tax)", "US$  0.99"}};
    for (const auto& c : cases) EXPECT_EQ(ShopModalLayer::formatPrice(c.price), c.shown) << c.price;
}

class ShopDialogTest : public OnlineTest {
protected:
    void SetUp() override {
        OnlineTest::SetUp();
        startServer();
        // Two ordinary packs surround the two special rows: id 2 may be bought only once, and id 3
        // is one the backend does not offer. Both packs have an image of their own, which lets a
        // cell be matched to its row.
        writeTable("pi", R"({"data":[
          {"id":1,"product_id":"bonbon.coin.100","title":"item_coin_100","only_once":0,"node_name":"modals/shop/ShopCoinNode","image":"bg_coin_1","count_item_set":0,"ga_name":"coin100","ga_value":120,"fa_name":"coin_100"},
          {"id":2,"product_id":"bonbon.starter","title":"item_starter","only_once":1,"node_name":"modals/shop/ShopStarterNode","image":"","count_item_set":3,"ga_name":"starter","ga_value":240,"fa_name":"starter"},
          {"id":3,"product_id":"bonbon.gone","title":"item_gone","only_once":0,"node_name":"modals/shop/ShopCoinNode","image":"","count_item_set":0,"ga_name":"gone","ga_value":1,"fa_name":"gone"},
          {"id":4,"product_id":"bonbon.coin.550","title":"item_coin_550","only_once":0,"node_name":"modals/shop/ShopCoinNode","image":"bg_coin_3","count_item_set":0,"ga_name":"coin550","ga_value":600,"fa_name":"coin_550"}]})");
        // The listener is added before the request goes out, so the reply cannot arrive unheard.
        bool listed = false;
        auto id = engine::Director::shared().eventDispatcher().addCustomListener(
            Zeno::ZenoNotificationKey::REQUEST_SUCCESS_PURCHASE_ITEM_LIST,
            [&listed](const engine::CustomEvent&) { listed = true; });
        Zeno::ZenoManager::getInstance()->requestPurchaseItemList();
        ASSERT_TRUE(stepUntil([&] { return listed; }));
        // The listener writes to a local flag, so it must be gone before that flag goes out of
        // scope.
        engine::Director::shared().eventDispatcher().removeListener(id);
    }
};

TEST_F(ShopDialogTest, ListsWhatBothTheTableAndTheBackendSellAndBuysThroughTheCallback) {
    // The mark for id 2 together with the row's only_once of 1 keeps the starter set off the list.
    // It and both balances are set before the shop is created.
    UserDataManager::getInstance()->setAlready(UserDataManagerAlreadyKey::getBuyItem(2));
    Zeno::ZenoUserData::getInstance()->setFreePoint(120);
    Zeno::ZenoUserData::getInstance()->setPaidPoint(30);
    ShopModalLayer* shop = ShopModalLayer::create();
    ASSERT_NE(shop, nullptr);
    std::vector<std::string> bought;
    // The callback only records the id, so the tap below leaves the balance at 150.
    shop->setOnClickBuy(
        [&bought](ShopModalLayer*, const std::string& id) { bought.push_back(id); });
    scene_->addChild(shop, 999);
    shop->show(nullptr);
    frames(40);

    // The starter set is bought already; "bonbon.gone" is not sold by the backend.
    EXPECT_EQ(shop->productIds(), (std::vector<std::string>{"bonbon.coin.100", "bonbon.coin.550"}));
    ASSERT_EQ(shop->listView()->items().size(), 3u) << "a spacer, then one cell per product";
    // The spacer holds index 0, so product n of productIds() sits in cell n + 1.
    engine::Node* first = shop->listView()->items()[1];
    EXPECT_EQ(textOf(first, "price"), "$  0.99");
    EXPECT_EQ(textOf(shop->listView()->items()[2], "price"), "$  4.99");
    // The main count is the sum of both kinds of coins, 120 free + 30 paid = 150. The sub-panel
    // repeats the label name "text_coin" for each kind, so those lookups start from "free" or
    // "paid".
    EXPECT_EQ(textOf(shop->contents(), "text_coin"), "150");
    engine::Node* sub = shop->findDescendant("contents_sub");
    EXPECT_EQ(textOf(sub ? sub->findDescendant("free") : nullptr, "text_coin"), "120");
    EXPECT_EQ(textOf(sub ? sub->findDescendant("paid") : nullptr, "text_coin"), "30");
    EXPECT_EQ(textOf(sub ? sub->findDescendant("free") : nullptr, "text_title"), "Free");
    auto* cellImage = dynamic_cast<engine::ImageView*>(shop->listView()->items()[2]);
    ASSERT_NE(cellImage, nullptr);
    EXPECT_EQ(cellImage->file(), "images/modal/shop/bg_coin_3.png");

    tapNode(first->findDescendant("btn"));
    EXPECT_EQ(bought, (std::vector<std::string>{"bonbon.coin.100"}));

    // The coin count follows a change at once.
    Zeno::ZenoUserData::getInstance()->addPoint(50);
    // The event is sent by hand and no frame runs before the label is read, so the label has to
    // change inside the dispatch: 150 + 50 = 200.
    engine::Director::shared().eventDispatcher().dispatchCustomEvent(
        UserDataManagerNotificationKey::DidChangeCoin);
    EXPECT_EQ(textOf(shop->contents(), "text_coin"), "200");

    // Closing detaches the dialog from the scene. This reference keeps it alive so that parent()
    // can still be read.
    engine::RefPtr<ShopModalLayer> keep(shop);
    tapNode(shop->contents()->findDescendant("btn_close"));
    frames(40);
    EXPECT_EQ(shop->parent(), nullptr) << "closing takes the dialog away";
}

// The two rounds stand on either side of the price of 500: 499 coins are one short and must stay
// untouched, while 500 are just enough and leave 0.
TEST_F(ShopDialogTest, BuyingLivesSpendsFiveHundredCoinsOrAsksForTheShop) {
    auto* profile = UserDataManager::getInstance();
    profile->setupHeart();
    struct Case {
        int coins;
        bool spends;
    };
    for (const Case c : {Case{499, false}, Case{500, true}}) {
        SCOPED_TRACE(c.coins);
        // Lives start at none in each round, so a refill to kMaxHeart can only come from this
        // purchase. With no paid coins, the free ones are the whole balance.
        profile->setHasHeart(0);
        Zeno::ZenoUserData::getInstance()->setFreePoint(c.coins);
        Zeno::ZenoUserData::getInstance()->setPaidPoint(0);
        BuyHeartModalLayer* dialog = BuyHeartModalLayer::create();
        ASSERT_NE(dialog, nullptr);
        engine::RefPtr<BuyHeartModalLayer> keep(dialog);
        int shopAsked = 0;
        dialog->setOnNeedShowShop([&shopAsked] { ++shopAsked; });
        scene_->addChild(dialog, 999);
        dialog->show(nullptr);
        frames(40);
        EXPECT_EQ(textOf(dialog->contents(), "text_coin"), std::to_string(c.coins));
        EXPECT_EQ(textOf(dialog->contents(), "price"), "500");
        // Taken just before the tap, so a purchase must add exactly one line and a refusal none.
        const int spentBefore = analyticsLinesWith("コイン消費");
        tapNode(dialog->contents()->findDescendant("btn_buy"));
        frames(40);
        if (c.spends) {
            EXPECT_EQ(shopAsked, 0);
            EXPECT_EQ(Zeno::ZenoUserData::getInstance()->getTotalPoint(), 0);
            EXPECT_EQ(profile->getHasHeart(), UserDataManager::kMaxHeart);
            EXPECT_EQ(analyticsLinesWith("コイン消費"), spentBefore + 1);
            EXPECT_EQ(dialog->parent(), nullptr) << "the dialog closes after buying";
        } else {
            EXPECT_EQ(shopAsked, 1);
            EXPECT_EQ(Zeno::ZenoUserData::getInstance()->getTotalPoint(), 499);
            EXPECT_EQ(profile->getHasHeart(), 0);
            EXPECT_EQ(analyticsLinesWith("コイン消費"), spentBefore);
            EXPECT_NE(dialog->parent(), nullptr);
            // A refused purchase leaves the dialog open, so it is removed here before the next
            // round adds its own.
            dialog->removeFromParent();
        }
    }
}

}  // namespace
}  // namespace onlinetest
