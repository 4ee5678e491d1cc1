// The backend API below "api/v1/": reads a request's path, query and body, checks its
// "hash_key", runs the operation on the store and writes the reply envelope
// {"err_code": ..., "date": ..., "data": {"result": {...}}}. Independent of the HTTP library, so
// tests and the fuzz target drive the same code the server runs.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "BackendStore.h"
#include "RequestThrottle.h"
#include "ScoreCheck.h"

namespace server {

// The reply codes of this server (see server/README.md).
namespace ApiCode {
inline constexpr std::string_view Ok = "0";
inline constexpr std::string_view BadRequest = "0001";
inline constexpr std::string_view BadSignature = "0002";
inline constexpr std::string_view Refused = "0003";
inline constexpr std::string_view UnknownUser = "0004";
inline constexpr std::string_view AlreadyRegistered = "0005";
inline constexpr std::string_view ServerFault = "9999";
}  // namespace ApiCode

struct ApiSettings {
    int appId = 12;
    std::string appSecret = "bonbon-local-secret";
    // The key the store service signs receipts with; a server without one credits no purchase.
    std::string storeKey;
    // During a rotation: the secret and the store key being replaced, still accepted (empty:
    // none). Installed games keep signing with the old secret until they get the new settings,
    // and a receipt bought before the new key was set must still be credited.
    std::string previousAppSecret;
    std::string previousStoreKey;
    // The largest gain one entry of a point history may carry; spending is bounded by the balance.
    std::int64_t maxPointGain = 100000;
    // The Facebook id an access token belongs to, as the friends service confirms it. An account
    // is linked to a Facebook id only with a token of that id; without this no account is.
    std::function<std::optional<std::string>(const std::string& token)> facebookIdOfToken;
    // How ranking scores are checked against the plays' records.
    ScoreCheckSettings scoreCheck;
};

struct ApiRequest {
    std::string method;  // "GET" or "POST"
    std::string path;    // the part after "api/v1/", as sent (doubled slashes are accepted)
    std::string query;   // the raw query text, without "?"
    std::string body;    // the raw body: a form text, or JSON for a purchase registration
    std::string client;  // the client's address, for the throttles
    // The player's Facebook access token (header "X-Facebook-Access-Token"), sent with the
    // requests that link the account to a Facebook id.
    std::string facebookToken;
};

struct ApiReply {
    int status = 200;
    std::string errCode;
    std::string body;
    std::string fault;  // for the server's log: what went wrong inside, never sent
    // The route's pattern ("app/{app}/user/new"), or "unknown": a label of bounded variety.
    std::string endpoint = "unknown";
    int retryAfter = 0;                   // seconds, with status 429
    RequestThrottle::Rule throttledBy{};  // with status 429
};

using ParamMap = std::map<std::string, std::string>;

// Adds the pairs of a form or query text ("a=1&b=x%20y") to the map, percent-decoded, "+" read
// as a space; a key that is already there keeps its first value.
void parseFormText(std::string_view text, ParamMap& params);

class BackendApi {
public:
    BackendApi(BackendStore& store, ApiSettings settings);

    ApiReply handle(const ApiRequest& request);

    // The "hash_key" of the fields: SHA-1 of the app number, the fields and the secret.
    std::string signature(const std::vector<std::string>& fields) const;

    int appId() const { return settings_.appId; }
    // Checks requests against the throttle from now on (not owned; null: none).
    void setThrottle(RequestThrottle* throttle) { throttle_ = throttle; }

    // One request being handled (defined in the source file).
    struct Call;

private:
    void confirmFacebookId(const Call& call, const std::string& facebookId) const;
    void userNew(Call& call);
    void userLogin(Call& call);
    void userUpdate(Call& call);
    void pointInit(Call& call);
    void pointAdd(Call& call);
    void purchaseItems(Call& call);
    void purchaseComplete(Call& call);
    void presentList(Call& call);
    void presentReceive(Call& call);
    void rankingList(Call& call);
    void rankingRegister(Call& call);
    void rankingIndex(Call& call);
    void progressGet(Call& call);
    void progressSet(Call& call);
    void progressNeighborhoods(Call& call);
    void takeOverCreate(Call& call);
    void takeOverStatus(Call& call);
    void takeOverExec(Call& call);
    void takeOverDelete(Call& call);

    void checkSignature(Call& call, const std::vector<std::string>& fields) const;
    Account requireAccount(Call& call);
    // The same check where the account's fields are not needed.
    void requireUser(Call& call);

    ApiReply run(void (BackendApi::*handler)(Call&), bool formBody, const ApiRequest& request,
                 const std::string& endpoint);
    std::string signatureWith(const std::vector<std::string>& fields,
                              const std::string& secret) const;
    // The 429 reply when one of the throttles refuses the call, else nothing.
    std::optional<ApiReply> throttled(const ApiRequest& request, const Call& call,
                                      std::string_view endpoint);

    BackendStore& store_;
    ApiSettings settings_;
    RequestThrottle* throttle_ = nullptr;
    ScoreCheck scoreCheck_;
};

}  // namespace server
