// The backend's records in one SQLite file, written by one thread of one process: the store of a
// single server process and of the tests.
#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <type_traits>
#include <unordered_map>

#include "AccountCache.h"
#include "BackendStore.h"

struct sqlite3;
struct sqlite3_stmt;

namespace server {

class SqliteStore final : public BackendStore {
public:
    static std::unique_ptr<SqliteStore> open(const std::filesystem::path& dataDir, int stageCount,
                                             std::string* error, int readerCount);
    ~SqliteStore() override;
    SqliteStore(const SqliteStore&) = delete;
    SqliteStore& operator=(const SqliteStore&) = delete;

    // Accounts.
    Account createAccount(const std::string& facebookId) override;
    std::optional<Account> findAccount(const std::string& userId) override;
    // Marks the account as seen and records the country of its language; nullopt when unknown.
    std::optional<Account> login(const std::string& userId, const std::string& country) override;
    bool updateProfile(const std::string& userId, const std::string& userName,
                       const std::string& facebookId) override;

    // Points.
    std::optional<Balance> initPoints(const std::string& userId, std::int64_t paidPoint,
                                      std::int64_t freePoint) override;
    // Applies the uploaded changes in order (gains are free points, spending takes free points
    // first) in one transaction.
    std::optional<Balance> applyPointHistory(const std::string& userId,
                                             const std::vector<std::int64_t>& changes,
                                             const std::string& text) override;

    // Store products and receipts.
    std::vector<Product> products() override;
    void putProduct(const Product& product) override;
    // Credits the product once per receipt and once per store transaction (the transaction id may
    // be empty for a receipt that names none).
    PurchaseOutcome registerPurchase(const std::string& userId, const std::string& contentId,
                                     const std::string& receipt, const std::string& transactionId,
                                     Balance* balance) override;

    // Presents.
    std::int64_t grantPresent(const std::string& userId, std::int64_t freePoint, std::int64_t point,
                              const std::string& message) override;
    std::vector<Present> presents(const std::string& userId, bool waitingOnly) override;
    // All of them or none: each id must name a present of this player still waiting.
    PresentOutcome receivePresents(const std::string& userId,
                                   const std::vector<std::int64_t>& presentIds,
                                   Balance* balance) override;

    // Rankings.
    std::vector<Ranking> rankings() override;
    std::optional<Ranking> ranking(std::int64_t rankingId) override;
    // Keeps the player's best score; returns the best after the update.
    std::int64_t registerScore(std::int64_t rankingId, const std::string& userId,
                               std::int64_t score) override;
    // The board's rows in rank order (ties share a rank, the earlier score first), skipping
    // `offset` rows and returning at most `limit`.
    std::vector<ScoreRow> scorePage(std::int64_t rankingId, std::int64_t offset,
                                    std::int64_t limit) override;
    // The player's row with its rank on the whole board.
    std::optional<ScoreRow> scoreOf(std::int64_t rankingId, const std::string& userId) override;
    // Rows of the player and of the accounts linked to the given Facebook ids, unordered.
    std::vector<ScoreRow> scoresOfCircle(std::int64_t rankingId, const std::string& userId,
                                         const std::vector<std::string>& facebookIds) override;
    std::vector<std::pair<std::int64_t, std::int64_t>> bestScores(
        const std::string& userId) override;

    // Progress of a stage series ("stage_normal").
    // Keeps the furthest stage: a late, older update never moves a player back.
    bool setProgress(const std::string& userId, const std::string& stage,
                     std::int64_t progress) override;
    std::vector<ProgressRow> progressOf(const std::string& stage,
                                        const std::vector<std::string>& facebookIds) override;
    std::vector<StageProgress> allProgress(const std::string& userId) override;
    // Facebook ids of other players whose progress lies in [minProgress, maxProgress], the most
    // recently active first.
    std::vector<std::string> neighbourhood(const std::string& stage, const std::string& userId,
                                           std::int64_t minProgress, std::int64_t maxProgress,
                                           std::int64_t limit) override;

    // Take-over codes: one per account; a new one replaces the old.
    void putTakeOver(const TakeOver& takeOver) override;
    std::optional<TakeOver> takeOverOfUser(const std::string& userId) override;
    std::optional<TakeOver> takeOverByCode(const std::string& code) override;
    // Counts a wrong password; the code is withdrawn once `maxFailures` is reached.
    void countTakeOverFailure(const std::string& code, std::int64_t maxFailures) override;
    bool deleteTakeOver(const std::string& code, const std::string& userId) override;
    // Consumes the code.
    bool completeTakeOver(const std::string& code) override;

    // For the operator's view of a player.
    std::vector<LedgerEntry> ledger(const std::string& userId, int limit) override;
    std::vector<Purchase> purchases(const std::string& userId) override;

    PoolStatus poolStatus() override;

private:
    struct Connection {
        explicit Connection(sqlite3* handle) : db(handle) {}
        ~Connection();
        sqlite3* db;
        std::unordered_map<const char*, sqlite3_stmt*> statements;
    };
    // The use of a reader connection by one thread.
    class Lease {
    public:
        Lease(SqliteStore* store, Connection* connection)
            : store_(store), connection_(connection) {}
        Lease(Lease&& other) noexcept : store_(other.store_), connection_(other.connection_) {
            other.store_ = nullptr;
        }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        ~Lease();
        Connection& operator*() const { return *connection_; }
        Connection* operator->() const { return connection_; }

    private:
        SqliteStore* store_;
        Connection* connection_;
    };
    class Statement;
    class Transaction;
    static bool runControl(Connection& connection, const char* sql);

    struct WriteJob {
        std::function<void(Connection&)> work;
        std::exception_ptr error;
        bool done = false;
        std::condition_variable finished;
    };

    SqliteStore();
    Lease reader();
    // Runs the work on the writer thread and waits until its transaction is committed; rethrows
    // what the work threw, or a StoreError when the commit failed.
    void submit(std::function<void(Connection&)> work);
    template <class Work>
    auto write(Work work) {
        using Result = std::invoke_result_t<Work, Connection&>;
        if constexpr (std::is_void_v<Result>) {
            submit([&work](Connection& connection) { work(connection); });
        } else {
            std::optional<Result> result;
            submit([&work, &result](Connection& connection) { result.emplace(work(connection)); });
            return std::move(*result);
        }
    }
    void writerLoop();
    // Starts writing the log's new pages out while the writer goes on: the copy back into the
    // file must first wait until the whole log is on disk, and it then finds little left to do.
    void logWriterLoop();
    void startLogWriteOut();
    void createSchema(int stageCount);
    void recordLedger(Connection& connection, const std::string& userId, const std::string& source,
                      const std::string& detail, const Balance& after);
    std::optional<Balance> balanceOf(Connection& connection, const std::string& userId);
    void writeBalance(Connection& connection, const std::string& userId, const Balance& balance);
    // Called by every write that changes a row of "users": the account is forgotten by the cache
    // once the writer's transaction has ended. Writer thread only.
    void accountChanged(const std::string& userId) { changedAccounts_.push_back(userId); }
    // Adds the product or replaces the one with its content id.
    void writeProduct(Connection& connection, const Product& product);

    std::unique_ptr<Connection> writer_;
    std::thread writerThread_;
    std::filesystem::path logPath_;
    std::thread logWriterThread_;
    std::mutex logMutex_;
    std::condition_variable logWritten_;
    bool logPending_ = false;
    bool logStopping_ = false;
    std::mutex jobsMutex_;
    std::condition_variable jobsReady_;
    std::deque<WriteJob*> jobs_;
    bool stopping_ = false;
    std::vector<std::unique_ptr<Connection>> readers_;
    std::vector<Connection*> idleReaders_;
    std::mutex readersMutex_;
    std::condition_variable readerReturned_;
    AccountCache accounts_;
    std::shared_mutex rankingsMutex_;
    std::unordered_map<std::int64_t, Ranking> knownRankings_;
    std::vector<std::string> changedAccounts_;  // by the writer's current batch
};

}  // namespace server
