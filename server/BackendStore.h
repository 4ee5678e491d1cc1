// The reference backend's records in SQLite: accounts and their points, the point ledger, store
// products and registered receipts, presents, ranking boards and scores, stage progress and
// take-over codes. Every statement is prepared and its values bound, never pasted into SQL.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace server {

// The largest balance the server keeps: the game holds its points in 32-bit integers.
inline constexpr std::int64_t kMaxPoint = 2147483647;

struct Balance {
    std::int64_t freePoint = 0;
    std::int64_t paidPoint = 0;

    // Free points first, the balance never below zero: the rule the game applies on the device.
    void spend(std::int64_t amount);
    void gainFree(std::int64_t amount);
    void gainPaid(std::int64_t amount);
};

struct Account {
    std::string id;
    std::string facebookId;
    std::string userName;
    std::string country;
    Balance balance;
    std::int64_t createdAt = 0;
    std::int64_t lastSeenAt = 0;
};

struct Product {
    std::string contentId;
    std::int64_t point = 0;
    std::int64_t freePoint = 0;
    bool saleFlag = false;
    std::string price;
    std::int64_t sortOrder = 0;
};

struct Present {
    std::int64_t id = 0;
    std::int64_t freePoint = 0;
    std::int64_t point = 0;
    std::string message;
    std::int64_t createdAt = 0;
    std::int64_t receivedAt = 0;  // 0 while waiting
};

struct Ranking {
    std::int64_t id = 0;
    std::string name;
    std::string description;
};

struct ScoreRow {
    std::string userId;
    std::string userName;
    std::string facebookId;
    std::int64_t score = 0;
    std::int64_t updatedAt = 0;
    std::int64_t rank = 0;
};

struct ProgressRow {
    std::string userId;
    std::string userName;
    std::string facebookId;
    std::int64_t progress = 0;
    std::int64_t updatedAt = 0;
};

struct StageProgress {
    std::string stage;
    std::int64_t progress = 0;
    std::int64_t updatedAt = 0;
};

struct LedgerEntry {
    std::string source;  // "history", "init", "purchase", "present"
    std::string detail;
    Balance after;
    std::int64_t createdAt = 0;
};

struct Purchase {
    std::string receipt;
    std::string contentId;
    std::int64_t point = 0;
    std::int64_t freePoint = 0;
    std::int64_t createdAt = 0;
};

struct TakeOver {
    std::string code;
    std::string userId;
    std::string salt;
    std::string passwordHash;
    std::int64_t failures = 0;
};

// A database fault (disk full, a corrupt file): the request cannot be completed now.
class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class PurchaseOutcome {
    Registered,
    AlreadyRegistered,
    UnknownUser,
    UnknownProduct,
    ForeignTransaction,  // the store transaction was registered by another player
};
enum class PresentOutcome { Received, UnknownUser, NotWaiting };
enum class TakeOverOutcome { Done, Unknown, WrongPassword };

// Methods throw StoreError on database faults; the API turns that into a failed reply.
class BackendStore {
public:
    // How SQLite is set up in this process. The defaults suit the server's load: reads through
    // the page cache rather than a memory map (a large map is remapped as the file grows, and
    // every reader waits for that), and no global allocation counters (every allocation of every
    // connection takes one process-wide lock to keep them). Process-wide: it takes effect only
    // when set before the first store is opened.
    struct SqliteSetup {
        long long mmapBytes = 0;
        bool memoryStatistics = false;
    };
    static void setSqliteSetup(const SqliteSetup& setup);

    // Opens DIR/bonbon.sqlite3, creating the folder, the file and its tables when missing, and
    // makes sure ranking boards "stage_normal1" ... "stage_normal<stageCount>" exist.
    // Reads run on a pool of `readerCount` connections (0: one per hardware thread, at least
    // four) next to the one writing connection, so they never wait for each other.
    static std::unique_ptr<BackendStore> open(const std::filesystem::path& dataDir, int stageCount,
                                              std::string* error, int readerCount = 0);
    ~BackendStore();
    BackendStore(const BackendStore&) = delete;
    BackendStore& operator=(const BackendStore&) = delete;

    // The id of board "stage_normal<stage>".
    static std::int64_t rankingIdOfStage(int stage) { return 1000 + stage; }

    // Accounts.
    Account createAccount(const std::string& facebookId);
    std::optional<Account> findAccount(const std::string& userId);
    // Marks the account as seen and records the country of its language; nullopt when unknown.
    std::optional<Account> login(const std::string& userId, const std::string& country);
    bool updateProfile(const std::string& userId, const std::string& userName,
                       const std::string& facebookId);

    // Points.
    std::optional<Balance> initPoints(const std::string& userId, std::int64_t paidPoint,
                                      std::int64_t freePoint);
    // Applies the uploaded changes in order (gains are free points, spending takes free points
    // first) in one transaction.
    std::optional<Balance> applyPointHistory(const std::string& userId,
                                             const std::vector<std::int64_t>& changes,
                                             const std::string& text);

    // Store products and receipts.
    std::vector<Product> products();
    void putProduct(const Product& product);
    // Credits the product once per receipt and once per store transaction (the transaction id may
    // be empty for a receipt that names none).
    PurchaseOutcome registerPurchase(const std::string& userId, const std::string& contentId,
                                     const std::string& receipt, const std::string& transactionId,
                                     Balance* balance);

    // Presents.
    std::int64_t grantPresent(const std::string& userId, std::int64_t freePoint, std::int64_t point,
                              const std::string& message);
    std::vector<Present> presents(const std::string& userId, bool waitingOnly);
    // All of them or none: each id must name a present of this player still waiting.
    PresentOutcome receivePresents(const std::string& userId,
                                   const std::vector<std::int64_t>& presentIds, Balance* balance);

    // Rankings.
    std::vector<Ranking> rankings();
    std::optional<Ranking> ranking(std::int64_t rankingId);
    // Keeps the player's best score; returns the best after the update.
    std::int64_t registerScore(std::int64_t rankingId, const std::string& userId,
                               std::int64_t score);
    // The board's rows in rank order (ties share a rank, the earlier score first), skipping
    // `offset` rows and returning at most `limit`.
    std::vector<ScoreRow> scorePage(std::int64_t rankingId, std::int64_t offset,
                                    std::int64_t limit);
    // The player's row with its rank on the whole board.
    std::optional<ScoreRow> scoreOf(std::int64_t rankingId, const std::string& userId);
    // Rows of the player and of the accounts linked to the given Facebook ids, unordered.
    std::vector<ScoreRow> scoresOfCircle(std::int64_t rankingId, const std::string& userId,
                                         const std::vector<std::string>& facebookIds);
    std::vector<std::pair<std::int64_t, std::int64_t>> bestScores(const std::string& userId);

    // Progress of a stage series ("stage_normal").
    // Keeps the furthest stage: a late, older update never moves a player back.
    bool setProgress(const std::string& userId, const std::string& stage, std::int64_t progress);
    std::vector<ProgressRow> progressOf(const std::string& stage,
                                        const std::vector<std::string>& facebookIds);
    std::vector<StageProgress> allProgress(const std::string& userId);
    // Facebook ids of other players whose progress lies in [minProgress, maxProgress], the most
    // recently active first.
    std::vector<std::string> neighbourhood(const std::string& stage, const std::string& userId,
                                           std::int64_t minProgress, std::int64_t maxProgress,
                                           std::int64_t limit);

    // Take-over codes: one per account; a new one replaces the old.
    void putTakeOver(const TakeOver& takeOver);
    std::optional<TakeOver> takeOverOfUser(const std::string& userId);
    std::optional<TakeOver> takeOverByCode(const std::string& code);
    // Counts a wrong password; the code is withdrawn once `maxFailures` is reached.
    void countTakeOverFailure(const std::string& code, std::int64_t maxFailures);
    bool deleteTakeOver(const std::string& code, const std::string& userId);
    // Consumes the code.
    bool completeTakeOver(const std::string& code);

    // For the operator's view of a player.
    std::vector<LedgerEntry> ledger(const std::string& userId, int limit);
    std::vector<Purchase> purchases(const std::string& userId);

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
        Lease(BackendStore* store, Connection* connection)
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
        BackendStore* store_;
        Connection* connection_;
    };
    class Statement;
    class Transaction;

    struct WriteJob {
        std::function<void(Connection&)> work;
        std::exception_ptr error;
        bool done = false;
        std::condition_variable finished;
    };

    BackendStore();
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
    void createSchema(int stageCount);
    void recordLedger(Connection& connection, const std::string& userId, const std::string& source,
                      const std::string& detail, const Balance& after);
    std::optional<Balance> balanceOf(Connection& connection, const std::string& userId);
    void writeBalance(Connection& connection, const std::string& userId, const Balance& balance);
    // Adds the product or replaces the one with its content id.
    void writeProduct(Connection& connection, const Product& product);

    std::unique_ptr<Connection> writer_;
    std::thread writerThread_;
    std::mutex jobsMutex_;
    std::condition_variable jobsReady_;
    std::deque<WriteJob*> jobs_;
    bool stopping_ = false;
    std::vector<std::unique_ptr<Connection>> readers_;
    std::vector<Connection*> idleReaders_;
    std::mutex readersMutex_;
    std::condition_variable readerReturned_;
};

}  // namespace server
