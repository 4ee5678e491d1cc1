// Rules that hold across server processes: what one process would keep with its single writer,
// several processes on one database keep through the database.
#include <algorithm>
#include <atomic>
#include <latch>
#include <mutex>
#include <set>

#include "ServerProcesses.h"

namespace multiprocess {
namespace {

// The SQL statement in the product test below writes this id out, so both change together.
constexpr const char* kCoins = "bonbon.coin.100";  // 100 paid points, no free ones

// Runs every call on a thread of its own, all let go at the same moment; returns their codes.
std::vector<std::string> atOnce(const std::vector<std::function<Reply()>>& calls) {
    // Counts one arrival per call: the last thread to arrive releases all of them, so the requests
    // overlap as closely as threads allow.
    std::latch start(static_cast<std::ptrdiff_t>(calls.size()));
    // Has its full size before a thread starts, and each thread writes only its own element, so no
    // lock is needed. codes[i] belongs to calls[i], whichever finished first.
    std::vector<std::string> codes(calls.size());
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        // `i` is copied, as the loop goes on changing it while the threads run; the rest outlives
        // them because of the join below.
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            codes[i] = calls[i]().errCode();
        });
    }
    for (auto& thread : threads) thread.join();
    return codes;
}

TEST_F(ServerProcessesTest, AReceiptSentToEveryProcessAtOnceIsCreditedOnce) {
    startProcesses(4);
    std::vector<std::unique_ptr<httplib::Client>> clients;
    for (auto& process : processes) clients.push_back(process->client());
    // One race may happen to go well, so it is run 25 times, each with a new user and a new
    // receipt, which lets every round count from zero.
    for (int round = 0; round < 25; ++round) {
        const std::string user = newUser(*processes[0]);
        const std::string receipt = receiptFor(kCoins);
        std::vector<std::function<Reply()>> calls;
        // One client for each process, so the four calls reach four different processes. The
        // lambdas hold `user` and `receipt` by reference, which is enough as atOnce() joins its
        // threads within the round.
        for (auto& client : clients)
            calls.push_back(
                [&, raw = client.get()] { return purchase(*raw, user, kCoins, receipt); });
        const auto codes = atOnce(calls);
        ASSERT_EQ(std::count(codes.begin(), codes.end(), "0"), 1) << "round " << round;
        // "0005" is the answer for a receipt this same user has already been credited with; the
        // three processes that lose the race must all give it.
        ASSERT_EQ(std::count(codes.begin(), codes.end(), "0005"), 3) << "round " << round;
        const auto account = store->findAccount(user);
        ASSERT_TRUE(account);
        // The records must agree with the answers: 100 points and not 400, with one purchase and
        // one ledger entry. A losing process that had written something before refusing would show
        // here.
        EXPECT_EQ(account->balance.paidPoint, 100);
        EXPECT_EQ(store->purchases(user).size(), 1u);
        EXPECT_EQ(store->ledger(user, 10).size(), 1u);
    }
}

TEST_F(ServerProcessesTest, OneReceiptSentByTwoPlayersAtOnceGoesToOneOfThem) {
    startProcesses(2);
    auto first = processes[0]->client();
    auto second = processes[1]->client();
    for (int round = 0; round < 15; ++round) {
        const std::string buyer = newUser(*processes[0]);
        const std::string other = newUser(*processes[1]);
        const std::string receipt = receiptFor(kCoins);
        const auto codes = atOnce({[&] { return purchase(*first, buyer, kCoins, receipt); },
                                   [&] { return purchase(*second, other, kCoins, receipt); }});
        ASSERT_EQ(std::count(codes.begin(), codes.end(), "0"), 1) << "round " << round;
        // The loser is another user than the one credited, so the code is "0003" and not the
        // "0005" a user gets for repeating a receipt of their own.
        ASSERT_EQ(std::count(codes.begin(), codes.end(), "0003"), 1) << "round " << round;
        // Either player may win, so only the sum is fixed: 100 + 0 or 0 + 100. A sum of 200 would
        // mean that both were credited.
        EXPECT_EQ(store->findAccount(buyer)->balance.paidPoint +
                      store->findAccount(other)->balance.paidPoint,
                  100);
    }
}

TEST_F(ServerProcessesTest, APresentReceivedThroughTwoProcessesAtOnceCountsOnce) {
    startProcesses(2);
    auto first = processes[0]->client();
    auto second = processes[1]->client();
    for (int round = 0; round < 25; ++round) {
        const std::string user = newUser(*processes[0]);
        // Granted through the test's own store, so both processes can learn of the present only
        // from the database. It holds 7 free and 3 paid points.
        const std::string id = std::to_string(store->grantPresent(user, 7, 3, "a gift"));
        const std::string path = "/api/v1/app/present/receive?user_id=" + user +
                                 "&present_ids=" + id + "&hash_key=" + sign({user, id});
        // Both calls send the very same signed path; only the process that gets it differs.
        const auto codes = atOnce({[&] { return read(first->Get(path.c_str())); },
                                   [&] { return read(second->Get(path.c_str())); }});
        // Only the winner's code is fixed here; the balance below shows that the other call added
        // nothing, as a second credit would make it 14 and 6.
        ASSERT_EQ(std::count(codes.begin(), codes.end(), "0"), 1) << "round " << round;
        const auto account = store->findAccount(user);
        EXPECT_EQ(account->balance.freePoint, 7);
        EXPECT_EQ(account->balance.paidPoint, 3);
        EXPECT_TRUE(store->presents(user, true).empty());
    }
}

TEST_F(ServerProcessesTest, ATakeOverCodeUsedThroughTwoProcessesAtOnceMovesTheAccountOnce) {
    startProcesses(3);
    for (int round = 0; round < 8; ++round) {
        // The code is made through process 0 and used through processes 1 and 2, so neither of the
        // two that race has handed it out itself.
        const std::string user = newUser(*processes[0]);
        const std::string form =
            "user_id=" + user + "&password=pw" + "&hash_key=" + sign({user, "pw"});
        const Reply created = read(processes[0]->client()->Post(
            "/api/v1/inheritance_code/create?", form, "application/x-www-form-urlencoded"));
        ASSERT_EQ(created.errCode(), "0");
        const std::string code = created.result().get("inheritance_code").to_str();
        // Signed over the code alone, unlike the request that creates it, which signs the user and
        // the password.
        const std::string exec = "code=" + code + "&password=pw&hash_key=" + sign({code});
        auto a = processes[1]->client();
        auto b = processes[2]->client();
        const auto codes = atOnce({[&] {
                                       return read(a->Post("/api/v1/12/inheritance/exec?", exec,
                                                           "application/x-www-form-urlencoded"));
                                   },
                                   [&] {
                                       return read(b->Post("/api/v1/12/inheritance/exec?", exec,
                                                           "application/x-www-form-urlencoded"));
                                   }});
        ASSERT_EQ(std::count(codes.begin(), codes.end(), "0"), 1) << "round " << round;
        ASSERT_EQ(std::count(codes.begin(), codes.end(), "0003"), 1) << "round " << round;
        // A third use, made straight on the store, must fail as well: the code is used up in the
        // database and not just in the process that accepted it.
        EXPECT_FALSE(store->takeOverByCode(code));
    }
}

TEST_F(ServerProcessesTest, PointsBestScoresAndProgressChangedThroughEveryProcessAtOnceAllHold) {
    startProcesses(4);
    const std::string user = newUser(*processes[0]);
    // Four threads with 25 rounds each number their rounds p * 25 + i, which runs through 0 to 99
    // without a gap or a repeat. The expected values below rely on that.
    constexpr int kPerProcess = 25;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int p = 0; p < 4; ++p) {
        // `p` is copied, as the loop changes it. Each thread has its own process and its own
        // client; they share only the user and the failure counter, which is atomic.
        threads.emplace_back([&, p] {
            auto client = processes[static_cast<std::size_t>(p)]->client();
            for (int i = 0; i < kPerProcess; ++i) {
                // Every change of the balance counts: none is lost to another process's write.
                const std::string add = "/api/v1/app/purchase/point/add?user_id=" + user +
                                        "&point=2,-1&hash_key=" + sign({user, "2,-1"});
                if (read(client->Get(add.c_str())).errCode() != "0") ++failures;
                // Scores and progress arrive in any order; the best and furthest stay.
                const int value = (p * kPerProcess + i) * 37 % 1000;
                const std::string score = std::to_string(value);
                const std::string form = "ranking_id=1003&user_id=" + user + "&score=" + score +
                                         "&hash_key=" + sign({user, score});
                if (read(client->Post("/api/v1/ranking/register?", form,
                                      "application/x-www-form-urlencoded"))
                        .errCode() != "0")
                    ++failures;
                // The remainder keeps the stage between 1 and 400: a value of 999 gives 199 + 1 =
                // 200, so the best score does not come with the furthest stage.
                const std::string stage = std::to_string(value % 400 + 1);
                const std::string set = "/api/v1/progress/12/set?user_id=" + user +
                                        "&stage=stage_normal&progress=" + stage +
                                        "&hash_key=" + sign({user, "stage_normal"});
                if (read(client->Get(set.c_str())).errCode() != "0") ++failures;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    // Checked first, as the sums below hold only when every request was accepted.
    ASSERT_EQ(failures.load(), 0);
    const auto account = store->findAccount(user);
    // Each addition is 2 - 1 = 1 point, so 100 of them leave 100. Two processes that read the same
    // balance and both wrote it back would leave less.
    EXPECT_EQ(account->balance.freePoint, 4 * kPerProcess);
    int bestScore = 0, furthest = 0;
    // Goes through the same 100 values the threads sent. The best score is 999, from n = 27 (p =
    // 1, i = 2), and the furthest stage 378, from n = 21 (p = 0, i = 21). Both are sent before
    // their thread's last round, so a later, lower value must not replace them.
    for (int n = 0; n < 4 * kPerProcess; ++n) {
        bestScore = std::max(bestScore, n * 37 % 1000);
        furthest = std::max(furthest, n * 37 % 1000 % 400 + 1);
    }
    const auto scores = store->bestScores(user);
    // A single ranking and a single stage series were used, so many writes must still end in one
    // record of each.
    ASSERT_EQ(scores.size(), 1u);
    EXPECT_EQ(scores[0].second, bestScore);
    const auto progress = store->allProgress(user);
    ASSERT_EQ(progress.size(), 1u);
    EXPECT_EQ(progress[0].progress, furthest);
}

// A process killed in the middle of a burst of purchases: every purchase a client was told had
// succeeded is kept, and sending every receipt again — the answered ones and the ones whose
// answer was lost — credits none of them a second time.
TEST_F(ServerProcessesTest, AProcessKilledDuringAWriteBurstLosesNothingAndCountsNothingTwice) {
    startProcesses(2);
    const std::string user = newUser(*processes[1]);
    // Guards `sent` and `acknowledged` while the buyers run; after the joins they are read without
    // it.
    std::mutex mutex;
    std::vector<std::string> sent, acknowledged;
    std::atomic<bool> stop{false};
    std::vector<std::thread> buyers;
    for (int t = 0; t < 8; ++t) {
        buyers.emplace_back([&] {
            auto client = processes[0]->client();
            while (!stop) {
                const std::string receipt = receiptFor(kCoins);
                {
                    // Noted before the request goes out. Noted afterwards, a receipt credited just
                    // before the kill could be missing from `sent`, and the final balance would
                    // not match the count.
                    std::lock_guard lock(mutex);
                    sent.push_back(receipt);
                }
                const Reply reply = purchase(*client, user, kCoins, receipt);
                if (reply.status == 0) return;  // the process is gone
                // A receipt answered with another code stays in `sent` only and is sent again
                // after the restart like the rest.
                if (reply.errCode() == "0") {
                    std::lock_guard lock(mutex);
                    acknowledged.push_back(receipt);
                }
            }
        });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    // The kill comes before `stop`, so it hits while the buyers are still sending. The other way
    // round they could finish their requests first, and no answer would be lost.
    processes[0]->kill(SIGKILL);
    stop = true;
    // `sent` and `acknowledged` are complete only after this; a buyer may have been waiting for an
    // answer when the process ended.
    for (auto& buyer : buyers) buyer.join();
    ASSERT_GT(acknowledged.size(), 20u) << "the burst was too short to show anything";

    std::set<std::string> kept;
    // What the database held after the kill. This may be more than `acknowledged`: a purchase can
    // be recorded while its answer is lost on the way.
    for (const auto& purchase : store->purchases(user)) kept.insert(purchase.receipt);
    for (const auto& receipt : acknowledged) EXPECT_TRUE(kept.count(receipt));

    // Restarted on the same database, the process carries on where the records are.
    ASSERT_TRUE(processes[0]->start());
    // A new client, as the restarted process may have another port than the one the buyers used.
    auto client = processes[0]->client();
    for (const auto& receipt : sent) {
        const std::string code = purchase(*client, user, kCoins, receipt).errCode();
        // A receipt on record must be refused as a repeat, even if its buyer never got an answer.
        // One without a record must be credited now, as nothing of the first attempt may stand in
        // its way.
        if (kept.count(receipt))
            EXPECT_EQ(code, "0005");
        else
            EXPECT_EQ(code, "0");
    }
    const auto account = store->findAccount(user);
    // By now each receipt sent has counted exactly once, before the kill or after it: 60 receipts
    // would make 6000 points and 60 purchases.
    EXPECT_EQ(account->balance.paidPoint, 100 * static_cast<std::int64_t>(sent.size()));
    EXPECT_EQ(store->purchases(user).size(), sent.size());
}

// The price of a product in the shop a process shows, "" when it is not listed.
std::string shopPrice(ServerProcess& process, const std::string& contentId) {
    const Reply items = read(process.client()->Get("/api/v1/app/purchase/items"));
    EXPECT_EQ(items.errCode(), "0");
    // EXPECT notes the failure but goes on, so the function returns here before it reads items a
    // failed reply need not have.
    if (items.errCode() != "0") return "";
    for (const auto& item : items.result().get("items").get<picojson::array>())
        if (item.get("content_id").to_str() == contentId) return item.get("price").to_str();
    return "";
}

// Waits until every process shows the price; false when one still shows another after 10 s.
bool everyShopShows(std::vector<std::unique_ptr<ServerProcess>>& processes,
                    const std::string& contentId, const std::string& price) {
    // One deadline for all the processes together, not 10 s for each.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (auto& process : processes) {
        // The shop is asked before the clock is looked at, so each process gets at least one try
        // even when an earlier one used up the time.
        while (shopPrice(*process, contentId) != price) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    return true;
}

// Each process keeps the shop's products; a change made anywhere else (an operator's command, a
// statement typed by hand) still reaches all of them.
TEST_F(ServerProcessesTest, AProductChangedOutsideTheProcessesShowsInEveryShop) {
    startProcesses(2);
    // Also has both processes read the product before it changes, so the new price has to replace
    // one they already know.
    ASSERT_TRUE(everyShopShows(processes, kCoins, "$0.99"));
    auto products = store->products();
    auto coins = std::find_if(products.begin(), products.end(),
                              [](const server::Product& p) { return p.contentId == kCoins; });
    // The iterator is written through below, which needs a product to have been found.
    ASSERT_NE(coins, products.end());
    coins->price = "$0.89";
    // Written by the test's own store, so neither process takes part in the change.
    store->putProduct(*coins);
    EXPECT_TRUE(everyShopShows(processes, kCoins, "$0.89"));

    // A plain libpq connection goes past the store as well, like a statement typed by hand.
    // `database` is the connection string the processes use, so it reaches the same tables.
    PGconn* db = PQconnectdb(database.c_str());
    ASSERT_EQ(PQstatus(db), CONNECTION_OK) << PQerrorMessage(db);
    PGresult* changed =
        PQexec(db, "UPDATE products SET listed = 0 WHERE content_id = 'bonbon.coin.100'");
    // EXPECT and not ASSERT, so that a failed statement still gets to PQclear and PQfinish.
    EXPECT_EQ(PQresultStatus(changed), PGRES_COMMAND_OK) << PQresultErrorMessage(changed);
    PQclear(changed);
    PQfinish(db);
    // An empty price is what shopPrice() returns for a product that is not listed.
    EXPECT_TRUE(everyShopShows(processes, kCoins, "")) << "withdrawn by hand";
}

// The friends a process shows on the stage series, as "facebook id:name:progress".
std::vector<std::string> friendsOnStage(ServerProcess& process, const std::string& user,
                                        const std::string& facebookIds) {
    // The hash covers the stage series only, not the Facebook ids or the user.
    const Reply reply = read(process.client()->Post("/api/v1/progress/12/get?",
                                                    "facebook_ids=" + facebookIds +
                                                        "&hash_key=" + sign({"stage_normal"}) +
                                                        "&stage=stage_normal&user_id=" + user,
                                                    "application/x-www-form-urlencoded"));
    EXPECT_EQ(reply.errCode(), "0");
    std::vector<std::string> friends;
    if (reply.errCode() != "0") return friends;
    // Each entry is an object with the progress as its key: {"7": {"users": [{"facebook_id":
    // "5550001", "user_name": "Mia"}]}} becomes "5550001:Mia:7".
    for (const auto& entry : reply.result().get("progresses").get<picojson::array>())
        for (const auto& [progress, holder] : entry.get<picojson::object>())
            for (const auto& user : holder.get("users").get<picojson::array>())
                friends.push_back(user.get("facebook_id").to_str() + ":" +
                                  user.get("user_name").to_str() + ":" + progress);
    return friends;
}

// Waits until the process shows these friends; false when it still shows others after 10 s.
bool showsFriends(ServerProcess& process, const std::string& user, const std::string& facebookIds,
                  const std::vector<std::string>& expected) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The whole list is compared, order included, so a friend who should have gone fails it just
    // as a missing one does.
    while (friendsOnStage(process, user, facebookIds) != expected) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Each process keeps which accounts a Facebook id links to; an account linked, renamed or moved
// to another id elsewhere still shows as it is now in every process's friends' lists.
TEST_F(ServerProcessesTest, AFriendLinkedOrRenamedElsewhereShowsInEveryProcessesList) {
    startProcesses(2);
    const std::string player = newUser(*processes[0]);
    const std::string mate = newUser(*processes[1]);
    // Set while the mate has no Facebook id yet, and through the other process. The list is
    // grouped by progress, so the 7 expected below comes from here.
    const Reply set = read(processes[1]->client()->Get(
        ("/api/v1/progress/12/set?user_id=" + mate +
         "&stage=stage_normal&progress=7&hash_key=" + sign({mate, "stage_normal"}))
            .c_str()));
    ASSERT_EQ(set.errCode(), "0");
    // Both ids are asked for every time, so the move from one to the other shows in a single list.
    const std::string ids = "5550001,5550002";
    // This also makes process 0 look both ids up while they lead to no account, so the link made
    // next has to replace that earlier result.
    ASSERT_TRUE(showsFriends(*processes[0], player, ids, {})) << "nobody is linked yet";

    // The profile is changed through the test's store, so no process is told of it by a request of
    // its own.
    ASSERT_TRUE(store->updateProfile(mate, "Mia", "5550001"));
    EXPECT_TRUE(showsFriends(*processes[0], player, ids, {"5550001:Mia:7"}));
    // Only the name changes here; the id stays linked to the same account.
    ASSERT_TRUE(store->updateProfile(mate, "Mia B", "5550001"));
    EXPECT_TRUE(showsFriends(*processes[0], player, ids, {"5550001:Mia B:7"}));
    // The old id must drop out as the new one appears: a list that still held "5550001" would not
    // equal the expected one.
    ASSERT_TRUE(store->updateProfile(mate, "Mia B", "5550002"));
    EXPECT_TRUE(showsFriends(*processes[0], player, ids, {"5550002:Mia B:7"}));
    // Process 1 is asked for this list for the first time here, while process 0 had to follow
    // every change.
    EXPECT_TRUE(showsFriends(*processes[1], player, ids, {"5550002:Mia B:7"}));
}

}  // namespace
}  // namespace multiprocess
