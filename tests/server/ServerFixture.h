// A bonbon-server in the test process on a free loopback port, with a fresh data folder, and
// helpers that call its API the way the game does.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>
#include <picojson.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BonbonServer.h"
#include "ScratchPostgres.h"
#include "ServerCrypto.h"

namespace servertest {

using Params = std::map<std::string, std::string>;

// Each byte outside the unreserved set becomes % and two lowercase hex digits, so "a b/" gives
// "a%20b%2f" and a space is never a plus sign. The loop takes unsigned char because a negative
// char would be an invalid argument for isalnum and would index before the start of digits.
inline std::string percentEncode(const std::string& text) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(digits[c >> 4]);
            out.push_back(digits[c & 15]);
        }
    }
    return out;
}

// Only the values are encoded, so keys must be plain names. The map fixes the order by key:
// user_id=7 and l=US give "l=US&user_id=7".
inline std::string formText(const Params& params) {
    std::string text;
    for (const auto& [key, value] : params) text += key + "=" + percentEncode(value) + "&";
    // Each pair leaves a trailing "&" to drop. With no parameters there is none, and pop_back on
    // an empty string is undefined.
    if (!text.empty()) text.pop_back();
    return text;
}

struct Reply {
    int status = 0;
    picojson::value json;
    // A missing reply, a body that is no object and an object without the code all give "", so a
    // comparison with "0" fails as a normal test failure instead of throwing inside picojson.
    std::string errCode() const {
        if (!json.is<picojson::object>() || !json.contains("err_code")) return "";
        return json.get("err_code").to_str();
    }
    // Check errCode() first: when "data" is absent or no object, picojson refuses the second get.
    // The reference points into json, so the Reply must outlive it.
    const picojson::value& result() const { return json.get("data").get("result"); }
    double number(const std::string& name) const { return result().get(name).get<double>(); }
};

// The reply as the game reads it; status 0 when none came (a refused or dropped connection).
inline Reply readReply(const httplib::Result& result) {
    Reply reply;
    if (!result) return reply;
    reply.status = result->status;
    // The parse error is dropped on purpose: status still tells that an answer came, and a body
    // that is no object shows as an empty errCode().
    picojson::parse(reply.json, result->body);
    return reply;
}

class ServerFixture : public ::testing::Test {
protected:
    // The server's options and sign() both take the number and the secret from here, so the hashes
    // match. newUser() spells the 12 out in its path and has to change along with this.
    static constexpr int kAppId = 12;
    static constexpr const char* kSecret = "test-secret-42";
    static constexpr const char* kStoreKey = "test-store-key-0123456789";

    void SetUp() override {
        // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/bonbon-server-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        std::filesystem::create_directories(root / "content");
        server::ServerOptions options;
        // With port 0 the system picks a free port; the real one is known only from start(), so
        // the client is made after it.
        options.port = 0;
        options.dataDir = root / "data";
        options.contentDir = root / "content";
        options.api.appId = kAppId;
        options.api.appSecret = kSecret;
        options.api.storeKey = kStoreKey;
        options.stageCount = 60;
        options.threads = 8;
        options.log = false;
        options.keepAlive = false;
        // Runs after the defaults, so a test can override any of them, but before the database is
        // chosen: on the shared store a database set by a test is replaced below.
        configure(options);
        std::string error;
        // On the shared store, every test gets a database of its own; the server's operator
        // commands started by a test find it through the same setting the server reads.
        if (const std::string url = scratchPostgresUrl(); !url.empty()) {
            options.database = freshPostgresSchema(url, &error);
            ASSERT_FALSE(options.database.empty()) << error;
            options.databaseConnections = 4;
            setenv("BONBON_DATABASE", options.database.c_str(), 1);
        }
        server = server::BonbonServer::create(options, &error);
        ASSERT_TRUE(server) << error;
        port = server->start();
        ASSERT_GT(port, 0);
        client = std::make_unique<httplib::Client>("127.0.0.1", port);
        // The limits are in seconds and keep a server that hangs from blocking the whole run; the
        // request then comes back as a Reply with status 0.
        client->set_connection_timeout(5);
        client->set_read_timeout(5);
    }

    // A test's own settings, before the server starts.
    virtual void configure(server::ServerOptions&) {}

    void TearDown() override {
        // This also runs when an assertion ended SetUp early, so server may still be null. The
        // server is stopped and destroyed before its data folder is deleted under it.
        client.reset();
        if (server) server->stop();
        server.reset();
        // The overload with an error code does not throw for a file it cannot delete, so leftovers
        // in the temporary folder fail no test.
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }

    // The hash covers the application number, the fields and the secret, joined without
    // separators, so the order of the fields matters: {"7", "Ann"} is hashed as "127Ann" followed
    // by the secret.
    std::string sign(const std::vector<std::string>& fields) const {
        std::string text = std::to_string(kAppId);
        for (const auto& field : fields) text += field;
        return server::crypto::sha1Hex(text + kSecret);
    }

    static Reply read(const httplib::Result& result) { return readReply(result); }

    Reply get(const std::string& path, const Params& params) {
        return read(client->Get(("/api/v1/" + path + "?" + formText(params)).c_str()));
    }
    Reply postForm(const std::string& path, const Params& params) {
        // The parameters travel in the body; the target ends in a bare "?" with an empty query.
        return read(client->Post(("/api/v1/" + path + "?").c_str(), formText(params),
                                 "application/x-www-form-urlencoded"));
    }

    // A receipt of the server's store for the product, as a purchase in the game gets it.
    std::string storeReceipt(const std::string& productId) {
        return server->services().sell(productId, "test-store-account");
    }

    // A new account, optionally linked to a Facebook id; returns its user id.
    std::string newUser(const std::string& facebookId = "") {
        Reply reply = get("app/12/user/new", {{"facebook_id", facebookId}});
        // An ASSERT cannot stand in a function that returns a value, so a refusal is recorded here
        // and the helper goes on to read the result.
        EXPECT_EQ(reply.errCode(), "0");
        return reply.result().get("id").to_str();
    }

    void setName(const std::string& userId, const std::string& name,
                 const std::string& facebookId) {
        // The hash covers the user id and the name only; facebook_id is sent outside it.
        Reply reply = get("app/user/update", {{"user_id", userId},
                                              {"l", "US"},
                                              {"user_name", name},
                                              {"facebook_id", facebookId},
                                              {"hash_key", sign({userId, name})}});
        EXPECT_EQ(reply.errCode(), "0");
    }

    // The reply is handed back unchecked, so the caller has to look at errCode(). The hash takes
    // the paid points before the free ones.
    Reply initPoints(const std::string& userId, int paid, int free) {
        return get("app/purchase/point/init",
                   {{"user_id", userId},
                    {"l", "US"},
                    {"point", std::to_string(paid)},
                    {"free_point", std::to_string(free)},
                    {"hash_key", sign({userId, std::to_string(paid), std::to_string(free)})}});
    }

    Reply login(const std::string& userId) {
        return get("app/user/login", {{"user_id", userId}, {"l", "JP"}});
    }

    std::filesystem::path root;
    std::unique_ptr<server::BonbonServer> server;
    std::unique_ptr<httplib::Client> client;
    int port = 0;
};

}  // namespace servertest
