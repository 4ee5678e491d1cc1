/*
 * Answers Graph-style requests for test accounts and the requests of a small store, both from one
 * SQLite database beside the backend's product list. A handler gathers query and form parameters,
 * picks a branch by path and method, and returns JSON; a std::exception on the way becomes a 500
 * reply. Graph clients first fetch a token, which is kept as a hash and looked up again for "me"
 * and "me/friends". A purchase is signed and recorded by sell, and "restore" reads those records
 * back. One mutex guards the connection: accountOfToken expects the caller to hold it, while sell
 * takes it itself.
 */
#include "DesktopServices.h"

#include <picojson.h>
#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <ctime>
#include <stdexcept>

#include "BackendApi.h"
#include "ServerCrypto.h"
#include "StoreReceipt.h"

namespace server {
namespace {

// Runs at each open, and IF NOT EXISTS leaves existing tables and their rows alone. A friendship
// is two rows, one for each direction, so a person's friends are found by account_id alone. A NULL
// picture means the account has none.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS fb_accounts (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  picture BLOB,
  created_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS fb_friends (
  account_id TEXT NOT NULL,
  friend_id TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  PRIMARY KEY (account_id, friend_id));
CREATE TABLE IF NOT EXISTS fb_tokens (
  token_hash TEXT PRIMARY KEY,
  account_id TEXT NOT NULL,
  created_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS store_sales (
  transaction_id TEXT PRIMARY KEY,
  account TEXT NOT NULL,
  product_id TEXT NOT NULL,
  receipt TEXT NOT NULL,
  created_at INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS store_sales_by_account ON store_sales(account);
)sql";

// The refusal texts in addTestAccount and handleGraph spell these limits out as words, so a
// changed number needs its message changed too. Lengths are counted in bytes, not in characters.
constexpr std::size_t kMaxNameLength = 64;
constexpr std::size_t kMaxIdLength = 32;
constexpr std::size_t kMaxAccountLength = 64;
constexpr int kDefaultFriendLimit = 25;
constexpr int kMaxFriendLimit = 5000;

std::int64_t now() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

ServiceReply json(int status, const picojson::value& value) {
    ServiceReply reply;
    reply.status = status;
    reply.body = value.serialize();
    return reply;
}

// Graph errors carry their reason in "message", as the game reads them.
ServiceReply graphError(int status, const std::string& message, int code = 100) {
    picojson::object error;
    error["message"] = picojson::value(message);
    // Code 190 goes with a token that is not accepted and gets its own type; the default 100 and
    // other codes share the second type.
    error["type"] = picojson::value(code == 190 ? "OAuthException" : "GraphMethodException");
    error["code"] = picojson::value(static_cast<double>(code));
    ServiceReply reply = json(status, picojson::value(error));
    // The reason is kept twice, inside the JSON body and as plain text in fault, so code that
    // holds the reply need not parse the body for it.
    reply.fault = message;
    return reply;
}

ServiceReply storeError(int status, const std::string& message) {
    picojson::object error;
    error["message"] = picojson::value(message);
    ServiceReply reply = json(status, picojson::value(error));
    reply.fault = message;
    return reply;
}

// Goes by the leading bytes alone and does not decode the image. handleGraph relies on this check
// when it later tells PNG from JPEG by the first byte.
bool isPicture(const std::string& bytes) {
    static const std::string png("\x89PNG\r\n\x1a\n", 8);
    if (bytes.size() > 8 && bytes.compare(0, 8, png) == 0) return true;
    // The casts matter where char is signed: the byte 0xFF would then be -1 and not equal 0xFF.
    return bytes.size() > 3 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
           static_cast<unsigned char>(bytes[1]) == 0xD8;
}

// A leading zero is refused, so "123" passes and "0123" does not. Ids are compared as text, and
// this leaves one spelling for each number.
bool isNumericId(const std::string& id) {
    return !id.empty() && id.size() <= kMaxIdLength && id[0] != '0' &&
           std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The Host header echoed into picture addresses; anything but a plain host and port is ignored.
std::string safeHost(const std::string& host) {
    if (host.empty() || host.size() > 255) return "127.0.0.1";
    for (const char c : host) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '.' || c == ':' || c == '-' || c == '[' ||
                           c == ']';
        if (!plain) return "127.0.0.1";
    }
    return host;
}

// The top-level names of a Graph "fields" text: "id,first_name,picture.type(small)" gives id,
// first_name and picture.
std::vector<std::string> fieldNames(const std::string& text) {
    std::vector<std::string> names;
    std::string current;
    int depth = 0;
    bool inModifier = false;
    auto finish = [&] {
        if (!current.empty()) names.push_back(current);
        current.clear();
        inModifier = false;
    };
    // For "picture.type(small),name" the letters gather in current until the dot sets inModifier,
    // so "type" is skipped. The bracket raises depth, which hides "small" and would hide a comma
    // inside it too. Back at depth 0, the comma stores "picture" and resets the state for "name".
    for (const char c : text) {
        if (c == '(' || c == '{') ++depth;
        // Held at zero, because a stray closing bracket would otherwise make depth negative and
        // commas would stop separating names.
        if (c == ')' || c == '}') depth = std::max(0, depth - 1);
        if (depth == 0 && c == ',') {
            finish();
            continue;
        }
        if (depth > 0 || c == '(' || c == ')' || c == '{' || c == '}') continue;
        if (c == '.') inModifier = true;
        if (!inModifier && c != ' ') current += c;
    }
    // The last name has no comma after it, so it is stored here. Empty names are dropped:
    // "id,,name" gives two names and an empty text gives none.
    finish();
    return names;
}

std::string firstName(const std::string& name) {
    const std::size_t space = name.find(' ');
    return space == std::string::npos ? name : name.substr(0, space);
}

}  // namespace

// One prepared statement on the services database; values are bound, never pasted into SQL.
class DesktopServices::Query {
public:
    Query(sqlite3* db, const char* sql) : db_(db) {
        // When this throws, the destructor does not run, but nothing leaks: SQLite leaves the
        // statement null if it cannot prepare it.
        if (sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr) != SQLITE_OK) fault();
    }
    ~Query() { sqlite3_finalize(statement_); }
    Query& bind(int index, const std::string& text) {
        // SQLITE_TRANSIENT makes SQLite take its own copy, so callers may bind temporaries such as
        // a fresh hash or a substr that are gone before step runs. Bind indexes count from 1,
        // result columns from 0.
        sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT);
        return *this;
    }
    Query& bind(int index, std::int64_t number) {
        sqlite3_bind_int64(statement_, index, number);
        return *this;
    }
    Query& bindBlob(int index, const std::string& bytes) {
        // No bytes are stored as NULL and not as an empty blob; the "picture IS NOT NULL" queries
        // and isNull depend on that.
        if (bytes.empty()) {
            sqlite3_bind_null(statement_, index);
        } else {
            sqlite3_bind_blob(statement_, index, bytes.data(), static_cast<int>(bytes.size()),
                              SQLITE_TRANSIENT);
        }
        return *this;
    }
    // True means a row is ready to read and false means there are no more. Other results, such as
    // a database still locked after the busy timeout, throw.
    bool step() {
        const int result = sqlite3_step(statement_);
        if (result == SQLITE_ROW) return true;
        if (result == SQLITE_DONE) return false;
        fault();
    }
    // False when a unique key refused the row.
    bool insert() {
        // Steps once, which suits statements that yield no rows, so the token DELETE uses it as
        // well. A refused row is a return value and not an exception, which lets addTestAccount
        // try another id. With INSERT OR IGNORE a duplicate counts as done and gives true.
        const int result = sqlite3_step(statement_);
        if (result == SQLITE_DONE) return true;
        if (result == SQLITE_CONSTRAINT) return false;
        fault();
    }
    // Reads by pointer and byte count, so a picture with zero bytes inside comes back whole. NULL
    // and empty values both give an empty string; use isNull where the difference matters.
    std::string text(int column) const {
        const auto* bytes = sqlite3_column_blob(statement_, column);
        return bytes
                   ? std::string(static_cast<const char*>(bytes),
                                 static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)))
                   : std::string();
    }
    std::int64_t integer(int column) const { return sqlite3_column_int64(statement_, column); }
    bool isNull(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }

private:
    [[noreturn]] void fault() {
        // sqlite3_errmsg describes the latest call on the connection, so the throw has to come
        // before another call on it, and while the mutex is held.
        throw StoreError(std::string("services database: ") + sqlite3_errmsg(db_));
    }
    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
};

DesktopServices::DesktopServices(BackendStore& backend, ServicesSettings settings)
    : backend_(backend), settings_(std::move(settings)) {}

// Closing a null handle does nothing, so an object whose database was not opened can be destroyed
// too. The statements are locals of the methods and are finalized before this runs.
DesktopServices::~DesktopServices() {
    sqlite3_close(db_);
}

std::unique_ptr<DesktopServices> DesktopServices::open(const std::filesystem::path& dataDir,
                                                       BackendStore& backend,
                                                       ServicesSettings settings,
                                                       std::string* error) {
    // Made before the database is opened, so that each early return below closes the connection
    // through the destructor. The error text must therefore be copied out before returning.
    std::unique_ptr<DesktopServices> services(new DesktopServices(backend, std::move(settings)));
    std::error_code made;
    std::filesystem::create_directories(dataDir, made);
    const std::string path = (dataDir / "services.sqlite3").string();
    if (sqlite3_open_v2(path.c_str(), &services->db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK) {
        if (error) *error = path + ": " + sqlite3_errmsg(services->db_);
        return nullptr;
    }
    // Another process may be using the file, so a locked database is waited for up to five seconds
    // before a call fails. Set ahead of the journal change and the schema, which can meet such a
    // lock themselves.
    sqlite3_busy_timeout(services->db_, 5000);
    char* message = nullptr;
    if (sqlite3_exec(services->db_, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr) !=
            SQLITE_OK ||
        sqlite3_exec(services->db_, kSchema, nullptr, nullptr, &message) != SQLITE_OK) {
        // message is filled by the schema step alone; when the journal change fails it is still
        // null, and the text comes from the connection. sqlite3_free accepts null.
        if (error) *error = path + ": " + (message ? message : sqlite3_errmsg(services->db_));
        sqlite3_free(message);
        return nullptr;
    }
    return services;
}

std::optional<TestAccount> DesktopServices::addTestAccount(const std::string& name,
                                                           const std::string& id,
                                                           const std::string& picture,
                                                           std::string* error) {
    auto refuse = [error](const char* why) -> std::optional<TestAccount> {
        if (error) *error = why;
        return std::nullopt;
    };
    if (name.empty() || name.size() > kMaxNameLength)
        return refuse("a test account needs a name of 1 to 64 bytes");
    // An empty id is allowed and asks for a generated one.
    if (!id.empty() && !isNumericId(id))
        return refuse("a Facebook id is a number of up to 32 digits");
    if (!picture.empty() && (picture.size() > kMaxPictureBytes || !isPicture(picture)))
        return refuse("the picture must be a PNG or JPEG file of at most 512 KiB");
    std::lock_guard lock(mutex_);
    // A generated id that is taken is drawn again, up to eight times; a given id gets one try,
    // because the same id would be refused again. The remainder has at most 14 digits, so with the
    // "1" in front the id has at most 15: a remainder of 42 gives "142".
    for (int attempt = 0; attempt < 8; ++attempt) {
        // Numeric ids like the real service's, starting with 1 so they never begin with 0.
        const std::string chosen =
            !id.empty() ? id
                        : "1" + std::to_string(std::stoull(crypto::randomHex(6), nullptr, 16) %
                                               100000000000000ULL);
        Query insert(db_,
                     "INSERT INTO fb_accounts(id, name, picture, created_at) VALUES(?, ?, ?, ?)");
        insert.bind(1, chosen).bind(2, name).bindBlob(3, picture).bind(4, now());
        if (insert.insert()) return TestAccount{chosen, name, !picture.empty()};
        if (!id.empty()) return refuse("an account with this id exists");
    }
    return refuse("no free id found");
}

bool DesktopServices::addFriendship(const std::string& a, const std::string& b) {
    if (a == b) return false;
    std::lock_guard lock(mutex_);
    // Both accounts must exist, since the tables declare no foreign keys that would refuse an
    // unknown id. The lock is held from this check through the inserts.
    for (const auto* id : {&a, &b}) {
        Query known(db_, "SELECT 1 FROM fb_accounts WHERE id = ?");
        known.bind(1, *id);
        if (!known.step()) return false;
    }
    // Both directions go into one transaction, so a fault on the second row takes back the first
    // through the ROLLBACK below. Befriending the same pair again keeps the old rows with their
    // times and still returns true.
    sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    try {
        for (const auto& [from, to] : {std::pair{&a, &b}, std::pair{&b, &a}}) {
            Query insert(db_,
                         "INSERT OR IGNORE INTO fb_friends(account_id, friend_id, created_at) "
                         "VALUES(?, ?, ?)");
            insert.bind(1, *from).bind(2, *to).bind(3, now());
            insert.insert();
        }
    } catch (...) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    return true;
}

std::vector<TestAccount> DesktopServices::testAccounts() {
    std::lock_guard lock(mutex_);
    std::vector<TestAccount> accounts;
    // Asks whether there is a picture without loading its bytes, which may be up to 512 KiB for
    // each account.
    Query all(db_, "SELECT id, name, picture IS NOT NULL FROM fb_accounts ORDER BY rowid");
    while (all.step()) accounts.push_back({all.text(0), all.text(1), all.integer(2) != 0});
    return accounts;
}

// The caller must hold mutex_; facebookIdOfToken is the variant that locks for itself. Empty and
// overlong tokens are turned away before hashing, and the rest are looked up by hash because the
// plain token is not stored.
std::optional<std::string> DesktopServices::accountOfToken(const std::string& token) {
    if (token.empty() || token.size() > 128) return std::nullopt;
    Query find(db_, "SELECT account_id FROM fb_tokens WHERE token_hash = ?");
    find.bind(1, crypto::sha1Hex(token));
    if (!find.step()) return std::nullopt;
    return find.text(0);
}

std::optional<std::string> DesktopServices::facebookIdOfToken(const std::string& token) {
    std::lock_guard lock(mutex_);
    return accountOfToken(token);
}

std::string DesktopServices::personJson(const std::string& id, const std::string& name,
                                        bool hasPicture, const std::vector<std::string>& fields,
                                        const std::string& host) {
    picojson::object person;
    person["id"] = picojson::value(id);
    // The id is in the answer whether asked for or not. Names other than these three are passed
    // over without an error, and a repeated name just sets the same key again.
    for (const auto& field : fields) {
        if (field == "first_name") person["first_name"] = picojson::value(firstName(name));
        if (field == "name") person["name"] = picojson::value(name);
        if (field == "picture") {
            picojson::object data;
            data["is_silhouette"] = picojson::value(!hasPicture);
            // The address is given even for an account without a picture; is_silhouette is then
            // true, and the address answers 404.
            data["url"] = picojson::value("http://" + safeHost(host) + "/graph/picture/" + id);
            data["width"] = picojson::value(50.0);
            data["height"] = picojson::value(50.0);
            picojson::object picture;
            picture["data"] = picojson::value(data);
            person["picture"] = picojson::value(picture);
        }
    }
    return picojson::value(person).serialize();
}

ServiceReply DesktopServices::handleGraph(const ServiceRequest& request) {
    ParamMap params;
    parseFormText(request.query, params);
    if (request.method == "POST") parseFormText(request.body, params);
    // Held for the whole request, so the queries of one answer are not interleaved with changes
    // made through this object, and accountOfToken can be called below.
    std::lock_guard lock(mutex_);
    try {
        if (request.path == "test_accounts" && request.method == "GET") {
            picojson::array data;
            Query all(db_, "SELECT id, name FROM fb_accounts ORDER BY rowid");
            while (all.step()) {
                picojson::object account;
                account["id"] = picojson::value(all.text(0));
                account["name"] = picojson::value(all.text(1));
                data.emplace_back(account);
            }
            picojson::object out;
            out["data"] = picojson::value(data);
            return json(200, picojson::value(out));
        }
        if (request.path == "oauth/access_token" && request.method == "POST") {
            const std::string account = params["account_id"];
            Query known(db_, "SELECT 1 FROM fb_accounts WHERE id = ?");
            known.bind(1, account);
            if (account.empty() || !known.step()) return graphError(400, "unknown test account");
            // The reply is the one place where the token appears in plain form; the table gets its
            // hash, so a lost token cannot be read back and a new one must be requested.
            const std::string token = crypto::randomHex(32);
            Query insert(
                db_, "INSERT INTO fb_tokens(token_hash, account_id, created_at) VALUES(?, ?, ?)");
            insert.bind(1, crypto::sha1Hex(token)).bind(2, account).bind(3, now());
            insert.insert();
            picojson::object out;
            out["access_token"] = picojson::value(token);
            out["token_type"] = picojson::value("bearer");
            out["user_id"] = picojson::value(account);
            return json(200, picojson::value(out));
        }
        if (request.path == "oauth/revoke" && request.method == "POST") {
            // The number of deleted rows is not looked at, so revoking an unknown or already
            // revoked token also reports success.
            Query remove(db_, "DELETE FROM fb_tokens WHERE token_hash = ?");
            remove.bind(1, crypto::sha1Hex(params["access_token"]));
            remove.insert();
            picojson::object out;
            out["success"] = picojson::value(true);
            return json(200, picojson::value(out));
        }
        // Stands before the token check because the picture addresses made by personJson carry no
        // token. The 8 below is the length of "picture/".
        if (request.path.rfind("picture/", 0) == 0 && request.method == "GET") {
            Query picture(db_, "SELECT picture FROM fb_accounts WHERE id = ?");
            picture.bind(1, request.path.substr(8));
            if (!picture.step() || picture.isNull(0)) {
                ServiceReply missing;
                missing.status = 404;
                missing.contentType = "text/plain";
                missing.body = "not found\n";
                return missing;
            }
            ServiceReply reply;
            reply.body = picture.text(0);
            // The body has at least one byte here, since empty pictures are stored as NULL and
            // were answered above. isPicture let in just two formats, so whatever does not start
            // with the PNG byte is JPEG.
            reply.contentType = reply.body[0] == '\x89' ? "image/png" : "image/jpeg";
            return reply;
        }
        if (request.method != "GET" || (request.path != "me" && request.path != "me/friends"))
            return graphError(404, "unknown Graph path");
        // The token comes as "Authorization: Bearer <token>" or, as Graph also takes it, as
        // the "access_token" parameter.
        std::string token = params["access_token"];
        // The header wins when both are sent; 7 is the length of "Bearer " with its space.
        if (request.authorization.rfind("Bearer ", 0) == 0) token = request.authorization.substr(7);
        const auto account = accountOfToken(token);
        if (!account) return graphError(401, "Invalid OAuth access token.", 190);
        // Without the parameter, id and name are returned. A parameter that is present but empty
        // names no fields and leaves the id alone.
        const auto fields = fieldNames(params.count("fields") ? params["fields"] : "id,name");
        if (request.path == "me") {
            Query me(db_, "SELECT name, picture IS NOT NULL FROM fb_accounts WHERE id = ?");
            me.bind(1, *account);
            // A token can be known while its account row is not found; the client gets the same
            // answer as for an unknown token.
            if (!me.step()) return graphError(401, "Invalid OAuth access token.", 190);
            ServiceReply reply;
            reply.body = personJson(*account, me.text(0), me.integer(1) != 0, fields, request.host);
            return reply;
        }
        int limit = kDefaultFriendLimit;
        if (params.count("limit")) {
            const std::string& text = params["limit"];
            // The end pointer must reach the end of the text, so "25x" is refused although 25 was
            // read. Empty text and numbers too large for an int are reported through fault.
            auto [end, fault] = std::from_chars(text.data(), text.data() + text.size(), limit);
            if (fault != std::errc() || end != text.data() + text.size() || limit < 1 ||
                limit > kMaxFriendLimit)
                return graphError(400, "limit must be a whole number from 1 to 5000");
        }
        // A missing or unknown order counts as newest first. Times are whole seconds, so
        // friendships made within one second tie, and the id settles their order.
        const bool newestFirst = params["order"] != "chronological";
        Query friends(db_, newestFirst
                               ? "SELECT a.id, a.name, a.picture IS NOT NULL FROM fb_friends f "
                                 "JOIN fb_accounts a ON a.id = f.friend_id WHERE f.account_id = ? "
                                 "ORDER BY f.created_at DESC, a.id LIMIT ?"
                               : "SELECT a.id, a.name, a.picture IS NOT NULL FROM fb_friends f "
                                 "JOIN fb_accounts a ON a.id = f.friend_id WHERE f.account_id = ? "
                                 "ORDER BY f.created_at, a.id LIMIT ?");
        friends.bind(1, *account).bind(2, static_cast<std::int64_t>(limit));
        // Joined as text because personJson returns finished JSON; the commas are placed by count.
        std::string body = "{\"data\":[";
        int count = 0;
        while (friends.step()) {
            if (count++ > 0) body += ",";
            body += personJson(friends.text(0), friends.text(1), friends.integer(2) != 0, fields,
                               request.host);
        }
        // Counts without the limit, so a client can see that more friends exist: with 40 friends
        // and the default limit, data holds 25 entries and total_count is 40.
        Query total(db_, "SELECT COUNT(*) FROM fb_friends WHERE account_id = ?");
        total.bind(1, *account);
        total.step();
        body += "],\"summary\":{\"total_count\":" + std::to_string(total.integer(0)) + "}}";
        ServiceReply reply;
        reply.body = body;
        return reply;
    } catch (const std::exception& fault) {
        return graphError(500, std::string("service fault: ") + fault.what());
    }
}

std::string DesktopServices::sell(const std::string& productId, const std::string& account,
                                  std::string* transactionIdOut) {
    // An empty string is the answer for a product the backend does not list, and nothing is signed
    // or recorded then.
    const auto products = backend_.products();
    if (std::none_of(products.begin(), products.end(),
                     [&](const Product& product) { return product.contentId == productId; }))
        return "";
    ReceiptFields fields;
    fields.productId = productId;
    fields.transactionId = "T" + crypto::randomHex(16);
    fields.bundleId = bundleIdOfApp(settings_.appId);
    // The same time goes into the signed receipt and into created_at, so the record and the
    // receipt agree.
    fields.purchaseTime = now();
    const std::string receipt = signReceipt(fields, settings_.storeKey);
    // Locked from here on, as the steps above do not touch the database. The caller must not hold
    // the mutex already, which is why handleStore locks in its restore branch and not at its top.
    std::lock_guard lock(mutex_);
    Query insert(
        db_,
        "INSERT INTO store_sales(transaction_id, account, product_id, receipt, created_at) "
        "VALUES(?, ?, ?, ?, ?)");
    insert.bind(1, fields.transactionId)
        .bind(2, account)
        .bind(3, productId)
        .bind(4, receipt)
        .bind(5, fields.purchaseTime);
    // Recorded before the receipt is returned: if the database throws, the buyer gets an error and
    // not a receipt that a restore could not find.
    insert.insert();
    if (transactionIdOut) *transactionIdOut = fields.transactionId;
    return receipt;
}

ServiceReply DesktopServices::handleStore(const ServiceRequest& request) {
    ParamMap params;
    parseFormText(request.query, params);
    if (request.method == "POST") parseFormText(request.body, params);
    try {
        // Comes before the account check, so the list can be read without naming an account.
        if (request.path == "products" && request.method == "GET") {
            picojson::array list;
            for (const auto& product : backend_.products()) {
                picojson::object item;
                item["product_id"] = picojson::value(product.contentId);
                // Paid and free points are added up for the title: 100 and 20 give "120 coins".
                item["title"] =
                    picojson::value(std::to_string(product.point + product.freePoint) + " coins");
                item["price"] = picojson::value(product.price);
                double value = 0;
                const std::string& price = product.price;
                // Skips a currency sign in front, so "$4.99" gives 4.99; a price without digits
                // keeps the value 0. A leading "$" also decides the currency below, and other
                // prices count as JPY.
                const auto digit = price.find_first_of("0123456789");
                if (digit != std::string::npos) value = std::atof(price.c_str() + digit);
                item["price_value"] = picojson::value(value);
                item["currency"] = picojson::value(price.rfind("$", 0) == 0 ? "USD" : "JPY");
                list.emplace_back(item);
            }
            picojson::object out;
            out["products"] = picojson::value(list);
            return json(200, picojson::value(out));
        }
        // The paths from here on need an account, so even an unknown path without one gets the 400
        // and not the 404 at the end.
        const std::string account = params["account"];
        if (account.empty() || account.size() > kMaxAccountLength)
            return storeError(400, "a store account is required");
        if (request.path == "purchase" && request.method == "POST") {
            // Checked before sell, so no receipt is signed or recorded without a key.
            if (settings_.storeKey.empty())
                return storeError(503, "the store has no key to sign receipts with");
            std::string transactionId;
            const std::string receipt = sell(params["product_id"], account, &transactionId);
            if (receipt.empty()) return storeError(404, "the store does not sell this product");
            picojson::object out;
            out["receipt"] = picojson::value(receipt);
            out["transaction_id"] = picojson::value(transactionId);
            return json(200, picojson::value(out));
        }
        if (request.path == "restore" && request.method == "POST") {
            std::lock_guard lock(mutex_);
            picojson::array list;
            Query sales(db_,
                        "SELECT product_id, receipt, transaction_id FROM store_sales WHERE "
                        "account = ? ORDER BY created_at, transaction_id");
            sales.bind(1, account);
            while (sales.step()) {
                const std::string product = sales.text(0);
                // Products not listed in nonConsumables stay in the table but are left out of the
                // answer, so repeated restores do not hand them out again.
                if (std::find(settings_.nonConsumables.begin(), settings_.nonConsumables.end(),
                              product) == settings_.nonConsumables.end())
                    continue;
                picojson::object item;
                item["product_id"] = picojson::value(product);
                // The stored receipt goes back as it was first issued, not signed anew, so it
                // still carries the transaction id of the purchase.
                item["receipt"] = picojson::value(sales.text(1));
                item["transaction_id"] = picojson::value(sales.text(2));
                list.emplace_back(item);
            }
            picojson::object out;
            out["purchases"] = picojson::value(list);
            return json(200, picojson::value(out));
        }
        return storeError(404, "unknown store path");
    } catch (const std::exception& fault) {
        return storeError(500, std::string("store fault: ") + fault.what());
    }
}

}  // namespace server
