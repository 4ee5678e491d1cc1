// bonbon-tool zeno: runs one backend operation as the game does, with a chosen folder as the
// writable directory, so support and tests can reach the backend exactly like a device.
#include <picojson.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <thread>

#include "ToolCommand.h"
#include "cli/JsonText.h"
#include "deployment/DeploymentSettings.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/io/FileUtils.h"
#include "online/ZenoConst.h"
#include "online/ZenoManager.h"
#include "online/ZenoTool.h"
#include "online/ZenoUserData.h"

namespace {

using Zeno::ZenoManager;
using Zeno::ZenoNotificationKey;

// One backend operation: its summary and its arguments, the first `required` of them needed.
struct Operation {
    // Typed by the user, then compared as text in start and resultData, so a name changed here has
    // to change in both.
    std::string name;
    std::string summary;
    // Used as the positional option names in this order; start reads the words back by the same
    // index.
    std::vector<std::string> args;
    // This is what lets start index args without checking the size: login has 0 and tests
    // args.size() for both words, while score-ranking has 4 and tests it for words 5 and 6.
    // Lowering a count without adding such a test would read past the end.
    std::size_t required;
};

const std::vector<Operation> kOperations = {
    {"login",
     "Log in, registering the device's account first if it has none (a Facebook id needs "
     "its sign-in's access token in BONBON_FACEBOOK_TOKEN)",
     {"FACEBOOK_ID", "NAME"},
     0},
    {"update", "Change the account's name and Facebook id", {"NAME", "FACEBOOK_ID"}, 2},
    {"point-init", "Set the account's free and paid coins", {"FREE", "POINT"}, 2},
    {"point-history", "Upload the coin changes made on the device", {}, 0},
    {"purchase-items", "List the coin products", {}, 0},
    {"purchase", "Register a store purchase", {"CONTENT_ID", "RECEIPT"}, 2},
    {"presents", "List the presents waiting", {}, 0},
    {"get-present", "Receive one present", {"PRESENT_ID"}, 1},
    {"rankings", "List the rankings", {}, 0},
    {"update-score", "Send a score to a ranking", {"RANKING_ID", "SCORE"}, 2},
    {"score-ranking",
     "Read a ranking's scores",
     {"RANKING_ID", "FROM", "TO", "LIMIT", "FACEBOOK_IDS", "USE_CACHE"},
     4},
    {"get-progress", "Read the stage progress of players", {"STAGE", "FACEBOOK_IDS"}, 1},
    {"update-progress", "Send the stage progress", {"STAGE", "PROGRESS"}, 2},
    {"neighborhoods", "Find players near a stage", {"STAGE", "MIN", "MAX", "LIMIT"}, 4},
    {"takeover-create", "Issue a take-over code", {}, 0},
    {"takeover-status", "Show the take-over code issued", {}, 0},
    {"takeover", "Move an account to this device", {"CODE", "PASSWORD"}, 2},
    {"takeover-delete", "Withdraw the take-over code", {}, 0},
};

// Accepts a decimal number that fills the whole text and fits 32 bits. "-5" gives -5, while "12x"
// and "2147483648" give nothing.
std::optional<int> parseInt(const std::string& text) {
    // strtol would stop at once on an empty text with *end at the terminator, and the result would
    // pass for a valid 0.
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so a value left by an
    // earlier call would look like a failure here.
    errno = 0;
    // The range is tested on the long because its width differs between platforms: where it has 64
    // bits, 2147483648 converts without an error and is caught by the INT32_MAX test; where it has
    // 32, errno catches it.
    const long value = std::strtol(text.c_str(), &end, 10);
    if (*end != '\0' || errno != 0 || value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return static_cast<int>(value);
}

// Splits a comma-separated argument and drops empty pieces, so "a,,b," gives a and b. An empty
// text gives an empty list.
std::vector<std::string> parseList(const std::string& text) {
    std::vector<std::string> items;
    if (text.empty()) return items;
    for (auto& item : Zeno::ZenoTool::split(text, ","))
        if (!item.empty()) items.push_back(item);
    return items;
}

// Converts an engine value to JSON by recursion, so vectors and maps may be nested to any depth
// the value holds.
picojson::value toJson(const engine::Value& value) {
    switch (value.type()) {
        case engine::Value::Type::Null:
            return picojson::value();
        case engine::Value::Type::Bool:
            return picojson::value(value.asBool());
        case engine::Value::Type::Integer:
        case engine::Value::Type::Real:
            // Integers and reals share one case because a picojson number is a double here; an
            // integer beyond 2^53 may lose its last digits.
            return picojson::value(value.asDouble());
        case engine::Value::Type::String:
            return picojson::value(value.asString());
        case engine::Value::Type::Vector: {
            picojson::array array;
            for (const auto& element : value.asVector()) array.push_back(toJson(element));
            return picojson::value(array);
        }
        case engine::Value::Type::Map: {
            picojson::object object;
            for (const auto& [key, element] : value.asMap()) object[key] = toJson(element);
            return picojson::value(object);
        }
    }
    // Reached when type() matches none of the cases; the result is JSON null.
    return picojson::value();
}

// The cast is needed because a plain int is ambiguous between picojson's bool and double
// constructors. A whole double is still written without a decimal point, so 7 prints as 7.
picojson::value number(int n) {
    return picojson::value(static_cast<double>(n));
}

// Shared by the player's own rank and the ranking rows, which keeps both in the same shape.
picojson::value scoreJson(const Zeno::ZenoScore& score) {
    picojson::object row;
    row["rank"] = number(score.rank);
    row["score"] = number(score.score);
    row["userName"] = picojson::value(score.userName);
    row["facebookId"] = picojson::value(score.facebookId);
    row["myScore"] = picojson::value(score.myScore);
    return picojson::value(row);
}

// What the operation leaves for a screen to read once its notification has come.
picojson::value resultData(const std::string& operation, const std::vector<std::string>& args,
                           const engine::CustomEvent& event) {
    // Called from the notification listener. The named branches are chosen by the operation and
    // read lists the manager holds; the remaining operations fall through to the payload the event
    // carries.
    ZenoManager* zeno = ZenoManager::getInstance();
    if (operation == "purchase-items") {
        picojson::array items;
        for (const auto& item : zeno->getPurchaseItem()) {
            picojson::object row;
            row["contentId"] = picojson::value(item.contentId);
            row["point"] = number(item.point);
            row["freePoint"] = number(item.freePoint);
            row["saleFlag"] = picojson::value(item.saleFlag);
            row["price"] = picojson::value(item.price);
            items.emplace_back(row);
        }
        return picojson::value(items);
    }
    if (operation == "presents") {
        picojson::array presents;
        for (const auto& present : zeno->getPresentList()) {
            picojson::object row;
            row["presentId"] = picojson::value(present.presentId);
            row["freePoint"] = number(present.freePoint);
            row["point"] = number(present.point);
            row["totalPoint"] = number(present.totalPoint);
            row["message"] = picojson::value(present.message);
            presents.emplace_back(row);
        }
        return picojson::value(presents);
    }
    if (operation == "rankings") {
        picojson::array rankings;
        for (const auto& ranking : zeno->getRankingList()) {
            picojson::object row;
            row["id"] = number(ranking.id);
            row["name"] = picojson::value(ranking.name);
            row["description"] = picojson::value(ranking.description);
            rankings.emplace_back(row);
        }
        return picojson::value(rankings);
    }
    if (operation == "score-ranking") {
        // The optional can be dereferenced without a test: start parses the same args[0] before it
        // sends the request and refuses the operation if that fails.
        const auto scores = zeno->getScoreRanking(*parseInt(args[0]));
        picojson::object out;
        out["myRank"] = scoreJson(scores.myRank);
        picojson::array rows;
        for (const auto& row : scores.scores) rows.push_back(scoreJson(row));
        out["scores"] = picojson::value(rows);
        return picojson::value(out);
    }
    if (operation == "takeover-create") {
        // The code only: the password stays in the encrypted player document.
        picojson::object out;
        out["inheritanceCode"] =
            picojson::value(Zeno::ZenoUserData::getInstance()->getTakeOverId());
        return picojson::value(out);
    }
    // From here the payload's type decides. data<T>() gives a pointer, and a null one moves on to
    // the next type.
    if (const auto* progress = event.data<Zeno::ZenoProgressMap>()) {
        picojson::object out;
        for (const auto& [key, ids] : *progress) {
            picojson::array list;
            for (const auto& id : ids) list.emplace_back(id);
            out[key] = picojson::value(list);
        }
        return picojson::value(out);
    }
    // The list is wrapped in a Value so that toJson's vector case can handle it.
    if (const auto* ids = event.data<engine::ValueVector>()) return toJson(engine::Value(*ids));
    if (const auto* value = event.data<engine::Value>()) return toJson(*value);
    // No payload of a known type: the printed "data" is null.
    return picojson::value();
}

// Starts the operation; false when an argument is malformed (with the fault in `error`).
bool start(const std::string& operation, const std::vector<std::string>& args, std::string& error) {
    ZenoManager* zeno = ZenoManager::getInstance();
    auto integer = [&](std::size_t index, int& out) {
        const auto value = parseInt(args[index]);
        if (!value) {
            error = "argument " + std::to_string(index + 1) + " (" + args[index] +
                    ") is not a whole number";
            return false;
        }
        out = *value;
        return true;
    };
    int a = 0, b = 0, c = 0, d = 0;
    // A Facebook id is linked only with its sign-in's access token, which comes from the
    // environment: a command line is readable by every user of the machine.
    if (const char* token = std::getenv("BONBON_FACEBOOK_TOKEN"))
        zeno->setFacebookAccessToken(token);
    if (operation == "login") {
        zeno->requestLoginWithFacebook(args.size() > 0 ? args[0] : "",
                                       args.size() > 1 ? args[1] : "");
    } else if (operation == "update") {
        zeno->requestUpdate(args[0], args[1]);
    } else if (operation == "point-init") {
        if (!integer(0, a) || !integer(1, b)) return false;
        zeno->requestPointInit(a, b);
    } else if (operation == "point-history") {
        zeno->requestPointHistory();
    } else if (operation == "purchase-items") {
        zeno->requestPurchaseItemList();
    } else if (operation == "purchase") {
        zeno->requestPurchaseSuccess(args[0], args[1]);
    } else if (operation == "presents") {
        zeno->requestPresentList();
    } else if (operation == "get-present") {
        // The game receives presents from the list it was shown; so does the tool.
        zeno->requestPresentList();
    } else if (operation == "rankings") {
        zeno->requestRankingList();
    } else if (operation == "update-score") {
        if (!integer(0, a) || !integer(1, b)) return false;
        zeno->requestUpdateRankingScore(a, b);
    } else if (operation == "score-ranking") {
        if (!integer(0, a) || !integer(1, b) || !integer(2, c) || !integer(3, d)) return false;
        const std::vector<std::string> ids =
            args.size() > 4 ? parseList(args[4]) : std::vector<std::string>{};
        bool useCache = false;
        if (args.size() > 5) {
            if (args[5] == "true" || args[5] == "1") {
                useCache = true;
            } else if (args[5] != "false" && args[5] != "0") {
                error = "USE_CACHE must be true or false";
                return false;
            }
        }
        zeno->requestScoreRanking(a, b, c, d, ids, useCache);
    } else if (operation == "get-progress") {
        zeno->requestGetProgress(args[0],
                                 args.size() > 1 ? parseList(args[1]) : std::vector<std::string>{});
    } else if (operation == "update-progress") {
        if (!integer(1, a)) return false;
        zeno->requestUpdateProgress(args[0], a);
    } else if (operation == "neighborhoods") {
        if (!integer(1, a) || !integer(2, b) || !integer(3, c)) return false;
        zeno->requestGetNeighborhoodsFacebookIds(args[0], a, b, c);
    } else if (operation == "takeover-create") {
        zeno->requestCreateTakeOverID();
    } else if (operation == "takeover-status") {
        zeno->requestCheckTakeOverStatus();
    } else if (operation == "takeover") {
        zeno->requestTakeOver(args[0], args[1]);
    } else if (operation == "takeover-delete") {
        zeno->requestDeleteTakeOverID();
    }
    return true;
}

// What each argument of the operations is, for their help.
std::string argumentHelp(const std::string& name) {
    static const std::map<std::string, std::string> kHelp = {
        {"FACEBOOK_ID", "The player's Facebook id (empty: none)"},
        {"NAME", "The player's name"},
        {"FREE", "The free coins"},
        {"POINT", "The paid coins"},
        {"CONTENT_ID", "The store's product id (coins_1 ...)"},
        {"RECEIPT", "The store's signed receipt"},
        {"PRESENT_ID", "The present's id, from presents"},
        {"RANKING_ID", "The ranking's id, from rankings"},
        {"SCORE", "The score"},
        {"FROM", "The first rank to read (1: the best)"},
        {"TO", "The last rank to read"},
        {"LIMIT", "The most rows to read"},
        {"FACEBOOK_IDS", "Facebook ids, comma-joined: only these players"},
        {"USE_CACHE", "true: answer from the saved reply when there is one (default false)"},
        {"STAGE", "The name of the progress record"},
        {"PROGRESS", "The progress to record (the stage reached)"},
        {"MIN", "The least progress of the players to find"},
        {"MAX", "The most progress of the players to find"},
        {"CODE", "The take-over code"},
        {"PASSWORD", "The take-over password"},
    };
    const auto found = kHelp.find(name);
    return found == kHelp.end() ? std::string() : found->second;
}

// Success or failure is read from the notification's text, so a failure name has to contain FAILED
// in capitals. The exit code depends on this.
bool isFailure(const std::string& name) {
    return name.find("FAILED") != std::string::npos;
}

int runOperation(const Operation& known, const std::vector<std::string>& words) {
    const std::string& operation = known.name;
    tool::CommandLine line("zeno " + operation, known.summary + ", as the game does.");
    std::vector<std::string> values(known.args.size());
    for (std::size_t index = 0; index < known.args.size(); ++index) {
        CLI::Option* option =
            line.app.add_option(known.args[index], values[index], argumentHelp(known.args[index]));
        if (index < known.required) option->required();
    }
    std::string baseUrl = DeploymentSettings::get(DeploymentSettingsKey::BackendBaseUrl);
    std::string appIdText = DeploymentSettings::get(DeploymentSettingsKey::BackendAppId);
    std::string appSecret = DeploymentSettings::get(DeploymentSettingsKey::BackendAppSecret);
    std::string dirText;
    line.app.add_option("--base-url", baseUrl,
                        "The backend's base address (the deployment setting by default)");
    line.app
        .add_option("--dir", dirText,
                    "The writable directory: the account record, history and caches")
        ->required();
    line.app.add_option("--app-id", appIdText, "The backend application number");
    line.app.add_option("--app-secret", appSecret, "The backend application secret");
    if (const auto exit = line.parse(words)) return *exit;
    std::vector<std::string> args;
    for (std::size_t index = 0; index < values.size(); ++index)
        if (line.given(known.args[index])) args.push_back(values[index]);

    if (baseUrl.rfind("http://", 0) != 0 && baseUrl.rfind("https://", 0) != 0)
        return tool::fail(tool::kExitBadInput, baseUrl,
                          "the base URL must start with http:// or https://");
    const auto appId = parseInt(appIdText);
    if (!appId) return tool::fail(tool::kExitBadInput, "--app-id", "not a whole number");

    std::filesystem::path dir = dirText;
    std::error_code code;
    std::filesystem::create_directories(dir, code);
    if (code)
        return tool::fail(tool::kExitFailure, dir.string(),
                          "cannot create the folder: " + code.message());
    engine::FileUtils::shared().setWritablePath(dir.string());

    // The game wipes its reply caches at every start; the tool keeps them between its calls so a
    // cached ranking can be asked for again.
    const std::string cacheDir = Zeno::ZenoTool::getCacheDirPath(false);
    const std::string keptCacheDir = cacheDir + ".kept";
    const bool hadCache = engine::FileUtils::shared().isDirectoryExist(cacheDir);
    if (hadCache) engine::FileUtils::shared().renameFile(cacheDir, keptCacheDir);
    ZenoManager* zeno = ZenoManager::getInstance();
    if (hadCache) engine::FileUtils::shared().renameFile(keptCacheDir, cacheDir);
    zeno->setup(*appId, appSecret, baseUrl.back() == '/' ? baseUrl : baseUrl + "/");

    std::optional<std::string> outcome;
    picojson::value data;
    std::string presentToReceive = operation == "get-present" ? args[0] : "";
    auto& dispatcher = engine::Director::shared().eventDispatcher();
    std::vector<engine::ListenerId> listeners;
    for (const auto& name : ZenoNotificationKey::outcomes()) {
        listeners.push_back(
            dispatcher.addCustomListener(name, [&](const engine::CustomEvent& event) {
                if (outcome) return;
                if (!presentToReceive.empty() &&
                    event.name() == ZenoNotificationKey::REQUEST_SUCCESS_PRESENT_LIST) {
                    const std::string id = presentToReceive;
                    presentToReceive.clear();
                    zeno->requestGetPresent(id);
                    return;
                }
                if (!presentToReceive.empty()) {
                    presentToReceive.clear();
                    outcome = ZenoNotificationKey::REQUEST_FAILED_GET_PRESENT;
                    return;
                }
                outcome = event.name();
                data = resultData(operation, args, event);
                // As the game's take-over screen does: the device becomes the moved account.
                if (event.name() == ZenoNotificationKey::Zeno_REQUEST_SUCCESS_TAKEOVER) {
                    if (const auto* userId = event.data<engine::Value>();
                        userId && userId->asString() != "none")
                        Zeno::ZenoUserData::getInstance()->setUserId(userId->asString());
                }
            }));
    }

    std::string error;
    if (!start(operation, args, error))
        return tool::fail(tool::kExitBadInput, "zeno " + operation, error);
    // A login may take three requests; each has the client's own time-out.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(3 * zeno->getTimeoutSeconds() + 5);
    while (!outcome && std::chrono::steady_clock::now() < deadline) {
        engine::Director::shared().step(1.0f / 60.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (auto id : listeners) dispatcher.removeListener(id);
    if (!outcome) return tool::fail(tool::kExitFailure, "zeno " + operation, "no outcome in time");

    const bool failed = isFailure(*outcome);
    const ZenoManager::Failure failure = zeno->getLastFailure();
    Zeno::ZenoUserData* user = Zeno::ZenoUserData::getInstance();
    // Not every reply carries the balance (a refused purchase carries none): it is read from the
    // backend, so that what is shown is what the server holds.
    if (user->alreadyRegister()) {
        bool balanceRead = false, answered = false;
        zeno->requestBalance([&](bool read) {
            balanceRead = read;
            answered = true;
        });
        const auto balanceDeadline =
            std::chrono::steady_clock::now() + std::chrono::seconds(zeno->getTimeoutSeconds() + 5);
        while (!answered && std::chrono::steady_clock::now() < balanceDeadline) {
            engine::Director::shared().step(1.0f / 60.0f);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (!balanceRead)
            tool::fail(
                tool::kExitOk, "zeno " + operation,
                "warning: the balance could not be read; it is shown as this device knows it");
    }
    picojson::object userJson;
    userJson["id"] = picojson::value(user->getUserId());
    userJson["freePoint"] = number(user->getFreePoint());
    userJson["paidPoint"] = number(user->getPaidPoint());
    picojson::object out;
    out["notification"] = picojson::value(*outcome);
    out["data"] = data;
    out["user"] = picojson::value(userJson);
    if (failed && !failure.code.empty()) {
        picojson::object failureJson;
        failureJson["code"] = picojson::value(failure.code);
        failureJson["message"] = picojson::value(failure.message);
        out["failure"] = picojson::value(failureJson);
    }
    std::cout << cli::jsonText(picojson::value(out)) << std::endl;
    if (failed)
        return tool::fail(tool::kExitFailure, "zeno " + operation,
                          *outcome + (failure.code.empty() ? "" : ": " + failure.code) +
                              (failure.message.empty() ? "" : " " + failure.message));
    return tool::kExitOk;
}

int run(const std::vector<std::string>& words) {
    std::vector<cli::Subcommand> operations;
    // The loop variable has to stay a reference: the lambda captures it by reference and runs
    // later, inside dispatch. It then refers to an element of kOperations, which lives as long as
    // the program; a copy would be gone by then.
    for (const Operation& operation : kOperations) {
        operations.push_back(
            {operation.name, operation.summary, [&operation](const std::vector<std::string>& rest) {
                 return runOperation(operation, rest);
             }});
    }
    return tool::dispatch("zeno",
                          "Runs one backend operation as the game does, with a chosen folder as "
                          "the writable directory.",
                          words, operations);
}

// Constructed during static initialisation, with no call from main by name: main builds its
// command list from ToolRegistry::all().
const tool::ToolRegistration registration({"zeno", "Run one backend operation as the game does",
                                           run});

}  // namespace
