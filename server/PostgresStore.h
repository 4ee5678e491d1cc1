// The backend's records in a PostgreSQL database that several server processes share. Nothing of
// a player that can change lives in the process (only that an account exists, as accounts are
// never removed): every rule that one writer would keep by itself is kept by the database
// instead — unique keys decide which of two registrations of a receipt counts, a player's
// balance changes under a lock on the player's row, and best scores and progress are kept by
// single statements. Every request's time on the database is bounded (see PostgresStore.cpp).
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "BackendStore.h"

struct pg_conn;

namespace server {

class PostgresStore final : public BackendStore {
public:
    static std::unique_ptr<PostgresStore> open(const std::string& url, int stageCount,
                                               std::string* error, int connectionCount);
    ~PostgresStore() override;
    PostgresStore(const PostgresStore&) = delete;
    PostgresStore& operator=(const PostgresStore&) = delete;

    Account createAccount(const std::string& facebookId) override;
    std::optional<Account> findAccount(const std::string& userId) override;
    bool accountExists(const std::string& userId) override;
    std::optional<Account> login(const std::string& userId, const std::string& country) override;
    bool updateProfile(const std::string& userId, const std::string& userName,
                       const std::string& facebookId) override;

    std::optional<Balance> initPoints(const std::string& userId, std::int64_t paidPoint,
                                      std::int64_t freePoint) override;
    std::optional<Balance> applyPointHistory(const std::string& userId,
                                             const std::vector<std::int64_t>& changes,
                                             const std::string& text) override;

    std::vector<Product> products() override;
    void putProduct(const Product& product) override;
    PurchaseOutcome registerPurchase(const std::string& userId, const std::string& contentId,
                                     const std::string& receipt, const std::string& transactionId,
                                     Balance* balance) override;

    std::int64_t grantPresent(const std::string& userId, std::int64_t freePoint, std::int64_t point,
                              const std::string& message) override;
    std::vector<Present> presents(const std::string& userId, bool waitingOnly) override;
    PresentOutcome receivePresents(const std::string& userId,
                                   const std::vector<std::int64_t>& presentIds,
                                   Balance* balance) override;

    std::vector<Ranking> rankings() override;
    std::optional<Ranking> ranking(std::int64_t rankingId) override;
    std::int64_t registerScore(std::int64_t rankingId, const std::string& userId,
                               std::int64_t score) override;
    std::vector<ScoreRow> scorePage(std::int64_t rankingId, std::int64_t offset,
                                    std::int64_t limit) override;
    std::optional<ScoreRow> scoreOf(std::int64_t rankingId, const std::string& userId) override;
    std::vector<ScoreRow> scoresOfCircle(std::int64_t rankingId, const std::string& userId,
                                         const std::vector<std::string>& facebookIds) override;
    std::vector<std::pair<std::int64_t, std::int64_t>> bestScores(
        const std::string& userId) override;

    bool setProgress(const std::string& userId, const std::string& stage,
                     std::int64_t progress) override;
    std::vector<ProgressRow> progressOf(const std::string& stage,
                                        const std::vector<std::string>& facebookIds) override;
    std::vector<StageProgress> allProgress(const std::string& userId) override;
    std::vector<std::string> neighbourhood(const std::string& stage, const std::string& userId,
                                           std::int64_t minProgress, std::int64_t maxProgress,
                                           std::int64_t limit) override;

    void putTakeOver(const TakeOver& takeOver) override;
    std::optional<TakeOver> takeOverOfUser(const std::string& userId) override;
    std::optional<TakeOver> takeOverByCode(const std::string& code) override;
    void countTakeOverFailure(const std::string& code, std::int64_t maxFailures) override;
    bool deleteTakeOver(const std::string& code, const std::string& userId) override;
    bool completeTakeOver(const std::string& code) override;

    std::vector<LedgerEntry> ledger(const std::string& userId, int limit) override;
    std::vector<Purchase> purchases(const std::string& userId) override;
    PoolStatus poolStatus() override;

    struct Connection;

private:
    // The use of one pooled connection by one thread.
    class Lease {
    public:
        Lease(PostgresStore* store, Connection* connection)
            : store_(store), connection_(connection) {}
        Lease(Lease&& other) noexcept : store_(other.store_), connection_(other.connection_) {
            other.store_ = nullptr;
        }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        ~Lease();
        Connection& operator*() const { return *connection_; }

    private:
        PostgresStore* store_;
        Connection* connection_;
    };

    PostgresStore() = default;
    // A connection of the pool for one request, which then has kRequestBudget for its statements.
    // Throws StoreError when none comes free or the database cannot be reached within it.
    Lease lease();
    bool connect(Connection& connection, bool pipeline, std::string* error);
    // Runs the work in a transaction of its own: committed when the work returns true, rolled
    // back when it returns false or throws. A transaction the database gave up on (a deadlock,
    // a serialisation conflict, a connection lost before the COMMIT) is run again from the
    // start, so the work must set its results afresh on every run. A transaction that cannot
    // commit within the request's budget is rolled back, never committed later.
    void transact(const std::function<bool(Connection&)>& work);
    void upgradeSchema(Connection& connection, int stageCount);
    // A connection listening for changes of what the process keeps (any process's, through the
    // triggers kChangeTriggers) forgets what changed at each; while it is not listening, nothing
    // is kept. Started by the first request that would keep something; called with keptMutex_.
    void startListening();
    void listen();
    enum class Forget { Everything, Products, EveryLink };
    void forget(Forget what);
    void forgetLink(const std::string& facebookId);
    struct LinkedAccount {
        std::string id;
        std::string userName;
    };
    // The accounts linked to each of the Facebook ids (none for most), kept or read at once.
    std::unordered_map<std::string, std::vector<LinkedAccount>> linkedAccounts(
        const std::vector<std::string>& facebookIds);

    std::string url_;
    std::vector<std::unique_ptr<Connection>> connections_;
    std::vector<Connection*> idle_;
    std::mutex mutex_;
    std::condition_variable returned_;
    std::shared_mutex rankingsMutex_;
    std::unordered_map<std::int64_t, Ranking> knownRankings_;
    // Ids of accounts found to exist, as many as kKnownUsers; then it starts again.
    std::shared_mutex usersMutex_;
    std::unordered_set<std::string> knownUsers_;
    // What rarely changes, kept only while the listener is listening, so a change in any
    // process reaches every process as soon as it is committed: the shop's products, and the
    // accounts linked to each Facebook id a friends' list asked about (as many as kKeptLinks).
    // Each forgetting counts a generation, so what was read before a change is never kept after
    // it.
    std::mutex keptMutex_;
    std::optional<std::vector<Product>> products_;
    std::unordered_map<std::string, std::vector<LinkedAccount>> links_;
    std::uint64_t keptGeneration_ = 0;
    bool listening_ = false;
    std::thread listener_;
    int listenerWake_ = -1;  // an eventfd that stops the listener
};

}  // namespace server
