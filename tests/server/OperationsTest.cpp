// What an operator runs the server with: health and readiness, the metrics as Prometheus reads
// them, the request log, the throttles, a rotation of the secret and the store key, and one
// server per data folder.
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>

#include "ServerFixture.h"
#include "StoreReceipt.h"

namespace servertest {
namespace {

constexpr const char* kPreviousSecret = "test-secret-of-last-year";
constexpr const char* kPreviousStoreKey = "store-key-of-last-year-0123";

std::vector<std::string> linesOf(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The value of one series in an exposition, or -1 when it is missing.
double seriesValue(const std::string& exposition, const std::string& series) {
    std::istringstream in(exposition);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(series + " ", 0) == 0) return std::stod(line.substr(series.size() + 1));
    }
    return -1;
}

class OperationsTest : public ServerFixture {
protected:
    void adjust(server::ServerOptions& options) override {
        options.log = true;
        options.logFile = (root / "server.log").string();
        options.trustedProxies = {"127.0.0.1"};
        options.api.previousAppSecret = kPreviousSecret;
        options.api.previousStoreKey = kPreviousStoreKey;
        options.throttle.accountsPerHour = 3600;
        options.throttle.accountBurst = 3;
        options.throttle.userRate = 1;
        options.throttle.userBurst = 4;
        options.throttle.addressRate = 1;
        options.throttle.addressBurst = 30;
        this->options = options;
    }

    // A request as the proxy passes it on for a client at `address`.
    Reply fromAddress(const std::string& address, const std::string& path, const Params& params) {
        httplib::Headers headers{{"X-Forwarded-For", "198.51.100.1, " + address}};
        return read(client->Get(("/api/v1/" + path + "?" + formText(params)).c_str(), headers));
    }

    std::string scrape() {
        auto result = client->Get("/metrics");
        EXPECT_TRUE(result && result->status == 200);
        return result ? result->body : std::string();
    }

    server::ServerOptions options;
};

TEST_F(OperationsTest, HealthFollowsTheProcessAndReadinessTheDatabase) {
    for (const char* path : {"/healthz", "/readyz"}) {
        auto result = client->Get(path);
        ASSERT_TRUE(result) << path;
        EXPECT_EQ(result->status, 200) << path;
        EXPECT_EQ(result->get_header_value("Cache-Control"), "no-store") << path;
    }
    if (!options.database.empty()) return;  // the SQLite file is broken by hand below
    // The accounts' table goes away under the running server, as a broken disk would take it.
    const std::string drop = "sqlite3 " + (root / "data" / "bonbon.sqlite3").string() +
                             " 'DROP TABLE takeovers; DROP TABLE users'";
    ASSERT_EQ(std::system(drop.c_str()), 0);
    auto ready = client->Get("/readyz");
    ASSERT_TRUE(ready);
    EXPECT_EQ(ready->status, 503) << "a load balancer sends the players elsewhere";
    auto alive = client->Get("/healthz");
    ASSERT_TRUE(alive);
    EXPECT_EQ(alive->status, 200) << "while the process itself still serves";
}

TEST_F(OperationsTest, MetricsCountEndpointsStatusesAndCodesAndPassPromtool) {
    const std::string user = newUser();
    login(user);
    login(user);
    login("no-such-user");
    client->Get("/missing-file");
    const std::string exposition = scrape();
    EXPECT_EQ(seriesValue(exposition,
                          "bonbon_requests_total{endpoint=\"app/user/login\","
                          "status=\"200\",err_code=\"0\"}"),
              2)
        << exposition;
    EXPECT_EQ(seriesValue(exposition,
                          "bonbon_requests_total{endpoint=\"app/user/login\","
                          "status=\"200\",err_code=\"0004\"}"),
              1);
    EXPECT_EQ(seriesValue(exposition,
                          "bonbon_requests_total{endpoint=\"content\","
                          "status=\"404\",err_code=\"\"}"),
              1);
    EXPECT_EQ(seriesValue(exposition,
                          "bonbon_request_duration_seconds_count{endpoint=\"app/"
                          "user/login\"}"),
              3);
    EXPECT_EQ(seriesValue(exposition,
                          "bonbon_request_duration_seconds_bucket{endpoint=\"app/"
                          "user/login\",le=\"+Inf\"}"),
              3);
    EXPECT_EQ(seriesValue(exposition, "bonbon_requests_in_flight"), 1) << "the scrape itself";
    EXPECT_GT(seriesValue(exposition, "bonbon_database_connections{state=\"idle\"}"), 0);

    // Prometheus' own checker reads it as a scrape would.
    const std::filesystem::path file = root / "metrics.txt";
    std::ofstream(file) << exposition;
    const std::string command = "promtool check metrics < " + file.string() + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[512];
    while (std::size_t count = fread(buffer, 1, sizeof(buffer), pipe)) output.append(buffer, count);
    const int status = pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status)) << output;
    ASSERT_NE(WEXITSTATUS(status), 127) << "promtool is missing: run scripts/setup";
    EXPECT_EQ(WEXITSTATUS(status), 0) << output;
}

TEST_F(OperationsTest, EachRequestIsOneLineWithItsIdClientCodeAndTimeAndNoPathWritesALine) {
    const std::string user = newUser();
    auto result = client->Get(("/api/v1/app/user/login?l=US&user_id=" + user).c_str(),
                              {{"X-Forwarded-For", "203.0.113.9"}});
    ASSERT_TRUE(result);
    const std::string requestId = result->get_header_value("X-Request-Id");
    ASSERT_FALSE(requestId.empty());
    // A path that, decoded, holds a line break and a made-up line after it.
    client->Get("/help/a%0a2027-01-01T00:00:00.000Z%20info%20forged%20GET%20/%20200%0d");
    client->Get("/help/b%0aforged");
    server->stop();

    const auto lines = linesOf(options.logFile);
    ASSERT_EQ(lines.size(), 4u) << "one line per request, none made by a path";
    const std::regex shape(
        R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z (info|warning|error) [0-9a-f]+-[0-9a-f]+ \S+ )"
        R"([A-Z]+ \S.* \d{3}( .*)? \d+\.\dms$)");
    for (const auto& line : lines) EXPECT_TRUE(std::regex_match(line, shape)) << line;
    const std::string& login = lines[1];
    EXPECT_NE(login.find(" " + requestId +
                         " 203.0.113.9 GET /api/v1/app/user/login 200 "
                         "err_code=0 "),
              std::string::npos)
        << login;
    EXPECT_EQ(login.find(user), std::string::npos) << "the user id is a credential";
    EXPECT_NE(lines[2].find("/help/a\\u000a2027"), std::string::npos) << lines[2];
}

TEST_F(OperationsTest, AReopenedLogGoesOnInTheFileUnderItsName) {
    login("x");
    std::filesystem::rename(options.logFile, root / "server.log.1");
    login("x");
    std::string error;
    ASSERT_TRUE(server->reopenLog(&error)) << error;
    login("x");
    server->stop();
    EXPECT_EQ(linesOf(root / "server.log.1").size(), 2u) << "written until the reopen";
    EXPECT_EQ(linesOf(options.logFile).size(), 1u);
}

TEST_F(OperationsTest, ADatabaseFaultIsOneErrorLineEvenWhenRequestsAreNotLogged) {
    if (!options.database.empty()) GTEST_SKIP() << "breaks the SQLite file on purpose";
    server->stop();
    server.reset();
    options.log = false;
    std::string error;
    server = server::BonbonServer::create(options, &error);
    ASSERT_TRUE(server) << error;
    port = server->start();
    client = std::make_unique<httplib::Client>("127.0.0.1", port);
    // The table goes away under the running server, as a broken disk would take it.
    const std::string drop =
        "sqlite3 " + (root / "data" / "bonbon.sqlite3").string() + " 'DROP TABLE products'";
    ASSERT_EQ(std::system(drop.c_str()), 0);
    const Reply items = get("app/purchase/items", {});
    EXPECT_EQ(items.status, 500);
    EXPECT_EQ(items.errCode(), "9999");
    server->stop();
    const auto lines = linesOf(options.logFile);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(" error request "), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("app/purchase/items: "), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("no such table"), std::string::npos) << lines[0];
}

TEST_F(OperationsTest, JsonLinesCarryTheSameFields) {
    server->stop();
    server.reset();
    options.logFormat = server::RequestLog::Format::Json;
    std::string error;
    server = server::BonbonServer::create(options, &error);
    ASSERT_TRUE(server) << error;
    port = server->start();
    client = std::make_unique<httplib::Client>("127.0.0.1", port);
    login("nobody");
    client->Get("/a%22%0a%5c");
    server->stop();
    const auto lines = linesOf(options.logFile);
    ASSERT_EQ(lines.size(), 2u);
    for (const auto& line : lines) {
        picojson::value entry;
        ASSERT_TRUE(picojson::parse(entry, line).empty()) << line;
        for (const char* field : {"time", "level", "request_id", "client", "method", "path"})
            EXPECT_TRUE(entry.get(field).is<std::string>()) << field << " in " << line;
        EXPECT_TRUE(entry.get("status").is<double>()) << line;
        EXPECT_TRUE(entry.get("duration_ms").is<double>()) << line;
    }
    picojson::value first, second;
    picojson::parse(first, lines[0]);
    picojson::parse(second, lines[1]);
    EXPECT_EQ(first.get("err_code").to_str(), "0004");
    EXPECT_EQ(second.get("path").to_str(), "/a\"\n\\");
}

TEST_F(OperationsTest, ThrottlesAnswer429PerAddressAccountsAndUser) {
    // Accounts: three at once from one address, then one a second.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(fromAddress("203.0.113.5", "app/12/user/new", {{"facebook_id", ""}}).errCode(),
                  "0");
    const Reply refused = fromAddress("203.0.113.5", "app/12/user/new", {{"facebook_id", ""}});
    EXPECT_EQ(refused.status, 429);
    EXPECT_EQ(refused.errCode(), "9999") << "the game's code for: nothing done, try later";
    EXPECT_EQ(fromAddress("203.0.113.6", "app/12/user/new", {{"facebook_id", ""}}).errCode(), "0")
        << "another address is not held back";

    // One user: four requests at once, then one a second, whichever address sends them.
    const std::string user = newUser();
    const std::string history = "5";
    const Params add{{"user_id", user}, {"point", history}, {"hash_key", sign({user, history})}};
    int done = 0, throttled = 0;
    for (int i = 0; i < 6; ++i) {
        const Reply reply =
            fromAddress("198.51.100." + std::to_string(10 + i), "app/purchase/point/add", add);
        done += reply.errCode() == "0";
        throttled += reply.status == 429;
    }
    EXPECT_EQ(done, 4);
    EXPECT_EQ(throttled, 2);
    EXPECT_EQ(login(user).number("free_point"), 20) << "a throttled upload changed nothing";

    // One address: thirty at once.
    int fromOne = 0;
    for (int i = 0; i < 40; ++i)
        fromOne += fromAddress("192.0.2.77", "ranking/12/list", {}).status == 200;
    EXPECT_EQ(fromOne, 30);
    auto result = client->Get("/api/v1/ranking/12/list", {{"X-Forwarded-For", "192.0.2.77"}});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 429);
    EXPECT_GE(std::atoi(result->get_header_value("Retry-After").c_str()), 1);

    const std::string exposition = scrape();
    EXPECT_EQ(seriesValue(exposition, "bonbon_throttled_total{rule=\"new_account\"}"), 1);
    EXPECT_EQ(seriesValue(exposition, "bonbon_throttled_total{rule=\"user\"}"), 2);
    EXPECT_GE(seriesValue(exposition, "bonbon_throttled_total{rule=\"address\"}"), 11);
}

TEST_F(OperationsTest, DuringARotationThePreviousSecretAndStoreKeyAreStillAccepted) {
    const std::string user = newUser();
    auto update = [&](const std::string& secret) {
        const std::string hash =
            server::crypto::sha1Hex(std::to_string(kAppId) + user + "Ann" + secret);
        return get("app/user/update", {{"user_id", user},
                                       {"user_name", "Ann"},
                                       {"facebook_id", ""},
                                       {"hash_key", hash}})
            .errCode();
    };
    EXPECT_EQ(update(kSecret), "0");
    EXPECT_EQ(update(kPreviousSecret), "0") << "an installed game with last year's secret";
    EXPECT_EQ(update("some-other-secret"), "0002");

    // A purchase made before the store key changed, its receipt sent only now.
    auto receiptWith = [](const std::string& key) {
        server::ReceiptFields fields;
        fields.productId = "bonbon.coin.100";
        fields.transactionId = server::crypto::randomHex(12);
        fields.bundleId = server::bundleIdOfApp(kAppId);
        fields.purchaseTime = 1700000000;
        return server::signReceipt(fields, key);
    };
    auto purchase = [&](const std::string& receipt) {
        return read(client->Post(("/api/v1/app/purchase/complete?content_id=bonbon.coin.100"
                                  "&hash_key=" +
                                  sign({user, "bonbon.coin.100"}) + "&l=US&user_id=" + user)
                                     .c_str(),
                                 "{\"receipt\":" + picojson::value(receipt).serialize() + "}",
                                 "application/x-www-form-urlencoded"))
            .errCode();
    };
    EXPECT_EQ(purchase(receiptWith(kPreviousStoreKey)), "0");
    EXPECT_EQ(purchase(receiptWith(kStoreKey)), "0");
    EXPECT_EQ(purchase(receiptWith("a-key-nobody-holds-0123")), "0003");
    EXPECT_EQ(login(user).number("point"), 200);
}

TEST_F(OperationsTest, ASecondServerOnTheSameSqliteFolderIsRefused) {
    if (!options.database.empty()) GTEST_SKIP() << "many servers share PostgreSQL by design";
    std::string error;
    EXPECT_FALSE(server::BonbonServer::create(options, &error));
    EXPECT_NE(error.find("another bonbon-server"), std::string::npos) << error;
    server->stop();
    server.reset();
    EXPECT_TRUE(server::BonbonServer::create(options, &error)) << "free again once it stopped";
}

}  // namespace
}  // namespace servertest
