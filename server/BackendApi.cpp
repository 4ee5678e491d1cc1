/*
 * Answers the game's HTTP requests for accounts, points, purchases, presents, rankings, progress
 * and take-over codes. handle() finds the route for the path and method, and run() gathers the
 * parameters into a Call, asks the throttle, and invokes the handler through the route's member
 * pointer. A handler typically reads its parameters, checks the signature over the texts as
 * received, validates them, and only then asks the store to act. It leaves its reply in the Call
 * or throws ApiFailure, which run() turns into a reply; envelope() writes the JSON around both.
 * What belongs to one request lives in its Call, while the store, the settings and the throttle
 * are shared between requests.
 */
#include "BackendApi.h"

#include <picojson.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <ctime>
#include <set>
#include <unordered_map>

#include "ReplyJson.h"
#include "ServerCrypto.h"
#include "StoreReceipt.h"
#include "engine/core/JsonReader.h"

namespace server {
namespace {

// Limits that keep one request's work small; the game stays far below each.
constexpr std::size_t kMaxTextLength = 256;
// Applies to the receipt text inside the JSON body of a purchase, which does not pass through
// Call::text() and its much smaller limit.
constexpr std::size_t kMaxReceiptLength = 64 * 1024;
constexpr std::size_t kMaxHistoryEntries = 10000;
// Bounds the size of one history entry in both directions; gains are further held to
// settings_.maxPointGain in pointAdd().
constexpr std::int64_t kMaxHistoryChange = 1000000;
constexpr std::size_t kMaxFacebookIds = 5000;
constexpr std::size_t kMaxPresentIds = 100;
// This limit and kMaxNeighbours cap what is returned: a larger "limit" parameter is lowered to
// them, not refused.
constexpr std::int64_t kMaxRankingRows = 1000;
constexpr std::int64_t kMaxNeighbours = 100;
// Here a larger value is refused, because it is passed to Call::integer() as the upper bound.
constexpr std::int64_t kMaxProgress = 1000000;
constexpr std::size_t kMaxPasswordLength = 64;
constexpr std::int64_t kMaxTakeOverFailures = 10;
constexpr std::size_t kTakeOverCodeLength = 10;
// No 0/O or 1/I: the code is read off one screen and typed on another.
constexpr std::string_view kTakeOverCodeAlphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";

// A refused request: the code and a line for whoever reads the reply.
struct ApiFailure {
    // Only a view, so it must name a constant that outlives the throw, as the ApiCode values do;
    // the message owns its text because it is often put together on the spot.
    std::string_view code;
    std::string message;
};

// Returns -1 for anything that is not a hex digit, so percentDecode() can use the same function to
// test a digit and to read it.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes form text: "a%2Cb+c" becomes "a,b c". A "%" without two hex digits after it is no error
// and stays as it is, so "%zz" and a trailing "%4" come out unchanged.
std::string percentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out.push_back(' ');
        } else if (c == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
                   hexValue(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
            // Skips the two digits just used; the loop's own step passes the "%".
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// Gives one piece more than there are separators, empty ones included: "a,,b" gives "a", "" and
// "b", and an empty text gives one empty piece. Callers must skip or refuse the empty pieces
// themselves. The pieces point into `text` and must not outlive it.
std::vector<std::string_view> splitView(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

// A whole decimal integer with an optional minus sign and nothing else.
bool parseInteger(std::string_view text, std::int64_t& value) {
    // Nineteen characters hold the largest 64-bit value, 9223372036854775807; a negative number
    // has room for eighteen digits. A nineteen-digit number above that maximum passes here and is
    // refused by from_chars as out of range.
    if (text.empty() || text.size() > 19) return false;
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    if (*begin == '+') return false;
    auto [stop, error] = std::from_chars(begin, end, value);
    // from_chars stops quietly at the first character it cannot use, so "12x" is caught only by
    // comparing the stop with the end. It has stored 12 by then: `value` means something only when
    // true is returned.
    return error == std::errc() && stop == end;
}

// Every reply carries the date; each worker thread formats it once a second, not once a reply
// (the conversion to local time takes a process-wide lock).
std::string_view serverDate() {
    // No current time equals -1, so a thread's first call always formats. The view returned points
    // into this thread's buffer, which a later call overwrites, so the caller has to copy it at
    // once, as envelope() does.
    thread_local std::time_t formattedSecond = -1;
    thread_local char text[32];
    thread_local std::size_t length = 0;
    const std::time_t now = std::time(nullptr);
    if (now != formattedSecond) {
        std::tm local{};
        localtime_r(&now, &local);
        length = std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &local);
        formattedSecond = now;
    }
    return {text, length};
}

// The number travels as a double, which holds whole numbers exactly up to 2^53.
picojson::value number(std::int64_t n) {
    return picojson::value(static_cast<double>(n));
}

// A default-built picojson value is null, so a score row without a name or Facebook id shows null
// and not "".
picojson::value textOrNull(const std::string& text) {
    return text.empty() ? picojson::value() : picojson::value(text);
}

// Several handlers return this as their whole result and some add members to it, so a change of
// its names reaches all of their replies. userLogin() writes the same two members by hand and must
// be kept in step.
picojson::object balanceObject(const Balance& balance) {
    picojson::object result;
    result["free_point"] = number(balance.freePoint);
    result["point"] = number(balance.paidPoint);
    return result;
}

// {"data":{"result":...},"date":...,"err_code":...,"message":...}: the members in the order
// picojson writes them (by name), as the replies have always been written. `result` is the JSON
// text of the result object; without one, "data" is empty.
ApiReply envelope(int status, std::string_view code, std::string_view result,
                  const std::string& message) {
    ApiReply reply{status, std::string(code), {}, {}};
    std::string& body = reply.body;
    // The 80 bytes are an estimate of the fixed text; it only spares the string from growing while
    // it is filled.
    body.reserve(result.size() + message.size() + 80);
    body.append("{\"data\":{");
    if (!result.empty()) {
        body.append("\"result\":");
        // Copied as it stands, without escaping: the caller must hand over finished JSON.
        body.append(result);
    }
    body.append("},");
    replyjson::appendStringMember(body, "date", serverDate());
    body.push_back(',');
    replyjson::appendStringMember(body, "err_code", code);
    // Successful replies pass no message, and the member is then left out altogether.
    if (!message.empty()) {
        body.push_back(',');
        replyjson::appendStringMember(body, "message", message);
    }
    body.push_back('}');
    return reply;
}

}  // namespace

// Adds the pairs of one form text to `params`, which may already hold those of another: run()
// reads the query first and then, for form routes, the body. Pairs are split before they are
// decoded, so an encoded "&" or "=" inside a value does not break it.
void parseFormText(std::string_view text, ParamMap& params) {
    if (text.empty()) return;
    for (std::string_view pair : splitView(text, '&')) {
        if (pair.empty()) continue;
        // Only the first "=" divides: "a=b=c" is key "a" with value "b=c". Without any "=",
        // substr(0, npos) takes the whole pair as the key and the value is empty.
        const std::size_t equals = pair.find('=');
        std::string key = percentDecode(pair.substr(0, equals));
        std::string value = equals == std::string_view::npos
                                ? std::string()
                                : percentDecode(pair.substr(equals + 1));
        params.emplace(std::move(key), std::move(value));
    }
}

// One request being handled: its parameters, the reading helpers and the result being built.
struct BackendApi::Call {
    // The references returned by text() and stage() point into this map, so a handler must not
    // change it while it holds one.
    ParamMap params;
    // The body as received, kept even when it was also read as form text; purchaseComplete()
    // parses it as JSON.
    std::string body;
    // Used only by confirmFacebookId(), to ask whose token it is.
    std::string facebookToken;
    // Becomes the "result" object of the reply; what a handler put here before throwing is
    // dropped, since the refusal is written without it.
    picojson::object result;
    // The result already written as JSON, by the handlers of the most frequent requests; when
    // set, `result` is not used.
    std::string resultText;

    // True also for a parameter that was sent empty.
    bool has(const std::string& name) const { return params.count(name) > 0; }

    // The value, which must be present; at most kMaxTextLength bytes.
    const std::string& text(const std::string& name, bool allowEmpty = true) const {
        auto it = params.find(name);
        if (it == params.end()) throw ApiFailure{ApiCode::BadRequest, "missing parameter " + name};
        if (!allowEmpty && it->second.empty())
            throw ApiFailure{ApiCode::BadRequest, "empty parameter " + name};
        // The length is that of the decoded value. Parameters that may rightly be longer, such as
        // the point history, the Facebook ids and a score's record, are therefore looked up in
        // `params` directly.
        if (it->second.size() > kMaxTextLength)
            throw ApiFailure{ApiCode::BadRequest, "parameter " + name + " is too long"};
        return it->second;
    }
    // An absent parameter and an empty one look the same to the caller; one that is too long is
    // still refused.
    std::string optionalText(const std::string& name) const { return has(name) ? text(name) : ""; }

    // Both bounds are included. An absent parameter is refused by text() with its own message, an
    // empty one here, because parseInteger() takes no empty text.
    std::int64_t integer(const std::string& name, std::int64_t low, std::int64_t high) const {
        std::int64_t value = 0;
        if (!parseInteger(text(name), value) || value < low || value > high)
            throw ApiFailure{ApiCode::BadRequest,
                             "parameter " + name + " must be a whole number from " +
                                 std::to_string(low) + " to " + std::to_string(high)};
        return value;
    }

    // A comma-joined list of Facebook ids; absent or empty gives no ids.
    std::vector<std::string> facebookIds() const {
        // Not read through text(), whose limit would cut the list off at a few ids; each id is
        // held to that limit instead, and their number to kMaxFacebookIds. Empty pieces are
        // skipped, so "a,,b" gives two ids, and an id named twice stays twice.
        std::vector<std::string> ids;
        auto it = params.find("facebook_ids");
        if (it == params.end() || it->second.empty()) return ids;
        for (std::string_view id : splitView(it->second, ',')) {
            if (id.empty()) continue;
            if (id.size() > kMaxTextLength)
                throw ApiFailure{ApiCode::BadRequest, "a Facebook id is too long"};
            ids.emplace_back(id);
        }
        if (ids.size() > kMaxFacebookIds)
            throw ApiFailure{ApiCode::BadRequest, "too many Facebook ids"};
        return ids;
    }

    // Stage series names are short words: "stage_normal".
    const std::string& stage() const {
        const std::string& name = text("stage", false);
        // The lambda takes an unsigned char because isalnum is undefined for negative values,
        // which a plain char may have for bytes above 127.
        const bool word = std::all_of(name.begin(), name.end(), [](unsigned char c) {
            return std::isalnum(c) || c == '_' || c == '-';
        });
        if (!word || name.size() > 64)
            throw ApiFailure{ApiCode::BadRequest, "parameter stage must be a short word"};
        return name;
    }
};

namespace {

enum class Method { Get, Post };

// One endpoint. handle() compares the segments one by one with those of the path, and run() calls
// the handler.
struct Route {
    Method method;
    std::vector<std::string_view> segments;  // "{app}" stands for the application number
    // Whether the body holds form parameters to be added to those of the query. It is false for
    // the purchase, although that is a POST, because its body is JSON.
    bool formBody;
    void (BackendApi::*handler)(BackendApi::Call&);
};

}  // namespace

// scoreCheck_ is built from the member settings_, not from the parameter, which has been moved
// from by then. This holds only while settings_ is declared before scoreCheck_ in the class, since
// members are initialised in that order.
BackendApi::BackendApi(BackendStore& store, ApiSettings settings)
    : store_(store), settings_(std::move(settings)), scoreCheck_(settings_.scoreCheck) {}

std::string BackendApi::signature(const std::vector<std::string>& fields) const {
    return signatureWith(fields, settings_.appSecret);
}

// The SHA-1, in hex, of the application number, the fields and the secret joined without
// separators: for application 7 and the fields "u1" and "50", of "7u150" followed by the secret.
// The order of the fields counts, so a handler must list them just as the client does.
std::string BackendApi::signatureWith(const std::vector<std::string>& fields,
                                      const std::string& secret) const {
    std::string text = std::to_string(settings_.appId);
    for (const auto& field : fields) text += field;
    text += secret;
    return crypto::sha1Hex(text);
}

// Handlers pass the parameter texts as they arrived, not the numbers read from them: a point sent
// as "0050" is signed as "0050", and a text rebuilt from the number 50 would not match.
void BackendApi::checkSignature(Call& call, const std::vector<std::string>& fields) const {
    auto it = call.params.find("hash_key");
    if (it == call.params.end()) throw ApiFailure{ApiCode::BadSignature, "hash_key is missing"};
    if (crypto::constantTimeEquals(it->second, signature(fields))) return;
    // While a secret is being replaced, clients that still sign with the old one are accepted too.
    // Without the test for empty, a server with no previous secret would also compare against a
    // hash made with no secret.
    if (!settings_.previousAppSecret.empty() &&
        crypto::constantTimeEquals(it->second, signatureWith(fields, settings_.previousAppSecret)))
        return;
    throw ApiFailure{ApiCode::BadSignature, "hash_key does not match"};
}

// Returns the refusal to send, or nothing when the request may go on. The rules are asked one
// after the other and the first refusal ends it, so a request refused for its address is not
// counted against its user.
std::optional<ApiReply> BackendApi::throttled(const ApiRequest& request, const Call& call,
                                              std::string_view endpoint) {
    // This machine's own clients (local play, tests, benches, a proxy not named as trusted)
    // are not throttled: behind a proxy the clients are told apart by --trusted-proxy.
    if (!throttle_ || request.client.empty() || RequestThrottle::isLoopback(request.client))
        return std::nullopt;
    using Rule = RequestThrottle::Rule;
    auto refuse = [&](Rule rule, int seconds) {
        ApiReply reply =
            envelope(429, ApiCode::ServerFault, {},
                     "too many requests; try again in " + std::to_string(seconds) + " s");
        // Besides the text for the reader, the wait and the rule are handed to the caller as
        // values.
        reply.retryAfter = seconds;
        reply.throttledBy = rule;
        return reply;
    };
    // take() gives the seconds to wait, and zero lets the request pass.
    if (const int wait = throttle_->take(Rule::Address, request.client))
        return refuse(Rule::Address, wait);
    // Compared with the route's pattern as handle() joins it, "{app}" included; if that route's
    // segments change, this text must change too, or the rule silently stops applying.
    if (endpoint == "app/{app}/user/new") {
        if (const int wait = throttle_->take(Rule::NewAccount, request.client))
            return refuse(Rule::NewAccount, wait);
    }
    // Needs the parameters of a form body as well as of the query, which is why run() parses both
    // before it asks the throttle.
    auto user = call.params.find("user_id");
    if (user != call.params.end() && !user->second.empty()) {
        if (const int wait = throttle_->take(Rule::User, user->second))
            return refuse(Rule::User, wait);
    }
    return std::nullopt;
}

Account BackendApi::requireAccount(Call& call) {
    const std::string& userId = call.text("user_id", false);
    auto account = store_.findAccount(userId);
    if (!account) throw ApiFailure{ApiCode::UnknownUser, "no such user"};
    return *account;
}

// For handlers whose store call would not tell them that the player is unknown. Where the store
// reports that itself, as in applyPointHistory() or registerPurchase(), it is not needed.
void BackendApi::requireUser(Call& call) {
    if (!store_.accountExists(call.text("user_id", false)))
        throw ApiFailure{ApiCode::UnknownUser, "no such user"};
}

ApiReply BackendApi::handle(const ApiRequest& request) {
    // Built once, on the first call, and only read afterwards, so the request threads can share
    // it. The first entry that fits in number of segments, words and application number is taken.
    static const std::vector<Route> routes = {
        {Method::Get, {"app", "{app}", "user", "new"}, false, &BackendApi::userNew},
        {Method::Get, {"app", "user", "login"}, false, &BackendApi::userLogin},
        {Method::Get, {"app", "user", "update"}, false, &BackendApi::userUpdate},
        {Method::Get, {"app", "purchase", "point", "init"}, false, &BackendApi::pointInit},
        {Method::Get, {"app", "purchase", "point", "add"}, false, &BackendApi::pointAdd},
        {Method::Get, {"app", "purchase", "items"}, false, &BackendApi::purchaseItems},
        {Method::Post, {"app", "purchase", "complete"}, false, &BackendApi::purchaseComplete},
        {Method::Get, {"app", "present", "list"}, false, &BackendApi::presentList},
        {Method::Get, {"app", "present", "receive"}, false, &BackendApi::presentReceive},
        {Method::Get, {"ranking", "{app}", "list"}, false, &BackendApi::rankingList},
        {Method::Post, {"ranking", "register"}, true, &BackendApi::rankingRegister},
        {Method::Post, {"ranking", "{app}", "index"}, true, &BackendApi::rankingIndex},
        {Method::Post, {"progress", "{app}", "get"}, true, &BackendApi::progressGet},
        {Method::Get, {"progress", "{app}", "set"}, false, &BackendApi::progressSet},
        {Method::Post,
         {"progress", "{app}", "neighborhoods", "fb"},
         true,
         &BackendApi::progressNeighborhoods},
        {Method::Post, {"inheritance_code", "create"}, true, &BackendApi::takeOverCreate},
        {Method::Get, {"inheritance_code", "status"}, false, &BackendApi::takeOverStatus},
        {Method::Post, {"{app}", "inheritance", "exec"}, true, &BackendApi::takeOverExec},
        {Method::Get, {"inheritance_code", "delete"}, false, &BackendApi::takeOverDelete},
    };

    // The game formats some paths with a leading "/", which doubles the slash after "api/v1/".
    std::vector<std::string_view> segments;
    // The segments are views into request.path and are compared as sent, without percent-decoding.
    for (std::string_view piece : splitView(request.path, '/'))
        if (!piece.empty()) segments.push_back(piece);

    const std::string appText = std::to_string(settings_.appId);
    const Route* found = nullptr;
    // Remembers that a path fitted a route in all but the application number, so that the 404 can
    // say so: with application 7, "app/8/user/new" is an unknown application number and
    // "app/x/user/new" an unknown endpoint.
    bool otherApp = false;
    for (const auto& route : routes) {
        if (route.segments.size() != segments.size()) continue;
        bool match = true;
        bool appMismatch = false;
        for (std::size_t i = 0; i < segments.size() && match; ++i) {
            if (route.segments[i] == "{app}") {
                std::int64_t number = 0;
                // The number is parsed only to see that it is one; which application it names is
                // decided by comparing texts, so "007" is not taken for 7.
                if (!parseInteger(segments[i], number))
                    match = false;
                else if (segments[i] != appText)
                    appMismatch = true;
            } else if (route.segments[i] != segments[i]) {
                match = false;
            }
        }
        if (!match) continue;
        if (appMismatch) {
            otherApp = true;
            // Goes on looking, since a later route may still fit with the right number.
            continue;
        }
        found = &route;
        break;
    }
    if (!found) {
        return envelope(404, ApiCode::BadRequest, {},
                        otherApp ? "unknown application number" : "unknown endpoint");
    }
    // The route's pattern, such as "ranking/{app}/list", and not the path that was sent: it is the
    // same for all requests to an endpoint.
    std::string endpoint;
    for (std::string_view segment : found->segments)
        endpoint += (endpoint.empty() ? "" : "/") + std::string(segment);
    // HEAD is handled as GET, including whatever the handler changes in the store.
    const bool methodFits = found->method == Method::Post
                                ? request.method == "POST"
                                : request.method == "GET" || request.method == "HEAD";
    if (!methodFits) {
        ApiReply reply =
            envelope(405, ApiCode::BadRequest, {},
                     std::string("use ") + (found->method == Method::Get ? "GET" : "POST"));
        reply.endpoint = std::move(endpoint);
        return reply;
    }

    ApiReply reply = run(found->handler, found->formBody, request, endpoint);
    // Moved only now because run() reads `endpoint` by reference.
    reply.endpoint = std::move(endpoint);
    return reply;
}

// Every outcome of a matched route with a fitting method becomes a reply here: throttled, refused,
// failed or done.
ApiReply BackendApi::run(void (BackendApi::*handler)(Call&), bool formBody,
                         const ApiRequest& request, const std::string& endpoint) {
    Call call;
    call.body = request.body;
    call.facebookToken = request.facebookToken;
    parseFormText(request.query, call.params);
    if (formBody) parseFormText(request.body, call.params);
    // Stands after the parsing, which supplies the user_id, and before the handler, so that a
    // throttled request costs no work in the store.
    if (auto refused = throttled(request, call, endpoint)) return std::move(*refused);
    try {
        (this->*handler)(call);
    } catch (const ApiFailure& failure) {
        // A refusal travels with HTTP status 200: the client has to look at err_code, not at the
        // status, to see that its request was turned down.
        return envelope(200, failure.code, {}, failure.message);
    } catch (const std::exception& fault) {
        // Database faults and the like: nothing was changed, the game may send it again.
        ApiReply reply =
            envelope(500, ApiCode::ServerFault, {}, "the server could not complete the request");
        // The fault's own words are kept apart for the caller; the body carries only the general
        // message.
        reply.fault = fault.what();
        return reply;
    }
    // A handler that set neither text nor members still answers with a result, since an empty
    // object is written as "{}".
    if (call.resultText.empty())
        call.resultText = picojson::value(std::move(call.result)).serialize();
    return envelope(200, ApiCode::Ok, call.resultText, "");
}

// A Facebook id puts the account's scores and progress under that person's name for their
// friends: it is taken only with an access token that the friends service says is that person's.
void BackendApi::confirmFacebookId(const Call& call, const std::string& facebookId) const {
    // No id needs no proof, so an account can be made without one.
    if (facebookId.empty()) return;
    // There is no owner when no lookup is configured or the request brought no token. Both end in
    // the same refusal as a token of somebody else, so without a lookup no Facebook id can be
    // linked at all.
    const std::optional<std::string> owner =
        settings_.facebookIdOfToken && !call.facebookToken.empty()
            ? settings_.facebookIdOfToken(call.facebookToken)
            : std::nullopt;
    if (!owner || *owner != facebookId)
        throw ApiFailure{ApiCode::Refused,
                         "the Facebook id is not confirmed by an access token of its own"};
}

void BackendApi::userNew(Call& call) {
    const std::string facebookId = call.optionalText("facebook_id");
    // Before createAccount(), so that an unconfirmed id leaves no account behind.
    confirmFacebookId(call, facebookId);
    const Account account = store_.createAccount(facebookId);
    call.result["id"] = picojson::value(account.id);
    call.result["facebook_id"] = picojson::value(account.facebookId);
    const auto balance = balanceObject(account.balance);
    call.result.insert(balance.begin(), balance.end());
}

void BackendApi::userLogin(Call& call) {
    const std::string& userId = call.text("user_id", false);
    // An unknown id is refused; a login never makes an account.
    const auto account = store_.login(userId, call.optionalText("l"));
    if (!account) throw ApiFailure{ApiCode::UnknownUser, "no such user"};
    // The members of balanceObject and the account's, in picojson's order (by name).
    std::string& out = call.resultText;
    out.reserve(96 + account->id.size() + account->facebookId.size() + account->userName.size());
    out.push_back('{');
    // A new member has to be put in at its place in the alphabet, with its own comma, as nothing
    // sorts these lines.
    replyjson::appendStringMember(out, "facebook_id", account->facebookId);
    out.push_back(',');
    replyjson::appendNumberMember(out, "free_point", account->balance.freePoint);
    out.push_back(',');
    replyjson::appendStringMember(out, "id", account->id);
    out.push_back(',');
    replyjson::appendNumberMember(out, "point", account->balance.paidPoint);
    out.push_back(',');
    replyjson::appendStringMember(out, "user_name", account->userName);
    out.push_back('}');
}

void BackendApi::userUpdate(Call& call) {
    const std::string& userId = call.text("user_id", false);
    const std::string& userName = call.text("user_name");
    const std::string& facebookId = call.text("facebook_id");
    // The Facebook id is not part of the signed text; a change to it is covered by the access
    // token below.
    checkSignature(call, {userId, userName});
    // A name changed under the Facebook id already linked needs no token again.
    const auto account = store_.findAccount(userId);
    if (!account) throw ApiFailure{ApiCode::UnknownUser, "no such user"};
    if (facebookId != account->facebookId) confirmFacebookId(call, facebookId);
    // The lookup above and this update are two separate calls, so the answer is tested again.
    if (!store_.updateProfile(userId, userName, facebookId))
        throw ApiFailure{ApiCode::UnknownUser, "no such user"};
    call.result["id"] = picojson::value(userId);
    call.result["user_name"] = picojson::value(userName);
    call.result["facebook_id"] = picojson::value(facebookId);
}

void BackendApi::pointInit(Call& call) {
    const std::string& userId = call.text("user_id", false);
    // The amounts are read twice: as text for the signature, then, once that has matched, as
    // numbers with their range checked.
    const std::string& pointText = call.text("point");
    const std::string& freeText = call.text("free_point");
    checkSignature(call, {userId, pointText, freeText});
    const std::int64_t point = call.integer("point", 0, kMaxPoint);
    const std::int64_t freePoint = call.integer("free_point", 0, kMaxPoint);
    const auto balance = store_.initPoints(userId, point, freePoint);
    if (!balance) throw ApiFailure{ApiCode::UnknownUser, "no such user"};
    call.result = balanceObject(*balance);
}

void BackendApi::pointAdd(Call& call) {
    const std::string& userId = call.text("user_id", false);
    // The history is one long comma-joined text, so it is read without text() and its length
    // limit; kMaxHistoryEntries bounds it instead.
    auto it = call.params.find("point");
    if (it == call.params.end() || it->second.empty())
        throw ApiFailure{ApiCode::BadRequest, "missing parameter point"};
    const std::string& text = it->second;
    checkSignature(call, {userId, text});
    // A history that breaks these rules would be refused however often it came back, so it is
    // refused for good and the game drops it.
    std::vector<std::int64_t> changes;
    // "50,-20,5" gives 50, -20 and 5. An empty piece, as after the last comma of "50,", is not a
    // number and refuses the whole history.
    for (std::string_view entry : splitView(text, ',')) {
        std::int64_t change = 0;
        if (!parseInteger(entry, change) || change > kMaxHistoryChange ||
            change < -kMaxHistoryChange)
            throw ApiFailure{ApiCode::Refused, "point history entry is not a whole number within " +
                                                   std::to_string(kMaxHistoryChange)};
        // No play or present of the game gains this much at once; a larger gain is forged.
        if (change > settings_.maxPointGain)
            throw ApiFailure{ApiCode::Refused, "point history entry gains more than " +
                                                   std::to_string(settings_.maxPointGain)};
        changes.push_back(change);
        // Tested inside the loop so that an overlong history stops at its first entry too many.
        if (changes.size() > kMaxHistoryEntries)
            throw ApiFailure{ApiCode::Refused, "point history is too long"};
    }
    // Reached only when every entry has passed, so one bad entry keeps the whole history from
    // being applied. The store gets the numbers and the text they came from.
    const auto balance = store_.applyPointHistory(userId, changes, text);
    if (!balance) throw ApiFailure{ApiCode::UnknownUser, "no such user"};
    call.result = balanceObject(*balance);
}

void BackendApi::purchaseItems(Call& call) {
    picojson::array items;
    for (const auto& product : store_.products()) {
        // Products that are not listed stay out of the shop's list.
        if (!product.listed) continue;
        picojson::object item;
        item["content_id"] = picojson::value(product.contentId);
        item["point"] = number(product.point);
        item["free_point"] = number(product.freePoint);
        // Sent as 1 or 0, not as a JSON boolean.
        item["sale_flag"] = number(product.saleFlag ? 1 : 0);
        item["price"] = picojson::value(product.price);
        items.emplace_back(item);
    }
    call.result["items"] = picojson::value(items);
}

void BackendApi::purchaseComplete(Call& call) {
    const std::string& userId = call.text("user_id", false);
    const std::string& contentId = call.text("content_id", false);
    // The receipt is not among the signed fields; it carries the store's own signature, checked by
    // verifyReceipt() below.
    checkSignature(call, {userId, contentId});
    picojson::value body;
    // parse() returns the text of the error, so an empty one means success. `object` and
    // `receiptText` below refer into `body`, which therefore has to live until the purchase is
    // registered.
    if (!engine::json::parse(body, call.body).empty() || !body.is<picojson::object>())
        throw ApiFailure{ApiCode::BadRequest, "the body must be a JSON object"};
    const auto& object = body.get<picojson::object>();
    auto receipt = object.find("receipt");
    if (receipt == object.end() || !receipt->second.is<std::string>() ||
        receipt->second.get<std::string>().empty())
        throw ApiFailure{ApiCode::BadRequest, "the body needs a non-empty receipt text"};
    const std::string& receiptText = receipt->second.get<std::string>();
    if (receiptText.size() > kMaxReceiptLength)
        throw ApiFailure{ApiCode::BadRequest, "the receipt is too long"};
    // Only what the store signed is credited: a forged or altered receipt, one signed with another
    // key, bought in another app or for another product is refused for good.
    std::string why;
    auto fields = verifyReceipt(receiptText, settings_.storeKey, &why);
    // A receipt bought under the key being replaced and not yet registered is still credited.
    if (!fields && !settings_.previousStoreKey.empty())
        fields = verifyReceipt(receiptText, settings_.previousStoreKey, nullptr);
    // `why` still tells what was wrong under the current key, because the second attempt was given
    // no place for its reason.
    if (!fields) throw ApiFailure{ApiCode::Refused, why};
    if (fields->bundleId != bundleIdOfApp(settings_.appId))
        throw ApiFailure{ApiCode::Refused, "the receipt is for another app"};
    // The receipt decides what was bought. Without this test a genuine receipt for a cheap product
    // could be sent in with the content_id of a dearer one.
    if (fields->productId != contentId)
        throw ApiFailure{ApiCode::Refused, "the receipt is for another product"};
    // Filled in by the store; it is read only for the Registered outcome.
    Balance balance;
    // Each case returns or throws. An outcome added to the enum needs a case here as well, or the
    // function would run off its end and the purchase would be answered as done, with an empty
    // result.
    switch (
        store_.registerPurchase(userId, contentId, receiptText, fields->transactionId, &balance)) {
        case PurchaseOutcome::Registered:
            call.result = balanceObject(balance);
            call.result["content_id"] = picojson::value(contentId);
            return;
        case PurchaseOutcome::AlreadyRegistered:
            // Has a code of its own, so the client can tell a receipt sent a second time from one
            // that is refused.
            throw ApiFailure{ApiCode::AlreadyRegistered, "this receipt is already registered"};
        case PurchaseOutcome::UnknownUser:
            throw ApiFailure{ApiCode::UnknownUser, "no such user"};
        case PurchaseOutcome::UnknownProduct:
            throw ApiFailure{ApiCode::Refused, "no such product"};
        case PurchaseOutcome::ForeignTransaction:
            throw ApiFailure{ApiCode::Refused, "this purchase was registered by another player"};
    }
}

void BackendApi::presentList(Call& call) {
    // Tells an unknown player, who is refused, from a known one with nothing waiting, who gets an
    // empty list.
    requireUser(call);
    picojson::array list;
    for (const auto& present : store_.presents(call.text("user_id", false), true)) {
        picojson::object item;
        item["present_id"] = number(present.id);
        item["free_point"] = number(present.freePoint);
        item["point"] = number(present.point);
        // Computed for the reply from the two kinds of points beside it.
        item["total_point"] = number(present.freePoint + present.point);
        item["message"] = picojson::value(present.message);
        list.emplace_back(item);
    }
    call.result["present"] = picojson::value(list);
}

void BackendApi::presentReceive(Call& call) {
    const std::string& userId = call.text("user_id", false);
    const std::string& idsText = call.text("present_ids", false);
    checkSignature(call, {userId, idsText});
    std::vector<std::int64_t> ids;
    for (std::string_view piece : splitView(idsText, ',')) {
        std::int64_t id = 0;
        // Present numbers start at 1; an empty piece, as in "3,,4", is refused too.
        if (!parseInteger(piece, id) || id < 1)
            throw ApiFailure{ApiCode::BadRequest,
                             "present_ids must be present numbers joined by ','"};
        // Compares numbers, not texts, so "7,07" also names a present twice.
        if (std::find(ids.begin(), ids.end(), id) != ids.end())
            throw ApiFailure{ApiCode::BadRequest, "present_ids names a present twice"};
        ids.push_back(id);
    }
    if (ids.size() > kMaxPresentIds) throw ApiFailure{ApiCode::BadRequest, "too many present ids"};
    Balance balance;
    // One outcome stands for the whole list: NotWaiting refuses the request as a whole and does
    // not say which present was meant. As with purchases, a new outcome needs its own case.
    switch (store_.receivePresents(userId, ids, &balance)) {
        case PresentOutcome::Received: {
            call.result = balanceObject(balance);
            picojson::array received;
            // Echoes the ids as numbers, in the order they were asked for.
            for (std::int64_t id : ids) received.push_back(number(id));
            call.result["present_ids"] = picojson::value(received);
            return;
        }
        case PresentOutcome::UnknownUser:
            throw ApiFailure{ApiCode::UnknownUser, "no such user"};
        case PresentOutcome::NotWaiting:
            throw ApiFailure{ApiCode::Refused, "no such present waiting for this player"};
    }
}

void BackendApi::rankingList(Call& call) {
    picojson::array list;
    for (const auto& ranking : store_.rankings()) {
        picojson::object item;
        item["id"] = number(ranking.id);
        item["name"] = picojson::value(ranking.name);
        item["description"] = picojson::value(ranking.description);
        list.emplace_back(item);
    }
    call.result["list"] = picojson::value(list);
}

void BackendApi::rankingRegister(Call& call) {
    const std::string& userId = call.text("user_id", false);
    const std::string& scoreText = call.text("score");
    checkSignature(call, {userId, scoreText});
    const std::int64_t rankingId = call.integer("ranking_id", 0, kMaxPoint);
    const std::int64_t score = call.integer("score", 0, kMaxPoint);
    requireUser(call);
    // The whole ranking is fetched, not just its existence, because the score check goes by the
    // ranking's name.
    const std::optional<Ranking> ranking = store_.ranking(rankingId);
    if (!ranking) throw ApiFailure{ApiCode::Refused, "no such ranking"};
    // The record is optional and may be longer than text() allows. Its absence is passed on as a
    // null pointer, which leaves it to the check to decide what a score without one is worth.
    const auto record = call.params.find("record");
    const std::string verdict = scoreCheck_.check(
        ranking->name, score, record == call.params.end() ? nullptr : &record->second);
    // An empty verdict means the score is accepted; anything else is the reason for the refusal.
    // It comes before registerScore(), so a refused score is never stored.
    if (!verdict.empty()) throw ApiFailure{ApiCode::Refused, "score refused: " + verdict};
    call.result["ranking_id"] = number(rankingId);
    // The score in the reply is the one the store returns, not the one that was sent.
    call.result["score"] = number(store_.registerScore(rankingId, userId, score));
}

namespace {

// Whether a row is the asking player's is decided by the caller, as the row itself cannot tell.
picojson::object scoreObject(const ScoreRow& row, bool mine) {
    picojson::object item;
    item["rank"] = number(row.rank);
    item["score"] = number(row.score);
    item["user_name"] = textOrNull(row.userName);
    item["facebook_id"] = textOrNull(row.facebookId);
    item["my_score"] = picojson::value(mine);
    return item;
}

// A player may hold several accounts under one Facebook id (a new install without take-over):
// among friends each person counts once, with the best of their scores.
std::string personOf(const ScoreRow& row) {
    // The prefixes keep the two kinds of id apart: a user "12" without Facebook and a Facebook id
    // "12" remain two people.
    return row.facebookId.empty() ? "user:" + row.userId : "facebook:" + row.facebookId;
}

}  // namespace

void BackendApi::rankingIndex(Call& call) {
    const std::string& rankingText = call.text("ranking_id", false);
    checkSignature(call, {rankingText});
    const std::int64_t rankingId = call.integer("ranking_id", 0, kMaxPoint);
    const std::int64_t from = call.integer("from", 1, kMaxPoint);
    // `from` is the lower bound for `to`, so the count below is never taken from a negative span.
    const std::int64_t to = call.integer("to", from, kMaxPoint);
    const std::int64_t limit = std::min(call.integer("limit", 0, kMaxPoint), kMaxRankingRows);
    const std::vector<std::string> facebookIds = call.facebookIds();
    const std::string userId = call.optionalText("user_id");
    if (!store_.ranking(rankingId)) throw ApiFailure{ApiCode::Refused, "no such ranking"};
    // With from 11, to 20 and limit 5, the rows 11 to 15 are returned. A limit of 0 returns no
    // rows but still fills my_rank.
    const std::int64_t count = std::min(limit, to - from + 1);

    std::vector<ScoreRow> rows;
    std::optional<ScoreRow> mine;
    std::string myPerson;
    // Without Facebook ids the ranking covers everyone: the store pages and ranks it, and each
    // account has its own row. The player's score is looked up separately, as it may lie outside
    // the page.
    if (facebookIds.empty()) {
        rows = store_.scorePage(rankingId, from - 1, count);
        if (!userId.empty()) mine = store_.scoreOf(rankingId, userId);
        if (mine) myPerson = personOf(*mine);
    } else {
        std::vector<ScoreRow> circle = store_.scoresOfCircle(rankingId, userId, facebookIds);
        // Found before the rows are merged, because the row that is kept for the player may belong
        // to another of their accounts and then carries another user id.
        for (const auto& row : circle)
            if (row.userId == userId) myPerson = personOf(row);
        std::unordered_map<std::string, ScoreRow> best;
        for (const auto& row : circle) {
            // emplace() keeps the first row of a person; a later one replaces it when its score is
            // higher, or when it is equal and the asking account's own. Two accounts of one
            // Facebook id with 300 and 500 leave a single row with 500.
            auto [it, added] = best.emplace(personOf(row), row);
            if (!added && (row.score > it->second.score ||
                           (row.score == it->second.score && row.userId == userId)))
                it->second = row;
        }
        std::vector<ScoreRow> ordered;
        for (auto& [person, row] : best) ordered.push_back(row);
        // Higher scores come first, then whoever reached the score earlier. The user id settles
        // what is left, since the map hands the rows over in no fixed order and pages asked for
        // one after another must agree.
        std::sort(ordered.begin(), ordered.end(), [](const ScoreRow& a, const ScoreRow& b) {
            if (a.score != b.score) return a.score > b.score;
            if (a.updatedAt != b.updatedAt) return a.updatedAt < b.updatedAt;
            return a.userId < b.userId;
        });
        for (std::size_t i = 0; i < ordered.size(); ++i) {
            // Equal scores share a rank and the next one skips ahead: 900, 700, 700, 500 get the
            // ranks 1, 2, 2, 4.
            ordered[i].rank = (i > 0 && ordered[i].score == ordered[i - 1].score)
                                  ? ordered[i - 1].rank
                                  : static_cast<std::int64_t>(i) + 1;
            // Taken from the full list before the page is cut, so my_rank is also right for a
            // player who is not on the page.
            if (!myPerson.empty() && personOf(ordered[i]) == myPerson) mine = ordered[i];
        }
        // `from` counts places in the list, not ranks: with the scores 900, 700, 700, 500, from 3
        // begins at the second 700, whose rank is 2.
        for (std::int64_t i = from - 1; i < static_cast<std::int64_t>(ordered.size()) &&
                                        static_cast<std::int64_t>(rows.size()) < count;
             ++i)
            rows.push_back(ordered[static_cast<std::size_t>(i)]);
    }

    picojson::array list;
    // Marked by person, not by account, so in the ranking of everyone the player's other accounts
    // under the same Facebook id are marked as well.
    for (const auto& row : rows)
        list.emplace_back(scoreObject(row, !myPerson.empty() && personOf(row) == myPerson));
    call.result["ranking_id"] = number(rankingId);
    call.result["ranking"] = picojson::value(list);
    // An empty object when the player has no score here or no user_id was sent.
    call.result["my_rank"] = picojson::value(mine ? scoreObject(*mine, true) : picojson::object());
}

void BackendApi::progressGet(Call& call) {
    const std::string& stage = call.stage();
    checkSignature(call, {stage});
    const std::vector<std::string> facebookIds = call.facebookIds();
    picojson::array progresses;
    // Without ids the store is not asked, and the reply holds an empty list.
    if (!facebookIds.empty()) {
        // One person per Facebook id, at the furthest progress of their accounts.
        std::map<std::string, ProgressRow> furthest;
        for (const auto& row : store_.progressOf(stage, facebookIds)) {
            auto [it, added] = furthest.emplace(row.facebookId, row);
            // On equal progress the row that came first stays.
            if (!added && row.progress > it->second.progress) it->second = row;
        }
        // Keyed by number so that the groups come out in ascending order; sorted as texts, "10"
        // would come before "9".
        std::map<std::int64_t, picojson::array> byProgress;
        for (const auto& [facebookId, row] : furthest) {
            picojson::object user;
            user["facebook_id"] = picojson::value(row.facebookId);
            user["user_name"] = picojson::value(row.userName);
            byProgress[row.progress].emplace_back(user);
        }
        for (auto& [progress, users] : byProgress) {
            picojson::object holder;
            holder["users"] = picojson::value(users);
            picojson::object entry;
            // Each progress gets an object of its own inside the array, which keeps that order:
            // two friends at 12 and one at 30 give one entry "12" with two users, then one entry
            // "30" with one.
            entry[std::to_string(progress)] = picojson::value(holder);
            progresses.emplace_back(entry);
        }
    }
    call.result["stage"] = picojson::value(stage);
    call.result["progresses"] = picojson::value(progresses);
}

void BackendApi::progressSet(Call& call) {
    const std::string& userId = call.text("user_id", false);
    const std::string& stage = call.stage();
    checkSignature(call, {userId, stage});
    const std::int64_t progress = call.integer("progress", 0, kMaxProgress);
    // setProgress() is called without looking at a result, so an unknown player has to be caught
    // first.
    requireUser(call);
    store_.setProgress(userId, stage, progress);
    call.result["stage"] = picojson::value(stage);
    // Echoes the value that was sent.
    call.result["progress"] = number(progress);
}

void BackendApi::progressNeighborhoods(Call& call) {
    const std::string& stage = call.stage();
    checkSignature(call, {stage});
    const std::int64_t minProgress = call.integer("min_progress", 0, kMaxProgress);
    // A range turned the wrong way round is refused, as min_progress is the lower bound here.
    const std::int64_t maxProgress = call.integer("max_progress", minProgress, kMaxProgress);
    // A larger limit is lowered to kMaxNeighbours without an error.
    const std::int64_t limit = std::min(call.integer("limit", 0, kMaxPoint), kMaxNeighbours);
    const std::string userId = call.optionalText("user_id");
    picojson::array ids;
    for (const auto& id : store_.neighbourhood(stage, userId, minProgress, maxProgress, limit))
        ids.emplace_back(id);
    call.result["facebook_ids"] = picojson::value(ids);
}

void BackendApi::takeOverCreate(Call& call) {
    const std::string& userId = call.text("user_id", false);
    const std::string& password = call.text("password", false);
    checkSignature(call, {userId, password});
    // Printable means ASCII from "!" to "~": the space and all bytes of accented letters are
    // refused.
    const bool printable = std::all_of(password.begin(), password.end(),
                                       [](unsigned char c) { return c > 0x20 && c < 0x7f; });
    if (!printable || password.size() > kMaxPasswordLength)
        throw ApiFailure{ApiCode::BadRequest, "the password must be up to 64 printable characters"};
    requireUser(call);
    TakeOver takeOver;
    takeOver.userId = userId;
    // Each take-over gets a fresh salt, and only the salted hash goes into the record, so the
    // password cannot be shown again later.
    takeOver.salt = crypto::randomHex(16);
    takeOver.passwordHash = crypto::passwordHash(password, takeOver.salt);
    // Draws again while the code is already in use. With 32 letters in 10 places there are 2^50
    // codes, so a second draw is rare.
    do {
        takeOver.code = crypto::randomText(kTakeOverCodeLength, kTakeOverCodeAlphabet);
    } while (store_.takeOverByCode(takeOver.code));
    store_.putTakeOver(takeOver);
    call.result["inheritance_code"] = picojson::value(takeOver.code);
}

void BackendApi::takeOverStatus(Call& call) {
    const std::string& userId = call.text("user_id", false);
    checkSignature(call, {userId});
    requireUser(call);
    const auto takeOver = store_.takeOverOfUser(userId);
    // A player without a code gets an empty text, not a refusal.
    call.result["inheritance_code"] = picojson::value(takeOver ? takeOver->code : std::string());
}

void BackendApi::takeOverExec(Call& call) {
    const std::string& code = call.text("code", false);
    const std::string& password = call.text("password", false);
    checkSignature(call, {code});
    // Five characters are few: a code withdraws itself after ten guesses. Each guess is counted
    // before its password is checked, so that of many guesses sent at once only the first ten
    // are checked at all; the count read back is at least this guess's own, and a guess that
    // finds more than ten counted finds the code withdrawn.
    store_.countTakeOverFailure(code, kMaxTakeOverFailures + 1);
    // Read after the count was raised, so `failures` already includes this guess. A right password
    // is counted like a wrong one.
    const auto takeOver = store_.takeOverByCode(code);
    // This refusal has the same words as those for a wrong password and a failed completion, so
    // the reply does not tell whether the code exists.
    if (!takeOver) throw ApiFailure{ApiCode::Refused, "unknown take-over code or wrong password"};
    // The stored hash can only be matched by hashing the guess with the salt of the same record.
    if (!crypto::constantTimeEquals(crypto::passwordHash(password, takeOver->salt),
                                    takeOver->passwordHash)) {
        // The tenth wrong guess withdraws the code at once.
        if (takeOver->failures >= kMaxTakeOverFailures)
            store_.countTakeOverFailure(code, kMaxTakeOverFailures);
        throw ApiFailure{ApiCode::Refused, "unknown take-over code or wrong password"};
    }
    // Another request may have used or withdrawn the code since it was read; the player's id is
    // given out only if this call completed the take-over.
    if (!store_.completeTakeOver(code))
        throw ApiFailure{ApiCode::Refused, "unknown take-over code or wrong password"};
    call.result["user_id"] = picojson::value(takeOver->userId);
}

void BackendApi::takeOverDelete(Call& call) {
    const std::string& code = call.text("code", false);
    checkSignature(call, {code});
    const std::string userId = call.optionalText("user_id");
    // Nothing to delete is answered with false, not with an error. Without a user_id the store is
    // not asked at all, since a code is deleted only together with the player it is given for.
    call.result["OK"] = picojson::value(!userId.empty() && store_.deleteTakeOver(code, userId));
}

}  // namespace server
