// The reference backend's records: accounts and their points, the point ledger, store products
// and registered receipts, presents, ranking boards and scores, stage progress and take-over
// codes. Two stores keep them: an SQLite file for one server process (the default), and a
// PostgreSQL database that several server processes share. Every statement is prepared and its
// values bound, never pasted into SQL.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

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
    // Off: withdrawn from the shop; a receipt bought for it is still credited.
    bool listed = true;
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

// Methods throw StoreError on database faults; the API turns that into a failed reply. Every
// method is safe to call from many threads at once, and on the shared database from many
// processes at once: each rule below holds however the calls interleave.
class BackendStore {
public:
    // How SQLite is set up in this process. The defaults suit the server's load: reads through
    // the page cache rather than a memory map (a large map is remapped as the file grows, and
    // every reader waits for that), and no global allocation counters (every allocation of every
    // connection takes one process-wide lock to keep them). The write-ahead log is copied back
    // into the file once it holds `walCheckpointPages` pages (32 MB): writes wait while that
    // runs, and a longer log is copied back less often for little more work each time, as much
    // of it is the same pages written again. Process-wide: it takes effect only when set before
    // the first store is opened.
    struct SqliteSetup {
        long long mmapBytes = 0;
        bool memoryStatistics = false;
        int walCheckpointPages = 8000;
    };
    static void setSqliteSetup(const SqliteSetup& setup);
    // Applies the setup; whatever opens an SQLite file of its own calls this first.
    static void configureSqlite();

    // Opens DIR/bonbon.sqlite3, creating the folder, the file and its tables when missing, and
    // makes sure ranking boards "stage_normal1" ... "stage_normal<stageCount>" exist.
    // Reads run on a pool of `readerCount` connections (0: one per hardware thread, at least
    // four) next to the one writing connection, so they never wait for each other.
    static std::unique_ptr<BackendStore> open(const std::filesystem::path& dataDir, int stageCount,
                                              std::string* error, int readerCount = 0);
    // Connects to the PostgreSQL database of the URL ("postgresql://user@host:port/name"),
    // creating or upgrading its tables, with a pool of `connectionCount` connections (0: one per
    // hardware thread, at least four).
    static std::unique_ptr<BackendStore> openPostgres(const std::string& url, int stageCount,
                                                      std::string* error, int connectionCount = 0);
    // True for a database URL that names PostgreSQL.
    static bool isPostgresUrl(const std::string& url);

    virtual ~BackendStore() = default;

    // The database connections of this process, for the metrics: how many, how many are free,
    // and how many requests wait for one (or, on SQLite, for the writer).
    struct PoolStatus {
        int connections = 0;
        int idle = 0;
        int waiting = 0;
    };
    virtual PoolStatus poolStatus() { return {}; }

    // The id of board "stage_normal<stage>".
    static std::int64_t rankingIdOfStage(int stage) { return 1000 + stage; }

    // Accounts.
    virtual Account createAccount(const std::string& facebookId) = 0;
    virtual std::optional<Account> findAccount(const std::string& userId) = 0;
    // Whether the account exists, for requests that need nothing else of it. Accounts are never
    // removed, so a store may keep the answer once it is yes.
    virtual bool accountExists(const std::string& userId) {
        return findAccount(userId).has_value();
    }
    // Marks the account as seen and records the country of its language; nullopt when unknown.
    virtual std::optional<Account> login(const std::string& userId, const std::string& country) = 0;
    virtual bool updateProfile(const std::string& userId, const std::string& userName,
                               const std::string& facebookId) = 0;

    // Points.
    virtual std::optional<Balance> initPoints(const std::string& userId, std::int64_t paidPoint,
                                              std::int64_t freePoint) = 0;
    // Applies the uploaded changes in order (gains are free points, spending takes free points
    // first) in one transaction.
    virtual std::optional<Balance> applyPointHistory(const std::string& userId,
                                                     const std::vector<std::int64_t>& changes,
                                                     const std::string& text) = 0;

    // Store products and receipts.
    // Every product, withdrawn ones too (see Product::listed).
    virtual std::vector<Product> products() = 0;
    virtual void putProduct(const Product& product) = 0;
    // Credits the product once per receipt and once per store transaction (the transaction id may
    // be empty for a receipt that names none).
    virtual PurchaseOutcome registerPurchase(const std::string& userId,
                                             const std::string& contentId,
                                             const std::string& receipt,
                                             const std::string& transactionId,
                                             Balance* balance) = 0;

    // Presents.
    virtual std::int64_t grantPresent(const std::string& userId, std::int64_t freePoint,
                                      std::int64_t point, const std::string& message) = 0;
    virtual std::vector<Present> presents(const std::string& userId, bool waitingOnly) = 0;
    // All of them or none: each id must name a present of this player still waiting.
    virtual PresentOutcome receivePresents(const std::string& userId,
                                           const std::vector<std::int64_t>& presentIds,
                                           Balance* balance) = 0;

    // Rankings.
    virtual std::vector<Ranking> rankings() = 0;
    virtual std::optional<Ranking> ranking(std::int64_t rankingId) = 0;
    // Keeps the player's best score; returns the best after the update.
    virtual std::int64_t registerScore(std::int64_t rankingId, const std::string& userId,
                                       std::int64_t score) = 0;
    // The board's rows in rank order (ties share a rank, the earlier score first), skipping
    // `offset` rows and returning at most `limit`.
    virtual std::vector<ScoreRow> scorePage(std::int64_t rankingId, std::int64_t offset,
                                            std::int64_t limit) = 0;
    // The player's row with its rank on the whole board.
    virtual std::optional<ScoreRow> scoreOf(std::int64_t rankingId, const std::string& userId) = 0;
    // Rows of the player and of the accounts linked to the given Facebook ids, unordered.
    virtual std::vector<ScoreRow> scoresOfCircle(std::int64_t rankingId, const std::string& userId,
                                                 const std::vector<std::string>& facebookIds) = 0;
    virtual std::vector<std::pair<std::int64_t, std::int64_t>> bestScores(
        const std::string& userId) = 0;

    // Progress of a stage series ("stage_normal").
    // Keeps the furthest stage: a late, older update never moves a player back.
    virtual bool setProgress(const std::string& userId, const std::string& stage,
                             std::int64_t progress) = 0;
    virtual std::vector<ProgressRow> progressOf(const std::string& stage,
                                                const std::vector<std::string>& facebookIds) = 0;
    virtual std::vector<StageProgress> allProgress(const std::string& userId) = 0;
    // Facebook ids of other players whose progress lies in [minProgress, maxProgress], the most
    // recently active first.
    virtual std::vector<std::string> neighbourhood(const std::string& stage,
                                                   const std::string& userId,
                                                   std::int64_t minProgress,
                                                   std::int64_t maxProgress,
                                                   std::int64_t limit) = 0;

    // Take-over codes: one per account; a new one replaces the old.
    virtual void putTakeOver(const TakeOver& takeOver) = 0;
    virtual std::optional<TakeOver> takeOverOfUser(const std::string& userId) = 0;
    virtual std::optional<TakeOver> takeOverByCode(const std::string& code) = 0;
    // Counts a wrong password; the code is withdrawn once `maxFailures` is reached.
    virtual void countTakeOverFailure(const std::string& code, std::int64_t maxFailures) = 0;
    virtual bool deleteTakeOver(const std::string& code, const std::string& userId) = 0;
    // Consumes the code.
    virtual bool completeTakeOver(const std::string& code) = 0;

    // For the operator's view of a player.
    virtual std::vector<LedgerEntry> ledger(const std::string& userId, int limit) = 0;
    virtual std::vector<Purchase> purchases(const std::string& userId) = 0;
};

// The version of the tables this build writes; each store upgrades an older database on start.
inline constexpr int kSchemaVersion = 2;

// The catalogue a fresh database sells; operators change it with `bonbon-server put-product`.
const std::vector<Product>& defaultProducts();

// The list as the text of one JSON array, which SQLite takes as one value whatever its length.
std::string jsonTextList(const std::vector<std::string>& items);

}  // namespace server
