// Opening a database: new tables are made, older ones adopted, newer ones refused, and servers
// starting at the same moment on one database all come up with one set of tables.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <filesystem>
#include <thread>

#include "BackendStore.h"
#include "ScratchPostgres.h"

namespace {

class StoreSchemaTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/bonbon-schema-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        if (const std::string url = servertest::scratchPostgresUrl(); !url.empty()) {
            std::string error;
            database = servertest::freshPostgresSchema(url, &error);
            ASSERT_FALSE(database.empty()) << error;
        }
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }

    std::unique_ptr<server::BackendStore> open(std::string* error, int stages = 5) {
        return database.empty() ? server::BackendStore::open(root, stages, error, 2)
                                : server::BackendStore::openPostgres(database, stages, error, 2);
    }

    // Runs SQL on the database under test, outside any store.
    void execute(const std::string& sql) {
        if (database.empty()) {
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open((root / "bonbon.sqlite3").c_str(), &db), SQLITE_OK);
            char* message = nullptr;
            const int result = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
            EXPECT_EQ(result, SQLITE_OK) << (message ? message : "");
            sqlite3_free(message);
            sqlite3_close(db);
        } else {
            PGconn* db = PQconnectdb(database.c_str());
            PGresult* result = PQexec(db, sql.c_str());
            EXPECT_EQ(PQresultStatus(result), PGRES_COMMAND_OK) << PQresultErrorMessage(result);
            PQclear(result);
            PQfinish(db);
        }
    }

    std::filesystem::path root;
    std::string database;  // empty: the SQLite file in `root`
};

TEST_F(StoreSchemaTest, ReopeningKeepsTheRecordsAndTablesOfANewerServerAreRefused) {
    std::string error;
    std::string user;
    {
        auto store = open(&error);
        ASSERT_TRUE(store) << error;
        user = store->createAccount("fb-1").id;
        ASSERT_TRUE(store->initPoints(user, 3, 4));
    }
    {
        auto store = open(&error, 8);  // more boards on a later start
        ASSERT_TRUE(store) << error;
        const auto account = store->findAccount(user);
        ASSERT_TRUE(account);
        EXPECT_EQ(account->balance.paidPoint, 3);
        EXPECT_EQ(store->rankings().size(), 8u);
        EXPECT_EQ(store->products().size(), server::defaultProducts().size());
    }
    execute("UPDATE schema_version SET version = " + std::to_string(server::kSchemaVersion + 1));
    EXPECT_FALSE(open(&error));
    EXPECT_NE(error.find("newer server"), std::string::npos) << error;
}

TEST_F(StoreSchemaTest, AFileMadeBeforeVersionsWereCountedIsAdopted) {
    if (!database.empty()) GTEST_SKIP() << "only SQLite files predate the version table";
    // The first tables of the server, with a player in them.
    execute(
        "CREATE TABLE users (id TEXT PRIMARY KEY, facebook_id TEXT NOT NULL DEFAULT '', "
        "user_name TEXT NOT NULL DEFAULT '', country TEXT NOT NULL DEFAULT '', free_point INTEGER "
        "NOT NULL DEFAULT 0, paid_point INTEGER NOT NULL DEFAULT 0, created_at INTEGER NOT NULL, "
        "last_seen_at INTEGER NOT NULL); INSERT INTO users(id, free_point, created_at, "
        "last_seen_at) VALUES('old-player', 42, 1, 1)");
    std::string error;
    auto store = open(&error);
    ASSERT_TRUE(store) << error;
    const auto account = store->findAccount("old-player");
    ASSERT_TRUE(account);
    EXPECT_EQ(account->balance.freePoint, 42);
    EXPECT_TRUE(store->takeOverOfUser("old-player") == std::nullopt);  // the later tables exist
}

TEST_F(StoreSchemaTest, ServersStartingAtOnceOnOneDatabaseAllComeUp) {
    if (database.empty()) GTEST_SKIP() << "one SQLite file is served by one process";
    constexpr int kServers = 6;
    std::vector<std::unique_ptr<server::BackendStore>> stores(kServers);
    std::vector<std::string> errors(kServers);
    std::vector<std::thread> starting;
    for (int i = 0; i < kServers; ++i)
        starting.emplace_back([&, i] { stores[i] = open(&errors[i], 30); });
    for (auto& thread : starting) thread.join();
    for (int i = 0; i < kServers; ++i) ASSERT_TRUE(stores[i]) << errors[i];
    // The catalogue and the boards were made once, not once per server.
    EXPECT_EQ(stores[0]->products().size(), server::defaultProducts().size());
    EXPECT_EQ(stores[0]->rankings().size(), 30u);
}

TEST_F(StoreSchemaTest, AnUnreachableDatabaseIsAClearErrorWithoutThePassword) {
    std::string error;
    auto store = server::BackendStore::openPostgres(
        "postgresql://bonbon:hunter2@127.0.0.1:1/bonbon?connect_timeout=2", 0, &error, 1);
    EXPECT_FALSE(store);
    EXPECT_NE(error.find("cannot connect to the PostgreSQL database"), std::string::npos) << error;
    EXPECT_EQ(error.find("hunter2"), std::string::npos) << error;
}

}  // namespace
