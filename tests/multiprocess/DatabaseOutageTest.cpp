// A server process when its database restarts or hangs: requests after a restart find their
// connections renewed, and a request the database does not answer in time is answered "9999"
// before the game gives up on it, with nothing of it applied later. Each test has a PostgreSQL
// server of its own, as it restarts or stops it.
#include <atomic>
#include <cstdlib>

#include "ServerProcesses.h"

namespace multiprocess {
namespace {

class DatabaseOutageTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/bonbon-outage-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        ASSERT_EQ(scratch("start"), 0) << "scripts/pg-scratch could not start a database";
        std::ifstream file(root / "pg" / "url");
        std::getline(file, database);
        ASSERT_FALSE(database.empty());
    }

    void TearDown() override {
        process.reset();
        scratch("resume");
        scratch("stop");
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }

    int scratch(const std::string& command) {
        const std::string line = std::string(BONBON_PG_SCRATCH) + " " + command + " " +
                                 (root / "pg").string() + " >/dev/null 2>&1";
        return std::system(line.c_str());
    }

    void startServer(std::vector<std::string> arguments = {}) {
        process = std::make_unique<ServerProcess>(root / "server", database, std::move(arguments));
        ASSERT_TRUE(process->start());
    }

    std::string newUser() {
        const Reply reply = read(process->client()->Get("/api/v1/app/12/user/new?facebook_id="));
        EXPECT_EQ(reply.errCode(), "0");
        return reply.result().get("id").to_str();
    }

    // `clients` clients at once, `each` logins each; returns how many were not answered "0".
    int failedLogins(const std::string& user, int clients, int each) {
        std::atomic<int> failed{0};
        std::vector<std::thread> threads;
        for (int c = 0; c < clients; ++c) {
            threads.emplace_back([&] {
                auto client = process->client();
                for (int i = 0; i < each; ++i) {
                    const auto reply =
                        read(client->Get(("/api/v1/app/user/login?l=en&user_id=" + user).c_str()));
                    if (reply.errCode() != "0") ++failed;
                }
            });
        }
        for (auto& thread : threads) thread.join();
        return failed;
    }

    static std::string addPoints(const std::string& user, const std::string& changes) {
        return "/api/v1/app/purchase/point/add?user_id=" + user + "&point=" + changes +
               "&hash_key=" + sign({user, changes});
    }

    std::filesystem::path root;
    std::string database;
    std::unique_ptr<ServerProcess> process;
};

TEST_F(DatabaseOutageTest, NoRequestFailsOnAConnectionTheDatabaseClosedWhenItRestarted) {
    startServer({"--database-connections", "4"});
    const std::string user = newUser();
    // Every connection of the pool is opened and used before the restart.
    ASSERT_EQ(failedLogins(user, 8, 20), 0);
    ASSERT_EQ(scratch("restart"), 0);
    EXPECT_EQ(failedLogins(user, 8, 20), 0);
    // A minute later as at once: the connections were renewed, not merely lucky.
    EXPECT_EQ(failedLogins(user, 1, 10), 0);
}

TEST_F(DatabaseOutageTest,
       APointAdditionTheHungDatabaseDoesNotAnswerIsRefusedInTimeAndNeverApplied) {
    startServer();
    const std::string user = newUser();
    auto client = process->client();  // gives up after 10 s, as the game does
    ASSERT_EQ(read(client->Get(addPoints(user, "100").c_str())).errCode(), "0");

    ASSERT_EQ(scratch("pause"), 0);
    const auto sent = std::chrono::steady_clock::now();
    const Reply refused = read(client->Get(addPoints(user, "7").c_str()));
    const auto waited = std::chrono::steady_clock::now() - sent;
    EXPECT_EQ(refused.errCode(), "9999") << "HTTP status " << refused.status;
    EXPECT_LT(waited, std::chrono::seconds(8)) << "answered too late for the game";
    ASSERT_EQ(scratch("resume"), 0);

    // The game sends the refused addition again once the database is back; it counts once.
    const Reply added = read(client->Get(addPoints(user, "7").c_str()));
    ASSERT_EQ(added.errCode(), "0");
    EXPECT_EQ(added.number("free_point"), 107);
    // Whatever the hung database still held of the first attempt was rolled back.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const Reply login = read(client->Get(("/api/v1/app/user/login?l=en&user_id=" + user).c_str()));
    EXPECT_EQ(login.number("free_point"), 107);
}

}  // namespace
}  // namespace multiprocess
