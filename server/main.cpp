// bonbon-server: the content server and reference backend for local play and tests, and the
// operator commands that look after its players.
#include <picojson.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "BonbonServer.h"
#include "ServerCrypto.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitBadInput = 2;

const char* const kUsage =
    "usage:\n"
    "  bonbon-server [serve] --port P --data DIR --content DIR [--app-id N] [--app-secret S]\n"
    "                [--stages N] [--threads N] [--quiet]\n"
    "      (the app number and secret may also come from BONBON_APP_ID and BONBON_APP_SECRET)\n"
    "  bonbon-server grant-present --data DIR --user ID [--free-point N] [--point N]\n"
    "                [--message TEXT]\n"
    "  bonbon-server show-player --data DIR ID\n"
    "  bonbon-server put-product --data DIR --content-id ID --point N [--free-point N]\n"
    "                [--price TEXT] [--sale-flag 0|1] [--order N]\n"
    "  bonbon-server add-test-account --data DIR --name NAME [--id ID] [--picture FILE]\n"
    "  bonbon-server add-friendship --data DIR ID ID\n"
    "  bonbon-server list-test-accounts --data DIR\n"
    "      (the store signs receipts with the key in BONBON_STORE_KEY, else --store-key-file,\n"
    "       else DIR/store.key, made on first start)\n";

int fail(int code, const std::string& what, const std::string& fault) {
    std::cerr << "bonbon-server: " << what << ": " << fault << "\n";
    return code;
}

// "--name value" options and "--flag" switches; the rest are positional words.
struct Arguments {
    std::map<std::string, std::string> options;
    std::vector<std::string> positional;
    std::string error;

    Arguments(const std::vector<std::string>& words, const std::vector<std::string>& valueNames,
              const std::vector<std::string>& flagNames) {
        for (std::size_t i = 0; i < words.size(); ++i) {
            const std::string& word = words[i];
            if (word.rfind("--", 0) != 0) {
                positional.push_back(word);
                continue;
            }
            const std::string name = word.substr(2);
            if (std::find(flagNames.begin(), flagNames.end(), name) != flagNames.end()) {
                options[name] = "1";
            } else if (std::find(valueNames.begin(), valueNames.end(), name) != valueNames.end()) {
                if (i + 1 >= words.size()) {
                    error = word + " needs a value";
                    return;
                }
                options[name] = words[++i];
            } else {
                error = "unknown option " + word;
                return;
            }
        }
    }
    bool has(const std::string& name) const { return options.count(name) > 0; }
    std::string get(const std::string& name, const std::string& fallback = "") const {
        auto it = options.find(name);
        return it == options.end() ? fallback : it->second;
    }
    // A whole number in [low, high]; nullopt (and `error` set) when the value is not one.
    std::optional<std::int64_t> number(const std::string& name, std::int64_t fallback,
                                       std::int64_t low, std::int64_t high) {
        if (!has(name)) return fallback;
        const std::string text = get(name);
        std::int64_t value = 0;
        auto [end, fault] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (fault != std::errc() || end != text.data() + text.size() || value < low ||
            value > high) {
            error = "--" + name + " must be a whole number from " + std::to_string(low) + " to " +
                    std::to_string(high);
            return std::nullopt;
        }
        return value;
    }
};

picojson::value number(std::int64_t n) {
    return picojson::value(static_cast<double>(n));
}

std::unique_ptr<server::BackendStore> openStore(const Arguments& arguments, std::string* error) {
    if (!arguments.has("data")) {
        *error = "--data DIR is required";
        return nullptr;
    }
    return server::BackendStore::open(arguments.get("data"), 0, error);
}

// The store service's signing key: a setting of the server, never built in. It comes from
// BONBON_STORE_KEY, else the file named by --store-key-file, else DATA/store.key, which is made
// with a fresh random key (readable by the owner only) when missing.
std::string storeKey(const Arguments& arguments, std::string* error) {
    if (const char* key = std::getenv("BONBON_STORE_KEY"); key && *key) return key;
    namespace fs = std::filesystem;
    const bool given = arguments.has("store-key-file");
    const fs::path path = given ? fs::path(arguments.get("store-key-file"))
                                : fs::path(arguments.get("data")) / "store.key";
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
    Arguments arguments(words,
                        {"port", "data", "content", "app-id", "app-secret", "stages", "threads",
                         "store-key-file"},
                        {"quiet"});
    if (!arguments.error.empty()) return fail(kExitBadInput, "serve", arguments.error);
    if (!arguments.positional.empty())
        return fail(kExitBadInput, "serve", "unexpected word " + arguments.positional.front());
    if (!arguments.has("data") || !arguments.has("content"))
        return fail(kExitBadInput, "serve", "--data DIR and --content DIR are required");

    server::ServerOptions options;
    options.dataDir = arguments.get("data");
    options.contentDir = arguments.get("content");
    options.log = !arguments.has("quiet");
    if (const char* id = std::getenv("BONBON_APP_ID"); id && *id && !arguments.has("app-id"))
        arguments.options["app-id"] = id;
    if (const char* secret = std::getenv("BONBON_APP_SECRET"); secret && *secret)
        options.api.appSecret = secret;
    if (arguments.has("app-secret")) options.api.appSecret = arguments.get("app-secret");
    const auto port = arguments.number("port", 8080, 0, 65535);
    const auto appId = arguments.number("app-id", options.api.appId, 0, 2147483647);
    const auto stages = arguments.number("stages", options.stageCount, 0, 100000);
    const auto threads = arguments.number("threads", 0, 0, 4096);
    if (!port || !appId || !stages || !threads)
        return fail(kExitBadInput, "serve", arguments.error);
    if (options.api.appSecret.empty())
        return fail(kExitBadInput, "serve", "the app secret is empty");
    options.port = static_cast<int>(*port);
    options.api.appId = static_cast<int>(*appId);
    options.stageCount = static_cast<int>(*stages);
    options.threads = static_cast<int>(*threads);
    std::string keyError;
    options.api.storeKey = storeKey(arguments, &keyError);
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
    std::cerr << "bonbon-server: serving http://127.0.0.1:" << server->port() << "/ (content "
              << options.contentDir.string() << ", data " << options.dataDir.string() << ", app "
              << options.api.appId << ")\n";
    int received = 0;
    sigwait(&signals, &received);
    std::cerr << "bonbon-server: stopping\n";
    server->stop();
    return kExitOk;
}

int grantPresent(const std::vector<std::string>& words) {
    Arguments arguments(words, {"data", "user", "free-point", "point", "message"}, {});
    if (!arguments.error.empty()) return fail(kExitBadInput, "grant-present", arguments.error);
    if (!arguments.has("user"))
        return fail(kExitBadInput, "grant-present", "--user ID is required");
    const auto freePoint = arguments.number("free-point", 0, 0, server::kMaxPoint);
    const auto point = arguments.number("point", 0, 0, server::kMaxPoint);
    if (!freePoint || !point) return fail(kExitBadInput, "grant-present", arguments.error);
    if (*freePoint == 0 && *point == 0)
        return fail(kExitBadInput, "grant-present", "a present needs --free-point or --point");
    std::string error;
    auto store = openStore(arguments, &error);
    if (!store) return fail(kExitFailure, arguments.get("data", "grant-present"), error);
    try {
        const std::string user = arguments.get("user");
        if (!store->findAccount(user)) return fail(kExitBadInput, user, "no such player");
        const std::int64_t id =
            store->grantPresent(user, *freePoint, *point, arguments.get("message"));
        picojson::object out;
        out["present_id"] = number(id);
        out["user_id"] = picojson::value(user);
        out["free_point"] = number(*freePoint);
        out["point"] = number(*point);
        out["message"] = picojson::value(arguments.get("message"));
        std::cout << picojson::value(out).serialize() << "\n";
    } catch (const std::exception& fault) {
        return fail(kExitFailure, arguments.get("data"), fault.what());
    }
    return kExitOk;
}

int showPlayer(const std::vector<std::string>& words) {
    Arguments arguments(words, {"data"}, {});
    if (!arguments.error.empty()) return fail(kExitBadInput, "show-player", arguments.error);
    if (arguments.positional.size() != 1)
        return fail(kExitBadInput, "show-player", "give exactly one player id");
    std::string error;
    auto store = openStore(arguments, &error);
    if (!store) return fail(kExitFailure, arguments.get("data", "show-player"), error);
    try {
        const std::string& id = arguments.positional.front();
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
        return fail(kExitFailure, arguments.get("data"), fault.what());
    }
    return kExitOk;
}

int putProduct(const std::vector<std::string>& words) {
    Arguments arguments(
        words, {"data", "content-id", "point", "free-point", "price", "sale-flag", "order"}, {});
    if (!arguments.error.empty()) return fail(kExitBadInput, "put-product", arguments.error);
    if (!arguments.has("content-id") || !arguments.has("point"))
        return fail(kExitBadInput, "put-product", "--content-id ID and --point N are required");
    const auto point = arguments.number("point", 0, 0, server::kMaxPoint);
    const auto freePoint = arguments.number("free-point", 0, 0, server::kMaxPoint);
    const auto saleFlag = arguments.number("sale-flag", 0, 0, 1);
    const auto order = arguments.number("order", 100, -1000000, 1000000);
    if (!point || !freePoint || !saleFlag || !order)
        return fail(kExitBadInput, "put-product", arguments.error);
    std::string error;
    auto store = openStore(arguments, &error);
    if (!store) return fail(kExitFailure, arguments.get("data", "put-product"), error);
    try {
        server::Product product{arguments.get("content-id"), *point, *freePoint, *saleFlag == 1,
                                arguments.get("price"),      *order};
        store->putProduct(product);
        picojson::object out;
        out["content_id"] = picojson::value(product.contentId);
        out["point"] = number(product.point);
        out["free_point"] = number(product.freePoint);
        out["sale_flag"] = number(product.saleFlag ? 1 : 0);
        out["price"] = picojson::value(product.price);
        std::cout << picojson::value(out).serialize() << "\n";
    } catch (const std::exception& fault) {
        return fail(kExitFailure, arguments.get("data"), fault.what());
    }
    return kExitOk;
}

// The friends service's test accounts and friendships live beside the backend's database.
std::unique_ptr<server::DesktopServices> openServices(server::BackendStore& store,
                                                      const Arguments& arguments,
                                                      std::string* error) {
    return server::DesktopServices::open(arguments.get("data"), store, {}, error);
}

picojson::object accountObject(const server::TestAccount& account) {
    picojson::object out;
    out["id"] = picojson::value(account.id);
    out["name"] = picojson::value(account.name);
    out["picture"] = picojson::value(account.hasPicture);
    return out;
}

int addTestAccount(const std::vector<std::string>& words) {
    Arguments arguments(words, {"data", "name", "id", "picture"}, {});
    if (!arguments.error.empty()) return fail(kExitBadInput, "add-test-account", arguments.error);
    if (!arguments.has("name"))
        return fail(kExitBadInput, "add-test-account", "--name NAME is required");
    std::string picture;
    if (arguments.has("picture")) {
        std::ifstream file(arguments.get("picture"), std::ios::binary);
        if (!file) return fail(kExitBadInput, arguments.get("picture"), "cannot be read");
        picture.assign(std::istreambuf_iterator<char>(file), {});
    }
    std::string error;
    auto store = openStore(arguments, &error);
    if (!store) return fail(kExitFailure, arguments.get("data", "add-test-account"), error);
    auto services = openServices(*store, arguments, &error);
    if (!services) return fail(kExitFailure, arguments.get("data"), error);
    try {
        const auto account =
            services->addTestAccount(arguments.get("name"), arguments.get("id"), picture, &error);
        if (!account) return fail(kExitBadInput, "add-test-account", error);
        std::cout << picojson::value(accountObject(*account)).serialize() << "\n";
    } catch (const std::exception& fault) {
        return fail(kExitFailure, arguments.get("data"), fault.what());
    }
    return kExitOk;
}

int addFriendship(const std::vector<std::string>& words) {
    Arguments arguments(words, {"data"}, {});
    if (!arguments.error.empty()) return fail(kExitBadInput, "add-friendship", arguments.error);
    if (arguments.positional.size() != 2)
        return fail(kExitBadInput, "add-friendship", "give exactly two account ids");
    std::string error;
    auto store = openStore(arguments, &error);
    if (!store) return fail(kExitFailure, arguments.get("data", "add-friendship"), error);
    auto services = openServices(*store, arguments, &error);
    if (!services) return fail(kExitFailure, arguments.get("data"), error);
    try {
        const std::string& a = arguments.positional[0];
        const std::string& b = arguments.positional[1];
        if (!services->addFriendship(a, b))
            return fail(kExitBadInput, a + " " + b, "two different known test accounts are needed");
        picojson::array pair{picojson::value(a), picojson::value(b)};
        picojson::object out;
        out["friends"] = picojson::value(pair);
        std::cout << picojson::value(out).serialize() << "\n";
    } catch (const std::exception& fault) {
        return fail(kExitFailure, arguments.get("data"), fault.what());
    }
    return kExitOk;
}

int listTestAccounts(const std::vector<std::string>& words) {
    Arguments arguments(words, {"data"}, {});
    if (!arguments.error.empty()) return fail(kExitBadInput, "list-test-accounts", arguments.error);
    std::string error;
    auto store = openStore(arguments, &error);
    if (!store) return fail(kExitFailure, arguments.get("data", "list-test-accounts"), error);
    auto services = openServices(*store, arguments, &error);
    if (!services) return fail(kExitFailure, arguments.get("data"), error);
    try {
        picojson::array list;
        for (const auto& account : services->testAccounts())
            list.emplace_back(accountObject(account));
        picojson::object out;
        out["accounts"] = picojson::value(list);
        std::cout << picojson::value(out).serialize() << "\n";
    } catch (const std::exception& fault) {
        return fail(kExitFailure, arguments.get("data"), fault.what());
    }
    return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> words(argv + 1, argv + argc);
    if (!words.empty() && (words.front() == "--help" || words.front() == "help")) {
        std::cout << kUsage;
        return kExitOk;
    }
    std::string command = "serve";
    if (!words.empty() && words.front().rfind("--", 0) != 0) {
        command = words.front();
        words.erase(words.begin());
    }
    if (command == "serve") return serve(words);
    if (command == "grant-present") return grantPresent(words);
    if (command == "show-player") return showPlayer(words);
    if (command == "put-product") return putProduct(words);
    if (command == "add-test-account") return addTestAccount(words);
    if (command == "add-friendship") return addFriendship(words);
    if (command == "list-test-accounts") return listTestAccounts(words);
    std::cerr << kUsage;
    return fail(kExitBadInput, command, "unknown command");
}
