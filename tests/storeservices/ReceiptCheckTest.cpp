// The backend credits a purchase only for a receipt its store signed, for the product named, in
// this app, once per store transaction.
#include "ServerFixture.h"
#include "StoreReceipt.h"

namespace servertest {
namespace {

class ReceiptCheckTest : public ServerFixture {
protected:
    Reply purchase(const std::string& user, const std::string& contentId,
                   const std::string& receipt) {
        return read(client->Post(("/api/v1/app/purchase/complete?content_id=" + contentId +
                                  "&hash_key=" + sign({user, contentId}) + "&user_id=" + user)
                                     .c_str(),
                                 "{\"receipt\":" + picojson::value(receipt).serialize() + "}",
                                 "application/json"));
    }
    double paid(const std::string& user) { return login(user).number("point"); }
    Reply login(const std::string& user) { return get("app/user/login", {{"user_id", user}}); }
};

TEST_F(ReceiptCheckTest, OnlyAGenuineReceiptForTheProductIsCreditedAndOnlyOnce) {
    const std::string buyer = newUser();
    const std::string thief = newUser();
    const std::string genuine = storeReceipt("bonbon.coin.100");
    ASSERT_FALSE(genuine.empty());

    server::ReceiptFields fields;
    fields.productId = "bonbon.coin.7000";
    fields.transactionId = "T-forged";
    fields.bundleId = server::bundleIdOfApp(kAppId);
    fields.purchaseTime = 1;
    std::string altered = genuine;
    altered[5] = altered[5] == 'A' ? 'B' : 'A';  // one character of the payload changed
    server::ReceiptFields otherApp = fields;
    otherApp.bundleId = server::bundleIdOfApp(99);
    struct Case {
        const char* what;
        std::string contentId;
        std::string receipt;
    };
    const std::vector<Case> refused = {
        {"plain text", "bonbon.coin.100", "{\"orderId\":\"GPA.1\"}"},
        {"signed with another store's key", "bonbon.coin.7000",
         server::signReceipt(fields, "some-other-store-key")},
        {"altered payload", "bonbon.coin.100", altered},
        {"signature cut off", "bonbon.coin.100", genuine.substr(0, genuine.rfind('.'))},
        {"bought in another app", "bonbon.coin.7000", server::signReceipt(otherApp, kStoreKey)},
        {"a receipt for another product", "bonbon.coin.7000", genuine},
    };
    for (const auto& testCase : refused)
        EXPECT_EQ(purchase(buyer, testCase.contentId, testCase.receipt).errCode(), "0003")
            << testCase.what;
    EXPECT_EQ(paid(buyer), 0) << "nothing refused was credited";

    ASSERT_EQ(purchase(buyer, "bonbon.coin.100", genuine).errCode(), "0");
    EXPECT_EQ(paid(buyer), 100);
    // Sent again by its buyer (a restart before the answer arrived): done, credited once.
    EXPECT_EQ(purchase(buyer, "bonbon.coin.100", genuine).errCode(), "0005");
    // Replayed by another player: not theirs.
    EXPECT_EQ(purchase(thief, "bonbon.coin.100", genuine).errCode(), "0003");
    EXPECT_EQ(paid(buyer), 100);
    EXPECT_EQ(paid(thief), 0);
}

TEST_F(ReceiptCheckTest, OneTransactionCreditsOnceEvenUnderAnotherReceiptText) {
    // The signature covers the whole payload, so a second text for one transaction can only come
    // from the store itself; the transaction is still credited once.
    const std::string buyer = newUser();
    server::ReceiptFields fields;
    fields.productId = "bonbon.coin.100";
    fields.transactionId = "T-same";
    fields.bundleId = server::bundleIdOfApp(kAppId);
    fields.purchaseTime = 10;
    const std::string first = server::signReceipt(fields, kStoreKey);
    fields.purchaseTime = 11;
    const std::string second = server::signReceipt(fields, kStoreKey);
    ASSERT_NE(first, second);
    EXPECT_EQ(purchase(buyer, "bonbon.coin.100", first).errCode(), "0");
    EXPECT_EQ(purchase(buyer, "bonbon.coin.100", second).errCode(), "0005");
    EXPECT_EQ(paid(buyer), 100);
}

TEST_F(ReceiptCheckTest, TheStoreSellsOnlyItsProductsAndRestoresWhatIsKeptForGood) {
    auto post = [&](const std::string& path, const Params& params) {
        return read(client->Post(("/store/" + path).c_str(), formText(params),
                                 "application/x-www-form-urlencoded"));
    };
    const Reply products = read(client->Get("/store/products"));
    ASSERT_EQ(products.status, 200);
    const auto& list = products.json.get("products").get<picojson::array>();
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list[0].get("product_id").to_str(), "bonbon.coin.100");
    EXPECT_EQ(list[0].get("price").to_str(), "$0.99");

    EXPECT_EQ(post("purchase", {{"product_id", "bonbon.nothing"}, {"account", "a1"}}).status, 404);
    EXPECT_EQ(post("purchase", {{"product_id", "bonbon.coin.100"}}).status, 400)
        << "a purchase needs a store account";
    const Reply coins = post("purchase", {{"product_id", "bonbon.coin.100"}, {"account", "a1"}});
    const Reply starter = post("purchase", {{"product_id", "bonbon.starter"}, {"account", "a1"}});
    ASSERT_EQ(coins.status, 200);
    ASSERT_EQ(starter.status, 200);
    EXPECT_NE(coins.json.get("transaction_id").to_str(),
              starter.json.get("transaction_id").to_str());
    std::string why;
    const auto fields = server::verifyReceipt(coins.json.get("receipt").to_str(), kStoreKey, &why);
    ASSERT_TRUE(fields) << why;
    EXPECT_EQ(fields->productId, "bonbon.coin.100");
    EXPECT_EQ(fields->transactionId, coins.json.get("transaction_id").to_str());

    // Coins are used up; the starter set is kept for good and comes back with its receipt.
    const Reply restored = post("restore", {{"account", "a1"}});
    const auto& purchases = restored.json.get("purchases").get<picojson::array>();
    ASSERT_EQ(purchases.size(), 1u);
    EXPECT_EQ(purchases[0].get("product_id").to_str(), "bonbon.starter");
    EXPECT_EQ(purchases[0].get("receipt").to_str(), starter.json.get("receipt").to_str());
    EXPECT_TRUE(
        post("restore", {{"account", "a2"}}).json.get("purchases").get<picojson::array>().empty());
}

}  // namespace
}  // namespace servertest
