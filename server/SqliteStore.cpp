/*
 * Keeps accounts, points, purchases, presents, scores, progress and take-over codes in one SQLite
 * file in WAL mode. Changes are queued by submit() and run on a single writer thread, many to a
 * commit, while each caller blocks until its own job is done. Reads run on the caller's thread
 * over a connection leased from a fixed pool. Cached accounts are forgotten around the commit that
 * changes them, and a second thread nudges the log towards the disk after each batch.
 */
#include "SqliteStore.h"

#include <fcntl.h>
#include <picojson.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <thread>

#include "ServerCrypto.h"

namespace server {
namespace {

// Whole seconds, so two rows can easily carry the same time; the queries below that sort by a time
// add a second key to keep their order stable.
std::int64_t now() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

// How stale an account's "last seen" time may get before a login writes it again, in seconds.
constexpr std::int64_t kSeenResolution = 60;

// The upgrades of the tables, in order: entry N brings version N to N + 1. The first one makes the
// tables of a new file, and adopts those of a file made before versions were counted (every
// statement is "IF NOT EXISTS"). The PostgreSQL store keeps the same tables in its own dialect.
constexpr const char* kUpgrades[kSchemaVersion] = {R"sql(
CREATE TABLE IF NOT EXISTS users (
  id TEXT PRIMARY KEY,
  facebook_id TEXT NOT NULL DEFAULT '',
  user_name TEXT NOT NULL DEFAULT '',
  country TEXT NOT NULL DEFAULT '',
  free_point INTEGER NOT NULL DEFAULT 0,
  paid_point INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL,
  last_seen_at INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS users_by_facebook ON users(facebook_id) WHERE facebook_id <> '';
CREATE TABLE IF NOT EXISTS point_ledger (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  user_id TEXT NOT NULL,
  source TEXT NOT NULL,
  detail TEXT NOT NULL,
  free_point INTEGER NOT NULL,
  paid_point INTEGER NOT NULL,
  created_at INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS point_ledger_by_user ON point_ledger(user_id, id);
CREATE TABLE IF NOT EXISTS products (
  content_id TEXT PRIMARY KEY,
  point INTEGER NOT NULL,
  free_point INTEGER NOT NULL,
  sale_flag INTEGER NOT NULL,
  price TEXT NOT NULL,
  sort_order INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS purchases (
  receipt TEXT PRIMARY KEY,
  user_id TEXT NOT NULL,
  content_id TEXT NOT NULL,
  point INTEGER NOT NULL,
  free_point INTEGER NOT NULL,
  created_at INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS purchases_by_user ON purchases(user_id);
CREATE TABLE IF NOT EXISTS purchase_transactions (
  transaction_id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL,
  receipt TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS presents (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  user_id TEXT NOT NULL,
  free_point INTEGER NOT NULL,
  point INTEGER NOT NULL,
  message TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  received_at INTEGER NOT NULL DEFAULT 0);
CREATE INDEX IF NOT EXISTS presents_by_user ON presents(user_id, received_at);
CREATE TABLE IF NOT EXISTS rankings (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL UNIQUE,
  description TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS scores (
  ranking_id INTEGER NOT NULL,
  user_id TEXT NOT NULL,
  score INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  PRIMARY KEY (ranking_id, user_id));
CREATE INDEX IF NOT EXISTS scores_by_board ON scores(ranking_id, score DESC, updated_at);
CREATE TABLE IF NOT EXISTS progress (
  stage TEXT NOT NULL,
  user_id TEXT NOT NULL,
  progress INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  PRIMARY KEY (stage, user_id));
CREATE INDEX IF NOT EXISTS progress_by_stage ON progress(stage, progress);
CREATE TABLE IF NOT EXISTS takeovers (
  code TEXT PRIMARY KEY,
  user_id TEXT NOT NULL UNIQUE,
  salt TEXT NOT NULL,
  password_hash TEXT NOT NULL,
  failures INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL);
)sql",
                                                   // Products can be withdrawn from the shop
                                                   // while receipts bought for them still count.
                                                   R"sql(
ALTER TABLE products ADD COLUMN listed INTEGER NOT NULL DEFAULT 1;
)sql"};

}  // namespace

// One prepared statement; values are bound by position (1-based), never formatted into SQL.
class SqliteStore::Statement {
public:
    // `sql` must be a string literal: its address keys the connection's cache of prepared
    // statements, so each text is parsed once per connection.
    Statement(Connection& connection, const char* sql) : db_(connection.db) {
        // A reference to the cache's slot, so the prepare below fills the cache in place. Two live
        // Statements of the same literal on one connection would share one handle, and the second
        // would reset the first one's rows: let one go out of scope before using its text again.
        sqlite3_stmt*& cached = connection.statements[sql];
        if (!cached && sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &cached,
                                          nullptr) != SQLITE_OK) {
            // The empty slot makes the next use of this text try the prepare again.
            cached = nullptr;
            fault("prepare");
        }
        statement_ = cached;
    }
    // Hands the handle back to the cache instead of finalizing it. The reset also ends the
    // statement's read; left open, it would hold a pooled connection on an old snapshot and keep
    // the log from being reused. The read methods declare their Lease before their Statement, so
    // this runs before the connection goes back to the pool.
    ~Statement() { reset(); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int index, const std::string& text) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so a temporary such as "Stage " + number
        // may be bound. The length is passed along, so a zero byte does not cut the text short.
        check(sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()),
                                SQLITE_TRANSIENT));
        return *this;
    }
    Statement& bind(int index, std::int64_t number) {
        check(sqlite3_bind_int64(statement_, index, number));
        return *this;
    }
    Statement& bind(int index, int number) {
        return bind(index, static_cast<std::int64_t>(number));
    }

    // True while a row is ready.
    bool step() {
        const int result = sqlite3_step(statement_);
        if (result == SQLITE_ROW) return true;
        if (result == SQLITE_DONE) return false;
        // Also reached when another process kept the file locked past the connection's busy
        // timeout. Thrown inside a write, the fault undoes that job alone.
        fault("step");
        return false;
    }
    void run() {
        // A statement has done its work only once SQLite reports it done, so it is stepped to the
        // end and rows are ignored.
        while (step()) {
        }
    }
    void reset() {
        // The reset repeats the last step's error, which step() has already thrown, so its result
        // is dropped. Bindings survive a reset and are cleared separately: a parameter forgotten
        // in the next use then reads as NULL, not as the previous caller's value.
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
    }
    std::string text(int column) const {
        // The text is asked for before its byte count, because the conversion to text settles that
        // count. The copy is needed since SQLite's buffer lasts only until the next step or reset.
        // A NULL column gives an empty string.
        const auto* bytes = sqlite3_column_text(statement_, column);
        return bytes
                   ? std::string(reinterpret_cast<const char*>(bytes),
                                 static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)))
                   : std::string();
    }
    std::int64_t integer(int column) const { return sqlite3_column_int64(statement_, column); }

private:
    void check(int result) {
        if (result != SQLITE_OK) fault("bind");
    }
    [[noreturn]] void fault(const char* what) {
        // The message is copied into the exception here, before unwinding resets the statement and
        // later calls on the connection replace it.
        throw StoreError(std::string("database ") + what + ": " + sqlite3_errmsg(db_));
    }

    sqlite3* db_;
    // Borrowed from the connection's cache; ~Connection finalizes it.
    sqlite3_stmt* statement_ = nullptr;
};

// Runs a statement without results (the writer's transaction and savepoint statements), prepared
// once per connection like every other: the writer runs several for every write, and parsing
// them each time took a good part of its time. `sql` must be a string literal (see Statement).
bool SqliteStore::runControl(Connection& connection, const char* sql) {
    // Failure is reported by false and not thrown, because ~Transaction and the writer's catch
    // block call this while another exception may be under way.
    sqlite3_stmt*& cached = connection.statements[sql];
    if (!cached && sqlite3_prepare_v3(connection.db, sql, -1, SQLITE_PREPARE_PERSISTENT, &cached,
                                      nullptr) != SQLITE_OK) {
        cached = nullptr;
        return false;
    }
    const int result = sqlite3_step(cached);
    // Reset whichever way the step went, so the cached statement is ready for its next call.
    sqlite3_reset(cached);
    return result == SQLITE_DONE;
}

// A step that happens whole or not at all. Every write runs inside the writer's batch
// transaction, so a step is a savepoint within it.
class SqliteStore::Transaction {
public:
    explicit Transaction(Connection& connection) : connection_(connection) {
        execute("SAVEPOINT step");
    }
    // Reached with done_ unset after an early return or an exception, which is how the methods
    // below abandon a step. ROLLBACK TO undoes the changes but leaves the savepoint on the stack,
    // so RELEASE has to follow. Failures are ignored, since a destructor must not throw.
    ~Transaction() {
        if (done_) return;
        runControl(connection_, "ROLLBACK TO step");
        runControl(connection_, "RELEASE step");
    }
    void commit() {
        // Only folds the step into the transaction around it; the data is committed with the
        // writer's batch. done_ is set afterwards, so a RELEASE that throws still leads to the
        // rollback.
        execute("RELEASE step");
        done_ = true;
    }

private:
    void execute(const char* sql) {
        if (!runControl(connection_, sql))
            throw StoreError(std::string("database ") + sql + ": " +
                             sqlite3_errmsg(connection_.db));
    }
    Connection& connection_;
    bool done_ = false;
};

SqliteStore::Connection::~Connection() {
    // The statements go first: sqlite3_close refuses to close a connection that still has prepared
    // statements.
    for (auto& [sql, statement] : statements) sqlite3_finalize(statement);
    sqlite3_close(db);
}

SqliteStore::Lease::~Lease() {
    if (!store_) return;
    std::lock_guard lock(store_->readersMutex_);
    store_->idleReaders_.push_back(connection_);
    store_->readerReturned_.notify_one();
}

// Runs on the writer thread: every write waiting at that moment goes into one transaction, each
// in a savepoint of its own, so a failing write undoes only itself and a busy server commits (and
// takes SQLite's file locks) once for many writes.
void SqliteStore::writerLoop() {
    // Limits how long the first writers of a batch wait for the last: of 300 waiting jobs, 256
    // share this commit and 44 go into the next.
    constexpr std::size_t kMaxBatch = 256;
    // Under load a batch starts at most this often: the writes that come meanwhile share its
    // commit, and the log takes each page they change once instead of once per commit. A write
    // to an idle store starts at once.
    constexpr auto kBatchSpacing = std::chrono::microseconds(500);
    // The writer's connection belongs to this thread alone once it runs; createSchema() uses it
    // earlier, before the thread is started.
    Connection& connection = *writer_;
    auto execute = [&connection](const char* sql) { return runControl(connection, sql); };
    auto lastBatch = std::chrono::steady_clock::now() - kBatchSpacing;
    while (true) {
        std::vector<WriteJob*> batch;
        // Sleeps without the lock, so submit() can go on queuing. If the last batch started 200 µs
        // ago, this waits 300 µs more; if it started longer ago than the spacing, it returns at
        // once.
        std::this_thread::sleep_until(lastBatch + kBatchSpacing);
        {
            std::unique_lock lock(jobsMutex_);
            jobsReady_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            // The wait ends with an empty queue only when stopping_ is set, so jobs queued before
            // the shutdown are still run and their callers answered.
            if (jobs_.empty()) return;
            while (!jobs_.empty() && batch.size() < kMaxBatch) {
                batch.push_back(jobs_.front());
                jobs_.pop_front();
            }
        }
        lastBatch = std::chrono::steady_clock::now();
        // IMMEDIATE takes the write lock at the start, where the busy timeout can wait for another
        // process. With a plain BEGIN, a job that reads first and then writes could fail half way
        // because someone else had written in between. When the lock is not to be had, no job runs
        // and all of the batch get the same fault.
        if (!execute("BEGIN IMMEDIATE")) {
            const auto fault = std::make_exception_ptr(
                StoreError(std::string("database BEGIN: ") + sqlite3_errmsg(connection.db)));
            for (WriteJob* job : batch) job->error = fault;
        } else {
            for (WriteJob* job : batch) {
                // The savepoint "step" of a Transaction nests inside this one, so a job may roll
                // back its step and still end normally with a result such as UnknownUser.
                execute("SAVEPOINT job");
                try {
                    job->work(connection);
                    execute("RELEASE job");
                } catch (...) {
                    // Kept for the waiting caller, in whose thread submit() throws it again. The
                    // batch goes on from the state before this job.
                    job->error = std::current_exception();
                    execute("ROLLBACK TO job");
                    execute("RELEASE job");
                }
            }
            // Forgotten on both sides of the commit: see AccountCache.
            for (const std::string& userId : changedAccounts_) accounts_.beginChange(userId);
            // Until this succeeds nothing is stored, so a failure turns the finished jobs into
            // failed ones too. A job with an error of its own keeps it, as the more exact one.
            if (!execute("COMMIT")) {
                const auto fault = std::make_exception_ptr(
                    StoreError(std::string("database COMMIT: ") + sqlite3_errmsg(connection.db)));
                // A failed COMMIT can leave the transaction open, and the next batch's BEGIN would
                // then be refused.
                execute("ROLLBACK");
                for (WriteJob* job : batch)
                    if (!job->error) job->error = fault;
            }
        }
        // Only raises a flag for the other thread, so the callers' answers do not wait for the
        // disk.
        startLogWriteOut();
        // Before any writer hears that its change is in, so that its next read sees it.
        for (const std::string& userId : changedAccounts_) accounts_.endChange(userId);
        changedAccounts_.clear();
        // Each waiter has its own signal, so a batch wakes exactly its own writers.
        std::lock_guard lock(jobsMutex_);
        // Each job lives on the stack of its submit() call and may be gone as soon as that call
        // leaves its wait. The wait needs jobsMutex_ to return, so holding the mutex here keeps
        // the job alive until notify_one has finished with it.
        for (WriteJob* job : batch) {
            job->done = true;
            job->finished.notify_one();
        }
    }
}

void SqliteStore::submit(std::function<void(Connection&)> work) {
    // The queue holds only this object's address, so the function must not return before done is
    // set. Nor may a running job call submit(): the writer thread would be waiting for itself.
    WriteJob job;
    job.work = std::move(work);
    {
        std::unique_lock lock(jobsMutex_);
        jobs_.push_back(&job);
        jobsReady_.notify_one();
        job.finished.wait(lock, [&job] { return job.done; });
    }
    // Read without the lock, as the writer no longer touches the job once done is set. The caller
    // sees the fault as if the work had run in its own thread.
    if (job.error) std::rethrow_exception(job.error);
}

BackendStore::PoolStatus SqliteStore::poolStatus() {
    PoolStatus status;
    {
        // The two mutexes are taken one after the other, never together, so no lock order has to
        // be kept; the numbers may stem from slightly different moments. The writer's own
        // connection is not among the readers counted here.
        std::lock_guard lock(readersMutex_);
        status.connections = static_cast<int>(readers_.size());
        status.idle = static_cast<int>(idleReaders_.size());
    }
    std::lock_guard lock(jobsMutex_);
    // Jobs the writer has already taken into its running batch are no longer in the queue and are
    // not counted.
    status.waiting = static_cast<int>(jobs_.size());
    return status;
}

// Waits without a time limit until a connection is idle. A thread must not ask for a second lease
// while holding one: with every connection held by such a thread, none would ever come back. The
// connection returned last is given out first, so under light load the same few, with their pages
// still cached, do the work.
SqliteStore::Lease SqliteStore::reader() {
    std::unique_lock lock(readersMutex_);
    readerReturned_.wait(lock, [this] { return !idleReaders_.empty(); });
    Connection* connection = idleReaders_.back();
    idleReaders_.pop_back();
    return Lease(this, connection);
}

namespace {

BackendStore::SqliteSetup& sqliteSetup() {
    static BackendStore::SqliteSetup setup;
    return setup;
}

// SQLite's global configuration can only change before it initialises itself, which the first
// open does.
void configureSqliteOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        // SQLite refuses the setting once it has been initialised. That is only reported, because
        // the store works the same with the statistics on or off.
        if (sqlite3_config(SQLITE_CONFIG_MEMSTATUS, sqliteSetup().memoryStatistics ? 1 : 0) !=
            SQLITE_OK) {
            std::fprintf(stderr,
                         "bonbon-server: SQLite was set up before the store; its memory "
                         "statistics stay as they are\n");
        }
    });
}

// Each connection is used by one thread at a time (the leases see to that), so SQLite's own
// locking per call is not needed.
sqlite3* openConnection(const std::string& path, std::string* error) {
    configureSqliteOnce();
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        // A failed open usually still gives a handle, which carries the message and has to be
        // closed; it is null only when memory ran out.
        if (error) *error = path + ": " + (db ? sqlite3_errmsg(db) : "cannot open");
        sqlite3_close(db);
        return nullptr;
    }
    // Waits up to 5 seconds for a lock held by another connection or process before a call fails
    // as busy.
    sqlite3_busy_timeout(db, 5000);
    const std::string mmap = "PRAGMA mmap_size = " + std::to_string(sqliteSetup().mmapBytes);
    // The result is not looked at: without the mapping SQLite reads the file in the ordinary way.
    sqlite3_exec(db, mmap.c_str(), nullptr, nullptr, nullptr);
    return db;
}

}  // namespace

// Call this before the first open and while no other thread is opening one, since no lock guards
// the value. memoryStatistics is read once per process, the mapping size for each connection and
// the checkpoint size in SqliteStore::open().
void BackendStore::setSqliteSetup(const SqliteSetup& setup) {
    sqliteSetup() = setup;
}

// For code that opens SQLite files without this store, as sqliteSchemaVersion() does: whichever
// opens first, the configuration is in place.
void BackendStore::configureSqlite() {
    configureSqliteOnce();
}

// Builds the store in an order that matters: the writer's connection and the tables, then the two
// threads, then the readers, which need the tables to be there. On failure it returns null with a
// message; the half-built store is destroyed on the way out, and its destructor joins whatever
// threads were started.
std::unique_ptr<SqliteStore> SqliteStore::open(const std::filesystem::path& dataDir, int stageCount,
                                               std::string* error, int readerCount) {
    std::error_code code;
    std::filesystem::create_directories(dataDir, code);
    // Judged by the error code and not by the return value, which is also false when the folder
    // already exists.
    if (code) {
        if (error) *error = dataDir.string() + ": cannot create the data folder: " + code.message();
        return nullptr;
    }
    const std::string path = (dataDir / "bonbon.sqlite3").string();
    std::unique_ptr<SqliteStore> store(new SqliteStore());
    sqlite3* db = openConnection(path, error);
    if (!db) return nullptr;
    // From here the store owns the handle, so the early returns below close it.
    store->writer_ = std::make_unique<Connection>(db);
    try {
        store->createSchema(stageCount);
    } catch (const StoreError& fault) {
        if (error) *error = path + ": " + fault.what();
        return nullptr;
    }
    // Only the writer's commits copy the log back.
    const std::string checkpoint =
        "PRAGMA wal_autocheckpoint = " + std::to_string(sqliteSetup().walCheckpointPages);
    // Done while this thread still has the connection to itself, before the writer thread starts.
    sqlite3_exec(db, checkpoint.c_str(), nullptr, nullptr, nullptr);
    store->writerThread_ = std::thread([raw = store.get()] { raw->writerLoop(); });
    // Set before the log thread starts, because that thread reads the path without a lock.
    store->logPath_ = path + "-wal";
    store->logWriterThread_ = std::thread([raw = store.get()] { raw->logWriterLoop(); });
    // hardware_concurrency may report 0 when it does not know, which gives 4 readers; a machine
    // with 16 threads gets 16.
    if (readerCount <= 0)
        readerCount = static_cast<int>(std::max(4u, std::thread::hardware_concurrency()));
    for (int i = 0; i < readerCount; ++i) {
        sqlite3* readerDb = openConnection(path, error);
        if (!readerDb) return nullptr;
        // Makes a change attempted on a reader fail, so that none can slip past the writer thread
        // and its cache handling.
        sqlite3_exec(readerDb, "PRAGMA query_only = 1", nullptr, nullptr, nullptr);
        store->readers_.push_back(std::make_unique<Connection>(readerDb));
        // readers_ owns the connections; idleReaders_ only points at those not leased.
        store->idleReaders_.push_back(store->readers_.back().get());
    }
    return store;
}

SqliteStore::SqliteStore() = default;

// The writer is stopped first: it finishes the queued jobs and still signals the log thread while
// doing so. The flags are set under their mutexes so that a thread about to wait cannot miss them.
// joinable() covers a store whose open() failed before the threads existed.
SqliteStore::~SqliteStore() {
    {
        std::lock_guard lock(jobsMutex_);
        stopping_ = true;
    }
    jobsReady_.notify_all();
    if (writerThread_.joinable()) writerThread_.join();
    {
        std::lock_guard lock(logMutex_);
        logStopping_ = true;
    }
    logWritten_.notify_all();
    if (logWriterThread_.joinable()) logWriterThread_.join();
}

void SqliteStore::startLogWriteOut() {
    std::lock_guard lock(logMutex_);
    // Commits that come while a round is still owed are covered by that one round.
    if (logPending_) return;
    logPending_ = true;
    logWritten_.notify_one();
}

void SqliteStore::logWriterLoop() {
    // At most every few milliseconds: each round only starts the disk's work, it waits for none.
    // The log is made by the first write and stays while the store's connections are open.
    constexpr auto kRound = std::chrono::milliseconds(5);
    int log = -1;
    std::unique_lock lock(logMutex_);
    while (true) {
        logWritten_.wait(lock, [this] { return logStopping_ || logPending_; });
        // Stopping wins over a pending round. Nothing is lost by that, since the rounds only give
        // the disk an early start.
        if (logStopping_) break;
        logPending_ = false;
        // Released for the open, the disk call and the sleep, so the writer never waits here. A
        // signal given meanwhile stays in logPending_ and is found at the next wait.
        lock.unlock();
        // Tried again each round until the log exists; after that the descriptor is kept.
        if (log < 0) log = ::open(logPath_.c_str(), O_RDONLY | O_CLOEXEC);
        // Offset 0 and length 0 mean the whole file. The flag only starts the writing and promises
        // nothing about what has reached the disk, so the result is ignored; durability rests on
        // SQLite's own syncs.
        if (log >= 0) ::sync_file_range(log, 0, 0, SYNC_FILE_RANGE_WRITE);
        std::this_thread::sleep_for(kRound);
        lock.lock();
    }
    if (log >= 0) ::close(log);
}

void SqliteStore::createSchema(int stageCount) {
    // Used directly, without submit(), because the writer thread does not run yet.
    Connection& connection = *writer_;
    // Goes through sqlite3_exec, which runs several statements from one text; a Statement prepares
    // only the first. The message is copied before it is freed, then thrown for open() to report.
    auto execute = [&connection](const std::string& sql) {
        char* message = nullptr;
        if (sqlite3_exec(connection.db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
            std::string text = message ? message : "schema failed";
            sqlite3_free(message);
            throw StoreError(text);
        }
    };
    // The journal mode cannot be changed inside a transaction, so this comes before any BEGIN.
    // With WAL and synchronous=NORMAL a power cut may lose the latest commits but does not damage
    // the file.
    execute(
        "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; CREATE TABLE IF NOT EXISTS "
        "schema_version (version INTEGER NOT NULL)");
    // Each upgrade and the version it reaches are committed together, so a server stopped half
    // way starts again from the last finished step.
    while (true) {
        std::int64_t version = 0;
        {
            // The inner braces reset this select before the upgrade begins, so that no read is
            // open on the connection while tables are altered.
            Statement select(connection, "SELECT COALESCE(MAX(version), 0) FROM schema_version");
            if (select.step()) version = select.integer(0);
        }
        // Refused before anything is changed; a higher version would also index past the end of
        // kUpgrades.
        if (version > kSchemaVersion) {
            throw StoreError("the tables are of version " + std::to_string(version) +
                             ", written by a newer server; this one knows up to version " +
                             std::to_string(kSchemaVersion));
        }
        if (version == kSchemaVersion) break;
        execute("BEGIN IMMEDIATE");
        try {
            // A file at version 1 runs entry 1, which adds products.listed, and is then marked as
            // version 2; the loop reads the version again and goes on from there.
            execute(kUpgrades[version]);
            execute("DELETE FROM schema_version; INSERT INTO schema_version(version) VALUES(" +
                    std::to_string(version + 1) + ")");
            execute("COMMIT");
        } catch (...) {
            // Its own result is ignored, so that the caller hears of the fault that stopped the
            // upgrade.
            sqlite3_exec(connection.db, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }
    // No transaction is open at this point, so the savepoint starts one itself and its release
    // commits it.
    Transaction transaction(connection);
    {
        // Boards already there are ignored, so a later start with a higher stageCount adds only
        // the new ones, and one with a lower count removes none.
        Statement insert(connection,
                         "INSERT OR IGNORE INTO rankings(id, name, description) VALUES(?, ?, ?)");
        for (int stage = 1; stage <= stageCount; ++stage) {
            // SQLite refuses to bind values to a statement that has been stepped and not reset.
            insert.reset();
            insert.bind(1, rankingIdOfStage(stage))
                .bind(2, "stage_normal" + std::to_string(stage))
                .bind(3, "Stage " + std::to_string(stage));
            insert.run();
        }
    }
    Statement count(connection, "SELECT COUNT(*) FROM products");
    count.step();
    // Only an empty table gets the default products, so a restart does not overwrite prices set
    // since. Withdrawn products still count as rows and keep the defaults from coming back.
    if (count.integer(0) == 0) {
        for (const auto& product : defaultProducts()) writeProduct(connection, product);
    }
    transaction.commit();
}

Account SqliteStore::createAccount(const std::string& facebookId) {
    return write([&](Connection& connection) -> Account {
        Account account;
        // Logging in takes nothing but the user id, so ids must be impossible to guess.
        account.id = crypto::randomHex(16);
        account.facebookId = facebookId;
        account.createdAt = account.lastSeenAt = now();
        // The columns not named take their defaults from the table: no name, no country and no
        // points.
        Statement insert(
            connection,
            "INSERT INTO users(id, facebook_id, created_at, last_seen_at) VALUES(?, ?, ?, ?)");
        insert.bind(1, account.id)
            .bind(2, facebookId)
            .bind(3, account.createdAt)
            .bind(4, account.lastSeenAt);
        // There is no cached account to forget: the id is new, and findAccount() does not keep
        // misses.
        insert.run();
        return account;
    });
}

namespace {
// findAccount() reads these columns by index, 0 to 7, so the order here and there must change
// together.
constexpr const char* kSelectAccount =
    "SELECT id, facebook_id, user_name, country, free_point, paid_point, created_at, last_seen_at "
    "FROM users WHERE id = ?";
}

std::optional<Account> SqliteStore::findAccount(const std::string& userId) {
    if (auto cached = accounts_.find(userId)) return cached;
    // Taken before the row is read and handed to keep() with it: a mark taken after the read could
    // not show that a change was committed in between.
    const std::uint64_t ticket = accounts_.ticket(userId);
    Lease connection = reader();
    Statement select(*connection, kSelectAccount);
    select.bind(1, userId);
    // An unknown id is not cached, so an account made later is found at once.
    if (!select.step()) return std::nullopt;
    Account account;
    account.id = select.text(0);
    account.facebookId = select.text(1);
    account.userName = select.text(2);
    account.country = select.text(3);
    account.balance.freePoint = select.integer(4);
    account.balance.paidPoint = select.integer(5);
    account.createdAt = select.integer(6);
    account.lastSeenAt = select.integer(7);
    accounts_.keep(account, ticket);
    return account;
}

std::optional<Account> SqliteStore::login(const std::string& userId, const std::string& country) {
    auto account = findAccount(userId);
    if (!account) return std::nullopt;
    // Logins are the most frequent request; most change nothing worth a write.
    const std::int64_t seenAt = now();
    // With an unchanged country and a last visit stored at 1000, a login at 1059 writes nothing
    // and returns 1000; one at 1060 writes. A changed country is written straight away.
    if (account->country != country || seenAt - account->lastSeenAt >= kSeenResolution) {
        write([&](Connection& connection) {
            Statement update(connection,
                             "UPDATE users SET last_seen_at = ?, country = ? WHERE id = ?");
            update.bind(1, seenAt).bind(2, country).bind(3, userId);
            update.run();
            // Noted inside the job, so that the writer forgets the cached account around this very
            // commit.
            accountChanged(userId);
        });
        // Brings the copy in hand up to date, which saves reading the row again.
        account->country = country;
        account->lastSeenAt = seenAt;
    }
    return account;
}

bool SqliteStore::updateProfile(const std::string& userId, const std::string& userName,
                                const std::string& facebookId) {
    return write([&](Connection& connection) -> bool {
        Statement update(
            connection,
            "UPDATE users SET user_name = ?, facebook_id = ?, last_seen_at = ? WHERE id = ?");
        update.bind(1, userName).bind(2, facebookId).bind(3, now()).bind(4, userId);
        update.run();
        accountChanged(userId);
        // Counts the rows matched by the WHERE clause, even if their values stayed the same, so
        // false means there is no such user. It is read within the job, before another statement
        // on this connection replaces the count.
        return sqlite3_changes(connection.db) > 0;
    });
}

// Reads on the connection it is given: inside a job it sees what earlier jobs of the same batch
// changed, though nothing is committed yet, so two credits in one batch add up. An empty result
// also serves the callers as the test for an unknown user.
std::optional<Balance> SqliteStore::balanceOf(Connection& connection, const std::string& userId) {
    Statement select(connection, "SELECT free_point, paid_point FROM users WHERE id = ?");
    select.bind(1, userId);
    if (!select.step()) return std::nullopt;
    return Balance{select.integer(0), select.integer(1)};
}

// Stores absolute values and not differences. That holds because the callers read the balance in
// the same job and jobs run one at a time, so nothing changes it between the read and this write.
void SqliteStore::writeBalance(Connection& connection, const std::string& userId,
                               const Balance& balance) {
    Statement update(
        connection,
        "UPDATE users SET free_point = ?, paid_point = ?, last_seen_at = ? WHERE id = ?");
    update.bind(1, balance.freePoint).bind(2, balance.paidPoint).bind(3, now()).bind(4, userId);
    update.run();
    accountChanged(userId);
}

void SqliteStore::recordLedger(Connection& connection, const std::string& userId,
                               const std::string& source, const std::string& detail,
                               const Balance& after) {
    // The row keeps the balance after the change. The callers write it in the same step as the
    // balance itself, so that the ledger and the account cannot drift apart.
    Statement insert(connection,
                     "INSERT INTO point_ledger(user_id, source, detail, free_point, paid_point, "
                     "created_at) VALUES(?, ?, ?, ?, ?, ?)");
    insert.bind(1, userId)
        .bind(2, source)
        .bind(3, detail)
        .bind(4, after.freePoint)
        .bind(5, after.paidPoint)
        .bind(6, now());
    insert.run();
}

std::optional<Balance> SqliteStore::initPoints(const std::string& userId, std::int64_t paidPoint,
                                               std::int64_t freePoint) {
    return write([&](Connection& connection) -> std::optional<Balance> {
        Transaction transaction(connection);
        // Returning here leaves the step uncommitted, and its destructor rolls it back.
        if (!balanceOf(connection, userId)) return std::nullopt;
        // Sets the balance and does not add to it, with each part cut to kMaxPoint. Balance takes
        // the free points first, the reverse of this method's parameters. The ledger's detail
        // keeps the amounts as asked for, while its balance columns show the cut ones.
        const Balance balance{std::min(freePoint, kMaxPoint), std::min(paidPoint, kMaxPoint)};
        writeBalance(connection, userId, balance);
        recordLedger(
            connection, userId, "init",
            "point=" + std::to_string(paidPoint) + " free_point=" + std::to_string(freePoint),
            balance);
        transaction.commit();
        return balance;
    });
}

std::optional<Balance> SqliteStore::applyPointHistory(const std::string& userId,
                                                      const std::vector<std::int64_t>& changes,
                                                      const std::string& text) {
    return write([&](Connection& connection) -> std::optional<Balance> {
        Transaction transaction(connection);
        auto balance = balanceOf(connection, userId);
        if (!balance) return std::nullopt;
        // Applied in the given order, each to the result of the one before. A change of -30
        // becomes spend(30), and 0 goes to gainFree(). The whole list makes a single ledger row
        // with the final balance.
        for (std::int64_t change : changes) {
            if (change < 0)
                balance->spend(-change);
            else
                balance->gainFree(change);
        }
        writeBalance(connection, userId, *balance);
        recordLedger(connection, userId, "history", text, *balance);
        transaction.commit();
        return balance;
    });
}

std::vector<Product> SqliteStore::products() {
    Lease connection = reader();
    // Withdrawn products are in the list too, marked by their listed flag; leaving them out is up
    // to the caller.
    Statement select(
        *connection,
        "SELECT content_id, point, free_point, sale_flag, price, sort_order, listed FROM products "
        "ORDER BY sort_order, content_id");
    std::vector<Product> list;
    while (select.step()) {
        list.push_back({select.text(0), select.integer(1), select.integer(2),
                        select.integer(3) == 1, select.text(4), select.integer(5),
                        select.integer(6) == 1});
    }
    return list;
}

void SqliteStore::putProduct(const Product& product) {
    return write([&](Connection& connection) -> void { writeProduct(connection, product); });
}

// Takes a connection, unlike putProduct(), because createSchema() calls it before the writer
// thread exists. An existing product is overwritten in every column but its id. Past purchases
// keep their points, as registerPurchase() copies them into its own row.
void SqliteStore::writeProduct(Connection& connection, const Product& product) {
    Statement upsert(
        connection,
        "INSERT INTO products(content_id, point, free_point, sale_flag, price, sort_order, "
        "listed) "
        "VALUES(?, ?, ?, ?, ?, ?, ?) ON CONFLICT(content_id) DO UPDATE SET "
        "point = excluded.point, free_point = excluded.free_point, "
        "sale_flag = excluded.sale_flag, price = excluded.price, "
        "sort_order = excluded.sort_order, listed = excluded.listed");
    upsert.bind(1, product.contentId)
        .bind(2, product.point)
        .bind(3, product.freePoint)
        .bind(4, product.saleFlag ? 1 : 0)
        .bind(5, product.price)
        .bind(6, product.sortOrder)
        .bind(7, product.listed ? 1 : 0);
    upsert.run();
}

PurchaseOutcome SqliteStore::registerPurchase(const std::string& userId,
                                              const std::string& contentId,
                                              const std::string& receipt,
                                              const std::string& transactionId,
                                              Balance* balanceOut) {
    return write([&](Connection& connection) -> PurchaseOutcome {
        Transaction transaction(connection);
        // The checks and the inserts run in one job, so the same receipt sent twice at once is
        // still credited once: the second job finds the first one's row.
        auto balance = balanceOf(connection, userId);
        if (!balance) return PurchaseOutcome::UnknownUser;
        {
            // A receipt sent again by its buyer is AlreadyRegistered and credits nothing, and from
            // another user it is ForeignTransaction. This comes before the product check, so an
            // old receipt gets the same answer even if its product is gone.
            Statement known(connection, "SELECT user_id FROM purchases WHERE receipt = ?");
            known.bind(1, receipt);
            if (known.step())
                return known.text(0) == userId ? PurchaseOutcome::AlreadyRegistered
                                               : PurchaseOutcome::ForeignTransaction;
        }
        // An empty id is neither looked up nor claimed. Stored, it would take the table's primary
        // key once and make every later purchase without an id look registered.
        if (!transactionId.empty()) {
            // One store transaction credits once: sent again by its buyer it is already
            // registered; sent by anyone else it is somebody else's purchase.
            Statement owner(connection,
                            "SELECT user_id FROM purchase_transactions WHERE transaction_id = ?");
            owner.bind(1, transactionId);
            if (owner.step())
                return owner.text(0) == userId ? PurchaseOutcome::AlreadyRegistered
                                               : PurchaseOutcome::ForeignTransaction;
        }
        // Does not ask whether the product is still listed, so a purchase made before it was
        // withdrawn can still be registered.
        Statement product(connection,
                          "SELECT point, free_point FROM products WHERE content_id = ?");
        product.bind(1, contentId);
        if (!product.step()) return PurchaseOutcome::UnknownProduct;
        const std::int64_t point = product.integer(0);
        const std::int64_t freePoint = product.integer(1);
        Statement insert(
            connection,
            "INSERT INTO purchases(receipt, user_id, content_id, point, free_point, created_at) "
            "VALUES(?, ?, ?, ?, ?, ?)");
        insert.bind(1, receipt)
            .bind(2, userId)
            .bind(3, contentId)
            .bind(4, point)
            .bind(5, freePoint)
            .bind(6, now());
        insert.run();
        if (!transactionId.empty()) {
            Statement claim(connection,
                            "INSERT INTO purchase_transactions(transaction_id, user_id, receipt) "
                            "VALUES(?, ?, ?)");
            claim.bind(1, transactionId).bind(2, userId).bind(3, receipt);
            claim.run();
        }
        balance->gainPaid(point);
        balance->gainFree(freePoint);
        writeBalance(connection, userId, *balance);
        recordLedger(connection, userId, "purchase", contentId, *balance);
        transaction.commit();
        // Filled only for a new registration; with every other outcome the caller's value stays as
        // it was. It is written from the writer thread, which is fine because the caller is
        // blocked in submit() until the job is done.
        if (balanceOut) *balanceOut = *balance;
        return PurchaseOutcome::Registered;
    });
}

std::int64_t SqliteStore::grantPresent(const std::string& userId, std::int64_t freePoint,
                                       std::int64_t point, const std::string& message) {
    return write([&](Connection& connection) -> std::int64_t {
        // Leaves received_at at its default of 0, which marks the present as waiting. The balance
        // is untouched until receivePresents().
        Statement insert(connection,
                         "INSERT INTO presents(user_id, free_point, point, message, created_at) "
                         "VALUES(?, ?, ?, ?, ?)");
        insert.bind(1, userId).bind(2, freePoint).bind(3, point).bind(4, message).bind(5, now());
        insert.run();
        // Read within the job, before another insert on the writer's connection can change it.
        return sqlite3_last_insert_rowid(connection.db);
    });
}

std::vector<Present> SqliteStore::presents(const std::string& userId, bool waitingOnly) {
    Lease connection = reader();
    // Two whole literals and not one text put together at run time, because the statement cache
    // goes by the literal's address.
    Statement select(
        *connection,
        waitingOnly
            ? "SELECT id, free_point, point, message, created_at, received_at FROM presents "
              "WHERE user_id = ? AND received_at = 0 ORDER BY id"
            : "SELECT id, free_point, point, message, created_at, received_at FROM presents "
              "WHERE user_id = ? ORDER BY id");
    select.bind(1, userId);
    std::vector<Present> list;
    while (select.step()) {
        list.push_back({select.integer(0), select.integer(1), select.integer(2), select.text(3),
                        select.integer(4), select.integer(5)});
    }
    return list;
}

PresentOutcome SqliteStore::receivePresents(const std::string& userId,
                                            const std::vector<std::int64_t>& presentIds,
                                            Balance* balanceOut) {
    return write([&](Connection& connection) -> PresentOutcome {
        Transaction transaction(connection);
        auto balance = balanceOf(connection, userId);
        if (!balance) return PresentOutcome::UnknownUser;
        const std::int64_t receivedAt = now();
        for (std::int64_t presentId : presentIds) {
            // All the presents are received or none. With ids 4 and 7, where 7 was received
            // before, the mark and ledger row already made for 4 are undone. An id listed twice
            // fails in the same way, as its second turn finds received_at set.
            Statement select(
                connection,
                "SELECT free_point, point FROM presents WHERE id = ? AND user_id = ? AND "
                "received_at = 0");
            select.bind(1, presentId).bind(2, userId);
            if (!select.step()) return PresentOutcome::NotWaiting;  // the transaction rolls back
            balance->gainFree(select.integer(0));
            balance->gainPaid(select.integer(1));
            Statement mark(connection, "UPDATE presents SET received_at = ? WHERE id = ?");
            mark.bind(1, receivedAt).bind(2, presentId);
            mark.run();
            // One row per present with the running balance: from 10 free points, presents of 5 and
            // 3 leave rows of 15 and 18. The account itself is written once, after the loop.
            recordLedger(connection, userId, "present", std::to_string(presentId), *balance);
        }
        writeBalance(connection, userId, *balance);
        transaction.commit();
        if (balanceOut) *balanceOut = *balance;
        return PresentOutcome::Received;
    });
}

std::vector<Ranking> SqliteStore::rankings() {
    Lease connection = reader();
    Statement select(*connection, "SELECT id, name, description FROM rankings ORDER BY id");
    std::vector<Ranking> list;
    while (select.step()) list.push_back({select.integer(0), select.text(1), select.text(2)});
    return list;
}

std::optional<Ranking> SqliteStore::ranking(std::int64_t rankingId) {
    // A board, once made, is never changed or removed: one found is kept.
    {
        // Shared, so that many threads can look up known boards at once; only adding one takes the
        // lock alone.
        std::shared_lock lock(rankingsMutex_);
        const auto known = knownRankings_.find(rankingId);
        if (known != knownRankings_.end()) return known->second;
    }
    Lease connection = reader();
    Statement select(*connection, "SELECT id, name, description FROM rankings WHERE id = ?");
    select.bind(1, rankingId);
    // A miss is not remembered, so an unknown id costs a query each time but cannot fill the map.
    if (!select.step()) return std::nullopt;
    const Ranking ranking{select.integer(0), select.text(1), select.text(2)};
    std::lock_guard lock(rankingsMutex_);
    // Two threads may have read the same board at once; emplace keeps the first copy, and both are
    // equal.
    knownRankings_.emplace(rankingId, ranking);
    return ranking;
}

std::int64_t SqliteStore::registerScore(std::int64_t rankingId, const std::string& userId,
                                        std::int64_t score) {
    {
        // Most scores sent are not a new best on the server; they need no write.
        Lease connection = reader();
        Statement select(*connection,
                         "SELECT score FROM scores WHERE ranking_id = ? AND user_id = ?");
        select.bind(1, rankingId).bind(2, userId);
        // With 500 kept, a score of 500 or 400 returns 500 here and leaves the time of the first
        // 500 alone. The braces give the connection back before the write, so it is not held while
        // waiting for the writer.
        if (select.step() && select.integer(0) >= score) return select.integer(0);
    }
    return write([&](Connection& connection) -> std::int64_t {
        // Only a better score replaces the kept one, and its time then decides ties.
        Statement upsert(
            connection,
            "INSERT INTO scores(ranking_id, user_id, score, updated_at) VALUES(?, ?, ?, ?) "
            "ON CONFLICT(ranking_id, user_id) DO UPDATE SET score = excluded.score, "
            "updated_at = excluded.updated_at WHERE excluded.score > scores.score");
        // The upsert compares again, because another score of this user may have been stored since
        // the read above.
        upsert.bind(1, rankingId).bind(2, userId).bind(3, score).bind(4, now());
        upsert.run();
        // Read back and not assumed: when the upsert changed nothing, the row holds the higher
        // score, and that is the one to return.
        Statement select(connection,
                         "SELECT score FROM scores WHERE ranking_id = ? AND user_id = ?");
        select.bind(1, rankingId).bind(2, userId);
        select.step();
        return select.integer(0);
    });
}

std::vector<ScoreRow> SqliteStore::scorePage(std::int64_t rankingId, std::int64_t offset,
                                             std::int64_t limit) {
    Lease connection = reader();
    // Equal scores share a rank, and the next one skips: 900, 900, 800 rank 1, 1, 3. The ranks are
    // worked out over the whole board before LIMIT cuts the page, so later pages carry on
    // correctly. Among equals the earlier score comes first.
    Statement select(*connection,
                     "SELECT u.id, u.user_name, u.facebook_id, s.score, s.updated_at, "
                     "RANK() OVER (ORDER BY s.score DESC) FROM scores s JOIN users u ON u.id = "
                     "s.user_id WHERE s.ranking_id = ? ORDER BY s.score DESC, s.updated_at, u.id "
                     "LIMIT ? OFFSET ?");
    select.bind(1, rankingId).bind(2, limit).bind(3, offset);
    std::vector<ScoreRow> rows;
    while (select.step()) {
        rows.push_back({select.text(0), select.text(1), select.text(2), select.integer(3),
                        select.integer(4), select.integer(5)});
    }
    return rows;
}

std::optional<ScoreRow> SqliteStore::scoreOf(std::int64_t rankingId, const std::string& userId) {
    Lease connection = reader();
    // The rank is the number of higher scores plus one, the same rule as RANK() in scorePage():
    // below two scores of 900, an 800 is third. Nothing is returned when the user has no score on
    // this board.
    Statement select(
        *connection,
        "SELECT u.id, u.user_name, u.facebook_id, s.score, s.updated_at, "
        "(SELECT COUNT(*) FROM scores o WHERE o.ranking_id = s.ranking_id AND o.score > "
        "s.score) + 1 FROM scores s JOIN users u ON u.id = s.user_id WHERE "
        "s.ranking_id = ? AND s.user_id = ?");
    select.bind(1, rankingId).bind(2, userId);
    if (!select.step()) return std::nullopt;
    return ScoreRow{select.text(0),    select.text(1),    select.text(2),
                    select.integer(3), select.integer(4), select.integer(5)};
}

std::vector<ScoreRow> SqliteStore::scoresOfCircle(std::int64_t rankingId, const std::string& userId,
                                                  const std::vector<std::string>& facebookIds) {
    Lease connection = reader();
    Statement select(*connection,
                     // Starting from the Facebook ids keeps the work to the size of the friend
                     // list, not the board.
                     "SELECT u.id, u.user_name, u.facebook_id, s.score, s.updated_at FROM users u "
                     "CROSS JOIN scores s ON s.ranking_id = ?1 AND s.user_id = u.id WHERE "
                     "u.facebook_id <> '' AND u.facebook_id IN (SELECT value FROM json_each(?3)) "
                     "UNION SELECT u.id, u.user_name, u.facebook_id, s.score, s.updated_at FROM "
                     "users u CROSS JOIN scores s ON s.ranking_id = ?1 AND s.user_id = u.id WHERE "
                     "u.id = ?2");
    // The ids travel as one JSON text, so the statement stays the same literal for a list of any
    // length. Parameter ?1 serves both halves of the UNION, which also drops the double row when
    // the user is in the list too. The condition facebook_id <> '' matches the partial index
    // users_by_facebook and lets SQLite use it.
    select.bind(1, rankingId).bind(2, userId).bind(3, jsonTextList(facebookIds));
    std::vector<ScoreRow> rows;
    while (select.step()) {
        // The rank stays 0 and the rows come in no promised order; neither is worked out here.
        rows.push_back({select.text(0), select.text(1), select.text(2), select.integer(3),
                        select.integer(4), 0});
    }
    return rows;
}

std::vector<std::pair<std::int64_t, std::int64_t>> SqliteStore::bestScores(
    const std::string& userId) {
    Lease connection = reader();
    Statement select(*connection,
                     "SELECT ranking_id, score FROM scores WHERE user_id = ? ORDER BY ranking_id");
    select.bind(1, userId);
    std::vector<std::pair<std::int64_t, std::int64_t>> list;
    while (select.step()) list.emplace_back(select.integer(0), select.integer(1));
    return list;
}

bool SqliteStore::setProgress(const std::string& userId, const std::string& stage,
                              std::int64_t progress) {
    return write([&](Connection& connection) -> bool {
        // The higher progress wins, but the time is renewed either way: 9 sent after 12 keeps 12
        // with the new time, and neighbourhood() then lists the player as recently active. A
        // failure throws, so the result is true whenever there is one.
        Statement upsert(
            connection,
            "INSERT INTO progress(stage, user_id, progress, updated_at) VALUES(?, ?, ?, ?) "
            "ON CONFLICT(stage, user_id) DO UPDATE SET progress = MAX(progress.progress, "
            "excluded.progress), updated_at = excluded.updated_at");
        upsert.bind(1, stage).bind(2, userId).bind(3, progress).bind(4, now());
        upsert.run();
        return true;
    });
}

std::vector<ProgressRow> SqliteStore::progressOf(const std::string& stage,
                                                 const std::vector<std::string>& facebookIds) {
    Lease connection = reader();
    // Starts from the listed Facebook ids as scoresOfCircle() does. Players without a row for this
    // stage are left out and not shown with 0.
    Statement select(
        *connection,
        "SELECT u.id, u.user_name, u.facebook_id, p.progress, p.updated_at FROM users u "
        "CROSS JOIN progress p ON p.stage = ? AND p.user_id = u.id WHERE "
        "u.facebook_id <> '' AND u.facebook_id IN (SELECT value FROM json_each(?)) "
        "ORDER BY p.progress, u.facebook_id");
    select.bind(1, stage).bind(2, jsonTextList(facebookIds));
    std::vector<ProgressRow> rows;
    while (select.step()) {
        rows.push_back(
            {select.text(0), select.text(1), select.text(2), select.integer(3), select.integer(4)});
    }
    return rows;
}

std::vector<StageProgress> SqliteStore::allProgress(const std::string& userId) {
    Lease connection = reader();
    // The stage is a text column, so the order is that of text: "10" comes before "2".
    Statement select(
        *connection,
        "SELECT stage, progress, updated_at FROM progress WHERE user_id = ? ORDER BY stage");
    select.bind(1, userId);
    std::vector<StageProgress> rows;
    while (select.step()) rows.push_back({select.text(0), select.integer(1), select.integer(2)});
    return rows;
}

std::vector<std::string> SqliteStore::neighbourhood(const std::string& stage,
                                                    const std::string& userId,
                                                    std::int64_t minProgress,
                                                    std::int64_t maxProgress, std::int64_t limit) {
    Lease connection = reader();
    // Both bounds count: 10 to 12 finds 10, 11 and 12. Several accounts with one Facebook id give
    // a single entry, placed by the latest of them, and the player's own Facebook id is left out
    // even on another account. Without COALESCE an unknown user would make that comparison NULL
    // and drop every row.
    Statement select(
        *connection,
        "SELECT u.facebook_id FROM progress p JOIN users u ON u.id = p.user_id WHERE "
        "p.stage = ? AND p.progress BETWEEN ? AND ? AND u.facebook_id <> '' AND u.id <> ? "
        "AND u.facebook_id <> COALESCE((SELECT facebook_id FROM users WHERE id = ?), '') "
        "GROUP BY u.facebook_id ORDER BY MAX(p.updated_at) DESC, "
        "u.facebook_id LIMIT ?");
    select.bind(1, stage)
        .bind(2, minProgress)
        .bind(3, maxProgress)
        .bind(4, userId)
        .bind(5, userId)
        .bind(6, limit);
    std::vector<std::string> ids;
    while (select.step()) ids.push_back(select.text(0));
    return ids;
}

void SqliteStore::putTakeOver(const TakeOver& takeOver) {
    return write([&](Connection& connection) -> void {
        Transaction transaction(connection);
        // The user's old code goes first, since user_id is unique: a user has one code at a time,
        // and a new one ends the last. If the new code already belongs to someone else, the insert
        // throws and the rollback brings the old code back.
        Statement remove(connection, "DELETE FROM takeovers WHERE user_id = ?");
        remove.bind(1, takeOver.userId);
        remove.run();
        Statement insert(
            connection,
            "INSERT INTO takeovers(code, user_id, salt, password_hash, failures, created_at) "
            "VALUES(?, ?, ?, ?, 0, ?)");
        insert.bind(1, takeOver.code)
            .bind(2, takeOver.userId)
            .bind(3, takeOver.salt)
            .bind(4, takeOver.passwordHash)
            .bind(5, now());
        insert.run();
        transaction.commit();
    });
}

namespace {
// Both texts name the columns in the order TakeOver is filled from below.
constexpr const char* kSelectTakeOverOfUser =
    "SELECT code, user_id, salt, password_hash, failures FROM takeovers WHERE user_id = ?";
constexpr const char* kSelectTakeOverByCode =
    "SELECT code, user_id, salt, password_hash, failures FROM takeovers WHERE code = ?";
}  // namespace

std::optional<TakeOver> SqliteStore::takeOverOfUser(const std::string& userId) {
    Lease connection = reader();
    Statement select(*connection, kSelectTakeOverOfUser);
    select.bind(1, userId);
    if (!select.step()) return std::nullopt;
    return TakeOver{select.text(0), select.text(1), select.text(2), select.text(3),
                    select.integer(4)};
}

std::optional<TakeOver> SqliteStore::takeOverByCode(const std::string& code) {
    Lease connection = reader();
    Statement select(*connection, kSelectTakeOverByCode);
    select.bind(1, code);
    // A code never issued, one already used and one removed after too many failures all look the
    // same here.
    if (!select.step()) return std::nullopt;
    return TakeOver{select.text(0), select.text(1), select.text(2), select.text(3),
                    select.integer(4)};
}

void SqliteStore::countTakeOverFailure(const std::string& code, std::int64_t maxFailures) {
    return write([&](Connection& connection) -> void {
        Transaction transaction(connection);
        // The database adds the one, and jobs run one at a time, so wrong passwords sent in
        // parallel are each counted. With maxFailures 5, the fifth failure raises the count from 4
        // to 5 and the delete below removes the code. An unknown code changes nothing.
        Statement update(connection, "UPDATE takeovers SET failures = failures + 1 WHERE code = ?");
        update.bind(1, code);
        update.run();
        Statement remove(connection, "DELETE FROM takeovers WHERE code = ? AND failures >= ?");
        remove.bind(1, code).bind(2, maxFailures);
        remove.run();
        transaction.commit();
    });
}

bool SqliteStore::deleteTakeOver(const std::string& code, const std::string& userId) {
    return write([&](Connection& connection) -> bool {
        // Needs both to match, so a code is not removed on behalf of a user it does not belong to.
        Statement remove(connection, "DELETE FROM takeovers WHERE code = ? AND user_id = ?");
        remove.bind(1, code).bind(2, userId);
        remove.run();
        return sqlite3_changes(connection.db) > 0;
    });
}

bool SqliteStore::completeTakeOver(const std::string& code) {
    return write([&](Connection& connection) -> bool {
        Statement remove(connection, "DELETE FROM takeovers WHERE code = ?");
        remove.bind(1, code);
        remove.run();
        // True only for the call that removed the code: when two requests complete the same one at
        // once, the second gets false.
        return sqlite3_changes(connection.db) > 0;
    });
}

std::vector<LedgerEntry> SqliteStore::ledger(const std::string& userId, int limit) {
    Lease connection = reader();
    // Takes the newest rows, then turns them to run from old to new: of rows 1 to 10 with a limit
    // of 3 it reads 10, 9, 8 and returns 8, 9, 10. Sorting by id keeps entries of the same second
    // in the order they were written.
    Statement select(*connection,
                     "SELECT source, detail, free_point, paid_point, created_at FROM point_ledger "
                     "WHERE user_id = ? ORDER BY id DESC LIMIT ?");
    select.bind(1, userId).bind(2, limit);
    std::vector<LedgerEntry> list;
    while (select.step()) {
        list.push_back({select.text(0),
                        select.text(1),
                        {select.integer(2), select.integer(3)},
                        select.integer(4)});
    }
    std::reverse(list.begin(), list.end());
    return list;
}

std::vector<Purchase> SqliteStore::purchases(const std::string& userId) {
    Lease connection = reader();
    // The points are those credited at the time of purchase, whatever the product gives now.
    Statement select(
        *connection,
        "SELECT receipt, content_id, point, free_point, created_at FROM purchases WHERE "
        "user_id = ? ORDER BY created_at, receipt");
    select.bind(1, userId);
    std::vector<Purchase> list;
    while (select.step()) {
        list.push_back({select.text(0), select.text(1), select.integer(2), select.integer(3),
                        select.integer(4)});
    }
    return list;
}

}  // namespace server
