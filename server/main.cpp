// bonbon-server: the content server and reference backend for local play and tests, and the
// operator commands that look after its players.
#include <fcntl.h>
#include <picojson.h>
#include <signal.h>
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "BonbonServer.h"
#include "DataBackup.h"
#include "DataFolderLock.h"
#include "SchemaVersion.h"
#include "ServerCrypto.h"
#include "ServerVersion.h"
#include "cli/CommandLine.h"
#include "deployment/DeploymentSettings.h"

namespace {

using cli::kExitBadInput;
using cli::kExitFailure;
using cli::kExitOk;

// Turns a command line into one run of bonbon-server. main picks a command function from the first
// word; the function declares its options, parses and checks them, does its work and returns the
// exit code. Operator commands on the records hand a lambda to withStore or withServices, which
// open an existing database through openStore, refuse older tables and turn an exception into a
// failure. serve gathers its settings into one ServerOptions, settles the store keys, blocks its
// signals before the server is created, then waits for signals until told to stop. Results are
// printed as JSON on standard output, and faults go through fail.
int fail(int code, const std::string& what, const std::string& fault) {
    return cli::fail("bonbon-server", code, what, fault);
}

// The command line of one bonbon-server command; see cli::CommandLine.
struct CommandLine : cli::CommandLine {
    // Inside this namespace the plain name CommandLine means this struct, so the base has to be
    // written with its cli:: prefix. The program name is fixed here, and a command gives only its
    // own name and description.
    CommandLine(std::string command, const std::string& description)
        : cli::CommandLine("bonbon-server", std::move(command), description) {}

    // --data DIR, the folder holding the database.
    void addData(std::string& dir, const std::string& help) {
        // Required even when --database names a PostgreSQL database: the folder still holds the
        // store key and is what DesktopServices opens, and withStore names it when the work fails.
        app.add_option("--data", dir, help)->required();
    }

    // --database URL (or BONBON_DATABASE): the records in a PostgreSQL database that several
    // server processes share, rather than in the SQLite file of --data.
    void addDatabase(std::string& url) {
        // The option writes straight into the caller's string. The variable counts only when the
        // option is absent, and with neither the string stays empty, which the commands read as
        // "use the SQLite file".
        app.add_option("--database", url,
                       "A PostgreSQL database (postgresql://...) shared by several server "
                       "processes, instead of the SQLite file in --data")
            ->envname("BONBON_DATABASE")
            ->check([](const std::string& text) {
                // A CLI11 check answers with an empty string for a good value and with the message
                // for a bad one. Empty text passes because an empty URL selects SQLite.
                return text.empty() || server::BackendStore::isPostgresUrl(text)
                           ? std::string()
                           : std::string("--database takes a postgresql:// URL");
            });
    }
};

// A whole number option in [low, high].
CLI::Option* addNumber(CommandLine& line, const std::string& name, std::int64_t& value,
                       std::int64_t low, std::int64_t high, const std::string& help) {
    // Both ends of the range are allowed. The value is checked as a 64-bit number, so serve can
    // narrow it to int afterwards: --port 65536 is refused here and never reaches a cast. The
    // option is returned so that a caller can add a variable to it or ask later whether it was
    // given.
    return line.app.add_option(name, value, help)->check(CLI::Range(low, high));
}

// JSON numbers are doubles here, so whole numbers are exact only up to 2^53: 9007199254740993
// would be rounded to 9007199254740992.
picojson::value number(std::int64_t n) {
    return picojson::value(static_cast<double>(n));
}

// Operator commands leave the tables' version alone: an upgrade is the operator's decision
// (`upgrade`, or starting the new server), never a side effect of looking at a player.
bool tablesAreCurrent(const std::optional<int>& version, const std::string& what,
                      const std::string& where, const std::string& error, int* exitCode) {
    // No version means it could not be read, and `error` then holds the reason. Either failing
    // branch sets the exit code before it returns false, so callers can return at once.
    if (!version) {
        *exitCode = fail(kExitFailure, what, error);
        return false;
    }
    // Only older tables are refused. With a kSchemaVersion of 4, for example, tables of version 3
    // stop the command, while version 4 or a higher one passes here and is left to the call that
    // opens the store.
    if (*version < server::kSchemaVersion) {
        *exitCode = fail(kExitFailure, what,
                         "the tables are of version " + std::to_string(*version) +
                             " and this bonbon-server works on version " +
                             std::to_string(server::kSchemaVersion) +
                             "; run `bonbon-server upgrade " + where +
                             "` first (serve upgrades "
                             "them too)");
        return false;
    }
    return true;
}

// The database of an operator command. It must exist already: a mistyped --data would otherwise
// start an empty database and report its players missing. Null with the exit code when it cannot
// be opened.
std::unique_ptr<server::BackendStore> openStore(const std::string& dataDir,
                                                const std::string& database, int* exitCode) {
    std::string error;
    // A database URL wins over the folder, which is then not looked at here.
    if (!database.empty()) {
        // `error` is handed over by reference, so tablesAreCurrent reads the text that the version
        // call has filled in, in whatever order the arguments are evaluated. A copy taken at the
        // call could still be empty.
        if (!tablesAreCurrent(server::postgresSchemaVersion(database, &error), "--database",
                              "--database URL", error, exitCode))
            return nullptr;
        auto store = server::BackendStore::openPostgres(database, 0, &error, 2);
        // The fault is reported under the option's name and not with the URL, which may hold a
        // password. The null pointer is still returned, and callers test it before they look at
        // the exit code.
        if (!store) *exitCode = fail(kExitFailure, "--database", error);
        return store;
    }
    // The overloads taking an error code do not throw. This matters because withStore calls
    // openStore outside its try block; a folder that cannot be examined simply counts as missing.
    std::error_code failed;
    if (!std::filesystem::is_directory(dataDir, failed)) {
        *exitCode = fail(kExitBadInput, dataDir, "no such folder (--data)");
        return nullptr;
    }
    // Kept apart from the folder test so that an operator who names an existing but wrong folder
    // is told what the right one contains.
    if (!std::filesystem::is_regular_file(std::filesystem::path(dataDir) / "bonbon.sqlite3",
                                          failed)) {
        *exitCode = fail(kExitBadInput, dataDir,
                         "no bonbon.sqlite3 database in this folder (--data names the folder the "
                         "server serves from)");
        return nullptr;
    }
    // The version has to be read before the store is opened, since opening is what brings older
    // tables up to date: upgrade relies on that very call.
    if (!tablesAreCurrent(
            server::sqliteSchemaVersion(std::filesystem::path(dataDir) / "bonbon.sqlite3", &error),
            dataDir, "--data " + dataDir, error, exitCode))
        return nullptr;
    auto store = server::BackendStore::open(dataDir, 0, &error);
    if (!store) *exitCode = fail(kExitFailure, dataDir, error);
    return store;
}

// Runs an operator command's work on its database, opened as openStore opens it; a fault of the
// database is the command's failure.
int withStore(const std::string& dataDir, const std::string& database,
              const std::function<int(server::BackendStore&)>& work) {
    // The starting value is never returned for a store that failed to open, because openStore sets
    // the code on every path that gives null. A new early return there must do the same.
    int exitCode = kExitOk;
    auto store = openStore(dataDir, database, &exitCode);
    if (!store) return exitCode;
    try {
        // The work's own result becomes the exit code, so a lambda can end with fail for bad input
        // and throw for a broken database. The store is closed only after the work has returned.
        return work(*store);
    } catch (const std::exception& fault) {
        return fail(kExitFailure, dataDir, fault.what());
    }
}

// The store service's signing key: a setting of the server, never built in. It comes from
// BONBON_STORE_KEY, else the file named by --store-key-file, else DATA/store.key, which is made
// with a fresh random key (readable by the owner only) when missing.
std::string storeKey(const std::string& dataDir, const std::string& keyFile, std::string* error) {
    // The same rule for a key from the environment as from a file: a short key is guessable.
    constexpr std::size_t kMinKeyLength = 16;
    // A variable that is set but empty counts as not set. One that is set and too short ends in an
    // error and does not fall back to the file, so a mistyped setting is noticed. Callers
    // recognise failure by the empty result.
    if (const char* key = std::getenv("BONBON_STORE_KEY"); key && *key) {
        if (std::strlen(key) >= kMinKeyLength) return key;
        *error = "BONBON_STORE_KEY: no store key of at least 16 characters";
        return "";
    }
    namespace fs = std::filesystem;
    // Only the default file is ever created. A missing file named by --store-key-file is left
    // missing, reads as an empty key below and ends in the error about its length.
    const bool given = !keyFile.empty();
    const fs::path path = given ? fs::path(keyFile) : fs::path(dataDir) / "store.key";
    std::error_code code;
    if (!given && !fs::exists(path, code)) {
        // On a first start the data folder may not exist yet, and the key is settled before the
        // server is created. A failure here is not reported on its own: the key file then cannot
        // be opened, and the length check reports it.
        fs::create_directories(path.parent_path(), code);
        const std::string key = server::crypto::randomHex(32);
        // O_EXCL makes the creation fail if another process made the file since the test above, so
        // its key is never overwritten. That failure is no fault here: the existing file is read
        // below. The mode gives the key to its owner from the first moment, with no later change
        // of permissions.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd >= 0) {
            // A short write counts as failure, since the file would hold only part of the key.
            const bool written =
                ::write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size());
            ::fsync(fd);
            ::close(fd);
            if (!written) {
                *error = path.string() + ": cannot write the store key";
                return "";
            }
        }
    }
    // The key is read back from the file even when it was just made. Two processes starting
    // together on one folder thus both use the key that is on disk, not the one each of them drew.
    std::ifstream file(path);
    std::string key;
    // Only the first line is the key. Carriage returns and spaces at its end are dropped below, so
    // a file saved with Windows line ends gives the same key as one without; spaces at the front
    // are kept.
    std::getline(file, key);
    while (!key.empty() && (key.back() == '\r' || key.back() == ' ')) key.pop_back();
    // Measured after the trimming. This also catches a file that is missing or cannot be read,
    // whose key has length 0.
    if (key.size() < kMinKeyLength) {
        *error = path.string() + ": no store key of at least 16 characters";
        return "";
    }
    return key;
}

// The store key being replaced during a rotation, if any: BONBON_PREVIOUS_STORE_KEY, else the
// file named by --previous-store-key-file, else DATA/store.key.previous when it exists (what
// `rotate-store-key` leaves). Empty when there is none.
std::string previousStoreKey(const std::string& dataDir, const std::string& keyFile,
                             std::string* error) {
    // A non-empty variable settles it, and neither file is looked at.
    if (const char* key = std::getenv("BONBON_PREVIOUS_STORE_KEY"); key && *key) return key;
    namespace fs = std::filesystem;
    const fs::path path =
        keyFile.empty() ? fs::path(dataDir) / "store.key.previous" : fs::path(keyFile);
    std::error_code code;
    // Only the default file may be absent, which is the usual state outside a rotation. A file
    // named by the operator must exist: if it does not, the key stays empty and the length test
    // sets the error.
    if (keyFile.empty() && !fs::exists(path, code)) return "";
    std::ifstream file(path);
    std::string key;
    std::getline(file, key);
    while (!key.empty() && (key.back() == '\r' || key.back() == ' ')) key.pop_back();
    // The key is returned even when it is too short, so callers must look at `error`. An empty key
    // alone says nothing, as it is also the answer when no rotation is under way.
    if (key.size() < 16) *error = path.string() + ": no store key of at least 16 characters";
    return key;
}

// Releases before this one made the databases and keys readable by everyone on the machine.
void keepDataToOwner(const std::string& dataDir) {
    namespace fs = std::filesystem;
    // These are the group's and everyone else's bits, 077 in octal. A file of mode 0644 shares 044
    // with them and ends as 0600, while one of mode 0600 shares nothing and is left alone.
    const auto others = fs::perms::group_all | fs::perms::others_all;
    // The -wal and -shm files are SQLite's companions of a database. The first can hold committed
    // pages that are not yet in the main file, so it needs the same protection.
    for (const char* name :
         {"bonbon.sqlite3", "bonbon.sqlite3-wal", "bonbon.sqlite3-shm", "services.sqlite3",
          "services.sqlite3-wal", "services.sqlite3-shm", "store.key", "store.key.previous"}) {
        const fs::path path = fs::path(dataDir) / name;
        std::error_code code;
        const auto status = fs::status(path, code);
        // A file that is absent is skipped without a word, whether the system reports that as an
        // error or as a status. A new data folder therefore passes through with no output.
        if (code || !fs::is_regular_file(status) ||
            (status.permissions() & others) == fs::perms::none)
            continue;
        // The remove option clears just the given bits and leaves the owner's as they were. If
        // this fails the operator is warned below and the start goes on.
        fs::permissions(path, others, fs::perm_options::remove, code);
        std::cerr << "bonbon-server: " << path.string()
                  << (code ? ": cannot be made its owner's only: " + code.message()
                           : ": was readable by others; now its owner's only")
                  << "\n";
    }
}

bool isLoopbackHost(const std::string& host) {
    return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

// The database may start after the server (a machine booting, a container started beside
// it): connecting is tried again until `wait` has passed. Other faults end the start at once.
std::unique_ptr<server::BonbonServer> createWhenDatabaseAnswers(
    const server::ServerOptions& options, std::chrono::seconds wait, std::string* error) {
    // Measured on the steady clock, so setting the machine's time during the wait neither shortens
    // nor lengthens it.
    const auto deadline = std::chrono::steady_clock::now() + wait;
    auto pause = std::chrono::milliseconds(250);
    while (true) {
        auto server = server::BonbonServer::create(options, error);
        // An unreachable database is known only by the start of the error text. That wording has
        // to stay in step with what creating the server reports, or the first refused connection
        // would end the start.
        const bool unreachable = !options.database.empty() &&
                                 error->rfind("cannot connect to the PostgreSQL database", 0) == 0;
        // Gives up when the next pause would pass the deadline, without sleeping first. With a
        // wait of 0 the first failure is final. With one second, and attempts that take no time,
        // it tries at 0, 0.25 and 0.75 seconds and stops, as the next pause is a whole second. The
        // caller gets null, with the last fault in `error`.
        if (server || !unreachable || std::chrono::steady_clock::now() + pause > deadline)
            return server;
        std::cerr << "bonbon-server: " << cli::oneLine(*error) << "; trying again\n";
        std::this_thread::sleep_for(pause);
        // The pauses run 250, 500, 1000, 2000 and 4000 milliseconds and then stay at 5000.
        pause = std::min(pause * 2, std::chrono::milliseconds(5000));
    }
}

// Settings are laid over each other from the weakest to the strongest: built-in values, the
// settings file, the environment, the command line. The options are checked before anything on
// disk is changed; then come file permissions, the store keys, the signal mask and the server. The
// call returns only on a fault or after SIGINT or SIGTERM.
int serve(const std::vector<std::string>& words) {
    CommandLine line("serve",
                     "Serves the content paths and the backend API over HTTP (on 127.0.0.1 "
                     "unless --host says otherwise).");
    // The app number and secret the game's own settings file gives, unless the command line or
    // the environment says otherwise: one file sets both sides up alike.
    if (const std::string fault = DeploymentSettings::fault(); !fault.empty())
        return fail(kExitBadInput, "settings", fault);
    server::ServerOptions options;
    options.api.appId =
        DeploymentSettings::getInt(DeploymentSettingsKey::BackendAppId, options.api.appId);
    // An empty secret in the settings file leaves the built-in one in place, which is then held to
    // the loopback rule further down.
    if (const std::string secret = DeploymentSettings::get(DeploymentSettingsKey::BackendAppSecret);
        !secret.empty())
        options.api.appSecret = secret;
    std::string dataDir, contentDir, storeKeyFile;
    // addNumber binds 64-bit variables, so the int settings are parsed into these and copied back
    // after parsing. They start from the values in `options`, so an option that is not given
    // leaves the setting as it was.
    std::int64_t port = 8080, appId = options.api.appId, stages = options.stageCount, threads = 0;
    bool quiet = false, throttleOff = false;
    std::string logFormat = "text", previousStoreKeyFile;
    std::int64_t databaseWait = 60, maxPointGain = options.api.maxPointGain;
    // Far above what one player of the game sends (a start is a burst of some fifteen
    // requests, play a few a minute); loopback peers are not throttled by address.
    double addressRate = 20, userRate = 10, accountsPerHour = 60;
    line.app.add_option("--host", options.host,
                        "The address to listen on (127.0.0.1 by default; 0.0.0.0 for every one)");
    addNumber(line, "--port", port, 0, 65535, "The port (0: any free one); 8080 by default");
    line.addData(dataDir, "The folder of the database (made when missing) and of the store key");
    line.addDatabase(options.database);
    line.app.add_option("--content", contentDir, "The content folder to serve")->required();
    // The app number and secret may also come from the environment, so that the secret need not
    // be on a command line that every user of the machine can read.
    addNumber(line, "--app-id", appId, 0, 2147483647, "The backend application number")
        ->envname("BONBON_APP_ID");
    // Bound straight to the field that may already hold the settings file's secret. That one stays
    // unless the option or the variable replaces it.
    line.app.add_option("--app-secret", options.api.appSecret, "The backend application secret")
        ->envname("BONBON_APP_SECRET");
    addNumber(line, "--stages", stages, 0, 100000, "Ranking boards to keep, one per stage");
    addNumber(line, "--threads", threads, 0, 4096, "Worker threads (0: the default)");
    std::int64_t databaseConnections = options.databaseConnections;
    // Starts at 1, unlike the thread count, because 0 has no meaning of "the default" here.
    addNumber(line, "--database-connections", databaseConnections, 1, 1000,
              "Connections to the PostgreSQL database this process holds (16 by default)");
    line.app.add_flag("--quiet", quiet, "Log no request lines (faults are logged still)");
    line.app.add_option("--log-file", options.logFile,
                        "Append the log to this file, opened again on SIGHUP (else stderr)");
    line.app
        .add_option("--log-format", logFormat, "text (the default) or json (one object a line)")
        ->check(CLI::IsMember({"text", "json"}));
    line.app.add_option("--trusted-proxy", options.trustedProxies,
                        "A proxy's address whose X-Forwarded-For and X-Request-Id are believed "
                        "(repeatable)");
    line.app
        .add_option("--previous-app-secret", options.api.previousAppSecret,
                    "During a rotation: the secret being replaced, still accepted")
        ->envname("BONBON_PREVIOUS_APP_SECRET");
    line.app.add_option("--previous-store-key-file", previousStoreKeyFile,
                        "During a rotation: the store key being replaced (else "
                        "BONBON_PREVIOUS_STORE_KEY, else DATA/store.key.previous if present)");
    addNumber(line, "--max-point-gain", maxPointGain, 1, server::kMaxPoint,
              "The largest gain one point-history entry may carry (100000 by default)");
    line.app
        .add_option("--max-requests-per-address", addressRate,
                    "API requests a second from one client address (20; 0: no limit)")
        ->check(CLI::Range(0.0, 1e6));
    line.app
        .add_option("--max-requests-per-user", userRate,
                    "API requests a second for one user id (10; 0: no limit)")
        ->check(CLI::Range(0.0, 1e6));
    line.app
        .add_option("--max-new-accounts-per-address", accountsPerHour,
                    "Accounts one client address may make an hour (60; 0: no limit)")
        ->check(CLI::Range(0.0, 1e6));
    line.app.add_flag("--no-throttle", throttleOff, "No request throttles (for load tests)");
    addNumber(line, "--database-wait", databaseWait, 0, 3600,
              "Seconds to keep trying while PostgreSQL does not answer yet (60 by default)");
    line.app.add_flag("--stand-ins", options.standInServices,
                      "Serve the desktop stand-ins' friends service and store (/graph/, /store/)");
    line.app.add_option("--store-key-file", storeKeyFile,
                        "The store's receipt-signing key (else BONBON_STORE_KEY, else "
                        "DATA/store.key, made on first start)");
    // A reference, not a copy: the options bound to it below write into `options` itself and reach
    // the server with it.
    ScoreCheckSettings& scores = options.api.scoreCheck;
    line.app.add_option("--stage-files", scores.stageFiles,
                        "The stage files (stage_N.json) that ranking scores' play records are "
                        "replayed on; without them records are not checked");
    line.app
        .add_flag("--require-play-record", scores.requireRecord,
                  "Store a ranking score only with the play's record, which must replay to it")
        ->envname("BONBON_REQUIRE_PLAY_RECORD");
    // A value means the command is to end with that exit code. Before this line the bound
    // variables hold only their defaults, so every check on them has to come after it.
    if (const auto exit = line.parse(words)) return *exit;
    std::error_code failed;
    // The content folder must exist already, whereas a missing data folder is made.
    if (!std::filesystem::is_directory(contentDir, failed))
        return fail(kExitBadInput, contentDir, "no such content folder (--content)");
    if (!scores.stageFiles.empty() && !std::filesystem::is_directory(scores.stageFiles, failed))
        return fail(kExitBadInput, scores.stageFiles, "no such stage folder (--stage-files)");
    // The flag can come from BONBON_REQUIRE_PLAY_RECORD, so this can stop a start whose command
    // line never mentions it.
    if (scores.requireRecord && scores.stageFiles.empty())
        return line.refuse("--require-play-record needs --stage-files to replay the records on");
    // The settings file cannot cause this, as an empty secret there is passed over; an empty
    // --app-secret can.
    if (options.api.appSecret.empty()) return line.refuse("the app secret is empty");
    // The built-in secret is public (every copy of the game holds it): anyone could sign
    // requests with it. It serves local play on this machine, never beyond it.
    if (options.api.appSecret == server::ApiSettings{}.appSecret && !isLoopbackHost(options.host))
        return line.refuse(
            "the app secret is the public built-in one; set BONBON_APP_SECRET "
            "(or --app-secret) before listening on " +
            options.host);
    options.logFormat =
        logFormat == "json" ? server::RequestLog::Format::Json : server::RequestLog::Format::Text;
    options.api.maxPointGain = maxPointGain;
    // The bursts are derived from the rates: ten seconds' worth of requests and ten minutes' worth
    // of new accounts. The defaults of 20, 10 and 60 give bursts of 200, 100 and 10. With
    // --no-throttle the rates given are ignored and the throttle settings stay as they were made.
    if (!throttleOff) {
        options.throttle.addressRate = addressRate;
        options.throttle.addressBurst = addressRate * 10;
        options.throttle.userRate = userRate;
        options.throttle.userBurst = userRate * 10;
        options.throttle.accountsPerHour = accountsPerHour;
        options.throttle.accountBurst = accountsPerHour / 6;
    }
    options.dataDir = dataDir;
    options.contentDir = contentDir;
    options.log = !quiet;
    // None of these casts can lose digits: the parser has held each number to a range that fits an
    // int, the largest being 2147483647 for the app number.
    options.port = static_cast<int>(port);
    options.api.appId = static_cast<int>(appId);
    options.stageCount = static_cast<int>(stages);
    options.threads = static_cast<int>(threads);
    options.databaseConnections = static_cast<int>(databaseConnections);
    // Comes before the server opens its databases, so files left readable by others are closed to
    // them before new records go in.
    keepDataToOwner(dataDir);
    std::string keyError;
    // Before the store key is made in the data folder.
    if (!server::BonbonServer::foldersApart(options.dataDir, options.contentDir, &keyError))
        return fail(kExitBadInput, "serve", keyError);
    options.api.storeKey = storeKey(dataDir, storeKeyFile, &keyError);
    // storeKey tells of failure only by an empty key. It leaves keyError alone when it succeeds,
    // so the same string can serve the next call.
    if (options.api.storeKey.empty()) return fail(kExitFailure, "serve", keyError);
    options.api.previousStoreKey = previousStoreKey(dataDir, previousStoreKeyFile, &keyError);
    // Here the message decides and not the key, because an empty previous key is normal when no
    // rotation is under way.
    if (!keyError.empty()) return fail(kExitFailure, "serve", keyError);

    // The signals are taken by sigwait below, not by whichever server thread they land on.
    // SIGHUP and SIGUSR1 (what log rotation sends) reopen the log instead of ending the server.
    sigset_t signals;
    sigemptyset(&signals);
    // The set serves twice, for blocking the signals and for waiting on them. A signal added to
    // just one of the two would either end the process or never be seen.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGUSR1}) sigaddset(&signals, signal);
    // Must stay ahead of creating the server. A new thread inherits the mask of the thread that
    // starts it, so one started earlier would have these signals unblocked, and the default action
    // of any of them ends the process.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    std::string error;
    auto server = createWhenDatabaseAnswers(options, std::chrono::seconds(databaseWait), &error);
    if (!server) return fail(kExitFailure, options.dataDir.string(), error);
    // A negative result means that no port was opened. After a good start server->port() gives the
    // real number, which matters with --port 0, where options.port stays 0.
    if (server->start() < 0)
        return fail(kExitFailure, options.host + ":" + std::to_string(options.port),
                    "cannot listen (port taken?)");
    // The database URL may hold a password, so it is never printed.
    const std::string started =
        "bonbon-server: serving http://" + options.host + ":" + std::to_string(server->port()) +
        "/ (content " + options.contentDir.string() + ", data " + options.dataDir.string() +
        (options.database.empty() ? "" : ", records in PostgreSQL") + ", app " +
        std::to_string(options.api.appId) + ", bonbon-server " + server::versionLine() +
        (options.api.previousAppSecret.empty() ? "" : ", accepting the previous app secret") +
        (options.api.previousStoreKey.empty() ? "" : ", accepting the previous store key") + ")";
    std::cerr << started << "\n";
    // Written to the log only when that is a file. Otherwise the log goes to standard error too,
    // and the line would stand there twice.
    if (!options.logFile.empty()) server->log().message(server::RequestLog::Level::Info, started);
    while (true) {
        int received = 0;
        sigwait(&signals, &received);
        // Of the four signals in the set only SIGHUP and SIGUSR1 pass this line, and both lead to
        // the reopening below.
        if (received == SIGINT || received == SIGTERM) break;
        std::string reopenError;
        // A log that cannot be reopened is reported and the server goes on serving, so a failed
        // log rotation does not cost the players their backend.
        if (server->reopenLog(&reopenError))
            server->log().message(server::RequestLog::Level::Info, "log reopened");
        else
            server->log().message(server::RequestLog::Level::Error,
                                  "cannot reopen the log: " + reopenError);
    }
    server->log().message(server::RequestLog::Level::Info, "bonbon-server: stopping");
    server->stop();
    return kExitOk;
}

// Records a waiting present and leaves the balance alone: the coins are credited when the player
// receives the present in the game.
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
    // Either kind may be left out and then counts as 0, so --free-point 50 alone is enough. Only a
    // present of nothing is refused, and that before the database is opened.
    if (freePoint == 0 && point == 0) return line.refuse("a present needs --free-point or --point");
    return withStore(dataDir, database, [&](server::BackendStore& store) {
        // The player is looked up first because grantPresent gives back only an id and has no way
        // to say that the player is unknown. A mistyped id thus ends as bad input, with nothing
        // written.
        if (!store.findAccount(user)) return fail(kExitBadInput, user, "no such player");
        const std::int64_t id = store.grantPresent(user, freePoint, point, message);
        picojson::object out;
        out["present_id"] = number(id);
        out["user_id"] = picojson::value(user);
        out["free_point"] = number(freePoint);
        out["point"] = number(point);
        out["message"] = picojson::value(message);
        std::cout << picojson::value(out).serialize() << "\n";
        return kExitOk;
    });
}

// Only reads. The parts come from separate store calls, so with the server running they may show
// slightly different moments. Nothing is printed until all of them are gathered, so a fault
// halfway leaves no partial JSON behind.
int showPlayer(const std::vector<std::string>& words) {
    CommandLine line("show-player",
                     "Prints everything the backend holds about one player, as JSON.");
    std::string dataDir, database, id;
    line.addData(dataDir, "The folder of the serving server's database");
    line.addDatabase(database);
    line.app.add_option("ID", id, "The player's id")->required();
    if (const auto exit = line.parse(words)) return *exit;
    return withStore(dataDir, database, [&](server::BackendStore& store) {
        const auto account = store.findAccount(id);
        if (!account) return fail(kExitBadInput, id, "no such player");
        // A picojson object is a sorted map: the keys come out in alphabetical order, not in the
        // order of these lines.
        picojson::object out;
        out["id"] = picojson::value(account->id);
        out["facebook_id"] = picojson::value(account->facebookId);
        out["user_name"] = picojson::value(account->userName);
        out["country"] = picojson::value(account->country);
        out["free_point"] = number(account->balance.freePoint);
        // In the output "point" means paid coins, as --point does in grant-present, while the
        // balance itself calls them paidPoint.
        out["point"] = number(account->balance.paidPoint);
        out["created_at"] = number(account->createdAt);
        out["last_seen_at"] = number(account->lastSeenAt);
        picojson::array presents;
        // The false asks for presents already received as well as those still waiting; received_at
        // goes with each.
        for (const auto& present : store.presents(id, false)) {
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
        for (const auto& purchase : store.purchases(id)) {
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
        // The pair holds the ranking id first and the score second. Both are 64-bit integers, so
        // swapping the names would compile and quietly print each under the other's key.
        for (const auto& [rankingId, score] : store.bestScores(id)) {
            picojson::object item;
            item["ranking_id"] = number(rankingId);
            item["score"] = number(score);
            scores.emplace_back(item);
        }
        out["scores"] = picojson::value(scores);
        picojson::array progress;
        for (const auto& row : store.allProgress(id)) {
            picojson::object item;
            item["stage"] = picojson::value(row.stage);
            item["progress"] = number(row.progress);
            item["updated_at"] = number(row.updatedAt);
            progress.emplace_back(item);
        }
        out["progress"] = picojson::value(progress);
        if (const auto takeOver = store.takeOverOfUser(id)) {
            picojson::object item;
            item["code"] = picojson::value(takeOver->code);
            item["failures"] = number(takeOver->failures);
            out["takeover"] = picojson::value(item);
        } else {
            // The key is written as null when there is no code, so a reader of the JSON finds
            // "takeover" in either case.
            out["takeover"] = picojson::value();
        }
        picojson::array ledger;
        // Asks for at most 50 entries. The lists above are fetched without such a limit.
        for (const auto& entry : store.ledger(id, 50)) {
            picojson::object item;
            item["source"] = picojson::value(entry.source);
            item["detail"] = picojson::value(entry.detail);
            // The amounts are the balance after the entry, not the change it made. An entry with
            // 70 free coins that follows one with 100 stands for 30 spent.
            item["free_point"] = number(entry.after.freePoint);
            item["point"] = number(entry.after.paidPoint);
            item["created_at"] = number(entry.createdAt);
            ledger.emplace_back(item);
        }
        out["ledger"] = picojson::value(ledger);
        // The indented form ends with a newline of its own, so none is added here as in the
        // one-line outputs.
        std::cout << picojson::value(out).serialize(true);
        return kExitOk;
    });
}

// Shared by list-products and the two commands that change a product, so that their output has the
// same keys.
picojson::object productObject(const server::Product& product) {
    picojson::object out;
    out["content_id"] = picojson::value(product.contentId);
    out["point"] = number(product.point);
    out["free_point"] = number(product.freePoint);
    // Printed as 0 or 1, the way --sale-flag takes it, while "listed" below is a JSON boolean.
    out["sale_flag"] = number(product.saleFlag ? 1 : 0);
    out["price"] = picojson::value(product.price);
    out["order"] = number(product.sortOrder);
    out["listed"] = picojson::value(product.listed);
    return out;
}

// Walks the whole product list and compares the ids exactly. Withdrawn products are in that list,
// so they are found too and can be changed or offered again. The result is a copy, which the
// callers alter and write back.
std::optional<server::Product> findProduct(server::BackendStore& store,
                                           const std::string& contentId) {
    for (const auto& product : store.products())
        if (product.contentId == contentId) return product;
    return std::nullopt;
}

// What a product change prints: the product before and after, and whether it was written.
void printChange(const std::optional<server::Product>& before, const server::Product& after,
                 bool dryRun) {
    picojson::object out;
    // Null when the product is new, which tells an addition from a change in the output.
    out["before"] = before ? picojson::value(productObject(*before)) : picojson::value();
    out["after"] = picojson::value(productObject(after));
    out["dry_run"] = picojson::value(dryRun);
    std::cout << picojson::value(out).serialize() << "\n";
}

// Reads the stored product, lays the given fields over it and writes the whole product back,
// because the store replaces a product as a unit.
int putProduct(const std::vector<std::string>& words) {
    CommandLine line("put-product",
                     "Adds a coin product to the shop, or changes the fields given of one.");
    std::string dataDir, database, contentId, price;
    std::int64_t point = 0, freePoint = 0, saleFlag = 0, order = 100, listed = 1;
    bool dryRun = false;
    line.addData(dataDir, "The folder of the serving server's database");
    line.addDatabase(database);
    line.app.add_option("--content-id", contentId, "The store's product id")->required();
    // The option pointers are kept so that count() can tell a value that was given from one left
    // at its default: --free-point 0 must clear the bonus coins, and no --free-point must keep
    // them. They belong to `line`, which outlives the lambda that uses them.
    auto* pointOption = addNumber(line, "--point", point, 0, server::kMaxPoint,
                                  "Paid coins (needed for a new product)");
    auto* freeOption =
        addNumber(line, "--free-point", freePoint, 0, server::kMaxPoint, "Free coins on top");
    auto* priceOption = line.app.add_option("--price", price, "The price text shown");
    auto* saleOption = addNumber(line, "--sale-flag", saleFlag, 0, 1, "1 to mark it on sale");
    auto* orderOption =
        addNumber(line, "--order", order, -1000000, 1000000, "Where it stands in the list");
    auto* listedOption = addNumber(line, "--listed", listed, 0, 1,
                                   "0 to withdraw it from the shop, 1 to offer it again");
    line.app.add_flag("--dry-run", dryRun, "Print the change without making it");
    if (const auto exit = line.parse(words)) return *exit;
    return withStore(dataDir, database, [&](server::BackendStore& store) {
        // Only the fields given change: a new price must not reset the bonus coins or the place.
        const auto before = findProduct(store, contentId);
        // Asks whether --point was given, not whether it is above zero, so --point 0 is accepted
        // for a new product.
        if (!before && pointOption->count() == 0)
            return fail(kExitBadInput, contentId, "a new product needs --point");
        // For a new product these are the values of the options not given, with 100 as its place
        // in the list. Whether it is listed is left to the default of Product itself.
        server::Product product = before.value_or(server::Product{contentId, 0, 0, false, "", 100});
        // For a product with 500 paid and 50 free coins, a command with only --price passes over
        // these first two lines and changes the price alone.
        if (pointOption->count()) product.point = point;
        if (freeOption->count()) product.freePoint = freePoint;
        if (priceOption->count()) product.price = price;
        if (saleOption->count()) product.saleFlag = saleFlag == 1;
        if (orderOption->count()) product.sortOrder = order;
        if (listedOption->count()) product.listed = listed == 1;
        // A dry run goes the whole way through opening, checking and building the product and
        // leaves out only this write, so what it prints is what a real run would store.
        if (!dryRun) store.putProduct(product);
        printChange(before, product, dryRun);
        return kExitOk;
    });
}

// Changes only the listed flag, the same effect as put-product with --listed 0, and can be undone
// there with --listed 1.
int deleteProduct(const std::vector<std::string>& words) {
    CommandLine line("delete-product",
                     "Withdraws a product from the shop; receipts bought for it are still "
                     "credited, so it is kept, not erased.");
    std::string dataDir, database, contentId;
    bool dryRun = false;
    line.addData(dataDir, "The folder of the serving server's database");
    line.addDatabase(database);
    line.app.add_option("--content-id", contentId, "The store's product id")->required();
    line.app.add_flag("--dry-run", dryRun, "Print the change without making it");
    if (const auto exit = line.parse(words)) return *exit;
    return withStore(dataDir, database, [&](server::BackendStore& store) {
        const auto before = findProduct(store, contentId);
        // Only an unknown product is refused. One already withdrawn is accepted and prints the
        // same product before and after.
        if (!before) return fail(kExitBadInput, contentId, "no such product");
        server::Product product = *before;
        product.listed = false;
        if (!dryRun) store.putProduct(product);
        printChange(before, product, dryRun);
        return kExitOk;
    });
}

int listProducts(const std::vector<std::string>& words) {
    CommandLine line("list-products",
                     "Prints every product in shop order, withdrawn ones too, as JSON.");
    std::string dataDir, database;
    line.addData(dataDir, "The folder of the serving server's database");
    line.addDatabase(database);
    if (const auto exit = line.parse(words)) return *exit;
    return withStore(dataDir, database, [&](server::BackendStore& store) {
        picojson::array list;
        // The order is the one the store returns; nothing is sorted here.
        for (const auto& product : store.products()) list.emplace_back(productObject(product));
        picojson::object out;
        out["products"] = picojson::value(list);
        std::cout << picojson::value(out).serialize() << "\n";
        return kExitOk;
    });
}

// Works without withStore, since openStore would refuse the older tables that this command is
// there to upgrade.
int upgrade(const std::vector<std::string>& words) {
    CommandLine line("upgrade",
                     "Upgrades the tables to this server's version (as serve does on start).");
    std::string dataDir, database;
    line.addData(dataDir, "The folder of the database");
    line.addDatabase(database);
    if (const auto exit = line.parse(words)) return *exit;
    std::string error;
    // Has to be read before the store is opened, because afterwards the old version is gone.
    const auto before =
        database.empty()
            ? server::sqliteSchemaVersion(std::filesystem::path(dataDir) / "bonbon.sqlite3", &error)
            : server::postgresSchemaVersion(database, &error);
    // Without a readable version nothing is opened. As elsewhere, a fault of PostgreSQL is named
    // by the option and not by its URL.
    if (!before) return fail(kExitFailure, database.empty() ? dataDir : "--database", error);
    // Opened only for the upgrade that comes with it. The store is not used further and is closed
    // on return.
    auto store = database.empty() ? server::BackendStore::open(dataDir, 0, &error, 1)
                                  : server::BackendStore::openPostgres(database, 0, &error, 1);
    if (!store) return fail(kExitFailure, database.empty() ? dataDir : "--database", error);
    picojson::object out;
    // Two equal numbers in the output mean that the tables were already current.
    out["schema_version_before"] = number(*before);
    out["schema_version"] = number(server::kSchemaVersion);
    std::cout << picojson::value(out).serialize() << "\n";
    return kExitOk;
}

// Takes no --database because it covers only what lies in the data folder. When the records are in
// PostgreSQL they are not part of this backup.
int backup(const std::vector<std::string>& words) {
    CommandLine line("backup",
                     "Backs up the data folder's databases and store keys while the server "
                     "runs, into a new folder.");
    std::string dataDir, target;
    line.addData(dataDir, "The data folder");
    line.app.add_option("--to", target, "The backup folder to make (must not exist)")->required();
    if (const auto exit = line.parse(words)) return *exit;
    if (!std::filesystem::is_directory(dataDir))
        return fail(kExitBadInput, dataDir, "no such folder (--data)");
    server::BackupResult result;
    std::string error;
    if (!server::backupDataFolder(dataDir, target, &result, &error))
        return fail(kExitFailure, "backup", error);
    picojson::array files;
    for (const auto& file : result.files) files.emplace_back(file);
    picojson::object out;
    out["backup"] = picojson::value(target);
    out["files"] = picojson::value(files);
    out["schema_version"] = number(result.schemaVersion);
    std::cout << picojson::value(out).serialize() << "\n";
    return kExitOk;
}

// Also concerned with the data folder alone, so records kept in PostgreSQL are not brought back by
// it.
int restore(const std::vector<std::string>& words) {
    CommandLine line("restore",
                     "Puts a backup into the data folder; what it held is moved aside, not "
                     "deleted. The folder's server must be stopped.");
    std::string dataDir, source;
    line.addData(dataDir, "The data folder");
    line.app.add_option("--from", source, "The backup folder")->required();
    if (const auto exit = line.parse(words)) return *exit;
    std::string error;
    // No server may serve the folder meanwhile: it would go on with the records it had.
    const auto lock = server::DataFolderLock::take(dataDir, &error);
    if (!lock) return fail(kExitFailure, dataDir, error + " (stop it before a restore)");
    server::RestoreResult result;
    if (!server::restoreDataFolder(source, dataDir, &result, &error))
        return fail(kExitFailure, "restore", error);
    picojson::array files;
    for (const auto& file : result.files) files.emplace_back(file);
    picojson::object out;
    out["restored"] = picojson::value(files);
    // Tells the operator where the former files went, should they be wanted back.
    out["kept_aside"] = picojson::value(result.keptAside.string());
    std::cout << picojson::value(out).serialize() << "\n";
    return kExitOk;
}

// Works by renaming: once store.key has its new name the file is missing, and a missing file is
// what makes storeKey create a fresh key. serve reads its keys once at the start, so a running
// server goes on with the old one until it is started again.
int rotateStoreKey(const std::vector<std::string>& words) {
    CommandLine line("rotate-store-key",
                     "Makes a new DATA/store.key and keeps the old one as store.key.previous, "
                     "which the server still accepts receipts of.");
    std::string dataDir;
    line.addData(dataDir, "The data folder holding store.key");
    if (const auto exit = line.parse(words)) return *exit;
    namespace fs = std::filesystem;
    const fs::path key = fs::path(dataDir) / "store.key";
    const fs::path previous = fs::path(dataDir) / "store.key.previous";
    // With the variable in use the server does not read store.key, so rotating the file would
    // change nothing that it accepts.
    if (std::getenv("BONBON_STORE_KEY"))
        return fail(kExitBadInput, "rotate-store-key",
                    "the key comes from BONBON_STORE_KEY: set BONBON_PREVIOUS_STORE_KEY to it "
                    "and BONBON_STORE_KEY to a new one instead");
    std::error_code code;
    if (!fs::is_regular_file(key, code)) return fail(kExitBadInput, key.string(), "no such key");
    // A second rotation inside the window would drop the key of receipts not yet credited.
    if (fs::exists(previous, code))
        return fail(kExitBadInput, previous.string(),
                    "a rotation is under way; remove this file once its window is over");
    // Both names are in the same folder, so this is a plain rename: the old key is never copied,
    // and at every moment it exists under one of the two names.
    fs::rename(key, previous, code);
    if (code) return fail(kExitFailure, key.string(), code.message());
    std::string error;
    // The empty file name selects the default path, and the variable is known to be unset here, so
    // the key can only come from the file just made. The key itself is not used, only tested for
    // being there.
    if (storeKey(dataDir, "", &error).empty()) {
        // Puts the old key back under its own name, replacing whatever a failed attempt left
        // there, so that the server still has the key it had. The error reported is the first one,
        // from making the key.
        fs::rename(previous, key, code);
        return fail(kExitFailure, "rotate-store-key", error);
    }
    // Prints the paths of the keys and never the keys themselves, as this output may end up in a
    // terminal's history or a log.
    picojson::object out;
    out["store_key"] = picojson::value(key.string());
    out["previous_store_key"] = picojson::value(previous.string());
    std::cout << picojson::value(out).serialize() << "\n";
    return kExitOk;
}

// The friends service's test accounts and friendships live beside the backend's database: opens
// both and runs the work with the services; every fault ends in one clear line.
int withServices(const std::string& dataDir, const std::string& database,
                 const std::function<int(server::DesktopServices&)>& work) {
    // As in withStore, the code is set by openStore whenever it returns null.
    int exitCode = kExitOk;
    auto store = openStore(dataDir, database, &exitCode);
    if (!store) return exitCode;
    std::string error;
    // The services are handed the store by reference, so it has to live longer than they do. Being
    // declared first, it is destroyed last; swapping the two declarations would break that.
    auto services = server::DesktopServices::open(dataDir, *store, {}, &error);
    if (!services) return fail(kExitFailure, dataDir, error);
    try {
        // The lambda reports refusals through its result, and only exceptions reach the handler
        // below.
        return work(*services);
    } catch (const std::exception& fault) {
        return fail(kExitFailure, dataDir, fault.what());
    }
}

picojson::object accountObject(const server::TestAccount& account) {
    picojson::object out;
    out["id"] = picojson::value(account.id);
    out["name"] = picojson::value(account.name);
    // Says only whether there is a picture; its bytes are not put into the JSON.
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
    // The picture is read before the database is opened, so an unreadable file stops the command
    // with nothing changed. Without the option the text stays empty and is passed on like that.
    if (!picturePath.empty()) {
        std::ifstream file(picturePath, std::ios::binary);
        if (!file) return fail(kExitBadInput, picturePath, "cannot be read");
        // This iterator takes the bytes as they are, where one built on >> would skip every byte
        // that looks like white space and spoil the picture. The empty braces stand for the end of
        // the stream.
        picture.assign(std::istreambuf_iterator<char>(file), {});
    }
    return withServices(dataDir, database, [&](server::DesktopServices& services) {
        std::string error;
        const auto account = services.addTestAccount(name, id, picture, &error);
        // Whatever the service refuses is counted as bad input, with its own message; a broken
        // database is expected as an exception and is handled in withServices.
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
        // One false covers both refusals, the same id given twice and an id that is not known, so
        // the message names both conditions.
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

// Answers a lone --version itself, puts "serve" in front when the first word is an option, and
// leaves the rest to cli::dispatch, whose result is the exit code.
int main(int argc, char** argv) {
    // The databases, the store key, backups and logs hold players' records and secrets: every
    // file this program makes is its owner's only.
    ::umask(077);
    std::vector<std::string> words(argv + 1, argv + argc);
    // Only as the single word: followed by others, --version is left for dispatch to deal with.
    if (words.size() == 1 && words.front() == "--version") {
        std::cout << "bonbon-server " << server::versionLine() << "\n";
        return kExitOk;
    }
    // Serving is the default: "bonbon-server --port P ..." serves.
    if (words.empty() || (words.front().rfind("--", 0) == 0 && words.front() != "--help" &&
                          words.front() != "--version"))
        words.insert(words.begin(), "serve");
    // Each entry ties the command's word to its line of help and its function, so a new command
    // has to be entered here to be reachable. The functions share one shape: they take the words
    // and return an exit code.
    return cli::dispatch(
        "bonbon-server", "",
        "The content server and reference backend of Bonbon, and its operator commands.", words,
        {
            {"serve", "Serve the content and the backend API (the default)", serve},
            {"grant-present", "Give a player a present of coins", grantPresent},
            {"show-player", "Print everything held about one player", showPlayer},
            {"put-product", "Add a coin product or change fields of one", putProduct},
            {"delete-product", "Withdraw a coin product from the shop", deleteProduct},
            {"list-products", "Print every coin product", listProducts},
            {"upgrade", "Upgrade the tables to this server's version", upgrade},
            {"backup", "Back up the data folder while the server runs", backup},
            {"restore", "Restore a backup into a stopped server's data folder", restore},
            {"rotate-store-key", "Make a new store key, keeping the old one for a while",
             rotateStoreKey},
            {"add-test-account", "Add a test account to the friends service", addTestAccount},
            {"add-friendship", "Make two test accounts friends", addFriendship},
            {"list-test-accounts", "Print the friends service's test accounts", listTestAccounts},
        });
}
