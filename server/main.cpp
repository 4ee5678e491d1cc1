// bonbon-server: the content server and reference backend for local play and tests, and the
// operator commands that look after its players.
#include <fcntl.h>
#include <picojson.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "BonbonServer.h"
#include "ServerCrypto.h"
#include "cli/CommandLine.h"
#include "platform/DeploymentSettings.h"

namespace {

using cli::kExitBadInput;
using cli::kExitFailure;
using cli::kExitOk;

int fail(int code, const std::string& what, const std::string& fault) {
    return cli::fail("bonbon-server", code, what, fault);
}

// The command line of one bonbon-server command; see cli::CommandLine.
struct CommandLine : cli::CommandLine {
    CommandLine(std::string command, const std::string& description)
        : cli::CommandLine("bonbon-server", std::move(command), description) {}

    // --data DIR, the folder holding the database.
    void addData(std::string& dir, const std::string& help) {
        app.add_option("--data", dir, help)->required();
    }

    // --database URL (or BONBON_DATABASE): the records in a PostgreSQL database that several
    // server processes share, rather than in the SQLite file of --data.
    void addDatabase(std::string& url) {
        app.add_option("--database", url,
                       "A PostgreSQL database (postgresql://...) shared by several server "
                       "processes, instead of the SQLite file in --data")
            ->envname("BONBON_DATABASE")
            ->check([](const std::string& text) {
                return text.empty() || server::BackendStore::isPostgresUrl(text)
                           ? std::string()
                           : std::string("--database takes a postgresql:// URL");
            });
    }
};

// A whole number option in [low, high].
CLI::Option* addNumber(CommandLine& line, const std::string& name, std::int64_t& value,
                       std::int64_t low, std::int64_t high, const std::string& help) {
    return line.app.add_option(name, value, help)->check(CLI::Range(low, high));
}

picojson::value number(std::int64_t n) {
    return picojson::value(static_cast<double>(n));
}

// The database of an operator command. It must exist already: a mistyped --data would otherwise
// start an empty database and report its players missing. Null with the exit code when it cannot
// be opened.
std::unique_ptr<server::BackendStore> openStore(const std::string& dataDir,
                                               const std::string& database, int* exitCode) {
    std::string error;
    if (!database.empty()) {
        auto store = server::BackendStore::openPostgres(database, 0, &error, 2);
        if (!store) *exitCode = fail(kExitFailure, "--database", error);
        return store;
    }
    std::error_code failed;
    if (!std::filesystem::is_directory(dataDir, failed)) {
        *exitCode = fail(kExitBadInput, dataDir, "no such folder (--data)");
        return nullptr;
    }
    if (!std::filesystem::is_regular_file(std::filesystem::path(dataDir) / "bonbon.sqlite3",
                                          failed)) {
        *exitCode = fail(kExitBadInput, dataDir,
                         "no bonbon.sqlite3 database in this folder (--data names the folder the "
                         "server serves from)");
        return nullptr;
    }
    auto store = server::BackendStore::open(dataDir, 0, &error);
    if (!store) *exitCode = fail(kExitFailure, dataDir, error);
    return store;
}

// The store service's signing key: a setting of the server, never built in. It comes from
// BONBON_STORE_KEY, else the file named by --store-key-file, else DATA/store.key, which is made
// with a fresh random key (readable by the owner only) when missing.
std::string storeKey(const std::string& dataDir, const std::string& keyFile, std::string* error) {
    if (const char* key = std::getenv("BONBON_STORE_KEY"); key && *key) return key;
    namespace fs = std::filesystem;
    const bool given = !keyFile.empty();
    const fs::path path = given ? fs::path(keyFile) : fs::path(dataDir) / "store.key";
    std::error_code code;
    if (!given && !fs::exists(path, code)) {
        fs::create_directories(path.parent_path(), code);
        const std::string key = server::crypto::randomHex(32);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd >= 0) {
            const bool written = ::write(fd, key.data(), key.size()) ==
                                 static_cast<ssize_t>(key.size());
            ::fsync(fd);
            ::close(fd);
            if (!written) {
                *error = path.string() + ": cannot write the store key";
                return "";
            }
        }
    }
    std::ifstream file(path);
    std::string key;
    std::getline(file, key);
    while (!key.empty() && (key.back() == '\r' || key.back() == ' ')) key.pop_back();
    if (key.size() < 16) {
        *error = path.string() + ": no store key of at least 16 characters";
        return "";
    }
    return key;
}

int serve(const std::vector<std::string>& words) {
    CommandLine line("serve",
                     "Serves the content paths and the backend API over HTTP on 127.0.0.1.");
    // The app number and secret the game's own settings file gives, unless the command line or
    // the environment says otherwise: one file sets both sides up alike.
    if (const std::string fault = DeploymentSettings::fault(); !fault.empty())
        return fail(kExitBadInput, "settings", fault);
    server::ServerOptions options;
    options.api.appId =
        DeploymentSettings::getInt(DeploymentSettingsKey::BackendAppId, options.api.appId);
    if (const std::string secret = DeploymentSettings::get(DeploymentSettingsKey::BackendAppSecret);
        !secret.empty())
        options.api.appSecret = secret;
    std::string dataDir, contentDir, storeKeyFile;
    std::int64_t port = 8080, appId = options.api.appId, stages = options.stageCount, threads = 0;
    bool quiet = false;
    addNumber(line, "--port", port, 0, 65535, "The port (0: any free one); 8080 by default");
    line.addData(dataDir, "The folder of the database (made when missing) and of the store key");
    line.addDatabase(options.database);
    line.app.add_option("--content", contentDir, "The content folder to serve")->required();
    // The app number and secret may also come from the environment, so that the secret need not
    // be on a command line that every user of the machine can read.
    addNumber(line, "--app-id", appId, 0, 2147483647, "The backend application number")
        ->envname("BONBON_APP_ID");
    line.app.add_option("--app-secret", options.api.appSecret, "The backend application secret")
        ->envname("BONBON_APP_SECRET");
    addNumber(line, "--stages", stages, 0, 100000, "Ranking boards to keep, one per stage");
    addNumber(line, "--threads", threads, 0, 4096, "Worker threads (0: the default)");
    std::int64_t databaseConnections = options.databaseConnections;
    addNumber(line, "--database-connections", databaseConnections, 1, 1000,
              "Connections to the PostgreSQL database this process holds (16 by default)");
    line.app.add_flag("--quiet", quiet, "Log no request lines");
    line.app.add_option("--store-key-file", storeKeyFile,
                        "The store's receipt-signing key (else BONBON_STORE_KEY, else "
                        "DATA/store.key, made on first start)");
    ScoreCheckSettings& scores = options.api.scoreCheck;
    line.app.add_option("--stage-files", scores.stageFiles,
                        "The stage files (stage_N.json) that ranking scores' play records are "
                        "replayed on; without them records are not checked");
    line.app
        .add_flag("--require-play-record", scores.requireRecord,
                  "Store a ranking score only with the play's record, which must replay to it")
        ->envname("BONBON_REQUIRE_PLAY_RECORD");
    if (const auto exit = line.parse(words)) return *exit;
    std::error_code failed;
    if (!std::filesystem::is_directory(contentDir, failed))
        return fail(kExitBadInput, contentDir, "no such content folder (--content)");
    if (!scores.stageFiles.empty() && !std::filesystem::is_directory(scores.stageFiles, failed))
        return fail(kExitBadInput, scores.stageFiles, "no such stage folder (--stage-files)");
    if (scores.requireRecord && scores.stageFiles.empty())
        return line.refuse("--require-play-record needs --stage-files to replay the records on");
    if (options.api.appSecret.empty()) return line.refuse("the app secret is empty");
    options.dataDir = dataDir;
    options.contentDir = contentDir;
    options.log = !quiet;
    options.port = static_cast<int>(port);
    options.api.appId = static_cast<int>(appId);
    options.stageCount = static_cast<int>(stages);
    options.threads = static_cast<int>(threads);
    options.databaseConnections = static_cast<int>(databaseConnections);
    std::string keyError;
    options.api.storeKey = storeKey(dataDir, storeKeyFile, &keyError);
    if (options.api.storeKey.empty()) return fail(kExitFailure, "serve", keyError);

    // The signals are taken by sigwait below, not by whichever server thread they land on.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    std::string error;
    auto server = server::BonbonServer::create(options, &error);
    if (!server) return fail(kExitFailure, options.dataDir.string(), error);
    if (server->start() < 0)
        return fail(kExitFailure, "127.0.0.1:" + std::to_string(options.port),
                    "cannot listen (port taken?)");
    // The database URL may hold a password, so it is never printed.
    std::cerr << "bonbon-server: serving http://127.0.0.1:" << server->port() << "/ (content "
              << options.contentDir.string() << ", data " << options.dataDir.string()
              << (options.database.empty() ? "" : ", records in PostgreSQL") << ", app "
              << options.api.appId << ")\n";
    int received = 0;
    sigwait(&signals, &received);
    std::cerr << "bonbon-server: stopping\n";
    server->stop();
    return kExitOk;
}

int grantPresent(const std::vector<std::string>& words) {
    CommandLine line("grant-present", "Gives a player a present of coins, to receive in the game.");
    std::string dataDir, database, user, message;
    std::int64_t freePoint = 0, point = 0;
    line.addData(dataDir, "The folder of the serving server's database");
    line.addDatabase(database);
    line.app.add_option("--user", user, "The player's id")->required();
    addNumber(line, "--free-point", freePoint, 0, server::kMaxPoint, "Free coins");
    addNumber(line, "--point", point, 0, server::kMaxPoint, "Paid coins");
    line.app.add_option("--message", message, "The present's message");
    if (const auto exit = line.parse(words)) return *exit;
    if (freePoint == 0 && point == 0) return line.refuse("a present needs --free-point or --point");
    int exitCode = kExitOk;
    auto store = openStore(dataDir, database, &exitCode);
    if (!store) return exitCode;
    try {
        if (!store->findAccount(user)) return fail(kExitBadInput, user, "no such player");
        const std::int64_t id = store->grantPresent(user, freePoint, point, message);
        picojson::object out;
        out["present_id"] = number(id);
        out["user_id"] = picojson::value(user);
        out["free_point"] = number(freePoint);
        out["point"] = number(point);
        out["message"] = picojson::value(message);
        std::cout << picojson::value(out).serialize() << "\n";
    } catch (const std::exception& fault) {
        return fail(kExitFailure, dataDir, fault.what());
    }
    return kExitOk;
}

int showPlayer(const std::vector<std::string>& words) {
    CommandLine line("show-player",
                     "Prints everything the backend holds about one player, as JSON.");
    std::string dataDir, database, id;
    line.addData(dataDir, "The folder of the serving server's database");
    line.addDatabase(database);
    line.app.add_option("ID", id, "The player's id")->required();
    if (const auto exit = line.parse(words)) return *exit;
    int exitCode = kExitOk;
    auto store = openStore(dataDir, database, &exitCode);
    if (!store) return exitCode;
    try {
        const auto account = store->findAccount(id);
        if (!account) return fail(kExitBadInput, id, "no such player");
        picojson::object out;
        out["id"] = picojson::value(account->id);
        out["facebook_id"] = picojson::value(account->facebookId);
        out["user_name"] = picojson::value(account->userName);
        out["country"] = picojson::value(account->country);
        out["free_point"] = number(account->balance.freePoint);
        out["point"] = number(account->balance.paidPoint);
        out["created_at"] = number(account->createdAt);
        out["last_seen_at"] = number(account->lastSeenAt);
        picojson::array presents;
        for (const auto& present : store->presents(id, false)) {
            picojson::object item;
            item["present_id"] = number(present.id);
            item["free_point"] = number(present.freePoint);
            item["point"] = number(present.point);
            item["message"] = picojson::value(present.message);
            item["created_at"] = number(present.createdAt);
            item["received_at"] = number(present.receivedAt);
            presents.emplace_back(item);
        }
        out["presents"] = picojson::value(presents);
        picojson::array purchases;
        for (const auto& purchase : store->purchases(id)) {
            picojson::object item;
            item["receipt"] = picojson::value(purchase.receipt);
            item["content_id"] = picojson::value(purchase.contentId);
            item["point"] = number(purchase.point);
            item["free_point"] = number(purchase.freePoint);
            item["created_at"] = number(purchase.createdAt);
            purchases.emplace_back(item);
        }
        out["purchases"] = picojson::value(purchases);
        picojson::array scores;
        for (const auto& [rankingId, score] : store->bestScores(id)) {
            picojson::object item;
            item["ranking_id"] = number(rankingId);
            item["score"] = number(score);
            scores.emplace_back(item);
        }
        out["scores"] = picojson::value(scores);
        picojson::array progress;
        for (const auto& row : store->allProgress(id)) {
            picojson::object item;
            item["stage"] = picojson::value(row.stage);
            item["progress"] = number(row.progress);
            item["updated_at"] = number(row.updatedAt);
            progress.emplace_back(item);
        }
        out["progress"] = picojson::value(progress);
        if (const auto takeOver = store->takeOverOfUser(id)) {
            picojson::object item;
            item["code"] = picojson::value(takeOver->code);
            item["failures"] = number(takeOver->failures);
            out["takeover"] = picojson::value(item);
        } else {
            out["takeover"] = picojson::value();
        }
        picojson::array ledger;
        for (const auto& entry : store->ledger(id, 50)) {
            picojson::object item;
            item["source"] = picojson::value(entry.source);
            item["detail"] = picojson::value(entry.detail);
            item["free_point"] = number(entry.after.freePoint);
            item["point"] = number(entry.after.paidPoint);
            item["created_at"] = number(entry.createdAt);
            ledger.emplace_back(item);
        }
        out["ledger"] = picojson::value(ledger);
        std::cout << picojson::value(out).serialize(true);
    } catch (const std::exception& fault) {
        return fail(kExitFailure, dataDir, fault.what());
    }
    return kExitOk;
}

int putProduct(const std::vector<std::string>& words) {
    CommandLine line("put-product", "Adds a coin product to the shop, or changes one.");
    std::string dataDir, database, contentId, price;
    std::int64_t point = 0, freePoint = 0, saleFlag = 0, order = 100;
    line.addData(dataDir, "The folder of the serving server's database");
    line.addDatabase(database);
    line.app.add_option("--content-id", contentId, "The store's product id")->required();
    addNumber(line, "--point", point, 0, server::kMaxPoint, "Paid coins")->required();
    addNumber(line, "--free-point", freePoint, 0, server::kMaxPoint, "Free coins on top");
    line.app.add_option("--price", price, "The price text shown");
    addNumber(line, "--sale-flag", saleFlag, 0, 1, "1 to mark it on sale");
    addNumber(line, "--order", order, -1000000, 1000000, "Where it stands in the list");
    if (const auto exit = line.parse(words)) return *exit;
    int exitCode = kExitOk;
    auto store = openStore(dataDir, database, &exitCode);
    if (!store) return exitCode;
    try {
        server::Product product{contentId, point, freePoint, saleFlag == 1, price, order};
        store->putProduct(product);
        picojson::object out;
        out["content_id"] = picojson::value(product.contentId);
        out["point"] = number(product.point);
        out["free_point"] = number(product.freePoint);
        out["sale_flag"] = number(product.saleFlag ? 1 : 0);
        out["price"] = picojson::value(product.price);
        std::cout << picojson::value(out).serialize() << "\n";
    } catch (const std::exception& fault) {
        return fail(kExitFailure, dataDir, fault.what());
    }
    return kExitOk;
}

// The friends service's test accounts and friendships live beside the backend's database: opens
// both and runs the work with the services; every fault ends in one clear line.
int withServices(const std::string& dataDir, const std::string& database,
                 const std::function<int(server::DesktopServices&)>& work) {
    int exitCode = kExitOk;
    auto store = openStore(dataDir, database, &exitCode);
    if (!store) return exitCode;
    std::string error;
    auto services = server::DesktopServices::open(dataDir, *store, {}, &error);
    if (!services) return fail(kExitFailure, dataDir, error);
    try {
        return work(*services);
    } catch (const std::exception& fault) {
        return fail(kExitFailure, dataDir, fault.what());
    }
}

picojson::object accountObject(const server::TestAccount& account) {
    picojson::object out;
    out["id"] = picojson::value(account.id);
    out["name"] = picojson::value(account.name);
    out["picture"] = picojson::value(account.hasPicture);
    return out;
}

int addTestAccount(const std::vector<std::string>& words) {
    CommandLine line("add-test-account",
                     "Adds a test account to the friends service, for the desktop sign-in.");
    std::string dataDir, database, name, id, picturePath;
    line.addData(dataDir, "The folder of the serving server's database");
    line.addDatabase(database);
    line.app.add_option("--name", name, "The account's first name")->required();
    line.app.add_option("--id", id, "The account's id (a fresh one when not given)");
    line.app.add_option("--picture", picturePath, "A picture file for the account");
    if (const auto exit = line.parse(words)) return *exit;
    std::string picture;
    if (!picturePath.empty()) {
        std::ifstream file(picturePath, std::ios::binary);
        if (!file) return fail(kExitBadInput, picturePath, "cannot be read");
        picture.assign(std::istreambuf_iterator<char>(file), {});
    }
    return withServices(dataDir, database, [&](server::DesktopServices& services) {
        std::string error;
        const auto account = services.addTestAccount(name, id, picture, &error);
        if (!account) return fail(kExitBadInput, "add-test-account", error);
        std::cout << picojson::value(accountObject(*account)).serialize() << "\n";
        return kExitOk;
    });
}

int addFriendship(const std::vector<std::string>& words) {
    CommandLine line("add-friendship", "Makes two test accounts friends of each other.");
    std::string dataDir, database, a, b;
    line.addData(dataDir, "The folder of the serving server's database");
    line.addDatabase(database);
    line.app.add_option("ID", a, "One account's id")->required();
    line.app.add_option("OTHER", b, "The other account's id")->required();
    if (const auto exit = line.parse(words)) return *exit;
    return withServices(dataDir, database, [&](server::DesktopServices& services) {
        if (!services.addFriendship(a, b))
            return fail(kExitBadInput, a + " " + b, "two different known test accounts are needed");
        picojson::array pair{picojson::value(a), picojson::value(b)};
        picojson::object out;
        out["friends"] = picojson::value(pair);
        std::cout << picojson::value(out).serialize() << "\n";
        return kExitOk;
    });
}

int listTestAccounts(const std::vector<std::string>& words) {
    CommandLine line("list-test-accounts", "Prints the friends service's test accounts as JSON.");
    std::string dataDir, database;
    line.addData(dataDir, "The folder of the serving server's database");
    line.addDatabase(database);
    if (const auto exit = line.parse(words)) return *exit;
    return withServices(dataDir, database, [](server::DesktopServices& services) {
        picojson::array list;
        for (const auto& account : services.testAccounts())
            list.emplace_back(accountObject(account));
        picojson::object out;
        out["accounts"] = picojson::value(list);
        std::cout << picojson::value(out).serialize() << "\n";
        return kExitOk;
    });
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> words(argv + 1, argv + argc);
    // Serving is the default: "bonbon-server --port P ..." serves.
    if (words.empty() || (words.front().rfind("--", 0) == 0 && words.front() != "--help" &&
                          words.front() != "--version"))
        words.insert(words.begin(), "serve");
    return cli::dispatch(
        "bonbon-server", "",
        "The content server and reference backend of Bonbon, and its operator commands.", words,
        {
            {"serve", "Serve the content and the backend API (the default)", serve},
            {"grant-present", "Give a player a present of coins", grantPresent},
            {"show-player", "Print everything held about one player", showPlayer},
            {"put-product", "Add or change a coin product", putProduct},
            {"add-test-account", "Add a test account to the friends service", addTestAccount},
            {"add-friendship", "Make two test accounts friends", addFriendship},
            {"list-test-accounts", "Print the friends service's test accounts", listTestAccounts},
        });
}
