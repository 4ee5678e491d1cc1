#include "PostgresStore.h"

#include <libpq-fe.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <memory>
#include <random>
#include <thread>
#include <unordered_map>
#include <utility>

#include "ServerCrypto.h"

namespace server {
namespace {

// Times are kept in whole seconds, so two events can carry the same one. Queries that sort by time
// therefore add a second key, such as the receipt in purchases() or the user id in scorePage().
std::int64_t now() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

// How stale an account's "last seen" time may get before a login writes it again, in seconds.
constexpr std::int64_t kSeenResolution = 60;
// How often a transaction the database gave up on (deadlock, serialisation) is tried again.
constexpr int kMaxAttempts = 8;
// Every process starting at once takes this lock before it looks at the tables, so exactly one
// of them creates or upgrades them and the others find them done.
constexpr const char* kSchemaLock = "SELECT pg_advisory_xact_lock(4242010001)";

// The upgrades of the tables, in order: entry N brings version N to N + 1. The same tables as
// the SQLite store's, in PostgreSQL's words: 64-bit numbers, generated ids, and texts compared
// byte by byte (collation "C") so lists sort as they do in SQLite whatever the database's locale.
constexpr const char* kUpgrades[kSchemaVersion] = {R"sql(
CREATE TABLE IF NOT EXISTS users (
  id TEXT COLLATE "C" PRIMARY KEY,
  facebook_id TEXT COLLATE "C" NOT NULL DEFAULT '',
  user_name TEXT COLLATE "C" NOT NULL DEFAULT '',
  country TEXT COLLATE "C" NOT NULL DEFAULT '',
  free_point BIGINT NOT NULL DEFAULT 0,
  paid_point BIGINT NOT NULL DEFAULT 0,
  created_at BIGINT NOT NULL,
  last_seen_at BIGINT NOT NULL);
CREATE INDEX IF NOT EXISTS users_by_facebook ON users(facebook_id) WHERE facebook_id <> '';
CREATE TABLE IF NOT EXISTS point_ledger (
  id BIGSERIAL PRIMARY KEY,
  user_id TEXT COLLATE "C" NOT NULL,
  source TEXT COLLATE "C" NOT NULL,
  detail TEXT COLLATE "C" NOT NULL,
  free_point BIGINT NOT NULL,
  paid_point BIGINT NOT NULL,
  created_at BIGINT NOT NULL);
CREATE INDEX IF NOT EXISTS point_ledger_by_user ON point_ledger(user_id, id);
CREATE TABLE IF NOT EXISTS products (
  content_id TEXT COLLATE "C" PRIMARY KEY,
  point BIGINT NOT NULL,
  free_point BIGINT NOT NULL,
  sale_flag BIGINT NOT NULL,
  price TEXT COLLATE "C" NOT NULL,
  sort_order BIGINT NOT NULL);
CREATE TABLE IF NOT EXISTS purchases (
  receipt TEXT COLLATE "C" PRIMARY KEY,
  user_id TEXT COLLATE "C" NOT NULL,
  content_id TEXT COLLATE "C" NOT NULL,
  point BIGINT NOT NULL,
  free_point BIGINT NOT NULL,
  created_at BIGINT NOT NULL);
CREATE INDEX IF NOT EXISTS purchases_by_user ON purchases(user_id);
CREATE TABLE IF NOT EXISTS purchase_transactions (
  transaction_id TEXT COLLATE "C" PRIMARY KEY,
  user_id TEXT COLLATE "C" NOT NULL,
  receipt TEXT COLLATE "C" NOT NULL);
CREATE TABLE IF NOT EXISTS presents (
  id BIGSERIAL PRIMARY KEY,
  user_id TEXT COLLATE "C" NOT NULL,
  free_point BIGINT NOT NULL,
  point BIGINT NOT NULL,
  message TEXT COLLATE "C" NOT NULL,
  created_at BIGINT NOT NULL,
  received_at BIGINT NOT NULL DEFAULT 0);
CREATE INDEX IF NOT EXISTS presents_by_user ON presents(user_id, received_at);
CREATE TABLE IF NOT EXISTS rankings (
  id BIGINT PRIMARY KEY,
  name TEXT COLLATE "C" NOT NULL UNIQUE,
  description TEXT COLLATE "C" NOT NULL);
CREATE TABLE IF NOT EXISTS scores (
  ranking_id BIGINT NOT NULL,
  user_id TEXT COLLATE "C" NOT NULL,
  score BIGINT NOT NULL,
  updated_at BIGINT NOT NULL,
  PRIMARY KEY (ranking_id, user_id));
CREATE INDEX IF NOT EXISTS scores_by_board ON scores(ranking_id, score DESC, updated_at);
CREATE TABLE IF NOT EXISTS progress (
  stage TEXT COLLATE "C" NOT NULL,
  user_id TEXT COLLATE "C" NOT NULL,
  progress BIGINT NOT NULL,
  updated_at BIGINT NOT NULL,
  PRIMARY KEY (stage, user_id));
CREATE INDEX IF NOT EXISTS progress_by_stage ON progress(stage, progress);
CREATE TABLE IF NOT EXISTS takeovers (
  code TEXT COLLATE "C" PRIMARY KEY,
  user_id TEXT COLLATE "C" NOT NULL UNIQUE,
  salt TEXT COLLATE "C" NOT NULL,
  password_hash TEXT COLLATE "C" NOT NULL,
  failures BIGINT NOT NULL DEFAULT 0,
  created_at BIGINT NOT NULL);
)sql",
                                                   // Products can be withdrawn from the shop
                                                   // while receipts bought for them still count.
                                                   R"sql(
ALTER TABLE products ADD COLUMN listed INTEGER NOT NULL DEFAULT 1;
)sql"};

// A statement the database refused, with its SQLSTATE code, or a connection that broke or did not
// answer in time (no code).
class DatabaseFault : public StoreError {
public:
    // The state is passed separately from the message because transact() decides by the code alone
    // whether to run the work again.
    DatabaseFault(const std::string& message, std::string state)
        : StoreError(message), state_(std::move(state)) {}
    // A deadlock or a serialisation failure: the transaction was undone and may simply run again.
    bool retryable() const { return state_ == "40001" || state_ == "40P01"; }

private:
    // Empty when the failure carried no SQLSTATE, for instance because the connection broke. An
    // empty state matches neither code in retryable(), so such a fault goes straight to the
    // caller.
    std::string state_;
};

// A value bound to a statement, always sent as text.
struct Value {
    // These constructors are left implicit so that a braced list mixing texts and numbers, such as
    // {rankingId, userId, score}, turns into the value list run() takes.
    Value(const std::string& value) : text(value) {}
    Value(const char* value) : text(value) {}
    Value(std::int64_t value) : text(std::to_string(value)) {}
    Value(int value) : text(std::to_string(value)) {}
    // Owned here because run() hands libpq plain pointers into these strings. They must live until
    // the statement has been sent, which the argument list of the call guarantees.
    std::string text;
};

// The rows (or the count of changed rows) a statement answered.
class Rows {
public:
    // Takes ownership of the result; the destructor frees it, so callers must not clear it
    // themselves.
    explicit Rows(PGresult* result) : result_(result) {}
    ~Rows() { PQclear(result_); }
    // The source is left with null, which PQclear ignores, so each result is freed once. Copying
    // is deleted because two owners would free the same result twice.
    Rows(Rows&& other) noexcept : result_(other.result_) { other.result_ = nullptr; }
    Rows(const Rows&) = delete;
    Rows& operator=(const Rows&) = delete;

    int size() const { return PQntuples(result_); }
    bool empty() const { return size() == 0; }
    bool null(int row, int column) const { return PQgetisnull(result_, row, column) != 0; }
    std::string text(int row, int column) const {
        return std::string(PQgetvalue(result_, row, column),
                           static_cast<std::size_t>(PQgetlength(result_, row, column)));
    }
    std::int64_t integer(int row, int column) const {
        const char* text = PQgetvalue(result_, row, column);
        return PQgetisnull(result_, row, column) ? 0 : std::strtoll(text, nullptr, 10);
    }
    std::int64_t changed() const { return std::strtoll(PQcmdTuples(result_), nullptr, 10); }

private:
    PGresult* result_;
};

using Clock = std::chrono::steady_clock;

}  // namespace

// One connection of the pool. While it serves it is in libpq's pipeline mode: statements whose
// answers the request does not need yet are sent at once and their answers read together with
// the next one's, so a transaction costs one round trip per answer it waits for.
struct PostgresStore::Connection {
    ~Connection() { drop(); }
    // Closes the connection. A transaction it left open is rolled back by the database when it
    // reads the end of the connection, however late: whatever was sent without its COMMIT never
    // counts.
    void drop() {
        if (db) PQfinish(db);
        db = nullptr;
        prepared.clear();
        pending.clear();
        preparedCount = 0;
    }

    PGconn* db = nullptr;
    // Statement texts (string literals, keyed by address) prepared on this connection.
    std::unordered_map<const char*, std::string> prepared;
    // Preparations sent: names are never used twice, even for one the database skipped.
    int preparedCount = 0;
    // The statements sent and not yet answered, in order; each names the text it prepares, if it
    // is a preparation.
    std::vector<const char*> pending;
    // When the request using the connection must have its answers.
    Clock::time_point deadline;
};

namespace {

using Connection = PostgresStore::Connection;

// How long one request may wait for the database: for a free connection, for a new connection
// and for its statements together. The game gives up on a request after 10 s and sends it again,
// so it is answered well before, with "9999", and nothing of it is applied.
constexpr auto kRequestBudget = std::chrono::milliseconds(4000);
// How long a COMMIT sent within the budget is awaited past it. The database refuses to commit
// once the budget is over (see kCommitInTime), so past this only a database stalled between
// that check and its commit could leave the outcome unknown.
constexpr auto kCommitGrace = std::chrono::milliseconds(3000);
// Settings of each connection: no statement and no lock wait outlives the request's budget on the
// database's side either. Every statement is planned once per connection, for any values: each
// looks rows up by key, whatever the values, and the database would otherwise plan the friends'
// lists afresh on every request (for their arrays of ids, a plan for the values looked cheaper),
// which took longer than running them. Set once connected, as the URL may have options of its own.
constexpr const char* kConnectionSettings =
    "SET client_min_messages = warning; SET statement_timeout = 4000; SET lock_timeout = 4000; "
    "SET plan_cache_mode = force_generic_plan";
constexpr const char* kConnectTimeoutSeconds = "2";
// The last statement before a COMMIT, sent together with it: it fails (division by zero) when
// the database reaches it later than $1 milliseconds after the transaction began, so a
// transaction whose answers came late is rolled back rather than committed once its request was
// already answered "9999". The time is the database's own, so no two clocks are compared.
constexpr const char* kCommitInTime =
    "SELECT 1 / (clock_timestamp() - now() <= $1::bigint * interval '1 millisecond')::int";
constexpr const char* kTooLate = "22012";

[[noreturn]] void fail(PGconn* db, PGresult* result, const char* what) {
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    std::string message = std::string("database ") + what + ": " +
                          (result ? PQresultErrorMessage(result) : PQerrorMessage(db));
    if (state && state == std::string(kTooLate))
        message = std::string("database ") + what + ": the database answered too late";
    while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
        message.pop_back();
    DatabaseFault fault(message, state ? state : "");
    PQclear(result);
    throw fault;
}

// A connection that broke or did not answer in time is closed; the next lease opens a new one.
[[noreturn]] void abandon(Connection& connection, const std::string& why) {
    std::string message = "database connection: " + why;
    if (connection.db && why.empty()) message += PQerrorMessage(connection.db);
    while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
        message.pop_back();
    connection.drop();
    throw DatabaseFault(message, "");
}

// The next answer of the connection, waiting for it until `deadline`.
PGresult* nextResult(Connection& connection, Clock::time_point deadline) {
    while (PQisBusy(connection.db)) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) abandon(connection, "no answer in time");
        pollfd wait{PQsocket(connection.db), POLLIN, 0};
        const int ready = ::poll(&wait, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno != EINTR) abandon(connection, "");
        if (ready > 0 && !PQconsumeInput(connection.db)) abandon(connection, "");
    }
    return PQgetResult(connection.db);
}

// Runs a text without values (transaction control, the tables' set-up) outside pipeline mode.
void execute(Connection& connection, const std::string& sql) {
    // PQexec accepts several statements separated by semicolons, which a prepared statement does
    // not. That is why the table upgrades go through here rather than through run().
    PGresult* result = PQexec(connection.db, sql.c_str());
    const auto status = PQresultStatus(result);
    // Both statuses count as success: commands such as BEGIN return no rows, while the schema lock
    // is a SELECT and returns one.
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        fail(connection.db, result, "exec");
    PQclear(result);
}

// Sends one statement with its values bound by position ($1, $2, ...), never formatted into the
// SQL, without waiting for its answer; a fault shows at the next finish(). `sql` must be a string
// literal: its address keys the connection's prepared statements.
void send(Connection& connection, const char* sql, std::initializer_list<Value> values = {}) {
    auto found = connection.prepared.find(sql);
    if (found == connection.prepared.end()) {
        const std::string name = "s" + std::to_string(connection.preparedCount++);
        if (!PQsendPrepare(connection.db, name.c_str(), sql, 0, nullptr)) abandon(connection, "");
        connection.pending.push_back(sql);
        found = connection.prepared.emplace(sql, name).first;
    }
    std::vector<const char*> texts;
    texts.reserve(values.size());
    for (const auto& value : values) texts.push_back(value.text.c_str());
    if (!PQsendQueryPrepared(connection.db, found->second.c_str(), static_cast<int>(texts.size()),
                             texts.data(), nullptr, nullptr, 0))
        abandon(connection, "");
    connection.pending.push_back(nullptr);
}

// Transaction control, which the database does not prepare.
void sendControl(Connection& connection, const char* sql) {
    if (!PQsendQueryParams(connection.db, sql, 0, nullptr, nullptr, nullptr, nullptr, 0))
        abandon(connection, "");
    connection.pending.push_back(nullptr);
}

// Reads the answers of everything sent, until `deadline`: the rows of the last statement, or the
// first fault among them (the database skipped the statements after it).
Rows finish(Connection& connection, Clock::time_point deadline) {
    if (!PQpipelineSync(connection.db)) abandon(connection, "");
    // Held so that an answer read before a time-out is freed with it.
    using Held = std::unique_ptr<PGresult, decltype(&PQclear)>;
    Held last(nullptr, &PQclear);
    Held fault(nullptr, &PQclear);
    std::vector<const char*> pending;
    pending.swap(connection.pending);
    for (const char* prepares : pending) {
        Held result(nextResult(connection, deadline), &PQclear);
        if (!result) abandon(connection, "");
        const auto status = PQresultStatus(result.get());
        const bool done = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
        // A preparation the database skipped or refused must be made again next time.
        if (!done && prepares) connection.prepared.erase(prepares);
        if (!done && status == PGRES_FATAL_ERROR && !fault)
            fault = std::move(result);
        else if (done && !prepares)
            last = std::move(result);
        // Each statement's answer ends with a null result.
        if (PGresult* end = nextResult(connection, deadline)) PQclear(end);
    }
    Held sync(nextResult(connection, deadline), &PQclear);
    if (!sync || PQresultStatus(sync.get()) != PGRES_PIPELINE_SYNC) abandon(connection, "");
    if (fault) fail(connection.db, fault.release(), "query");
    return Rows(last.release());
}

// Runs one statement (after whatever was sent before it) and returns its rows. Outside pipeline
// mode, while the tables are set up before the pool serves, it runs by itself.
Rows run(Connection& connection, const char* sql, std::initializer_list<Value> values = {}) {
    if (PQpipelineStatus(connection.db) == PQ_PIPELINE_OFF) {
        std::vector<const char*> texts;
        for (const auto& value : values) texts.push_back(value.text.c_str());
        PGresult* result = PQexecParams(connection.db, sql, static_cast<int>(texts.size()), nullptr,
                                        texts.data(), nullptr, nullptr, 0);
        const auto status = PQresultStatus(result);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
            fail(connection.db, result, "query");
        return Rows(result);
    }
    send(connection, sql, values);
    return finish(connection, connection.deadline);
}

// The texts as one array value ({"a","b"}), each once: every element is quoted and its quotes
// and backslashes escaped, so a text reads back exactly as it was whatever it holds.
std::string textArray(std::vector<std::string> items) {
    std::sort(items.begin(), items.end());
    items.erase(std::unique(items.begin(), items.end()), items.end());
    std::string array = "{";
    for (const auto& item : items) {
        if (array.size() > 1) array += ',';
        array += '"';
        for (char c : item) {
            if (c == '"' || c == '\\') array += '\\';
            array += c;
        }
        array += '"';
    }
    return array + "}";
}

// findAccount() reads these columns by position, so a change of their order has to be made in both
// places.
constexpr const char* kSelectAccount =
    "SELECT id, facebook_id, user_name, country, free_point, paid_point, created_at, last_seen_at "
    "FROM users WHERE id = $1";
// Shared by both reads in registerScore(), so they have one address and use one prepared
// statement.
constexpr const char* kSelectScore =
    "SELECT score FROM scores WHERE ranking_id = $1 AND user_id = $2";
// This query and the next must list the same columns in the same order, because takeOverOf() reads
// the rows of both.
constexpr const char* kSelectTakeOverOfUser =
    "SELECT code, user_id, salt, password_hash, failures FROM takeovers WHERE user_id = $1";
constexpr const char* kSelectTakeOverByCode =
    "SELECT code, user_id, salt, password_hash, failures FROM takeovers WHERE code = $1";

// A balance after a point history, by the rule of Balance::spend and Balance::gainFree: a
// spending takes the free points first and never takes the balance below zero, a gain stops at
// the largest balance (`most`).
constexpr const char* kPointFunction = R"sql(
CREATE OR REPLACE FUNCTION bonbon_balance_after(free BIGINT, paid BIGINT, changes BIGINT[],
                                                most BIGINT, OUT free_after BIGINT,
                                                OUT paid_after BIGINT)
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
  change BIGINT;
BEGIN
  free_after := free;
  paid_after := paid;
  FOREACH change IN ARRAY changes LOOP
    IF change >= 0 THEN
      free_after := LEAST(most, free_after + change);
    ELSIF free_after + change >= 0 THEN
      free_after := free_after + change;
    ELSE
      paid_after := GREATEST(0, paid_after + free_after + change);
      free_after := 0;
    END IF;
  END LOOP;
END $$)sql";
// A point history applied to the player's balance and written to the ledger in one statement,
// nothing for an unknown player. The update locks the player's row; one that another
// transaction changed meanwhile is waited for and the history applied to its new balance.
constexpr const char* kApplyPoints =
    "WITH changed AS (UPDATE users u SET (free_point, paid_point) = (SELECT b.free_after, "
    "b.paid_after FROM bonbon_balance_after(u.free_point, u.paid_point, $2::bigint[], $5) b), "
    "last_seen_at = $4 WHERE u.id = $1 RETURNING u.free_point, u.paid_point) INSERT INTO "
    "point_ledger(user_id, source, detail, free_point, paid_point, created_at) SELECT $1, "
    "'history', $3, free_point, paid_point, $4 FROM changed RETURNING free_point, paid_point";

// Every change of the products, and of the Facebook id or name of an account, by any process or
// by hand, tells the processes' listeners when it is committed: the products by a notice on
// kProductsChannel, an account by one on kLinksChannel naming its Facebook ids before and after
// (none: forget every link, for a table emptied or an id too long for a notice).
constexpr const char* kProductsChannel = "bonbon_products";
constexpr const char* kLinksChannel = "bonbon_links";
constexpr const char* kChangeTriggers = R"sql(
CREATE OR REPLACE FUNCTION bonbon_products_changed() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  NOTIFY bonbon_products;
  RETURN NULL;
END $$;
CREATE OR REPLACE TRIGGER products_changed AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE
  ON products FOR EACH STATEMENT EXECUTE FUNCTION bonbon_products_changed();
CREATE OR REPLACE FUNCTION bonbon_links_changed() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  IF TG_LEVEL = 'STATEMENT' THEN
    PERFORM pg_notify('bonbon_links', '');
    RETURN NULL;
  END IF;
  IF TG_OP <> 'INSERT' AND OLD.facebook_id <> '' THEN
    PERFORM pg_notify('bonbon_links',
                      CASE WHEN octet_length(OLD.facebook_id) < 4000 THEN OLD.facebook_id ELSE '' END);
  END IF;
  IF TG_OP <> 'DELETE' AND NEW.facebook_id <> '' THEN
    PERFORM pg_notify('bonbon_links',
                      CASE WHEN octet_length(NEW.facebook_id) < 4000 THEN NEW.facebook_id ELSE '' END);
  END IF;
  RETURN NULL;
END $$;
CREATE OR REPLACE TRIGGER links_changed AFTER INSERT OR DELETE OR UPDATE OF facebook_id, user_name
  ON users FOR EACH ROW EXECUTE FUNCTION bonbon_links_changed();
CREATE OR REPLACE TRIGGER links_emptied AFTER TRUNCATE
  ON users FOR EACH STATEMENT EXECUTE FUNCTION bonbon_links_changed();
)sql";
// How many Facebook ids a process keeps the accounts of; then it starts again.
constexpr std::size_t kKeptLinks = 1 << 20;

// The player's balance, with the player's row locked until the transaction ends: every change
// of a balance reads and writes it under this lock, so two processes changing one balance at once
// take turns and neither change is lost.
std::optional<Balance> lockBalance(Connection& connection, const std::string& userId) {
    // Only useful inside a transaction: a statement run on its own would release the row lock as
    // soon as it finished. For an unknown player nothing is locked and the caller gets nullopt.
    Rows rows = run(connection, "SELECT free_point, paid_point FROM users WHERE id = $1 FOR UPDATE",
                    {userId});
    if (rows.empty()) return std::nullopt;
    return Balance{rows.integer(0, 0), rows.integer(0, 1)};
}

// Writes of a transaction are sent without waiting: their faults show at its COMMIT.
void writeBalance(Connection& connection, const std::string& userId, const Balance& balance) {
    send(connection,
         "UPDATE users SET free_point = $1, paid_point = $2, last_seen_at = $3 WHERE id = $4",
         {balance.freePoint, balance.paidPoint, now(), userId});
}

void recordLedger(Connection& connection, const std::string& userId, const std::string& source,
                  const std::string& detail, const Balance& after) {
    send(connection,
         "INSERT INTO point_ledger(user_id, source, detail, free_point, paid_point, created_at) "
         "VALUES($1, $2, $3, $4, $5, $6)",
         {userId, source, detail, after.freePoint, after.paidPoint, now()});
}

void writeProduct(Connection& connection, const Product& product) {
    run(connection,
        "INSERT INTO products(content_id, point, free_point, sale_flag, price, sort_order, "
        "listed) "
        "VALUES($1, $2, $3, $4, $5, $6, $7) ON CONFLICT(content_id) DO UPDATE SET "
        "point = EXCLUDED.point, free_point = EXCLUDED.free_point, "
        "sale_flag = EXCLUDED.sale_flag, price = EXCLUDED.price, "
        "sort_order = EXCLUDED.sort_order, listed = EXCLUDED.listed",
        {product.contentId, product.point, product.freePoint, product.saleFlag ? 1 : 0,
         product.price, product.sortOrder, product.listed ? 1 : 0});
}

// Who registered the receipt or the store transaction, if anyone has.
std::optional<std::string> purchaseOwner(Connection& connection, const std::string& receipt,
                                         const std::string& transactionId) {
    // The receipt is looked up first, so its owner is the answer if receipt and transaction id
    // belong to different players. Without a transaction id the second lookup is skipped, since
    // such purchases put no row into purchase_transactions.
    Rows byReceipt = run(connection, "SELECT user_id FROM purchases WHERE receipt = $1", {receipt});
    if (!byReceipt.empty()) return byReceipt.text(0, 0);
    if (transactionId.empty()) return std::nullopt;
    Rows byTransaction =
        run(connection, "SELECT user_id FROM purchase_transactions WHERE transaction_id = $1",
            {transactionId});
    if (!byTransaction.empty()) return byTransaction.text(0, 0);
    return std::nullopt;
}

// Takes the rows by value: the texts are copied out and the result is freed when this returns.
std::optional<TakeOver> takeOverOf(Rows rows) {
    if (rows.empty()) return std::nullopt;
    return TakeOver{rows.text(0, 0), rows.text(0, 1), rows.text(0, 2), rows.text(0, 3),
                    rows.integer(0, 4)};
}

}  // namespace

// A connection goes back in whatever state it is, broken ones included; lease() repairs it for the
// next borrower. One connection returned can serve one waiter, so a single thread is woken.
PostgresStore::Lease::~Lease() {
    if (!store_) return;
    std::lock_guard lock(store_->mutex_);
    store_->idle_.push_back(connection_);
    store_->returned_.notify_one();
}

BackendStore::PoolStatus PostgresStore::poolStatus() {
    std::lock_guard lock(mutex_);
    PoolStatus status;
    status.connections = static_cast<int>(connections_.size());
    status.idle = static_cast<int>(idle_.size());
    return status;
}

namespace {

// An idle connection has nothing to read: the database wrote to it only to say that it closes it
// (a restart, an administrator's command), or the peer is gone. Such a connection would fail the
// next request sent on it, so it is replaced before anything is sent.
bool closedWhileIdle(const Connection& connection) {
    if (!connection.db || PQstatus(connection.db) != CONNECTION_OK) return true;
    pollfd idle{PQsocket(connection.db), POLLIN, 0};
    return ::poll(&idle, 1, 0) != 0;
}

}  // namespace

// Opens the connection with the store's settings; outside pipeline mode when it sets up the
// tables first.
bool PostgresStore::connect(Connection& connection, bool pipeline, std::string* error) {
    connection.drop();
    // A time-out the URL gives comes after this one and wins over it.
    const char* keys[] = {"connect_timeout", "dbname", nullptr};
    const char* values[] = {kConnectTimeoutSeconds, url_.c_str(), nullptr};
    connection.db = PQconnectdbParams(keys, values, 1);
    if (connection.db && PQstatus(connection.db) == CONNECTION_OK) {
        PGresult* set = PQexec(connection.db, kConnectionSettings);
        const bool ready = PQresultStatus(set) == PGRES_COMMAND_OK;
        PQclear(set);
        if (ready && (!pipeline || PQenterPipelineMode(connection.db))) return true;
    }
    // The URL may hold a password: the message names the database by its host only.
    if (error) {
        PGconn* db = connection.db;
        *error = std::string("cannot connect to the PostgreSQL database") +
                 (db && PQhost(db) ? std::string(" on ") + PQhost(db) : "") + ": " +
                 (db ? PQerrorMessage(db) : "out of memory");
        while (!error->empty() && (error->back() == '\n' || error->back() == ' '))
            error->pop_back();
    }
    connection.drop();
    return false;
}

PostgresStore::Lease PostgresStore::lease() {
    const auto deadline = Clock::now() + kRequestBudget;
    Connection* connection = nullptr;
    {
        std::unique_lock lock(mutex_);
        if (!returned_.wait_until(lock, deadline, [this] { return !idle_.empty(); }))
            throw StoreError("database connection: none of the pool's came free in time");
        connection = idle_.back();
        idle_.pop_back();
    }
    Lease leased(this, connection);
    connection->deadline = deadline;
    // A connection the database dropped (a restart, a network fault) is opened again; its
    // prepared statements went with it.
    if (closedWhileIdle(*connection)) {
        std::string error;
        if (!connect(*connection, true, &error)) throw StoreError(error);
    }
    return leased;
}

void PostgresStore::transact(const std::function<bool(Connection&)>& work) {
    for (int attempt = 1;; ++attempt) {
        {
            Lease leased = lease();
            Connection& connection = *leased;
            const auto began = Clock::now();
            bool committing = false;
            try {
                // BEGIN goes with the transaction's first statement.
                sendControl(connection, "BEGIN");
                const bool keep = work(connection);
                if (keep) {
                    const auto budget = std::chrono::duration_cast<std::chrono::milliseconds>(
                        connection.deadline - began);
                    send(connection, kCommitInTime, {static_cast<std::int64_t>(budget.count())});
                    sendControl(connection, "COMMIT");
                    committing = true;
                    finish(connection, connection.deadline + kCommitGrace);
                } else {
                    sendControl(connection, "ROLLBACK");
                    finish(connection, connection.deadline);
                }
                return;
            } catch (const DatabaseFault& fault) {
                const bool broken = connection.db == nullptr;
                if (!broken) {
                    try {
                        sendControl(connection, "ROLLBACK");
                        finish(connection, connection.deadline);
                    } catch (const StoreError&) {
                    }
                }
                // A connection that broke before its COMMIT was sent committed nothing, so the
                // transaction may run again on another, once and while the request has time for
                // a whole new budget before the game gives up; once the COMMIT was sent, only
                // its answer could tell.
                const bool again =
                    fault.retryable() || (broken && !committing && attempt == 1 &&
                                          Clock::now() - began < std::chrono::seconds(1));
                if (!again || attempt == kMaxAttempts) throw;
            } catch (...) {
                if (connection.db) {
                    try {
                        sendControl(connection, "ROLLBACK");
                        finish(connection, connection.deadline);
                    } catch (const StoreError&) {
                    }
                }
                throw;
            }
        }
        // The two sides of a deadlock would otherwise meet again at once; the connection is
        // back in the pool meanwhile.
        thread_local std::minstd_rand jitter(std::random_device{}());
        std::this_thread::sleep_for(std::chrono::milliseconds(1 + jitter() % (5 * attempt)));
    }
}

std::unique_ptr<PostgresStore> PostgresStore::open(const std::string& url, int stageCount,
                                                   std::string* error, int connectionCount) {
    std::unique_ptr<PostgresStore> store(new PostgresStore());
    store->url_ = url;
    if (connectionCount <= 0)
        connectionCount = static_cast<int>(std::max(4u, std::thread::hardware_concurrency()));
    // The first connection sets up the tables and says whether the database can be reached at
    // all; the others open when first needed.
    for (int i = 0; i < connectionCount; ++i) {
        store->connections_.push_back(std::make_unique<Connection>());
        store->idle_.push_back(store->connections_.back().get());
    }
    Connection& first = *store->connections_.front();
    try {
        if (!store->connect(first, false, error)) return nullptr;
        store->upgradeSchema(first, stageCount);
        if (!PQenterPipelineMode(first.db)) throw StoreError("database: no pipeline mode");
    } catch (const StoreError& fault) {
        if (error) *error = fault.what();
        return nullptr;
    }
    return store;
}

PostgresStore::~PostgresStore() {
    if (listener_.joinable()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(listenerWake_, &one, sizeof one);
        listener_.join();
    }
    if (listenerWake_ >= 0) ::close(listenerWake_);
}

void PostgresStore::upgradeSchema(Connection& connection, int stageCount) {
    auto inTransaction = [&connection](const std::function<void()>& work) {
        execute(connection, "BEGIN");
        try {
            execute(connection, kSchemaLock);
            work();
            execute(connection, "COMMIT");
        } catch (...) {
            PQclear(PQexec(connection.db, "ROLLBACK"));
            throw;
        }
    };
    // Each upgrade and the version it reaches are committed together.
    bool current = false;
    while (!current) {
        inTransaction([&] {
            execute(connection,
                    "CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
            Rows rows = run(connection, "SELECT COALESCE(MAX(version), 0) FROM schema_version");
            const std::int64_t version = rows.integer(0, 0);
            if (version > kSchemaVersion) {
                throw StoreError("the tables are of version " + std::to_string(version) +
                                 ", written by a newer server; this one knows up to version " +
                                 std::to_string(kSchemaVersion));
            }
            if (version == kSchemaVersion) {
                current = true;
                return;
            }
            execute(connection, kUpgrades[version]);
            run(connection, "DELETE FROM schema_version");
            run(connection, "INSERT INTO schema_version(version) VALUES($1)", {version + 1});
        });
    }
    inTransaction([&] {
        run(connection,
            "INSERT INTO rankings(id, name, description) SELECT $1::bigint + stage, "
            "'stage_normal' || stage, 'Stage ' || stage FROM generate_series(1, $2::int) stage "
            "ON CONFLICT DO NOTHING",
            {rankingIdOfStage(0), stageCount});
        execute(connection, kPointFunction);
        execute(connection, kChangeTriggers);
        Rows count = run(connection, "SELECT COUNT(*) FROM products");
        if (count.integer(0, 0) == 0) {
            for (const auto& product : defaultProducts()) writeProduct(connection, product);
        }
    });
}

Account PostgresStore::createAccount(const std::string& facebookId) {
    Account account;
    // Logging in takes nothing but the user id, so ids must be impossible to guess.
    account.id = crypto::randomHex(16);
    account.facebookId = facebookId;
    account.createdAt = account.lastSeenAt = now();
    Lease connection = lease();
    run(*connection,
        "INSERT INTO users(id, facebook_id, created_at, last_seen_at) VALUES($1, $2, $3, $4)",
        {account.id, facebookId, account.createdAt, account.lastSeenAt});
    // This process's friends' lists show the account even before its listener hears of it.
    if (!facebookId.empty()) forgetLink(facebookId);
    return account;
}

std::optional<Account> PostgresStore::findAccount(const std::string& userId) {
    Lease connection = lease();
    Rows rows = run(*connection, kSelectAccount, {userId});
    if (rows.empty()) return std::nullopt;
    Account account;
    account.id = rows.text(0, 0);
    account.facebookId = rows.text(0, 1);
    account.userName = rows.text(0, 2);
    account.country = rows.text(0, 3);
    account.balance.freePoint = rows.integer(0, 4);
    account.balance.paidPoint = rows.integer(0, 5);
    account.createdAt = rows.integer(0, 6);
    account.lastSeenAt = rows.integer(0, 7);
    return account;
}

bool PostgresStore::accountExists(const std::string& userId) {
    // Accounts are never removed, so an id once found stays valid in every process; this spares
    // a round trip to the score and progress requests, which need nothing else of the account.
    {
        std::shared_lock lock(usersMutex_);
        if (knownUsers_.count(userId)) return true;
    }
    if (!findAccount(userId)) return false;
    constexpr std::size_t kKnownUsers = 1 << 20;
    std::lock_guard lock(usersMutex_);
    if (knownUsers_.size() >= kKnownUsers) knownUsers_.clear();
    knownUsers_.insert(userId);
    return true;
}

std::optional<Account> PostgresStore::login(const std::string& userId, const std::string& country) {
    // findAccount() has already given its connection back when it returns, so the lease further
    // down is the only one this thread holds.
    auto account = findAccount(userId);
    if (!account) return std::nullopt;
    // Logins are the most frequent request; most change nothing worth a write.
    const std::int64_t seenAt = now();
    // With the last visit at second 1000 and the same country, a login at 1059 writes nothing and
    // one at 1060 does. A changed country is written at once.
    if (account->country != country || seenAt - account->lastSeenAt >= kSeenResolution) {
        Lease connection = lease();
        run(*connection, "UPDATE users SET last_seen_at = $1, country = $2 WHERE id = $3",
            {seenAt, country, userId});
        account->country = country;
        account->lastSeenAt = seenAt;
    }
    return account;
}

bool PostgresStore::updateProfile(const std::string& userId, const std::string& userName,
                                  const std::string& facebookId) {
    bool changed = false;
    {
        Lease connection = lease();
        changed = run(*connection,
                      "UPDATE users SET user_name = $1, facebook_id = $2, last_seen_at = $3 "
                      "WHERE id = $4",
                      {userName, facebookId, now(), userId})
                      .changed() > 0;
    }
    // The id the account leaves is not known here: this process forgets every link at once
    // rather than wait for its listener (a rare request).
    forget(Forget::EveryLink);
    return changed;
}

std::optional<Balance> PostgresStore::initPoints(const std::string& userId, std::int64_t paidPoint,
                                                 std::int64_t freePoint) {
    std::optional<Balance> result;
    transact([&](Connection& connection) {
        // Cleared first because the transaction may run again, and a result left from an undone
        // attempt must not be returned.
        result.reset();
        if (!lockBalance(connection, userId)) return false;
        // Sets the balance outright instead of adding to it, capping each part at kMaxPoint. The
        // ledger line keeps the requested amounts in its detail text and the capped ones in its
        // columns.
        const Balance balance{std::min(freePoint, kMaxPoint), std::min(paidPoint, kMaxPoint)};
        writeBalance(connection, userId, balance);
        recordLedger(
            connection, userId, "init",
            "point=" + std::to_string(paidPoint) + " free_point=" + std::to_string(freePoint),
            balance);
        result = balance;
        return true;
    });
    return result;
}

std::optional<Balance> PostgresStore::applyPointHistory(const std::string& userId,
                                                        const std::vector<std::int64_t>& changes,
                                                        const std::string& text) {
    std::string list = "{";
    for (std::int64_t change : changes) {
        if (list.size() > 1) list += ',';
        list += std::to_string(change);
    }
    list += '}';
    std::optional<Balance> result;
    // The most frequent write of the game: one statement (kApplyPoints) does the work of three
    // in the transaction, which commits in the second round trip only once the first was answered
    // in time.
    transact([&](Connection& connection) {
        Rows rows = run(connection, kApplyPoints, {userId, list, text, now(), kMaxPoint});
        result.reset();
        if (rows.empty()) return false;
        result = Balance{rows.integer(0, 0), rows.integer(0, 1)};
        return true;
    });
    return result;
}

std::vector<Product> PostgresStore::products() {
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(keptMutex_);
        startListening();
        if (listening_ && products_) return *products_;
        generation = keptGeneration_;
    }
    Lease connection = lease();
    Rows rows = run(*connection,
                    "SELECT content_id, point, free_point, sale_flag, price, sort_order, listed "
                    "FROM products ORDER BY sort_order, content_id");
    std::vector<Product> list;
    for (int i = 0; i < rows.size(); ++i) {
        list.push_back({rows.text(i, 0), rows.integer(i, 1), rows.integer(i, 2),
                        rows.integer(i, 3) == 1, rows.text(i, 4), rows.integer(i, 5),
                        rows.integer(i, 6) == 1});
    }
    std::lock_guard lock(keptMutex_);
    if (listening_ && keptGeneration_ == generation) products_ = list;
    return list;
}

std::unordered_map<std::string, std::vector<PostgresStore::LinkedAccount>>
PostgresStore::linkedAccounts(const std::vector<std::string>& facebookIds) {
    std::unordered_map<std::string, std::vector<LinkedAccount>> found;
    std::vector<std::string> unknown;
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(keptMutex_);
        startListening();
        for (const auto& facebookId : facebookIds) {
            if (facebookId.empty() || found.count(facebookId)) continue;
            const auto kept = listening_ ? links_.find(facebookId) : links_.end();
            if (kept != links_.end())
                found.emplace(facebookId, kept->second);
            else
                unknown.push_back(facebookId);
        }
        generation = keptGeneration_;
    }
    if (unknown.empty()) return found;
    Lease connection = lease();
    Rows rows = run(*connection,
                    "SELECT x.* FROM unnest($1::text[]) f(fb) CROSS JOIN LATERAL (SELECT "
                    "u.facebook_id, u.id, u.user_name FROM users u WHERE u.facebook_id = f.fb "
                    "OFFSET 0) x",
                    {textArray(unknown)});
    std::unordered_map<std::string, std::vector<LinkedAccount>> read;
    for (const auto& facebookId : unknown) read[facebookId];
    for (int i = 0; i < rows.size(); ++i)
        read[rows.text(i, 0)].push_back({rows.text(i, 1), rows.text(i, 2)});
    std::lock_guard lock(keptMutex_);
    const bool keep = listening_ && keptGeneration_ == generation;
    if (keep && links_.size() + read.size() > kKeptLinks) links_.clear();
    for (auto& [facebookId, accounts] : read) {
        if (keep) links_[facebookId] = accounts;
        found.emplace(facebookId, std::move(accounts));
    }
    return found;
}

void PostgresStore::forget(Forget what) {
    std::lock_guard lock(keptMutex_);
    if (what != Forget::EveryLink) products_.reset();
    if (what != Forget::Products) links_.clear();
    ++keptGeneration_;
}

void PostgresStore::forgetLink(const std::string& facebookId) {
    std::lock_guard lock(keptMutex_);
    links_.erase(facebookId);
    ++keptGeneration_;
}

void PostgresStore::startListening() {
    // Started by the first read that could be kept: a process that never reads these (most of
    // the operator's commands) opens no connection for it.
    if (listener_.joinable() || listenerWake_ >= 0) return;
    listenerWake_ = ::eventfd(0, EFD_CLOEXEC);
    if (listenerWake_ >= 0) listener_ = std::thread([this] { listen(); });
}

void PostgresStore::listen() {
    // A database host that vanishes without closing the connection is noticed within seconds.
    const char* keys[] = {"connect_timeout",
                          "keepalives_idle",
                          "keepalives_interval",
                          "keepalives_count",
                          "tcp_user_timeout",
                          "dbname",
                          nullptr};
    const char* values[] = {kConnectTimeoutSeconds, "2", "1", "2", "3000", url_.c_str(), nullptr};
    const std::string command =
        std::string("LISTEN ") + kProductsChannel + "; LISTEN " + kLinksChannel;
    for (;;) {
        PGconn* db = PQconnectdbParams(keys, values, 1);
        bool listening = false;
        if (db && PQstatus(db) == CONNECTION_OK) {
            PGresult* result = PQexec(db, command.c_str());
            listening = PQresultStatus(result) == PGRES_COMMAND_OK;
            PQclear(result);
        }
        if (listening) {
            // Changes made while nobody listened were not told: what was kept goes.
            std::lock_guard lock(keptMutex_);
            listening_ = true;
            products_.reset();
            links_.clear();
            ++keptGeneration_;
        }
        bool stop = false;
        while (listening && !stop) {
            pollfd wait[2] = {{PQsocket(db), POLLIN, 0}, {listenerWake_, POLLIN, 0}};
            if (::poll(wait, 2, -1) < 0 && errno != EINTR) break;
            if (wait[1].revents) stop = true;
            if (!wait[0].revents) continue;
            if (!PQconsumeInput(db) || PQstatus(db) != CONNECTION_OK) break;
            while (PGnotify* notice = PQnotifies(db)) {
                const std::string channel = notice->relname;
                const std::string facebookId = notice->extra ? notice->extra : "";
                PQfreemem(notice);
                if (channel == kProductsChannel)
                    forget(Forget::Products);
                else if (facebookId.empty())
                    forget(Forget::EveryLink);
                else
                    forgetLink(facebookId);
            }
        }
        {
            std::lock_guard lock(keptMutex_);
            listening_ = false;
        }
        forget(Forget::Everything);
        if (db) PQfinish(db);
        // Until the database can be reached again every request reads for itself.
        pollfd wake{listenerWake_, POLLIN, 0};
        if (stop || ::poll(&wake, 1, listening ? 0 : 500) > 0) return;
    }
}

void PostgresStore::putProduct(const Product& product) {
    {
        Lease connection = lease();
        writeProduct(*connection, product);
    }
    // This process's next read shows the change even before its listener hears of it.
    forget(Forget::Products);
}

// Credits a purchase at most once per receipt and, if given, per store transaction id. The row
// lock puts purchases of one player in turn; the primary keys of the two purchase tables decide
// between different players or processes.
PurchaseOutcome PostgresStore::registerPurchase(const std::string& userId,
                                                const std::string& contentId,
                                                const std::string& receipt,
                                                const std::string& transactionId,
                                                Balance* balanceOut) {
    PurchaseOutcome outcome = PurchaseOutcome::UnknownUser;
    auto ownerOutcome = [&userId](const std::string& owner) {
        return owner == userId ? PurchaseOutcome::AlreadyRegistered
                               : PurchaseOutcome::ForeignTransaction;
    };
    transact([&](Connection& connection) {
        auto balance = lockBalance(connection, userId);
        if (!balance) {
            outcome = PurchaseOutcome::UnknownUser;
            return false;
        }
        // A quick answer for a receipt sent again; the unique keys below decide a race.
        if (auto owner = purchaseOwner(connection, receipt, transactionId)) {
            outcome = ownerOutcome(*owner);
            return false;
        }
        // Looked up after the owner check, so sending an old receipt again is recognised even if
        // its product has since left the shop.
        Rows product =
            run(connection, "SELECT point, free_point FROM products WHERE content_id = $1",
                {contentId});
        if (product.empty()) {
            outcome = PurchaseOutcome::UnknownProduct;
            return false;
        }
        const std::int64_t point = product.integer(0, 0);
        const std::int64_t freePoint = product.integer(0, 1);
        // When another process registers the same receipt at this moment, this insert waits for
        // it and then inserts nothing: only one of the two ever credits.
        Rows inserted = run(connection,
                            "INSERT INTO purchases(receipt, user_id, content_id, point, "
                            "free_point, created_at) VALUES($1, $2, $3, $4, $5, $6) "
                            "ON CONFLICT (receipt) DO NOTHING RETURNING receipt",
                            {receipt, userId, contentId, point, freePoint, now()});
        bool claimed = !inserted.empty();
        // The receipt is claimed first, then the transaction id. Both inserts report success
        // through RETURNING, which gives no row when the key was already taken.
        if (claimed && !transactionId.empty()) {
            claimed = !run(connection,
                           "INSERT INTO purchase_transactions(transaction_id, user_id, receipt) "
                           "VALUES($1, $2, $3) ON CONFLICT (transaction_id) DO NOTHING "
                           "RETURNING transaction_id",
                           {transactionId, userId, receipt})
                           .empty();
        }
        if (!claimed) {
            // Each statement sees what was committed before it began, so the winner shows now.
            const auto owner = purchaseOwner(connection, receipt, transactionId);
            outcome = ownerOutcome(owner.value_or(std::string()));
            // Undoes the whole transaction, including a receipt row that went in before the
            // transaction id turned out to be taken.
            return false;
        }
        balance->gainPaid(point);
        balance->gainFree(freePoint);
        writeBalance(connection, userId, *balance);
        recordLedger(connection, userId, "purchase", contentId, *balance);
        // Null means the caller does not want the balance. It is set before the commit, so it has
        // a meaning only together with Registered.
        if (balanceOut) *balanceOut = *balance;
        outcome = PurchaseOutcome::Registered;
        return true;
    });
    return outcome;
}

std::int64_t PostgresStore::grantPresent(const std::string& userId, std::int64_t freePoint,
                                         std::int64_t point, const std::string& message) {
    Lease connection = lease();
    // The id comes from the table's sequence and is returned by the insert itself. received_at is
    // left at its default of 0, which marks the present as waiting.
    Rows rows = run(*connection,
                    "INSERT INTO presents(user_id, free_point, point, message, created_at) "
                    "VALUES($1, $2, $3, $4, $5) RETURNING id",
                    {userId, freePoint, point, message, now()});
    return rows.integer(0, 0);
}

std::vector<Present> PostgresStore::presents(const std::string& userId, bool waitingOnly) {
    Lease connection = lease();
    // The two texts are separate literals, so each gets its own prepared statement. Ids grow as
    // presents are added, so sorting by them lists older ones first.
    Rows rows =
        run(*connection,
            waitingOnly
                ? "SELECT id, free_point, point, message, created_at, received_at FROM presents "
                  "WHERE user_id = $1 AND received_at = 0 ORDER BY id"
                : "SELECT id, free_point, point, message, created_at, received_at FROM presents "
                  "WHERE user_id = $1 ORDER BY id",
            {userId});
    std::vector<Present> list;
    for (int i = 0; i < rows.size(); ++i) {
        list.push_back({rows.integer(i, 0), rows.integer(i, 1), rows.integer(i, 2), rows.text(i, 3),
                        rows.integer(i, 4), rows.integer(i, 5)});
    }
    return list;
}

// Takes all the listed presents or none. An id that is unknown, belongs to someone else or was
// already received undoes the marks and ledger lines of those before it. The same goes for a
// repeated id: in {7, 7} the second update finds present 7 already marked.
PresentOutcome PostgresStore::receivePresents(const std::string& userId,
                                              const std::vector<std::int64_t>& presentIds,
                                              Balance* balanceOut) {
    PresentOutcome outcome = PresentOutcome::UnknownUser;
    transact([&](Connection& connection) {
        auto balance = lockBalance(connection, userId);
        if (!balance) {
            outcome = PresentOutcome::UnknownUser;
            return false;
        }
        const std::int64_t receivedAt = now();
        for (std::int64_t presentId : presentIds) {
            // Marking and reading in one statement: of two receipts of one present at once,
            // the second finds it no longer waiting.
            Rows marked = run(connection,
                              "UPDATE presents SET received_at = $1 WHERE id = $2 AND "
                              "user_id = $3 AND received_at = 0 RETURNING free_point, point",
                              {receivedAt, presentId, userId});
            if (marked.empty()) {
                outcome = PresentOutcome::NotWaiting;
                return false;
            }
            balance->gainFree(marked.integer(0, 0));
            balance->gainPaid(marked.integer(0, 1));
            // One ledger line per present, each with the running balance up to that point, while
            // the player's row is written once after the loop.
            recordLedger(connection, userId, "present", std::to_string(presentId), *balance);
        }
        writeBalance(connection, userId, *balance);
        if (balanceOut) *balanceOut = *balance;
        outcome = PresentOutcome::Received;
        return true;
    });
    return outcome;
}

std::vector<Ranking> PostgresStore::rankings() {
    Lease connection = lease();
    Rows rows = run(*connection, "SELECT id, name, description FROM rankings ORDER BY id");
    std::vector<Ranking> list;
    for (int i = 0; i < rows.size(); ++i)
        list.push_back({rows.integer(i, 0), rows.text(i, 1), rows.text(i, 2)});
    return list;
}

std::optional<Ranking> PostgresStore::ranking(std::int64_t rankingId) {
    // A board, once made, is never changed or removed by any process: one found is kept, which
    // spares a round trip to most score and board requests.
    {
        std::shared_lock lock(rankingsMutex_);
        const auto known = knownRankings_.find(rankingId);
        if (known != knownRankings_.end()) return known->second;
    }
    Lease connection = lease();
    Rows rows =
        run(*connection, "SELECT id, name, description FROM rankings WHERE id = $1", {rankingId});
    if (rows.empty()) return std::nullopt;
    const Ranking ranking{rows.integer(0, 0), rows.text(0, 1), rows.text(0, 2)};
    std::lock_guard lock(rankingsMutex_);
    knownRankings_.emplace(rankingId, ranking);
    return ranking;
}

std::int64_t PostgresStore::registerScore(std::int64_t rankingId, const std::string& userId,
                                          std::int64_t score) {
    Lease connection = lease();
    // One round trip: the kept score, and the new one written only when it is better (most
    // scores sent are not a new best on the server, and then nothing is written at all).
    Rows rows = run(*connection,
                    "WITH kept AS (SELECT score FROM scores WHERE ranking_id = $1 AND "
                    "user_id = $2), put AS (INSERT INTO scores(ranking_id, user_id, score, "
                    "updated_at) SELECT $1::bigint, $2, $3::bigint, $4::bigint WHERE NOT EXISTS "
                    "(SELECT 1 FROM kept WHERE score >= $3::bigint) ON CONFLICT(ranking_id, "
                    "user_id) DO UPDATE SET score = EXCLUDED.score, updated_at = "
                    "EXCLUDED.updated_at WHERE EXCLUDED.score > scores.score RETURNING score) "
                    "SELECT (SELECT score FROM put), (SELECT score FROM kept)",
                    {rankingId, userId, score, now()});
    if (!rows.null(0, 0)) return rows.integer(0, 0);
    if (!rows.null(0, 1) && rows.integer(0, 1) >= score) return rows.integer(0, 1);
    // Another process wrote a better score for the player since the statement began.
    return run(*connection, kSelectScore, {rankingId, userId}).integer(0, 0);
}

std::vector<ScoreRow> PostgresStore::scorePage(std::int64_t rankingId, std::int64_t offset,
                                               std::int64_t limit) {
    Lease connection = lease();
    // RANK() is computed over the whole board before LIMIT cuts the page, so later pages carry
    // true ranks. Scores 900, 900, 800 rank 1, 1, 3; within a tie the earlier score is listed
    // first.
    Rows rows = run(*connection,
                    "SELECT u.id, u.user_name, u.facebook_id, s.score, s.updated_at, "
                    "RANK() OVER (ORDER BY s.score DESC) FROM scores s JOIN users u ON u.id = "
                    "s.user_id WHERE s.ranking_id = $1 ORDER BY s.score DESC, s.updated_at, u.id "
                    "LIMIT $2 OFFSET $3",
                    {rankingId, limit, offset});
    std::vector<ScoreRow> list;
    for (int i = 0; i < rows.size(); ++i) {
        list.push_back({rows.text(i, 0), rows.text(i, 1), rows.text(i, 2), rows.integer(i, 3),
                        rows.integer(i, 4), rows.integer(i, 5)});
    }
    return list;
}

std::optional<ScoreRow> PostgresStore::scoreOf(std::int64_t rankingId, const std::string& userId) {
    Lease connection = lease();
    // The rank is the number of strictly better scores plus one, which agrees with RANK() in
    // scorePage(): for 900, 900, 800 it gives 1, 1 and 3.
    Rows rows = run(*connection,
                    "SELECT u.id, u.user_name, u.facebook_id, s.score, s.updated_at, "
                    "(SELECT COUNT(*) FROM scores o WHERE o.ranking_id = s.ranking_id AND "
                    "o.score > s.score) + 1 FROM scores s JOIN users u ON u.id = s.user_id WHERE "
                    "s.ranking_id = $1 AND s.user_id = $2",
                    {rankingId, userId});
    if (rows.empty()) return std::nullopt;
    return ScoreRow{rows.text(0, 0),    rows.text(0, 1),    rows.text(0, 2),
                    rows.integer(0, 3), rows.integer(0, 4), rows.integer(0, 5)};
}

// The friends' lists: the accounts linked to the friends' Facebook ids are mostly kept (see
// linkedAccounts), and their rows on the board or stage are looked up by key, one subquery per
// account that the planner may not merge into a join (OFFSET 0), so the cost follows the number
// of friends, never the size of the tables (as a join, the planner read the whole board or stage
// and matched the friends against it). Rows are ordered and freed of repeats here.
std::vector<ScoreRow> PostgresStore::scoresOfCircle(std::int64_t rankingId,
                                                    const std::string& userId,
                                                    const std::vector<std::string>& facebookIds) {
    std::unordered_map<std::string, std::pair<std::string, std::string>> friends;  // id: name, fb
    for (auto& [facebookId, accounts] : linkedAccounts(facebookIds))
        for (auto& account : accounts)
            friends.emplace(account.id, std::make_pair(account.userName, facebookId));
    std::vector<std::string> ids;
    for (const auto& [id, named] : friends)
        if (id != userId) ids.push_back(id);
    // The player's own row comes with the account's name as it is now.
    Lease connection = lease();
    Rows rows = run(*connection,
                    "SELECT u.id, u.user_name, u.facebook_id, s.score, s.updated_at FROM users u "
                    "JOIN scores s ON s.ranking_id = $1 AND s.user_id = u.id WHERE u.id = $2 "
                    "UNION ALL SELECT x.user_id, NULL, NULL, x.score, x.updated_at FROM "
                    "unnest($3::text[]) f(id) CROSS JOIN LATERAL (SELECT s.user_id, s.score, "
                    "s.updated_at FROM scores s WHERE s.ranking_id = $1 AND s.user_id = f.id "
                    "OFFSET 0) x",
                    {rankingId, userId, textArray(ids)});
    std::vector<ScoreRow> list;
    for (int i = 0; i < rows.size(); ++i) {
        ScoreRow row{rows.text(i, 0),    rows.text(i, 1),    rows.text(i, 2),
                     rows.integer(i, 3), rows.integer(i, 4), 0};
        if (rows.null(i, 1)) {
            const auto& [userName, facebookId] = friends.at(row.userId);
            row.userName = userName;
            row.facebookId = facebookId;
        }
        list.push_back(std::move(row));
    }
    return list;
}

std::vector<std::pair<std::int64_t, std::int64_t>> PostgresStore::bestScores(
    const std::string& userId) {
    Lease connection = lease();
    Rows rows = run(*connection,
                    "SELECT ranking_id, score FROM scores WHERE user_id = $1 ORDER BY ranking_id",
                    {userId});
    std::vector<std::pair<std::int64_t, std::int64_t>> list;
    for (int i = 0; i < rows.size(); ++i) list.emplace_back(rows.integer(i, 0), rows.integer(i, 1));
    return list;
}

bool PostgresStore::setProgress(const std::string& userId, const std::string& stage,
                                std::int64_t progress) {
    Lease connection = lease();
    // A row that would stay as it is (the same stage again within the second) is not written,
    // nor even locked, which a conflicting insert does to its row whether it updates it or not:
    // the request then only reads, and waits for no commit to reach the disk.
    run(*connection,
        "INSERT INTO progress(stage, user_id, progress, updated_at) SELECT $1, $2, $3::bigint, "
        "$4::bigint WHERE NOT EXISTS (SELECT 1 FROM progress WHERE stage = $1 AND user_id = $2 "
        "AND progress >= $3::bigint AND updated_at >= $4::bigint) ON CONFLICT(stage, user_id) DO "
        "UPDATE SET progress = GREATEST(progress.progress, EXCLUDED.progress), updated_at = "
        "EXCLUDED.updated_at WHERE EXCLUDED.progress > progress.progress OR EXCLUDED.updated_at > "
        "progress.updated_at",
        {stage, userId, progress, now()});
    return true;
}

std::vector<ProgressRow> PostgresStore::progressOf(const std::string& stage,
                                                   const std::vector<std::string>& facebookIds) {
    std::unordered_map<std::string, std::pair<std::string, std::string>> friends;  // id: name, fb
    for (auto& [facebookId, accounts] : linkedAccounts(facebookIds))
        for (auto& account : accounts)
            friends.emplace(account.id, std::make_pair(account.userName, facebookId));
    std::vector<ProgressRow> list;
    if (friends.empty()) return list;
    std::vector<std::string> ids;
    for (const auto& [id, named] : friends) ids.push_back(id);
    Lease connection = lease();
    Rows rows = run(*connection,
                    "SELECT x.* FROM unnest($2::text[]) f(id) CROSS JOIN LATERAL (SELECT "
                    "p.user_id, p.progress, p.updated_at FROM progress p WHERE p.stage = $1 AND "
                    "p.user_id = f.id OFFSET 0) x",
                    {stage, textArray(ids)});
    for (int i = 0; i < rows.size(); ++i) {
        const std::string id = rows.text(i, 0);
        const auto& [userName, facebookId] = friends.at(id);
        list.push_back({id, userName, facebookId, rows.integer(i, 1), rows.integer(i, 2)});
    }
    std::sort(list.begin(), list.end(), [](const ProgressRow& a, const ProgressRow& b) {
        return a.progress != b.progress ? a.progress < b.progress : a.facebookId < b.facebookId;
    });
    return list;
}

std::vector<StageProgress> PostgresStore::allProgress(const std::string& userId) {
    Lease connection = lease();
    Rows rows =
        run(*connection,
            "SELECT stage, progress, updated_at FROM progress WHERE user_id = $1 ORDER BY stage",
            {userId});
    std::vector<StageProgress> list;
    for (int i = 0; i < rows.size(); ++i)
        list.push_back({rows.text(i, 0), rows.integer(i, 1), rows.integer(i, 2)});
    return list;
}

std::vector<std::string> PostgresStore::neighbourhood(const std::string& stage,
                                                      const std::string& userId,
                                                      std::int64_t minProgress,
                                                      std::int64_t maxProgress,
                                                      std::int64_t limit) {
    Lease connection = lease();
    // Both progress bounds are inclusive. Accounts sharing a facebook_id are grouped into one
    // entry with their latest time, and the player is excluded by account and by facebook_id.
    // COALESCE matters for an unknown player: comparing with NULL would drop every row.
    Rows rows = run(*connection,
                    "SELECT u.facebook_id FROM progress p JOIN users u ON u.id = p.user_id WHERE "
                    "p.stage = $1 AND p.progress BETWEEN $2 AND $3 AND u.facebook_id <> '' AND "
                    "u.id <> $4 AND u.facebook_id <> COALESCE((SELECT facebook_id FROM users "
                    "WHERE id = $4), '') GROUP BY u.facebook_id ORDER BY MAX(p.updated_at) DESC, "
                    "u.facebook_id LIMIT $5",
                    {stage, minProgress, maxProgress, userId, limit});
    std::vector<std::string> ids;
    for (int i = 0; i < rows.size(); ++i) ids.push_back(rows.text(i, 0));
    return ids;
}

void PostgresStore::putTakeOver(const TakeOver& takeOver) {
    transact([&](Connection& connection) {
        // Two new codes for one player at once take turns on the player's row, so the player
        // ends with one of them rather than a refused second insert.
        lockBalance(connection, takeOver.userId);
        send(connection, "DELETE FROM takeovers WHERE user_id = $1", {takeOver.userId});
        send(connection,
             "INSERT INTO takeovers(code, user_id, salt, password_hash, failures, created_at) "
             "VALUES($1, $2, $3, $4, 0, $5)",
             {takeOver.code, takeOver.userId, takeOver.salt, takeOver.passwordHash, now()});
        return true;
    });
}

std::optional<TakeOver> PostgresStore::takeOverOfUser(const std::string& userId) {
    Lease connection = lease();
    return takeOverOf(run(*connection, kSelectTakeOverOfUser, {userId}));
}

std::optional<TakeOver> PostgresStore::takeOverByCode(const std::string& code) {
    Lease connection = lease();
    return takeOverOf(run(*connection, kSelectTakeOverByCode, {code}));
}

void PostgresStore::countTakeOverFailure(const std::string& code, std::int64_t maxFailures) {
    transact([&](Connection& connection) {
        // Each count is one atomic increment, so failures counted by several processes at once
        // all count; the code goes once the count reaches the limit.
        send(connection, "UPDATE takeovers SET failures = failures + 1 WHERE code = $1", {code});
        send(connection, "DELETE FROM takeovers WHERE code = $1 AND failures >= $2",
             {code, maxFailures});
        return true;
    });
}

bool PostgresStore::deleteTakeOver(const std::string& code, const std::string& userId) {
    Lease connection = lease();
    // Both the code and the player must match, so false can mean that the code is gone or that it
    // belongs to someone else.
    return run(*connection, "DELETE FROM takeovers WHERE code = $1 AND user_id = $2",
               {code, userId})
               .changed() > 0;
}

bool PostgresStore::completeTakeOver(const std::string& code) {
    Lease connection = lease();
    // Of two take-overs with one code at once, only the one whose delete removed it succeeds.
    return run(*connection, "DELETE FROM takeovers WHERE code = $1", {code}).changed() > 0;
}

std::vector<LedgerEntry> PostgresStore::ledger(const std::string& userId, int limit) {
    Lease connection = lease();
    Rows rows = run(*connection,
                    "SELECT source, detail, free_point, paid_point, created_at FROM point_ledger "
                    "WHERE user_id = $1 ORDER BY id DESC LIMIT $2",
                    {userId, limit});
    std::vector<LedgerEntry> list;
    // The query picks the newest entries, and reading them backwards returns them oldest first: of
    // ids 1 to 5 with a limit of 3 it fetches 5, 4, 3 and returns 3, 4, 5.
    for (int i = rows.size() - 1; i >= 0; --i) {
        list.push_back({rows.text(i, 0),
                        rows.text(i, 1),
                        {rows.integer(i, 2), rows.integer(i, 3)},
                        rows.integer(i, 4)});
    }
    return list;
}

std::vector<Purchase> PostgresStore::purchases(const std::string& userId) {
    Lease connection = lease();
    // The points come from the purchase row, which holds what was credited at the time, so a later
    // change of the product does not alter this list.
    Rows rows = run(*connection,
                    "SELECT receipt, content_id, point, free_point, created_at FROM purchases "
                    "WHERE user_id = $1 ORDER BY created_at, receipt",
                    {userId});
    std::vector<Purchase> list;
    for (int i = 0; i < rows.size(); ++i) {
        list.push_back({rows.text(i, 0), rows.text(i, 1), rows.integer(i, 2), rows.integer(i, 3),
                        rows.integer(i, 4)});
    }
    return list;
}

}  // namespace server
