// The desktop Facebook plug-in: sign-in with one of the local server's test accounts, chosen in
// a small dialog of our own in the game window, and Graph requests over HTTP to the server's
// Graph-like friends service, carrying the access token the sign-in gave.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

// One person as the plug-in reports a signed-in user.
struct FacebookGraphUser {
    std::string id;
    std::string name;
    std::string pictureUrl;
};

// One account the sign-in dialog offers.
struct FacebookTestAccount {
    std::string id;
    std::string name;
};

// What the plug-in calls back, always on the main thread. Only onLogin and onAPI matter to the
// game; the other callbacks of the plug-in's interface are offered for completeness.
class FacebookPluginListener {
public:
    // A listener that goes away unregisters itself, so the plug-in never calls a dead one.
    virtual ~FacebookPluginListener();

    virtual void onLogin(bool isLogin, const std::string& message) = 0;
    // The reply of a Graph request: the JSON text as received, or an error object with a
    // "message" when the request could not be answered.
    virtual void onAPI(const std::string& tag, const std::string& jsonData) = 0;
    virtual void onFetchFriends(bool /*ok*/, const std::string& /*message*/) {}
    virtual void onGetUserInfo(const FacebookGraphUser& /*user*/) {}
    virtual void onPermission(bool /*isLogin*/, const std::string& /*message*/) {}
    virtual void onSharedSuccess(const std::string& /*message*/) {}
    virtual void onSharedFailed(const std::string& /*message*/) {}
    virtual void onSharedCancel() {}
    virtual void onInviteFriendsResult(bool /*ok*/, const std::string& /*message*/) {}
    virtual void onInviteFriendsWithInviteIdsResult(bool /*ok*/, const std::string& /*message*/) {}
    virtual void onRequestInvitableFriends(const std::string& /*info*/) {}
    virtual void onRequestGiftResult(bool /*ok*/, const std::string& /*message*/) {}
    virtual void onSendGiftResult(bool /*ok*/, const std::string& /*message*/) {}
};

using FacebookGraphParams = std::map<std::string, std::string>;

// Main thread only. The access token lives in memory for the run and is never logged or written
// to disk. The account signed in with is remembered, so a new run knows the user at once and its
// login() signs in again without the dialog, until logout().
class FacebookPlugin {
public:
    // Graph replies above this size are refused (they are untrusted input).
    static constexpr std::size_t kMaxReplyBytes = 1024 * 1024;

    // Reads the Graph service address from the deployment settings ("facebookGraphUrl", else the
    // backend address followed by "graph/").
    static void init();
    static void setGraphUrl(std::string url);
    static const std::string& getGraphUrl();

    // One listener at a time, as with the phone plug-in: the last one set hears the callbacks.
    static void setListener(FacebookPluginListener* listener);
    static FacebookPluginListener* getListener();
    // Clears the listener if it is this one.
    static void removeListener(FacebookPluginListener* listener);

    // Lists the test accounts, lets the player pick one and asks the service for a token; the
    // outcome arrives as onLogin (false with "cancelled" when the player closes the dialog).
    static void login(const std::vector<std::string>& readPermissions);
    // Forgets the token (the service is told to revoke it), the signed-in user and the remembered
    // account.
    static void logout();
    // What the end of the process does: the token and user of this run are gone, the remembered
    // account stays for the next run's init().
    static void endRun();
    static bool isLoggedIn();
    static std::string getUserID();
    // The sign-in's access token (empty when signed out), for the backend to confirm the
    // player's Facebook id with.
    static std::string getAccessToken();
    static std::vector<std::string> getPermissionList();

    // A Graph request ("me", "me/friends"); the reply arrives as onAPI with the tag.
    static void api(const std::string& path, const std::string& method,
                    const FacebookGraphParams& params, const std::string& tag);

    // How the player picks an account. The default is the sign-in dialog in the running scene;
    // tests may answer on the player's behalf. The answer is an account id, or nothing when the
    // player cancels.
    using SignInAnswer = std::function<void(std::optional<std::string> accountId)>;
    using SignInPresenter =
        std::function<void(const std::vector<FacebookTestAccount>& accounts, SignInAnswer answer)>;
    static void setSignInPresenter(SignInPresenter presenter);

    // Back to a fresh state (tests): signed out, no listener, the window dialog as presenter.
    static void reset();
};
