#include "platform/FacebookPlugin.h"

#include <rapidjson/document.h>

#include <utility>

#include "engine/core/JsonReader.h"
#include "engine/core/MainThreadQueue.h"
#include "engine/io/HttpClient.h"
#include "engine/io/Log.h"
#include "engine/io/UserSettings.h"
#include "platform/DesktopSheets.h"
#include "platform/PlatformHttp.h"

namespace {

constexpr std::string_view kGraphUrlKey = "facebookGraphUrl";
// The account the player signed in with, kept in the plain settings store across runs as a
// phone's Facebook app keeps its session. No token is kept: the next run asks for a fresh one.
constexpr std::string_view kAccountKey = "facebook_signed_in_account";
constexpr std::string_view kUserKey = "facebook_signed_in_user";

void remember(const std::string& accountId, const std::string& userId) {
    auto& settings = engine::UserSettings::shared();
    if (accountId.empty()) {
        settings.remove(kAccountKey);
        settings.remove(kUserKey);
    } else {
        settings.setString(kAccountKey, accountId);
        settings.setString(kUserKey, userId);
    }
    settings.flush();
}

// Has no lock, because the plug-in is used from the main thread alone.
struct PluginState {
    std::string graphUrl;
    FacebookPluginListener* listener = nullptr;
    // Being non-empty is the whole test of isLoggedIn; requestToken sets it together with userId.
    std::string accessToken;
    std::string userId;
    // What login asked for, not what the service granted. It is stored before the sign-in
    // succeeds, so getPermissionList hides it until there is a token.
    std::vector<std::string> permissions;
    FacebookPlugin::SignInPresenter presenter;
    // Bumped by logout and reset, so a reply to a request of an earlier sign-in is dropped.
    int session = 0;
    // True from login until reportLogin or logout; further login calls are ignored meanwhile.
    bool signingIn = false;
};

// Never freed, so a listener destroyed during static teardown can still reach it through
// removeListener.
PluginState& state() {
    static PluginState* plugin = new PluginState();
    return *plugin;
}

// The flag is cleared before the callback, so a listener may call login again from inside onLogin.
void reportLogin(bool ok, const std::string& message) {
    state().signingIn = false;
    if (auto* listener = state().listener) listener->onLogin(ok, message);
}

// A Graph reply the service did not send in full, or that is not the small JSON text asked for,
// is handed over as an error object, so the game sees a failure and nothing worse.
std::string usableReply(const engine::HttpResponse& response) {
    // Tested before any parsing and for error replies too. A body of exactly 1048576 bytes still
    // passes.
    if (response.body.size() > FacebookPlugin::kMaxReplyBytes)
        return PlatformHttp::errorObject("the Graph reply is too large");
    if (!response.succeeded) {
        // An error reply of the service says what went wrong in its own "message".
        rapidjson::Document document;
        // The order counts: HasMember may be asked only of an object, so a parsed array or number
        // has to stop at IsObject.
        if (engine::json::parse(document, response.body) && document.IsObject() &&
            document.HasMember("message"))
            return response.body;
        return PlatformHttp::errorObject(response.errorText.empty() ? "the Graph request failed"
                                                                    : response.errorText);
    }
    // A successful body within the limit goes on as received, without being parsed here.
    return response.body;
}

void requestToken(const std::string& accountId) {
    const int session = state().session;
    auto request = engine::HttpRequest::post(state().graphUrl + "oauth/access_token",
                                             PlatformHttp::formText({{"account_id", accountId}}));
    request.header("Content-Type", "application/x-www-form-urlencoded");
    engine::HttpClient::shared().send(
        std::move(request), [session, accountId](engine::HttpResponse reply) {
            if (session != state().session) return;
            rapidjson::Document document;
            const bool parsed = reply.succeeded &&
                                reply.body.size() <= FacebookPlugin::kMaxReplyBytes &&
                                engine::json::parse(document, reply.body);
            if (!parsed || !document.IsObject() || !document.HasMember("access_token") ||
                !document["access_token"].IsString() || !document.HasMember("user_id") ||
                !document["user_id"].IsString()) {
                engine::Log::warning("Facebook sign-in failed: %s", reply.errorText.empty()
                                                                        ? "unreadable reply"
                                                                        : reply.errorText.c_str());
                // A remembered account the service no longer knows is forgotten; a service that
                // cannot be reached leaves it for the next try.
                if (reply.statusCode >= 400 && reply.statusCode < 500) remember("", "");
                reportLogin(false, "sign-in failed");
                return;
            }
            state().accessToken = document["access_token"].GetString();
            state().userId = document["user_id"].GetString();
            remember(accountId, state().userId);
            reportLogin(true, "");
        });
}

void presentAccounts(const std::vector<FacebookTestAccount>& accounts) {
    const int session = state().session;
    // The dialog can stay open for a long time; a pick made after a logout is ignored because the
    // session has moved on.
    auto answer = [session](std::optional<std::string> accountId) {
        if (session != state().session) return;
        if (!accountId) {
            reportLogin(false, "cancelled");
            return;
        }
        requestToken(*accountId);
    };
    if (state().presenter) {
        state().presenter(accounts, answer);
    } else {
        DesktopSheets::showFacebookSignIn(accounts, answer);
    }
}

}  // namespace

// The derived listener is already destroyed here, which is fine as removeListener only compares
// the pointer.
FacebookPluginListener::~FacebookPluginListener() {
    FacebookPlugin::removeListener(this);
}

void FacebookPlugin::init() {
    state().graphUrl = PlatformHttp::serviceUrl(kGraphUrlKey, "graph/");
    // Signed in on an earlier run: the user is known at once, the token comes with login().
    if (state().accessToken.empty())
        state().userId = engine::UserSettings::shared().getString(kUserKey);
}

void FacebookPlugin::setGraphUrl(std::string url) {
    // "host/graph" becomes "host/graph/". An empty address stays empty, which login takes as the
    // sign to run init.
    if (!url.empty() && url.back() != '/') url += '/';
    state().graphUrl = std::move(url);
}

const std::string& FacebookPlugin::getGraphUrl() {
    return state().graphUrl;
}

void FacebookPlugin::setListener(FacebookPluginListener* listener) {
    state().listener = listener;
}

FacebookPluginListener* FacebookPlugin::getListener() {
    return state().listener;
}

void FacebookPlugin::removeListener(FacebookPluginListener* listener) {
    // The comparison keeps an old listener, dying after its replacement was set, from
    // unregistering the new one.
    if (state().listener == listener) state().listener = nullptr;
}

void FacebookPlugin::login(const std::vector<std::string>& readPermissions) {
    if (state().graphUrl.empty()) init();
    if (state().signingIn) return;  // the dialog is already up; its answer reports
    state().signingIn = true;
    state().permissions = readPermissions;
    // The account of an earlier run signs in again without asking, as the phone's session does.
    if (const std::string account = engine::UserSettings::shared().getString(kAccountKey);
        !account.empty()) {
        requestToken(account);
        return;
    }
    const int session = state().session;
    engine::HttpClient::shared().send(
        engine::HttpRequest::get(state().graphUrl + "test_accounts"),
        [session](engine::HttpResponse reply) {
            if (session != state().session) return;
            rapidjson::Document document;
            const bool parsed = reply.succeeded && reply.body.size() <= kMaxReplyBytes &&
                                engine::json::parse(document, reply.body);
            if (!parsed || !document.IsObject() || !document.HasMember("data") ||
                !document["data"].IsArray()) {
                engine::Log::warning(
                    "Facebook sign-in: no test accounts (%s)",
                    reply.errorText.empty() ? "unreadable reply" : reply.errorText.c_str());
                reportLogin(false, "the sign-in service cannot be reached");
                return;
            }
            std::vector<FacebookTestAccount> accounts;
            for (const auto& entry : document["data"].GetArray()) {
                if (!entry.IsObject() || !entry.HasMember("id") || !entry["id"].IsString())
                    continue;
                FacebookTestAccount account;
                account.id = entry["id"].GetString();
                if (entry.HasMember("name") && entry["name"].IsString())
                    account.name = entry["name"].GetString();
                accounts.push_back(std::move(account));
            }
            presentAccounts(accounts);
        });
}

void FacebookPlugin::logout() {
    if (!state().accessToken.empty() && !state().graphUrl.empty()) {
        auto request = engine::HttpRequest::post(
            state().graphUrl + "oauth/revoke",
            PlatformHttp::formText({{"access_token", state().accessToken}}));
        request.header("Content-Type", "application/x-www-form-urlencoded");
        engine::HttpClient::shared().send(std::move(request), [](engine::HttpResponse) {});
    }
    remember("", "");
    endRun();
}

void FacebookPlugin::endRun() {
    state().accessToken.clear();
    state().userId.clear();
    state().permissions.clear();
    state().signingIn = false;
    ++state().session;
}

bool FacebookPlugin::isLoggedIn() {
    return !state().accessToken.empty();
}

std::string FacebookPlugin::getAccessToken() {
    return state().accessToken;
}

std::string FacebookPlugin::getUserID() {
    return state().userId;
}

std::vector<std::string> FacebookPlugin::getPermissionList() {
    return isLoggedIn() ? state().permissions : std::vector<std::string>();
}

void FacebookPlugin::api(const std::string& path, const std::string& method,
                         const FacebookGraphParams& params, const std::string& tag) {
    auto deliver = [tag](const std::string& json) {
        if (auto* listener = state().listener) listener->onAPI(tag, json);
    };
    if (!isLoggedIn()) {
        // The answer never comes inside the call, as with a request that goes out.
        engine::MainThreadQueue::shared().post(
            [deliver] { deliver(PlatformHttp::errorObject("not signed in")); });
        return;
    }
    // The token travels in a header, never in the address, which transfer errors log.
    const std::string url = state().graphUrl + path;
    engine::HttpRequest request =
        method == "POST" ? engine::HttpRequest::post(url, PlatformHttp::formText(params))
                         : engine::HttpRequest::get(
                               params.empty() ? url : url + "?" + PlatformHttp::formText(params));
    if (method == "POST") request.header("Content-Type", "application/x-www-form-urlencoded");
    request.header("Authorization", "Bearer " + state().accessToken);
    // A friends list of a few thousand people is well under this.
    request.maxBodyBytes = 4 * 1024 * 1024;
    request.totalTimeout = std::chrono::seconds(30);
    const int session = state().session;
    engine::HttpClient::shared().send(std::move(request),
                                      [session, deliver](engine::HttpResponse reply) {
                                          if (session != state().session) return;
                                          deliver(usableReply(reply));
                                      });
}

void FacebookPlugin::setSignInPresenter(SignInPresenter presenter) {
    state().presenter = std::move(presenter);
}

// logout comes first because revoking needs graphUrl, and its session bump shuts out replies still
// in flight. The emptied address makes the next login run init again.
void FacebookPlugin::reset() {
    logout();
    state().listener = nullptr;
    state().presenter = nullptr;
    state().graphUrl.clear();
}
