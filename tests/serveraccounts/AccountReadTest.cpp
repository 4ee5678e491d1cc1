// The accounts a login answers from memory are never older than the database's: each change to
// an account is seen by the next login, also while many threads read and write at once.
#include <atomic>
#include <thread>

#include "ServerFixture.h"

namespace servertest {
namespace {

class AccountReadTest : public ServerFixture {};

TEST_F(AccountReadTest, EveryChangeToAnAccountIsSeenByTheNextLogin) {
    server::BackendStore& store = server->store();
    const std::string user = newUser("3001");
    struct Change {
        const char* what;
        std::function<void()> make;
        std::function<void(const Reply&)> check;
    };
    const std::vector<Change> changes = {
        {"points set", [&] { store.initPoints(user, 40, 2); },
         [](const Reply& reply) {
             EXPECT_EQ(reply.number("point"), 40);
             EXPECT_EQ(reply.number("free_point"), 2);
         }},
        {"history applied",
         [&] {
             store.applyPointHistory(user, {10, -5}, "10,-5");
         },
         [](const Reply& reply) {
             EXPECT_EQ(reply.number("point"), 40);
             EXPECT_EQ(reply.number("free_point"), 7);
         }},
        {"profile updated", [&] { store.updateProfile(user, "Ann", "3011"); },
         [](const Reply& reply) {
             EXPECT_EQ(reply.result().get("user_name").to_str(), "Ann");
             EXPECT_EQ(reply.result().get("facebook_id").to_str(), "3011");
         }},
        {"present received",
         [&] {
             const std::int64_t present = store.grantPresent(user, 100, 3, "thanks");
             server::Balance balance;
             store.receivePresents(user, {present}, &balance);
         },
         [](const Reply& reply) {
             EXPECT_EQ(reply.number("point"), 43);
             EXPECT_EQ(reply.number("free_point"), 107);
         }},
        {"purchase credited",
         [&] {
             server::Balance balance;
             store.registerPurchase(user, "bonbon.coin.100", "receipt-1", "transaction-1",
                                    &balance);
         },
         [&](const Reply& reply) {
             const auto account = store.findAccount(user);
             ASSERT_TRUE(account);
             EXPECT_GT(reply.number("point") + reply.number("free_point"), 150);
             EXPECT_EQ(reply.number("point"), account->balance.paidPoint);
             EXPECT_EQ(reply.number("free_point"), account->balance.freePoint);
         }},
    };
    for (const auto& change : changes) {
        ASSERT_EQ(login(user).errCode(), "0");  // the account is now held in memory
        change.make();
        const Reply after = login(user);
        ASSERT_EQ(after.errCode(), "0") << change.what;
        change.check(after);
    }
}

TEST_F(AccountReadTest, ConcurrentReadersNeverSeeABalanceGoBack) {
    // Writers add one coin at a time to their own account and read it back at once; readers log
    // in to all accounts: each must see its own coins at once, and no one an older balance than
    // one seen before (a read that raced with a change and was kept would show one).
    server::BackendStore& store = server->store();
    constexpr int kAccounts = 4;
    std::vector<std::string> users;
    for (int i = 0; i < kAccounts; ++i) users.push_back(newUser());
    std::atomic<bool> stop{false};
    std::atomic<int> faults{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kAccounts; ++i) {
        threads.emplace_back([&, i] {
            for (int coins = 1; coins <= 150; ++coins) {
                store.applyPointHistory(users[i], {1}, "1");
                const auto account = store.login(users[i], "US");
                if (!account || account->balance.freePoint != coins) ++faults;
            }
        });
    }
    for (int reader = 0; reader < 4; ++reader) {
        threads.emplace_back([&] {
            std::vector<std::int64_t> seen(kAccounts, 0);
            while (!stop) {
                for (int i = 0; i < kAccounts; ++i) {
                    const auto account = store.findAccount(users[i]);
                    if (!account) continue;
                    if (account->balance.freePoint < seen[i]) ++faults;
                    seen[i] = std::max(seen[i], account->balance.freePoint);
                }
            }
        });
    }
    for (int i = 0; i < kAccounts; ++i) threads[i].join();
    stop = true;
    for (std::size_t i = kAccounts; i < threads.size(); ++i) threads[i].join();
    EXPECT_EQ(faults.load(), 0);
    for (const auto& user : users) EXPECT_EQ(login(user).number("free_point"), 150);
}

}  // namespace
}  // namespace servertest
