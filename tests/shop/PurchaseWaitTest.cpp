// The list of purchases the backend has not confirmed, and the store callbacks that fill it.
#include <any>

#include "OnlineTestSupport.h"
#include "engine/io/Value.h"
#include "online/PurchaseEventConst.h"
#include "online/PurchaseEventHandler.h"
#include "online/PurchaseWaitManager.h"

namespace onlinetest {
namespace {

// Joins product and receipt, as in "coin.100:r1", so that one comparison covers the content, the
// order and the number of entries.
std::vector<std::string> receipts() {
    std::vector<std::string> list;
    for (const auto& item : PurchaseWaitManager::getItems())
        list.push_back(item.productId + ":" + item.receipt);
    return list;
}

class PurchaseWaitTest : public OnlineTest {};

TEST_F(PurchaseWaitTest, KeepsEachReceiptOnceInOrderUntilRemoved) {
    EXPECT_TRUE(PurchaseWaitManager::getItems().empty()) << "no file is an empty list";
    PurchaseWaitManager::addItem("coin.100", "r1");
    PurchaseWaitManager::addItem("coin.550", "r2");
    // An entry without a product id or without a receipt is not stored; neither this one nor the
    // next shows up in the list.
    PurchaseWaitManager::addItem("", "r3");
    PurchaseWaitManager::addItem("coin.100", "");
    EXPECT_EQ(receipts(), (std::vector<std::string>{"coin.100:r1", "coin.550:r2"}));
    // The store telling us twice about one receipt replaces the entry.
    PurchaseWaitManager::addItem("coin.100", "r1");
    // The replaced entry moves to the end instead of keeping its place: r1, r2 becomes r2, r1.
    EXPECT_EQ(receipts(), (std::vector<std::string>{"coin.550:r2", "coin.100:r1"}));
    PurchaseWaitManager::addItem("coin.7000", "r3");
    // Removal goes by receipt, not by product, and an unknown receipt changes nothing.
    PurchaseWaitManager::removeItem("r1");
    PurchaseWaitManager::removeItem("unknown");
    EXPECT_EQ(receipts(), (std::vector<std::string>{"coin.550:r2", "coin.7000:r3"}));
    EXPECT_EQ(writable("pw/fpr"), PurchaseWaitManager::getSaveFilePath("pw", "fpr", false));
    // The file is the engine's value list of maps, as the next launch reads it.
    const auto stored = engine::FileUtils::shared().readValueVector(writable("pw/fpr"));
    // An ASSERT, because the lines below index the second element.
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[1]["item_id"].asString(), "coin.7000");
    EXPECT_EQ(stored[1]["receipt"].asString(), "r3");
}

TEST_F(PurchaseWaitTest, AnUnreadableListIsKeptAsideNotOverwritten) {
    auto& files = engine::FileUtils::shared();
    // 200000 arrays are opened and none is closed. A reader that recursed once per level could run
    // out of stack here, so the depth is tested as a kind of damage of its own besides the text
    // that is cut off.
    std::string deep = "<plist version=\"1.0\">";
    for (int level = 0; level < 200000; ++level) deep += "<array>";
    for (const std::string& damage : {std::string("<plist><array><dict><key>rec"), deep}) {
        // Only the start is put into the trace: the deep text is about 1.4 million characters
        // long.
        SCOPED_TRACE(damage.substr(0, 40));
        // Each round starts with an empty folder, so the copy set aside in the first cannot be
        // taken for that of the second.
        files.removeDirectory(writable("pw"));
        files.createDirectory(writable("pw"));
        ASSERT_TRUE(files.writeText(writable("pw/fpr"), damage));
        EXPECT_TRUE(PurchaseWaitManager::getItems().empty());
        // The write after the failed read is the moment at which the old bytes could be lost: the
        // new entry must go into a fresh file while the damaged one stays under another name.
        PurchaseWaitManager::addItem("coin.100", "r9");
        EXPECT_EQ(receipts(), (std::vector<std::string>{"coin.100:r9"}));
        bool keptAside = false;
        // The part of the name after the prefix is not known here, so the folder is searched, and
        // the copy has to equal the damaged text exactly.
        for (const auto& name : files.listDirectory(writable("pw")))
            if (name.rfind("fpr.damaged-", 0) == 0)
                keptAside = files.readText(writable("pw/" + name)) == damage;
        EXPECT_TRUE(keptAside) << "the damaged list may still hold unconfirmed receipts";
    }
}

TEST_F(PurchaseWaitTest, StoreCallbacksBecomeEventsOnTheMainThreadInALaterFrame) {
    std::vector<std::string> heard;
    engine::ValueVector completed;
    auto& dispatcher = engine::Director::shared().eventDispatcher();
    for (const std::string* name : {&PurchaseEventConst::Complated, &PurchaseEventConst::Restored,
                                    &PurchaseEventConst::RestoreComplated,
                                    &PurchaseEventConst::Canceled, &PurchaseEventConst::Failed}) {
        // The lambda copies the pointer to the name, which refers to a constant of
        // PurchaseEventConst and so outlives the loop.
        dispatcher.addCustomListener(*name,
                                     [&heard, &completed, name](const engine::CustomEvent& e) {
                                         heard.push_back(*name);
                                         // Events without a value list give null here and leave
                                         // completed as it was.
                                         if (const auto* values = e.data<engine::ValueVector>())
                                             completed = *values;
                                     });
    }
    PurchaseEventHandler handler;
    StoreProduct product;
    product.name = "bonbon.coin.100";
    product.receiptCipheredPayload = "signed-receipt";
    // From another thread, as a phone's store would call.
    std::thread store([&] { handler.onSuccess(product); });
    // Joining first makes sure that onSuccess has returned, so the empty lists below prove that
    // the work was put off and not just that the thread had not run yet.
    store.join();
    EXPECT_TRUE(heard.empty()) << "nothing happens inside the store's call";
    EXPECT_TRUE(PurchaseWaitManager::getItems().empty());
    // One frame both sends the event and puts the receipt into the wait list.
    frames(1);
    ASSERT_EQ(heard, (std::vector<std::string>{PurchaseEventConst::Complated}));
    ASSERT_EQ(completed.size(), 2u);
    EXPECT_EQ(completed[0].asString(), "bonbon.coin.100");
    EXPECT_EQ(completed[1].asString(), "signed-receipt");
    EXPECT_EQ(receipts(), (std::vector<std::string>{"bonbon.coin.100:signed-receipt"}));

    // Six calls within one frame give four events in the order of the calls; onInitialized and
    // onProductRequestFailure raise none of the five names listened for.
    handler.onRestored(product);
    handler.onCanceled(product);
    handler.onFailure(product, "declined");
    handler.onRestoreComplete(true, "");
    handler.onInitialized(true);
    handler.onProductRequestFailure("offline");
    frames(1);
    EXPECT_EQ(heard,
              (std::vector<std::string>{PurchaseEventConst::Complated, PurchaseEventConst::Restored,
                                        PurchaseEventConst::Canceled, PurchaseEventConst::Failed,
                                        PurchaseEventConst::RestoreComplated}));
    EXPECT_EQ(PurchaseWaitManager::getItems().size(), 1u) << "only a success is kept";
}

}  // namespace
}  // namespace onlinetest
