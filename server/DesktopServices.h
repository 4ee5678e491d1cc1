// The services bonbon-server offers the game's desktop stand-ins for outside platforms:
//   - a Graph-like friends service under "/graph/": test accounts made by the operator, a
//     sign-in that hands out access tokens, "me" and "me/friends" answered in the shape of the
//     Graph replies the game reads, and the accounts' pictures;
//   - a store under "/store/": the product list, purchases answered with receipts signed with
//     the store key, and the restore of products sold once.
// Their records live in DIR/services.sqlite3, apart from the backend's own database. Independent
// of the HTTP library, like BackendApi.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "BackendStore.h"

struct sqlite3;

namespace server {

struct ServiceRequest {
    std::string method;         // "GET" or "POST"
    std::string path;           // below the service's prefix ("me/friends", "purchase")
    std::string query;          // raw, without "?"
    std::string body;           // raw form text
    std::string host;           // the Host header, for the addresses of pictures
    std::string authorization;  // the Authorization header ("Bearer <token>")
};

struct ServiceReply {
    int status = 200;
    std::string contentType = "application/json";
    std::string body;
    std::string fault;  // for the server's log only
};

struct TestAccount {
    std::string id;
    std::string name;
    bool hasPicture = false;
};

struct ServicesSettings {
    int appId = 12;
    std::string storeKey;
    // Products the store restores (bought once, kept for good); the coin packs are used up.
    std::vector<std::string> nonConsumables = {"bonbon.starter"};
};

class DesktopServices {
public:
    // Pictures larger than this are refused when an account is made.
    static constexpr std::size_t kMaxPictureBytes = 512 * 1024;

    static std::unique_ptr<DesktopServices> open(const std::filesystem::path& dataDir,
                                                 BackendStore& backend, ServicesSettings settings,
                                                 std::string* error);
    ~DesktopServices();

    ServiceReply handleGraph(const ServiceRequest& request);
    ServiceReply handleStore(const ServiceRequest& request);

    // Operator commands. An empty id makes a new numeric one; a picture must be PNG or JPEG.
    // Nothing (and `error` set) when the id is taken or malformed, or the picture unusable.
    std::optional<TestAccount> addTestAccount(const std::string& name, const std::string& id,
                                              const std::string& picture, std::string* error);
    // Both ways; false when either account is unknown or they are the same.
    bool addFriendship(const std::string& a, const std::string& b);
    std::vector<TestAccount> testAccounts();

    // The Facebook id (test account) an access token belongs to, as "me" answers it; nothing for
    // a missing, unknown or revoked token. The backend asks this before it links an account to
    // a Facebook id.
    std::optional<std::string> facebookIdOfToken(const std::string& token);

    // A purchase as the store makes it: a signed receipt for the product, or "" when the store
    // does not sell it. For tests and the purchase command.
    std::string sell(const std::string& productId, const std::string& account,
                     std::string* transactionId = nullptr);

private:
    DesktopServices(BackendStore& backend, ServicesSettings settings);
    class Query;

    std::optional<std::string> accountOfToken(const std::string& token);
    std::string personJson(const std::string& id, const std::string& name, bool hasPicture,
                           const std::vector<std::string>& fields, const std::string& host);

    BackendStore& backend_;
    ServicesSettings settings_;
    sqlite3* db_ = nullptr;
    std::mutex mutex_;
};

}  // namespace server
