// The master-data tables: download against a real server, cache files, readers, versions.
#include <gtest/gtest.h>

#include <mutex>

#include "DataTestSupport.h"
#include "HttpTestServer.h"
#include "Utils/UtilLocalize.h"
#include "data/ConfigDataManager.h"
#include "data/ItemDataManager.h"
#include "data/PurchaseItemDataManager.h"
#include "data/ScratchDataManager.h"
#include "engine/core/Clock.h"
#include "engine/io/FileUtils.h"
#include "engine/io/Log.h"

namespace {

// Drives the four table managers from both ends: over HTTP from a local server, and from cache
// files written by hand. In the download tests serve() sets the reply, load() starts a manager and
// waits for one of its callbacks, and cache() shows what reached the disk. The reader tests skip
// the network and put the cache file in place themselves. The managers are singletons shared by
// the whole program, so what keeps tests apart is the new writable directory that each one starts
// with.
class MasterDataDownloadTest : public ::testing::Test {
protected:
    datatest::WritableDirectory directory;
    // Its constructor makes this server the content address, so a load started in a test body
    // comes here with no further set-up.
    datatest::HttpTestServer http;
    // Guards lastQuery, body and status: the request handler uses them on a server thread while
    // the test thread sets and reads them.
    std::mutex mutex;
    std::string lastQuery;
    std::string body;
    int status = 200;

    // Every table file is served with the body and status of the moment; the server remembers
    // the query of the last request.
    MasterDataDownloadTest() {
        // One route serves all the tables. The name pattern allows lower-case letters and
        // underscores, so purchase_item matches as well as config.
        http.server().Get(R"(/pomvale/data/([a-z_]+)\.json)",
                          [this](const httplib::Request& request, httplib::Response& response) {
                              std::lock_guard lock(mutex);
                              // A request without the parameter gives an empty value here, so a
                              // missing nocache shows up as a mismatch in the test and not as an
                              // error in the handler.
                              lastQuery =
                                  request.path + "?nocache=" + request.get_param_value("nocache");
                              response.status = status;
                              response.set_content(body, "application/json");
                          });
    }
    // Body and status change under one lock, so a request cannot pair a new body with the status
    // of the previous case.
    void serve(const std::string& text, int code = 200) {
        std::lock_guard lock(mutex);
        body = text;
        status = code;
    }
    // Runs a load to its end; "success" or "failure".
    std::string load(BaseLoadDataManager& manager) {
        // The callbacks write to this local through a reference, and the wait below drains the
        // main-thread queue until one has run. After five seconds the wait gives up, the
        // expectation fails and the result is an empty string, which matches neither outcome.
        std::string outcome;
        manager.load([&] { outcome = "success"; }, [&] { outcome = "failure"; });
        EXPECT_TRUE(datatest::drainUntil([&] { return !outcome.empty(); }));
        return outcome;
    }
    std::string cache(const std::string& name) {
        return engine::FileUtils::shared().readText(directory.file(name));
    }
};

TEST_F(MasterDataDownloadTest, GoodReplyReplacesTheCacheOfEachTable) {
    // All four tables get this same reply, so a load has to accept and store any object with a
    // data array, whatever columns its rows have.
    const std::string body = R"({"data":[{"type":"release_version_android","value":"1.2.0"}]})";
    serve(body);
    // The time is fixed because it becomes the nocache value: 1513752000.0 must appear in the
    // query as 1513752000, without a fraction.
    engine::Clock::fix(1513752000.0);
    struct Table {
        BaseLoadDataManager* manager;
        const char* file;
        const char* cacheName;
    };
    const Table tables[] = {
        {ConfigDataManager::getInstance(), "config", "figcon"},
        {ItemDataManager::getInstance(), "item", "it"},
        {PurchaseItemDataManager::getInstance(), "purchase_item", "pi"},
        {ScratchDataManager::getInstance(), "scratch", "sc"},
    };
    for (const Table& table : tables) {
        EXPECT_EQ(load(*table.manager), "success") << table.file;
        EXPECT_EQ(cache(table.cacheName), body) << table.file;
        // Taken only after load() has returned, and released at the end of each round. The handler
        // needs the same mutex to answer, so holding it during a load would stall the request
        // until the wait timed out.
        std::lock_guard lock(mutex);
        EXPECT_EQ(lastQuery,
                  std::string("/pomvale/data/") + table.file + ".json?nocache=1513752000");
    }
    engine::Clock::release();
    EXPECT_EQ(ConfigDataManager::getInstance()->getString("release_version_android", "1.0.0"),
              "1.2.0");
}

TEST_F(MasterDataDownloadTest, BadRepliesFailAndKeepTheOldCache) {
    const std::string old = R"({"data":[{"type":"force_update_android","value":1}]})";
    ASSERT_TRUE(engine::FileUtils::shared().writeText(directory.file("figcon"), old));
    struct Case {
        const char* body;
        int status;
        const char* logged;
    };
    // The first three replies have status 200 and fail on content: no JSON, an object without
    // data, and an array at the root. The last two carry a valid body, so only the status can make
    // them fail. A null log text means that the log is not checked.
    const Case cases[] = {
        {"<html>not json</html>", 200, "parse error!!"},
        {R"({"rows":[]})", 200, "data error!!"},
        {R"([{"data":[]}])", 200, "data error!!"},
        {R"({"data":[]})", 404, nullptr},
        {R"({"data":[]})", 500, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        serve(c.body, c.status);
        // A new capture for each case, because two cases expect the same message and one must not
        // pass on the other's.
        engine::LogCapture log;
        EXPECT_EQ(load(*ConfigDataManager::getInstance()), "failure");
        if (c.logged) {
            EXPECT_TRUE(log.contains(c.logged));
        }
        EXPECT_EQ(cache("figcon"), old);
    }
    // The default is 0, so a 1 can only come from the old file, which shows that it is still
    // readable as well as unchanged.
    EXPECT_EQ(ConfigDataManager::getInstance()->getInt("force_update_android", 0), 1);
}

// Uses no fixture, since the download fixture would start a server and point the content address
// at it.
TEST(MasterDataDownload, NoServerFails) {
    datatest::WritableDirectory directory;
    datatest::pointContentAtNothing();
    std::string outcome;
    ItemDataManager::getInstance()->load([&] { outcome = "success"; },
                                         [&] { outcome = "failure"; });
    EXPECT_TRUE(datatest::drainUntil([&] { return !outcome.empty(); }));
    EXPECT_EQ(outcome, "failure");
    EXPECT_FALSE(engine::FileUtils::shared().exists(directory.file("it")));
    // pointContentAtNothing() has no destructor to undo its setting, so the test restores it here.
    DeploymentSettings::reset();
}

TEST(ConfigData, CompareVersionNameReadsPartsAsNumbers) {
    struct Case {
        const char* a;
        const char* b;
        int result;
    };
    // The first differing part decides: 1.10.0 beats 1.9.9 because 10 > 9, although as text "10"
    // sorts before "9". Missing parts count as 0, so 1.2 equals 1.2.0, and so do an empty name and
    // a part without digits, such as the x in 1.x.
    const Case cases[] = {
        {"1.10.0", "1.9.9", 1}, {"1.2", "1.2.0", 0},    {"2", "10", -1},
        {"1.0.0", "1.0.0", 0},  {"1.2.5", "1.3.0", -1}, {"1.2.0.1", "1.2", 1},
        {"", "0", 0},           {"1.x", "1.0", 0},      {"01.02", "1.2", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ConfigDataManager::compareVersionName(c.a, c.b, '.'), c.result)
            << c.a << " vs " << c.b;
    }
    EXPECT_EQ(ConfigDataManager::compareVersionName("1-10", "1-9", '-'), 1);
    // The empty middle part is kept, so the parts after it stay in their positions.
    EXPECT_EQ(ConfigDataManager::splitString("a..b", '.'),
              (std::vector<std::string>{"a", "", "b"}));
}

// Tests rewrite a cache file and expect the next read to show the new text, so a manager must not
// hold on to rows it parsed earlier.
class MasterDataReaderTest : public ::testing::Test {
protected:
    datatest::WritableDirectory directory;
    void write(const std::string& cacheName, const std::string& text) {
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_TRUE(engine::FileUtils::shared().writeText(directory.file(cacheName), text));
    }
};

TEST_F(MasterDataReaderTest, NeedVersionUpTellsForcedOptionalAndNone) {
    struct Case {
        const char* release;
        int force;
        const char* app;
        int result;
    };
    // Result 0 is a forced update, 1 an optional one and 2 none. The force flag counts only when
    // the release is newer: 1.2.0 with force 1 still gives 2 for app 1.2.5.
    const Case cases[] = {
        {"1.3.0", 1, "1.2.5", 0},
        {"1.3.0", 0, "1.2.5", 1},
        {"1.2.5", 1, "1.2.5", 2},
        {"1.2.0", 1, "1.2.5", 2},
    };
    auto& config = *ConfigDataManager::getInstance();
    for (const Case& c : cases) {
        write("figcon", std::string(R"({"data":[{"type":"release_version_android","value":")") +
                            c.release + R"("},{"type":"force_update_android","value":)" +
                            std::to_string(c.force) + "}]}");
        EXPECT_EQ(config.needVersionUp(c.app), c.result) << c.release << " " << c.app;
    }
    // Without a settings file the release is 1.0.0: nothing newer than any app.
    engine::FileUtils::shared().removeFile(directory.file("figcon"));
    EXPECT_EQ(config.needVersionUp("1.0.0"), 2);
    write("figcon", "not json");
    EXPECT_EQ(config.getString("release_version_android", "fallback"), "fallback");
    // An unreadable file acts like a missing one: the release falls back to 1.0.0, which is newer
    // than 0.9, and the update is not forced.
    EXPECT_EQ(config.needVersionUp("0.9"), 1);
}

TEST_F(MasterDataReaderTest, ItemOffersEndAtTheFirstIncompleteOne) {
    // Row 1 has a zero count in its second offer, so its complete third offer is dropped too. Row
    // 3 lacks count_1 and also ends after one offer. The repeated id 1 checks that the first
    // matching row wins.
    write("it", R"({"data":[
        {"id":1,"key":"fork","count_0":3,"price_0":100,"count_1":0,"price_1":200,"count_2":10,"price_2":300,"ga_name":"g1","fa_name":"f1"},
        {"id":2,"key":"deco","count_0":1,"price_0":50,"count_1":5,"price_1":200,"count_2":12,"price_2":400,"ga_name":"g2","fa_name":"f2"},
        {"id":3,"key":"fairy","count_0":1,"price_0":50,"price_1":200,"ga_name":"g3","fa_name":"f3"},
        {"id":1,"key":"second row of id 1"}]})");
    auto& items = *ItemDataManager::getInstance();
    const ItemData fork = items.getData(1);
    EXPECT_EQ(fork.id, 1);
    EXPECT_EQ(fork.key, "fork");
    ASSERT_EQ(fork.offers.size(), 1u);
    EXPECT_EQ(fork.offers[0].count, 3);
    EXPECT_EQ(fork.offers[0].price, 100);
    EXPECT_EQ(fork.ga_name, "g1");
    EXPECT_EQ(fork.fa_name, "f1");
    EXPECT_EQ(items.getData(2).offers.size(), 3u);
    EXPECT_EQ(items.getData(2).offers[2].price, 400);
    EXPECT_EQ(items.getData(3).offers.size(), 1u);
    const ItemData missing = items.getData(4);
    EXPECT_EQ(missing.id, -1);
    EXPECT_TRUE(missing.key.empty());
    EXPECT_TRUE(missing.offers.empty());
}

TEST_F(MasterDataReaderTest, OneTimeProductsDisappearOnceBought) {
    write("pi", R"({"data":[
        {"id":1,"product_id":"coin_100","title":"t1","only_once":0,"node_name":"n1","image":"i1","count_item_set":0,"ga_name":"g1","ga_value":120,"fa_name":"f1"},
        {"id":2,"product_id":"starter","title":"t2","only_once":1,"node_name":"n2","image":"","count_item_set":3,"ga_name":"g2","ga_value":360,"fa_name":"f2"},
        {"id":3,"product_id":"coin_500","title":"t3","only_once":0,"node_name":"n3","image":"i3","count_item_set":0,"ga_name":"g3","ga_value":600,"fa_name":"f3"}]})");
    auto& products = *PurchaseItemDataManager::getInstance();
    ASSERT_EQ(products.getDatas().size(), 3u);
    const PurchaseItemData starter = products.getDataFromProductId("starter");
    EXPECT_EQ(starter.id, 2);
    EXPECT_EQ(starter.count_item_set, 3);
    EXPECT_EQ(starter.ga_value, 360);
    EXPECT_EQ(starter.node_name, "n2");

    // This profile is released at the end of the statement, so the product reader has to learn of
    // the purchase from state that outlives the object.
    datatest::newProfile()->setAlready(UserDataManagerAlreadyKey::getBuyItem(2));
    const auto remaining = products.getDatas();
    ASSERT_EQ(remaining.size(), 2u);
    EXPECT_EQ(remaining[0].product_id, "coin_100");
    EXPECT_EQ(remaining[1].product_id, "coin_500");
    // The lookup by product id hides a bought one-time product too, and answers as it does for an
    // unknown id.
    EXPECT_EQ(products.getDataFromProductId("starter").id, -1);
    EXPECT_EQ(products.getDataFromProductId("nothing").ga_value, 0);
}

TEST_F(MasterDataReaderTest, ScratchRowsOfOneKindInTableOrder) {
    write("sc", R"({"data":[
        {"type_id":1,"item_id":1,"item_key":"coin","rate":10.5,"count":100,"ga_name":"a"},
        {"type_id":2,"item_id":5,"item_key":"heart_one_hour","rate":1,"count":1,"ga_name":"b"},
        {"type_id":1,"item_id":6,"item_key":"fork","rate":0.25,"count":2,"ga_name":"c"}]})");
    const auto rows = ScratchDataManager::getInstance()->getDatas(1);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].item_key, "coin");
    EXPECT_FLOAT_EQ(rows[0].rate, 10.5f);
    EXPECT_EQ(rows[0].count, 100);
    EXPECT_EQ(rows[1].item_id, 6);
    EXPECT_FLOAT_EQ(rows[1].rate, 0.25f);
    EXPECT_EQ(ScratchDataManager::getInstance()->getDatas(3).size(), 0u);
}

TEST_F(MasterDataReaderTest, EveryContinueCardOfTheShippedTableCanWinTheContinueItOffers) {
    // Kinds 2, 3 and 4 are the cards of the continues after steps, time and a countdown bomb; the
    // play scene continues only on prize 2, 3 or 4, the one of the card's own continue.
    write("sc", engine::FileUtils::shared().readText(BONBON_SOURCE_DIR
                                                     "/content/served/pomvale/data/scratch.json"));
    const int languages[] = {UtilLocalize::English, UtilLocalize::Japanese, UtilLocalize::Korean,
                             UtilLocalize::TraditionalChinese, UtilLocalize::SimplifiedChinese};
    for (int kind = 2; kind <= 4; ++kind) {
        // Comparing the two sums proves that the chance of a win lies strictly between none and
        // certain.
        float all = 0, winning = 0;
        std::string key;
        for (const ScratchData& row : ScratchDataManager::getInstance()->getDatas(kind)) {
            all += row.rate;
            // The comma puts both assignments under the if, so key names a winning row, the last
            // one if there are several.
            if (row.item_id == kind) winning += row.rate, key = "item_" + row.item_key;
            // A kind 2 card may hold item 2 or items outside 2 to 4, but never 3 or 4.
            EXPECT_FALSE(row.item_id >= 2 && row.item_id <= 4 && row.item_id != kind)
                << "kind " << kind << " would continue with another kind's bonus";
        }
        EXPECT_GT(winning, 0) << "kind " << kind << " can never continue the stage";
        EXPECT_LT(winning, all) << "kind " << kind << " always wins";
        for (const int language : languages) {
            const std::string table = engine::FileUtils::shared().readText(
                BONBON_SOURCE_DIR "/content/strings/" + UtilLocalize::getStringFileName(language));
            EXPECT_EQ(UtilLocalize::parseStrings(table).count(key), 1u) << key << " " << language;
        }
    }
}

TEST_F(MasterDataReaderTest, MalformedRowsReadAsDefaults) {
    // The number 7 is no row and the text "1" does not match id 1, so the third row is found. Its
    // key of the wrong type reads as empty, and its count given as text leaves the first offer
    // incomplete, hence no offers.
    write("it", R"({"data":[7, {"id":"1"}, {"id":1,"key":5,"count_0":"3","price_0":100}]})");
    const ItemData item = ItemDataManager::getInstance()->getData(1);
    EXPECT_EQ(item.id, 1);
    EXPECT_EQ(item.key, "");
    EXPECT_TRUE(item.offers.empty());
    // Here data is an object instead of an array, which must read as a table without rows.
    write("sc", R"({"data":{"type_id":1}})");
    EXPECT_TRUE(ScratchDataManager::getInstance()->getDatas(1).empty());
}

}  // namespace
