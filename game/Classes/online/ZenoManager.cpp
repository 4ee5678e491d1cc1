/*
 * Turns the game's account, point, store, present, ranking, progress and take-over requests into
 * HTTP calls and reports most outcomes as named events. A request method builds its parameters
 * with createDefaultParams, usually adds a hash_key, and passes two callbacks down to
 * doRequestWithPostParams; the answer comes back through handleReply, which picks the callback.
 * Success callbacks may throw while reading a reply, and handleReply turns that into a failure.
 * Store items, rankings and scores go to cache files that getters parse later, while presents stay
 * in memory. Point changes go up in parts through a single running upload. setup has to come
 * before the first request, since URLs and hashes use its values.
 */
#include "online/ZenoManager.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "data/ExtensionUserDefault.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/JsonReader.h"
#include "engine/core/Scheduler.h"
#include "engine/io/FileUtils.h"
#include "engine/io/Log.h"
#include "online/ZenoTool.h"
#include "online/ZenoUserData.h"

namespace Zeno {
namespace {

// The stored game language (the language setting's own key and values).
const std::string kLanguageKey = "user_language";

// Throws instead of returning a default, so a missing required member ends in the catch of
// handleReply or of the cache readers. The returned reference points into the object and is good
// only as long as that object lives.
const picojson::value& member(const picojson::object& object, const char* name) {
    auto it = object.find(name);
    if (it == object.end()) throw std::runtime_error(std::string("missing member ") + name);
    return it->second;
}

// Payloads sit two levels deep, as in {"data":{"result":{...}}}. A level that is missing or not an
// object throws. The reference points into the reply, so a callback must copy whatever it keeps
// for later.
const picojson::object& resultOf(const picojson::object& reply) {
    return member(member(reply, "data").get<picojson::object>(), "result").get<picojson::object>();
}

// Reply numbers are truncated toward zero; out-of-range ones are held at the 32-bit limits so a
// hostile reply cannot make the conversion undefined.
int toInt(const picojson::value& value) {
    // Throws when the member is not a number, so the text "12" counts as an error here, not as 12.
    const double number = value.get<double>();
    // NaN compares false with both limits below and would otherwise reach the cast, which is
    // undefined for it.
    if (std::isnan(number)) return 0;
    // Both limits are exact as doubles, so the comparisons are exact too: 3000000000 becomes
    // INT_MAX, while -2.9 passes both checks and is cut to -2.
    if (number >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (number <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(number);
}

int intMember(const picojson::object& object, const char* name) {
    return toInt(member(object, name));
}

// A null or a number under this name throws just as a missing member does; members that may be
// null are tested by their readers before get is called.
const std::string& stringMember(const picojson::object& object, const char* name) {
    return member(object, name).get<std::string>();
}

// {"a","b","c"} with "," gives "a,b,c", and an empty list gives an empty text. Items are not
// escaped, so they must not contain the separator themselves.
std::string joined(const std::vector<std::string>& items, const char* separator) {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) text += separator;
        text += items[i];
    }
    return text;
}

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    // The bytes are taken as unsigned: as signed chars, UTF-8 bytes from 0x80 up would be
    // negative, pass the test against 0x20 and be escaped as control characters. As it is, they go
    // through unchanged.
    for (unsigned char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    // The escape for byte 1 is a backslash, u and 0001: six characters and the
                    // terminator, which fit the eight bytes.
                    char escaped[8];
                    std::snprintf(escaped, sizeof(escaped), "\\u%04x", c);
                    out += escaped;
                } else {
                    out.push_back(static_cast<char>(c));
                }
        }
    }
    return out + "\"";
}

// False for an empty text, for text that does not parse and for JSON that is not an object, such
// as a bare array. In those cases the caller's object is left untouched.
bool parseObject(const std::string& text, picojson::object& object) {
    picojson::value value;
    // The parser answers with an error text, so an empty answer means success.
    if (text.empty() || !engine::json::parse(value, text).empty() || !value.is<picojson::object>())
        return false;
    object = value.get<picojson::object>();
    return true;
}

ZenoScore readScoreRow(const picojson::object& row) {
    ZenoScore score;
    // A row without a rank is accepted and gives a default ZenoScore. Once a rank is there, the
    // other members become required and a missing one throws.
    if (row.find("rank") == row.end()) return score;
    score.rank = intMember(row, "rank");
    score.score = intMember(row, "score");
    // user_name and facebook_id may be null, which keeps the default text, but the members
    // themselves must be present.
    if (const auto& name = member(row, "user_name"); !name.is<picojson::null>())
        score.userName = name.get<std::string>();
    if (const auto& id = member(row, "facebook_id"); !id.is<picojson::null>())
        score.facebookId = id.get<std::string>();
    score.myScore = member(row, "my_score").get<bool>();
    return score;
}

}  // namespace

// Built on first use and never deleted, so the callbacks of requests still under way can hold a
// plain this pointer.
ZenoManager* ZenoManager::getInstance() {
    static ZenoManager* instance = [] {
        auto* manager = new ZenoManager();
        manager->initialize();
        return manager;
    }();
    return instance;
}

// Runs once, inside the first getInstance call, so cached lists and rankings of an earlier run are
// not served in this one.
void ZenoManager::initialize() {
    removeCacheData();
}

// Only stores the values; nothing is sent. They are read when a request is built, so a later call
// affects the requests made after it.
void ZenoManager::setup(int appId, std::string appSecret, std::string baseUrl) {
    appId_ = appId;
    appSecret_ = std::move(appSecret);
    baseUrl_ = std::move(baseUrl);
}

// Clears the item list, the ranking list and the score rankings together, as they share one
// directory.
void ZenoManager::removeCacheData() {
    engine::FileUtils::shared().removeDirectory(ZenoTool::getCacheDirPath(false));
}

// Drops the cached scores of one ranking, so that the next requestScoreRanking for it asks the
// backend even with useCache set.
void ZenoManager::removeCacheScoreRanking(int rankingId) {
    engine::FileUtils::shared().removeFile(
        ZenoTool::getCacheFilePath(ZenoFileName::getScoreRankingFileName(rankingId), false));
}

ZenoParams ZenoManager::createDefaultParams() {
    std::string country = "US";
    // An unset language reads as -1 and, like any number without a case, leaves "US"; a stored 2
    // sends l=KR.
    switch (ExtensionUserDefault::getInstance()->getIntegerForKey(kLanguageKey, -1)) {
        case 1:
            country = "JP";
            break;
        case 2:
            country = "KR";
            break;
        case 3:
            country = "TW";
            break;
        case 4:
            country = "CN";
            break;
        default:
            break;
    }
    // Callers take user_id back out of this map when they build the hash, so the id that is hashed
    // is the id that is sent.
    return {{"user_id", ZenoUserData::getInstance()->getUserId()}, {"l", country}};
}

// Hashes the app id, the fields in the order given and the secret, joined without separators: app
// 7, fields {"42","3"} and secret "s" hash the text "7423s". A different field order gives a
// different hash, so the order in each caller is part of the protocol.
std::string ZenoManager::makeHashKey(const std::vector<std::string>& fields) const {
    std::string text = std::to_string(appId_);
    for (const auto& field : fields) text += field;
    text += appSecret_;
    return ZenoTool::EncryptToSHA1(text);
}

// {a:1, b:2} becomes "a=1&b=2". Keys and values go in as they are, so a value that may hold "&",
// "=" or a space has to be encoded by the caller, as requestUpdateCommon does with the user name.
std::string ZenoManager::makeQueryText(const ZenoParams& params) {
    std::string text;
    for (const auto& [key, value] : params) text += key + "=" + value + "&";
    // Removes the "&" after the last pair. The check matters because pop_back on an empty string
    // is undefined.
    if (!text.empty()) text.pop_back();
    return text;
}

// Builds one flat object whose values are all quoted texts, so a number would arrive as "5". No
// entries give {}.
std::string ZenoManager::makeJsonBody(const ZenoParams& entries) {
    std::string text = "{";
    bool first = true;
    for (const auto& [key, value] : entries) {
        if (!first) text += ",";
        first = false;
        text += jsonString(key) + ":" + jsonString(value);
    }
    return text + "}";
}

void ZenoManager::post(const std::string& name) {
    engine::Director::shared().eventDispatcher().dispatchCustomEvent(name);
}

// --- transport ------------------------------------------------------------------------------

void ZenoManager::doRequest(const std::string& path, const ZenoParams& params,
                            ZenoRequestSuccess onSuccess, ZenoRequestFailure onFailure) {
    // The explicit std::string selects the overload that takes a finished body, and its being
    // empty makes the request a GET.
    doRequestWithPostParams(path, params, std::string(), std::move(onSuccess),
                            std::move(onFailure));
}

void ZenoManager::doRequestWithPostParams(const std::string& path, const ZenoParams& params,
                                          const ZenoParams& postParams,
                                          ZenoRequestSuccess onSuccess,
                                          ZenoRequestFailure onFailure) {
    // The fields become the body as key=value text, while params stay in the URL. Without any
    // fields the body is empty and the request goes out as a GET.
    doRequestWithPostParams(path, params, makeQueryText(postParams), std::move(onSuccess),
                            std::move(onFailure));
}

void ZenoManager::doRequestWithPostParams(
    const std::string& path, const ZenoParams& params, const std::string& body,
    ZenoRequestSuccess onSuccess, ZenoRequestFailure onFailure,
    std::vector<std::pair<std::string, std::string>> headers) {
    // Sent for every HTTP request, so an upload of point changes in three parts announces three
    // starts.
    post(ZenoNotificationKey::REQUEST_START);
    // Starting a request wipes the previous failure, so whoever wants lastFailure_ has to read it
    // before the next request begins.
    lastFailure_ = {};
    // "api/v1/" is appended directly, so baseUrl_ has to end with a slash. The "?" is there even
    // when params is empty.
    const std::string url = baseUrl_ + "api/v1/" + path + "?" + makeQueryText(params);
    engine::HttpRequest request =
        body.empty() ? engine::HttpRequest::get(url) : engine::HttpRequest::post(url, body);
    request.connectTimeout = std::chrono::seconds(timeoutSeconds_);
    request.readTimeout = std::chrono::seconds(timeoutSeconds_);
    // The whole exchange gets three silences' worth, and a reply no larger than the largest the
    // backend sends (a ranking of every friend) with room to spare.
    request.totalTimeout = std::chrono::seconds(3 * timeoutSeconds_);
    request.maxBodyBytes = kMaxReplyBytes;
    request.headers = std::move(headers);
    // The request is moved into the client, so the lambda keeps its own copy of the URL for the
    // error log.
    engine::HttpClient::shared().send(
        std::move(request),
        [this, url, onSuccess = std::move(onSuccess), onFailure = std::move(onFailure)](
            engine::HttpResponse response) { handleReply(url, response, onSuccess, onFailure); });
}

// Judges a body without touching lastFailure_ or lastApiAccessDate_. It returns the backend's
// code, or ERROR_CODE_UNKNOWN when the body is not JSON or has no err_code text. The reply is
// filled only for code "0", and the pointer may be null when just the code is wanted.
std::string ZenoManager::readReply(const std::string& body, picojson::object* reply) {
    picojson::value root;
    if (!engine::json::parse(root, body).empty()) return ERROR_CODE_UNKNOWN;
    try {
        const auto& object = root.get<picojson::object>();
        const std::string& code = member(object, "err_code").get<std::string>();
        if (code == "0" && reply) *reply = object;
        return code;
    } catch (const std::exception&) {
        return ERROR_CODE_UNKNOWN;
    }
}

namespace {

// The backend's code and message in a reply body; an empty code when the body carries none.
ZenoManager::Failure failureOfBody(const std::string& body) {
    // Tests types with is instead of letting get throw, because handleReply calls this outside its
    // try, and on bodies of failed responses that may hold anything. An err_code given as a number
    // counts as no code.
    picojson::value root;
    if (!engine::json::parse(root, body).empty() || !root.is<picojson::object>()) return {};
    const auto& object = root.get<picojson::object>();
    const auto code = object.find("err_code");
    if (code == object.end() || !code->second.is<std::string>()) return {};
    const auto message = object.find("message");
    return {code->second.get<std::string>(),
            message != object.end() && message->second.is<std::string>()
                ? message->second.get<std::string>()
                : std::string()};
}

}  // namespace

// Decides which callback runs. Each failing path sets lastFailure_ before it calls onFailure, so a
// listener of the failure event can already read the details. Either callback may be empty.
void ZenoManager::handleReply(const std::string& url, const engine::HttpResponse& response,
                              const ZenoRequestSuccess& onSuccess,
                              const ZenoRequestFailure& onFailure) {
    if (!response.succeeded) {
        engine::Log::error("response :%s", url.c_str());
        engine::Log::error("response failed");
        // The game hears "no usable reply"; support sees what the backend said, if anything.
        lastFailure_ = failureOfBody(response.body);
        if (lastFailure_.code.empty())
            lastFailure_ = {ERROR_CODE_UNKNOWN, "no usable reply: " + response.errorText};
        // The callback hears ERROR_CODE_UNKNOWN even when the body named a code. A failed response
        // carrying ERROR_CODE_0003 therefore does not make the point upload drop its changes; the
        // code shows up in lastFailure_ alone.
        if (onFailure) onFailure(ERROR_CODE_UNKNOWN);
        return;
    }
    picojson::value root;
    const std::string parseError = engine::json::parse(root, response.body);
    if (!parseError.empty()) {
        engine::Log::error("ERROR:%s", parseError.c_str());
        lastFailure_ = {ERROR_CODE_UNKNOWN, "the reply is not JSON: " + parseError};
        if (onFailure) onFailure(ERROR_CODE_UNKNOWN);
        return;
    }
    std::string code;
    try {
        const auto& object = root.get<picojson::object>();
        // Read before the code is checked, so replies that refuse a request update the date as
        // well. A missing date, or one that is not text, keeps the previous value.
        if (auto date = object.find("date"); date != object.end() && date->second.is<std::string>())
            lastApiAccessDate_ = date->second.get<std::string>();
        code = member(object, "err_code").get<std::string>();
        if (code == "0") {
            // Called inside the try on purpose of the readers: member, get and the read functions
            // throw on a malformed reply, and the catch below turns that into onFailure. A
            // callback should therefore do its reading before it posts a success event, and
            // whatever it changed before the throw stays changed.
            if (onSuccess) onSuccess(object);
            return;
        }
    } catch (const std::exception&) {
        engine::Log::error("Failed to parse picojson::object");
        lastFailure_ = {ERROR_CODE_UNKNOWN, "the reply has no \"err_code\" text"};
        if (onFailure) onFailure(ERROR_CODE_UNKNOWN);
        return;
    }
    // Outside the try, so an exception thrown by the failure callback does not land in the catch
    // above and call it a second time.
    lastFailure_ = {code, failureOfBody(response.body).message};
    if (onFailure) onFailure(code);
}

void ZenoManager::savePoints(const picojson::object& reply) {
    const auto& result = resultOf(reply);
    // Both numbers are read before anything is stored: a reply without "point" throws here and the
    // saved balance stays as it was, not half updated.
    const int freePoint = intMember(result, "free_point");
    const int point = intMember(result, "point");
    ZenoUserData::getInstance()->savePoints(freePoint, point);
}

void ZenoManager::writeCache(const std::string& name, const picojson::object& reply) {
    // The whole reply is written, not just its result, because the readers of these files go
    // through resultOf again. A failed write is logged and does not stop the caller's success
    // event.
    const std::string path = ZenoTool::getCacheFilePath(name, true);
    if (!engine::FileUtils::shared().writeText(path, picojson::value(reply).serialize()))
        engine::Log::error("Zeno: could not write the cache %s", path.c_str());
}

// --- account ------------------------------------------------------------------------------------

std::vector<std::pair<std::string, std::string>> ZenoManager::facebookTokenHeader(
    const std::string& facebookId) const {
    // The token goes along only when the request names a Facebook id and a token is set; otherwise
    // no header is added.
    if (facebookId.empty() || facebookAccessToken_.empty()) return {};
    return {{"X-Facebook-Access-Token", facebookAccessToken_}};
}

// Fetches the balance through the login path but reports through done, not through the login
// events. A reply whose points cannot be read throws in savePoints and so arrives as done(false).
void ZenoManager::requestBalance(std::function<void(bool)> done) {
    doRequest(
        "app/user/login", createDefaultParams(),
        [this, done](const picojson::object& reply) {
            savePoints(reply);
            if (done) done(true);
        },
        [done](const std::string&) {
            if (done) done(false);
        });
}

// Empty texts stand for a login without Facebook, which also means that no token header is sent.
void ZenoManager::requestLogin() {
    requestLoginWithFacebook("", "");
}

void ZenoManager::requestLoginWithFacebook(const std::string& facebookId,
                                           const std::string& userName) {
    ZenoUserData* user = ZenoUserData::getInstance();
    auto failed = [this](const std::string&) { post(ZenoNotificationKey::REQUEST_FAILED_LOGIN); };
    // An unregistered player is created first, and named in a second request if a name was given.
    // A registered one logs in, has differing data updated and then uploads point changes. In both
    // cases a login event is posted only at the end of the chain.
    if (!user->alreadyRegister()) {
        // An int prints as at most 11 characters, so this path and the similar ones below stay
        // well under 64 bytes.
        char path[64];
        std::snprintf(path, sizeof(path), "app/%d/user/new", appId_);
        // Sends no default parameters: there is no user id yet to put in them.
        doRequestWithPostParams(
            path, {{"facebook_id", facebookId}}, std::string(),
            [this, facebookId, userName](const picojson::object& reply) {
                // Read before anything is stored, so a reply without an id fails the login and
                // leaves the stored user data alone.
                const std::string id = stringMember(resultOf(reply), "id");
                // Has to happen before requestUpdateCommon below, which takes the user id for its
                // parameters and its hash from ZenoUserData. The id stays stored even if that
                // update then fails.
                ZenoUserData::getInstance()->setUserId(id);
                ZenoUserData::getInstance()->setFacebookId(facebookId);
                if (userName.empty()) {
                    post(ZenoNotificationKey::REQUEST_SUCCESS_LOGIN);
                    return;
                }
                requestUpdateCommon(
                    userName, facebookId,
                    [this] { post(ZenoNotificationKey::REQUEST_SUCCESS_LOGIN); },
                    [this] { post(ZenoNotificationKey::REQUEST_FAILED_LOGIN); });
            },
            failed, facebookTokenHeader(facebookId));
        return;
    }
    doRequest(
        "app/user/login", createDefaultParams(),
        [this, facebookId, userName](const picojson::object& reply) {
            savePoints(reply);
            const auto& result = resultOf(reply);
            const std::string storedFacebookId = stringMember(result, "facebook_id");
            const std::string storedUserName = stringMember(result, "user_name");
            // The update is skipped only when both texts match the backend's copy; a difference in
            // either one sends both.
            if (storedFacebookId == facebookId && storedUserName == userName) {
                // The login is not announced here. Stored point changes go up first, and that
                // upload posts the login event.
                requestPointHistoryFromLogin();
                return;
            }
            requestUpdateCommon(
                userName, facebookId, [this] { requestPointHistoryFromLogin(); },
                [this] { post(ZenoNotificationKey::REQUEST_FAILED_LOGIN); });
        },
        failed);
}

void ZenoManager::requestUpdateCommon(const std::string& userName, const std::string& facebookId,
                                      std::function<void()> onSuccess,
                                      std::function<void()> onFailure) {
    ZenoParams params = createDefaultParams();
    // Encoded because makeQueryText does not escape; a name like "A&B" would otherwise split into
    // two parameters.
    params["user_name"] = ZenoTool::urlEncode(userName);
    params["facebook_id"] = facebookId;
    // The hash takes the name as typed, not the encoded text sent in user_name.
    params["hash_key"] = makeHashKey({params["user_id"], userName});
    doRequestWithPostParams(
        "app/user/update", params, std::string(),
        [onSuccess](const picojson::object&) {
            if (onSuccess) onSuccess();
        },
        [onFailure](const std::string&) {
            if (onFailure) onFailure();
        },
        facebookTokenHeader(facebookId));
}

void ZenoManager::requestUpdate(const std::string& userName, const std::string& facebookId) {
    requestUpdateCommon(
        userName, facebookId,
        [this, userName, facebookId] {
            // The local copy changes only after the backend has accepted the update, so a failure
            // leaves the old name and id in place.
            ZenoUserData::getInstance()->setUserName(userName);
            ZenoUserData::getInstance()->setFacebookId(facebookId);
            post(ZenoNotificationKey::REQUEST_SUCCESS_UPDATE);
        },
        [this] { post(ZenoNotificationKey::REQUEST_FAILED_UPDATE); });
}

// --- points
// ---------------------------------------------------------------------------------------

void ZenoManager::requestPointInit(int freePoint, int point) {
    ZenoParams params = createDefaultParams();
    params["point"] = std::to_string(point);
    params["free_point"] = std::to_string(freePoint);
    // The hash order is point, then free_point, the reverse of this method's arguments. Swapping
    // them still compiles but gives another hash.
    params["hash_key"] = makeHashKey({params["user_id"], params["point"], params["free_point"]});
    doRequest(
        "app/purchase/point/init", params,
        [this](const picojson::object& reply) {
            savePoints(reply);
            post(ZenoNotificationKey::REQUEST_SUCCESS_POINT_INIT);
        },
        [this](const std::string&) { post(ZenoNotificationKey::REQUEST_FAILED_POINT_INIT); });
}

void ZenoManager::requestPointHistory() {
    // Joins or starts the shared upload; the two names decide which event this caller hears at its
    // end.
    requestPointHistoryCommon(ZenoNotificationKey::REQUEST_SUCCESS_POINT_ADD,
                              ZenoNotificationKey::REQUEST_FAILED_POINT_ADD);
}

void ZenoManager::requestPointHistoryFromLogin() {
    // Ends a login, so an upload that fails is reported as a failed login although the login
    // request itself succeeded.
    requestPointHistoryCommon(ZenoNotificationKey::REQUEST_SUCCESS_LOGIN,
                              ZenoNotificationKey::REQUEST_FAILED_LOGIN);
}

namespace {

// Drops the first `count` changes, the ones an upload carried; changes made while it was in
// flight stay for the next upload.
void dropSentHistory(std::size_t count) {
    ZenoUserData* user = ZenoUserData::getInstance();
    engine::ValueVector history = user->getPointHistory();
    // With 10 stored changes and a count of 4, the last 6 are written back; with a count of 10 or
    // more the history is reset. This relies on new changes being added at the end.
    if (history.size() <= count) {
        user->resetPointHistory();
        return;
    }
    history.erase(history.begin(), history.begin() + static_cast<std::ptrdiff_t>(count));
    const std::string path = ZenoTool::getSaveFilePath(ZenoFileName::POINT_HISTORY, true);
    if (!engine::FileUtils::shared().writeValueList(path, engine::Value(std::move(history))))
        engine::Log::error("Zeno: could not write the point history %s", path.c_str());
}

}  // namespace

void ZenoManager::requestPointHistoryCommon(const std::string& successName,
                                            const std::string& failureName) {
    // A second upload would send the same stored changes again, so the caller just leaves its
    // event names and hears the result of the running one.
    if (pointHistoryInFlight_) {
        pointHistoryWaiters_.emplace_back(successName, failureName);
        return;
    }
    // Fixes the amount at the start. Changes made during the upload are not added to this number,
    // so the upload comes to an end even if the game keeps adding points.
    pointHistoryLeft_ = ZenoUserData::getInstance()->getPointHistory().size();
    // With nothing to send, the success event is posted within the call itself, so listeners must
    // already be in place.
    if (pointHistoryLeft_ == 0) {
        post(successName);
        return;
    }
    pointHistoryInFlight_ = true;
    pointHistoryWaiters_.emplace_back(successName, failureName);
    _requestPointHistoryCommon();
}

// Sends the oldest changes that fit one request. The history travels in the query of a GET, and
// servers limit the length of a request line (8 KiB is usual), so a history of a few thousand
// changes would be refused however often it were sent; each part therefore holds at most
// kMaxPointHistoryText characters of changes, and the backend applies the parts in the order
// they come, as it would one long list.
void ZenoManager::_requestPointHistoryCommon() {
    constexpr std::size_t kMaxPointHistoryText = 4000;
    const engine::ValueVector history = ZenoUserData::getInstance()->getPointHistory();
    // The history is read afresh for each part and may have become shorter in the meantime, for
    // instance through a reset; without the limit the loop would index past its end.
    pointHistoryLeft_ = std::min(pointHistoryLeft_, history.size());
    // Reached once every part has been confirmed, which is where the upload as a whole succeeds.
    if (pointHistoryLeft_ == 0) {
        finishPointHistory(true);
        return;
    }
    std::string text;
    std::size_t sentCount = 0;
    for (std::size_t i = 0; i < pointHistoryLeft_; ++i) {
        const std::string change = std::to_string(history[i].asInt64());
        // The 1 counts the comma. At 3998 characters a change of "5" makes exactly 4000 and still
        // fits, while "-5" would make 4001 and waits for the next part. The first change is taken
        // whatever its length, so every part carries at least one and the upload moves on.
        if (sentCount > 0 && text.size() + 1 + change.size() > kMaxPointHistoryText) break;
        if (sentCount > 0) text += ",";
        text += change;
        ++sentCount;
    }
    ZenoParams params = createDefaultParams();
    params["point"] = text;
    params["hash_key"] = makeHashKey({params["user_id"], text});
    doRequest(
        "app/purchase/point/add", params,
        [this, sentCount](const picojson::object& reply) {
            // The backend has applied these changes, whatever the rest of the reply holds; an
            // unreadable balance below ends in the failure callback, which keeps this.
            dropSentHistory(sentCount);
            // Counted down before savePoints, which may throw. With 900 changes left and 700 in
            // this part, 200 remain for the next round.
            pointHistoryLeft_ -= sentCount;
            savePoints(reply);
            // The next part is sent only after this one is confirmed, which keeps the changes in
            // their order.
            _requestPointHistoryCommon();
        },
        [this, sentCount](const std::string& code) {
            // Parts start with the oldest change, so a part refused for good would be sent first
            // again by each later upload and block everything behind it. Other codes may pass, and
            // their changes stay stored.
            if (code == ERROR_CODE_0003) {
                engine::Log::error(
                    "Zeno: the backend refused %zu point changes for good (%s); "
                    "they are dropped",
                    sentCount, code.c_str());
                dropSentHistory(sentCount);
            } else {
                engine::Log::error(
                    "Zeno: %zu point changes were not uploaded (%s); they are kept "
                    "for the next upload",
                    sentCount, code.c_str());
            }
            // Stops the whole upload, including parts not yet sent; they stay in the history for
            // the next one.
            finishPointHistory(false);
        });
}

void ZenoManager::finishPointHistory(bool succeeded) {
    pointHistoryInFlight_ = false;
    // The list is taken out and the flag cleared before any event goes out, because a listener may
    // ask for another upload at once. That would add to pointHistoryWaiters_ while it is being
    // walked, or wait on an upload that is already over.
    auto waiters = std::move(pointHistoryWaiters_);
    // A moved-from vector is valid but its content is unspecified, so it is emptied explicitly.
    pointHistoryWaiters_.clear();
    // Each waiting call gets its own event: a login and a plain upload that shared one run hear
    // LOGIN and POINT_ADD, and two calls with the same names post twice.
    for (const auto& [successName, failureName] : waiters)
        post(succeeded ? successName : failureName);
}

// --- store
// ----------------------------------------------------------------------------------------

void ZenoManager::requestPurchaseItemList() {
    doRequest(
        "app/purchase/items", createDefaultParams(),
        [this](const picojson::object& reply) {
            // Written before the event, so a listener can call getPurchaseItem right away.
            writeCache(ZenoFileName::PURCHASE_ITEM_LIST, reply);
            post(ZenoNotificationKey::REQUEST_SUCCESS_PURCHASE_ITEM_LIST);
        },
        [this](const std::string&) {
            post(ZenoNotificationKey::REQUEST_FAILED_PURCHASE_ITEM_LIST);
        });
}

// All or nothing: a single row with a missing or mistyped member throws and gives an empty list,
// not a shortened one. Callers cannot tell that from a store without items.
std::vector<ZenoPurchaseItem> ZenoManager::readPurchaseItems(const std::string& text) {
    std::vector<ZenoPurchaseItem> items;
    picojson::object reply;
    if (!parseObject(text, reply)) return items;
    try {
        for (const auto& element : member(resultOf(reply), "items").get<picojson::array>()) {
            const auto& row = element.get<picojson::object>();
            ZenoPurchaseItem item;
            item.contentId = stringMember(row, "content_id");
            item.point = intMember(row, "point");
            item.freePoint = intMember(row, "free_point");
            // Only the number 1 marks a sale; 0 and any other number read as false.
            item.saleFlag = intMember(row, "sale_flag") == 1;
            item.price = stringMember(row, "price");
            items.push_back(std::move(item));
        }
    } catch (const std::exception&) {
        return {};
    }
    return items;
}

std::vector<ZenoPurchaseItem> ZenoManager::getPurchaseItem() {
    const auto text = engine::FileUtils::shared().tryReadText(
        ZenoTool::getCacheFilePath(ZenoFileName::PURCHASE_ITEM_LIST, false));
    // Without a cached file the text is empty, which parseObject refuses, so the result is an
    // empty list. The file is parsed anew on each call.
    return readPurchaseItems(text.value_or(""));
}

void ZenoManager::requestPurchaseSuccess(const std::string& contentId, const std::string& receipt) {
    // Cleared first, so that a code found afterwards belongs to this purchase and not to an
    // earlier one.
    lastPurchaseErrorCode_.clear();
    ZenoParams params = createDefaultParams();
    params["content_id"] = contentId;
    params["hash_key"] = makeHashKey({params["user_id"], contentId});
    // The receipt travels as a JSON body, whose quoting copes with any quotes or line breaks in
    // it, while the other parameters stay in the query.
    doRequestWithPostParams(
        "app/purchase/complete", params, makeJsonBody({{"receipt", receipt}}),
        [this](const picojson::object& reply) {
            savePoints(reply);
            post(ZenoNotificationKey::REQUEST_SUCCESS_PURCHASE);
        },
        [this](const std::string& code) {
            // Kept even when the purchase is then reported as a success because it was already
            // registered. No balance is saved on that path, as the failure callback receives just
            // the code.
            lastPurchaseErrorCode_ = code;
            // Already registered: the coins were credited by the first registration.
            post(code == ERROR_CODE_0005 ? ZenoNotificationKey::REQUEST_SUCCESS_PURCHASE
                                         : ZenoNotificationKey::REQUEST_FAILED_PURCHASE);
        });
}

// --- presents
// -------------------------------------------------------------------------------------

std::vector<ZenoPresent> ZenoManager::readPresents(const picojson::object& reply) {
    // Has no try of its own: a malformed row throws out to handleReply, which reports the request
    // as failed.
    std::vector<ZenoPresent> presents;
    for (const auto& element : member(resultOf(reply), "present").get<picojson::array>()) {
        const auto& row = element.get<picojson::object>();
        ZenoPresent present;
        present.freePoint = intMember(row, "free_point");
        present.point = intMember(row, "point");
        // The reply gives the id as a number, but it is kept as text because requestGetPresent
        // sends it and compares it as text.
        present.presentId = std::to_string(intMember(row, "present_id"));
        present.totalPoint = intMember(row, "total_point");
        present.message = stringMember(row, "message");
        presents.push_back(std::move(present));
    }
    return presents;
}

void ZenoManager::requestPresentList() {
    doRequest(
        "app/present/list", createDefaultParams(),
        [this](const picojson::object& reply) {
            // The new list is complete before it replaces the old one, so an unreadable reply
            // leaves the earlier presents in place.
            presents_ = readPresents(reply);
            post(ZenoNotificationKey::REQUEST_SUCCESS_PRESENT_LIST);
        },
        [this](const std::string&) { post(ZenoNotificationKey::REQUEST_FAILED_PRESENT_LIST); });
}

void ZenoManager::requestGetPresent(const std::string& presentId) {
    ZenoParams params = createDefaultParams();
    params["present_ids"] = presentId;
    params["hash_key"] = makeHashKey({params["user_id"], presentId});
    doRequest(
        "app/present/receive", params,
        [this, presentId](const picojson::object& reply) {
            savePoints(reply);
            // Takes the received present out of the local list without fetching it again. The loop
            // must stop after erase, which invalidates the iterator; an id that is not in the list
            // changes nothing.
            for (auto it = presents_.begin(); it != presents_.end(); ++it) {
                if (it->presentId == presentId) {
                    presents_.erase(it);
                    break;
                }
            }
            post(ZenoNotificationKey::REQUEST_SUCCESS_GET_PRESENT);
        },
        [this](const std::string&) { post(ZenoNotificationKey::REQUEST_FAILED_GET_PRESENT); });
}

// --- rankings
// -------------------------------------------------------------------------------------

void ZenoManager::requestRankingList() {
    char path[64];
    std::snprintf(path, sizeof(path), "ranking/%d/list", appId_);
    doRequest(
        path, createDefaultParams(),
        [this](const picojson::object& reply) {
            writeCache(ZenoFileName::RANKING_LIST, reply);
            post(ZenoNotificationKey::REQUEST_SUCCESS_GET_RANKING_LIST);
        },
        [this](const std::string&) { post(ZenoNotificationKey::REQUEST_FAILED_GET_RANKING_LIST); });
}

// Follows the same rule as readPurchaseItems: empty text or one bad row gives an empty list.
std::vector<ZenoRanking> ZenoManager::readRankingList(const std::string& text) {
    std::vector<ZenoRanking> rankings;
    picojson::object reply;
    if (!parseObject(text, reply)) return rankings;
    try {
        for (const auto& element : member(resultOf(reply), "list").get<picojson::array>()) {
            const auto& row = element.get<picojson::object>();
            ZenoRanking ranking;
            ranking.id = intMember(row, "id");
            ranking.name = stringMember(row, "name");
            ranking.description = stringMember(row, "description");
            rankings.push_back(std::move(ranking));
        }
    } catch (const std::exception&) {
        return {};
    }
    return rankings;
}

std::vector<ZenoRanking> ZenoManager::getRankingList() {
    const auto text = engine::FileUtils::shared().tryReadText(
        ZenoTool::getCacheFilePath(ZenoFileName::RANKING_LIST, false));
    return readRankingList(text.value_or(""));
}

void ZenoManager::requestUpdateRankingScore(int rankingId, int score,
                                            const std::string& playRecord) {
    ZenoParams form = createDefaultParams();
    form["ranking_id"] = std::to_string(rankingId);
    form["score"] = std::to_string(score);
    // Covers the user id and the score as the texts that are sent, so the score has to be in the
    // form already.
    form["hash_key"] = makeHashKey({form["user_id"], form["score"]});
    // The record is JSON: escaped, since the form's values go as they are. The backend takes
    // a form of 8 KiB at most; a play too long for that (hundreds of moves) goes without its
    // record, which a backend that requires one refuses for good.
    constexpr std::size_t kMostRecordBytes = 7 * 1024;
    const std::string record = ZenoTool::urlEncode(playRecord);
    // The limit applies to the encoded text, since percent-encoding turns one byte into up to
    // three. Seven of the eight KiB go to the record, leaving 1 KiB for the other fields.
    if (!record.empty() && record.size() <= kMostRecordBytes) form["record"] = record;
    // The query is empty; the default parameters travel in the form with the rest.
    doRequestWithPostParams(
        "ranking/register", {}, form,
        [this](const picojson::object&) {
            post(ZenoNotificationKey::REQUEST_SUCCESS_UPDATE_RANKING_SCORE);
        },
        [this](const std::string&) {
            post(ZenoNotificationKey::REQUEST_FAILED_UPDATE_RANKING_SCORE);
        });
}

void ZenoManager::requestScoreRanking(int rankingId, int from, int to, int limit,
                                      const std::vector<std::string>& facebookIds, bool useCache) {
    // The file name depends on the ranking id alone, not on the range, the limit or the friends. A
    // caller that wants a different selection has to pass useCache as false or remove the cached
    // scores first.
    const std::string cacheName = ZenoFileName::getScoreRankingFileName(rankingId);
    if (useCache &&
        engine::FileUtils::shared().isFileExist(ZenoTool::getCacheFilePath(cacheName, false))) {
        // Never inside the call: the caller may add its listeners after asking.
        engine::Scheduler::runOnMainThread(
            [this] { post(ZenoNotificationKey::REQUEST_SUCCESS_SCORE_RANKING); });
        return;
    }
    ZenoParams form = createDefaultParams();
    form["ranking_id"] = std::to_string(rankingId);
    form["from"] = std::to_string(from);
    form["to"] = std::to_string(to);
    form["limit"] = std::to_string(limit);
    form["hash_key"] = makeHashKey({form["ranking_id"]});
    // Left out completely when no friends are given, so the field is never sent empty.
    if (!facebookIds.empty()) form["facebook_ids"] = joined(facebookIds, ",");
    char path[64];
    std::snprintf(path, sizeof(path), "ranking/%d/index", appId_);
    doRequestWithPostParams(
        path, {}, form,
        [this, cacheName](const picojson::object& reply) {
            writeCache(cacheName, reply);
            post(ZenoNotificationKey::REQUEST_SUCCESS_SCORE_RANKING);
        },
        [this](const std::string&) { post(ZenoNotificationKey::REQUEST_FAILED_SCORE_RANKING); });
}

ZenoRankingScores ZenoManager::readScoreRanking(const std::string& text) {
    ZenoRankingScores scores;
    picojson::object reply;
    if (!parseObject(text, reply)) return scores;
    try {
        const auto& result = resultOf(reply);
        // my_rank and ranking may each be missing, which leaves the default score or an empty
        // list. If one is there but malformed, the catch drops both parts.
        if (auto mine = result.find("my_rank"); mine != result.end())
            scores.myRank = readScoreRow(mine->second.get<picojson::object>());
        if (auto rows = result.find("ranking"); rows != result.end()) {
            for (const auto& row : rows->second.get<picojson::array>())
                scores.scores.push_back(readScoreRow(row.get<picojson::object>()));
        }
    } catch (const std::exception&) {
        return {};
    }
    return scores;
}

ZenoRankingScores ZenoManager::getScoreRanking(int rankingId) {
    const auto text = engine::FileUtils::shared().tryReadText(
        ZenoTool::getCacheFilePath(ZenoFileName::getScoreRankingFileName(rankingId), false));
    return readScoreRanking(text.value_or(""));
}

// --- progress
// -------------------------------------------------------------------------------------

ZenoProgressMap ZenoManager::readProgresses(const picojson::object& reply) {
    ZenoProgressMap progresses;
    const auto& result = resultOf(reply);
    auto list = result.find("progresses");
    // A result without progresses is a valid answer with no entries, unlike a malformed one, which
    // throws and fails the request.
    if (list == result.end()) return progresses;
    for (const auto& element : list->second.get<picojson::array>()) {
        // Each element maps a progress to its users:
        // {"5":{"users":[{"facebook_id":"a"},{"facebook_id":null}]}} gives "5" with just "a".
        // Users without an id are passed over, but the progress is kept even if no id remains.
        for (const auto& [progress, holder] : element.get<picojson::object>()) {
            std::vector<std::string> ids;
            for (const auto& user :
                 member(holder.get<picojson::object>(), "users").get<picojson::array>()) {
                const auto& fields = user.get<picojson::object>();
                auto id = fields.find("facebook_id");
                if (id != fields.end() && !id->second.is<picojson::null>())
                    ids.push_back(id->second.get<std::string>());
            }
            // If a progress appears in several elements, the last one replaces the ids of the
            // earlier ones.
            progresses[progress] = std::move(ids);
        }
    }
    return progresses;
}

void ZenoManager::requestGetProgress(const std::string& stage,
                                     const std::vector<std::string>& facebookIds) {
    ZenoParams form = createDefaultParams();
    form["stage"] = stage;
    form["hash_key"] = makeHashKey({stage});
    if (!facebookIds.empty()) form["facebook_ids"] = joined(facebookIds, ",");
    char path[64];
    std::snprintf(path, sizeof(path), "progress/%d/get", appId_);
    doRequestWithPostParams(
        path, {}, form,
        [](const picojson::object& reply) {
            // Parsed before the event goes out, so a bad reply leads to the failure event alone.
            // The map travels with the event and is not kept here.
            const ZenoProgressMap progresses = readProgresses(reply);
            engine::Director::shared().eventDispatcher().dispatchCustomEvent(
                ZenoNotificationKey::REQUEST_SUCCESS_GET_PROGRESS, progresses);
        },
        [this](const std::string&) { post(ZenoNotificationKey::REQUEST_FAILED_GET_PROGRESS); });
}

void ZenoManager::requestUpdateProgress(const std::string& stage, int progress) {
    ZenoParams params = createDefaultParams();
    params["stage"] = stage;
    params["progress"] = std::to_string(progress);
    // Hashes the user id and the stage, whereas requestGetProgress hashes the stage alone; the two
    // are not interchangeable.
    params["hash_key"] = makeHashKey({params["user_id"], stage});
    char path[64];
    std::snprintf(path, sizeof(path), "progress/%d/set", appId_);
    doRequest(
        path, params,
        [this](const picojson::object&) {
            post(ZenoNotificationKey::REQUEST_SUCCESS_UPDATE_PROGRESS);
        },
        [this](const std::string&) { post(ZenoNotificationKey::REQUEST_FAILED_UPDATE_PROGRESS); });
}

engine::ValueVector ZenoManager::readNeighborhoodIds(const picojson::object& reply) {
    engine::ValueVector ids;
    const auto& result = resultOf(reply);
    auto list = result.find("facebook_ids");
    if (list == result.end()) return ids;
    // An id that is null or not text throws here and fails the whole request, while readProgresses
    // skips null ids.
    for (const auto& id : list->second.get<picojson::array>())
        ids.emplace_back(id.get<std::string>());
    return ids;
}

void ZenoManager::requestGetNeighborhoodsFacebookIds(const std::string& stage, int minProgress,
                                                     int maxProgress, int limit) {
    ZenoParams form = createDefaultParams();
    form["stage"] = stage;
    form["min_progress"] = std::to_string(minProgress);
    form["max_progress"] = std::to_string(maxProgress);
    form["limit"] = std::to_string(limit);
    // Takes the stage alone; the progress bounds and the limit are sent but are not part of the
    // hash.
    form["hash_key"] = makeHashKey({stage});
    char path[64];
    std::snprintf(path, sizeof(path), "progress/%d/neighborhoods/fb", appId_);
    doRequestWithPostParams(
        path, {}, form,
        [](const picojson::object& reply) {
            const engine::ValueVector ids = readNeighborhoodIds(reply);
            engine::Director::shared().eventDispatcher().dispatchCustomEvent(
                ZenoNotificationKey::REQUEST_SUCCESS_GET_NEIGHBORHOODS_FACEBOOKIDS, ids);
        },
        [this](const std::string&) {
            post(ZenoNotificationKey::REQUEST_FAILED_GET_NEIGHBORHOODS_FACEBOOKIDS);
        });
}

// --- take-over
// --------------------------------------------------------------------------------------

namespace {

// A missing, mistyped or empty text becomes the text "none", so the event always carries a text
// and listeners have to compare it with "none" before using it.
engine::Value nonEmptyTextOrNone(const picojson::object& result, const char* name) {
    auto it = result.find(name);
    if (it != result.end() && it->second.is<std::string>() &&
        !it->second.get<std::string>().empty())
        return engine::Value(it->second.get<std::string>());
    return engine::Value("none");
}

}  // namespace

void ZenoManager::requestCreateTakeOverID() {
    // Stored before sending: a failed creation leaves a new password without a code.
    const std::string password = ZenoTool::makeRandomPassword();
    ZenoUserData::getInstance()->setTakeOverPass(password);
    ZenoParams form = createDefaultParams();
    form["password"] = password;
    form["hash_key"] = makeHashKey({form["user_id"], password});
    doRequestWithPostParams(
        "/inheritance_code/create", {}, form,
        [this](const picojson::object& reply) {
            // Read before it is stored, so a reply without a code posts the failure event and
            // leaves the stored take-over id as it was.
            const std::string code = stringMember(resultOf(reply), "inheritance_code");
            ZenoUserData::getInstance()->setTakeOverId(code);
            post(ZenoNotificationKey::Zeno_REQUEST_SUCCESS_CREATE_TAKEOVER_ID);
        },
        [this](const std::string&) {
            post(ZenoNotificationKey::Zeno_REQUEST_FAILED_CREATE_TAKEOVER_ID);
        });
}

void ZenoManager::requestCheckTakeOverStatus() {
    ZenoParams params = createDefaultParams();
    params["hash_key"] = makeHashKey({params["user_id"]});
    doRequest(
        "/inheritance_code/status", params,
        [](const picojson::object& reply) {
            // Having no code is not a failure: the success event then carries "none".
            const engine::Value code = nonEmptyTextOrNone(resultOf(reply), "inheritance_code");
            engine::Director::shared().eventDispatcher().dispatchCustomEvent(
                ZenoNotificationKey::Zeno_REQUEST_SUCCESS_CHECK_TAKEOVER, code);
        },
        [this](const std::string&) {
            post(ZenoNotificationKey::Zeno_REQUEST_FAILED_CHECK_TAKEOVER);
        });
}

void ZenoManager::requestTakeOver(const std::string& code, const std::string& password) {
    ZenoParams form = createDefaultParams();
    form["code"] = code;
    form["password"] = password;
    // Built from the code alone, without the user id of this device.
    form["hash_key"] = makeHashKey({code});
    char path[64];
    std::snprintf(path, sizeof(path), "%d/inheritance/exec", appId_);
    doRequestWithPostParams(
        path, {}, form,
        [](const picojson::object& reply) {
            // The id is only handed on as the event's value; nothing is stored here, so the
            // current user stays in place until a listener acts on it.
            const engine::Value userId = nonEmptyTextOrNone(resultOf(reply), "user_id");
            engine::Director::shared().eventDispatcher().dispatchCustomEvent(
                ZenoNotificationKey::Zeno_REQUEST_SUCCESS_TAKEOVER, userId);
        },
        [this](const std::string&) { post(ZenoNotificationKey::Zeno_REQUEST_FAILED_TAKEOVER); });
}

void ZenoManager::requestDeleteTakeOverID() {
    ZenoUserData* user = ZenoUserData::getInstance();
    // Without an issued code the request still goes out, with this fixed text as its code.
    const std::string code = user->alreadyIssue() ? user->getTakeOverId() : "aaaaa";
    ZenoParams params = createDefaultParams();
    params["code"] = code;
    params["hash_key"] = makeHashKey({code});
    doRequest(
        "/inheritance_code/delete", params,
        [](const picojson::object& reply) {
            // OK must be a boolean, or the request counts as failed. A false still arrives with
            // the success event, so listeners have to look at the value.
            const engine::Value deleted(member(resultOf(reply), "OK").get<bool>());
            engine::Director::shared().eventDispatcher().dispatchCustomEvent(
                ZenoNotificationKey::Zeno_REQUEST_SUCCESS_TAKEOVER_DELETE, deleted);
        },
        [this](const std::string&) {
            post(ZenoNotificationKey::Zeno_REQUEST_FAILED_TAKEOVER_DELETE);
        });
}

// True when 1.0.0 is the same as the given version or newer: "0.9.9" gives true since 1 > 0, and
// "1.0.1" gives false since 0 < 1 in the last part.
bool ZenoManager::versionCheck(const std::string& version) {
    const std::vector<std::string> fixed = ZenoTool::split("1.0.0", ".");
    const std::vector<std::string> given = ZenoTool::split(version, ".");
    // Part by part from the left: the first part that differs decides (0.9.9 is older).
    for (std::size_t i = 0; i < fixed.size(); ++i) {
        const int mine = std::atoi(fixed[i].c_str());
        // Parts that are missing count as 0, so "1" equals 1.0.0; parts beyond the third are not
        // looked at. atoi also reads a part that does not start with a number as 0.
        const int theirs = i < given.size() ? std::atoi(given[i].c_str()) : 0;
        if (mine != theirs) return mine > theirs;
    }
    return true;
}

}  // namespace Zeno
