/*
 * Copies a server's databases and keys into a new backup folder, and puts such a folder back in
 * place. A backup copies the databases through SQLite, then the keys, and writes the manifest
 * last; a restore asks for that manifest first. Restoring checks the whole source before it
 * touches the data folder, moves the present files aside and only then copies. Both report through
 * a result and an error text, which must not be null.
 */
#include "DataBackup.h"

#include <picojson.h>
#include <sqlite3.h>

#include <ctime>
#include <fstream>

#include "BackendStore.h"
#include "SchemaVersion.h"
#include "ServerVersion.h"

namespace server {
namespace {

namespace fs = std::filesystem;

// The databases and keys of a data folder, in the order they are backed up.
const std::vector<std::string> kDatabases = {"bonbon.sqlite3", "services.sqlite3"};
// Names missing from a folder are skipped in both directions, so a backup need not hold all of
// them.
const std::vector<std::string> kKeys = {"store.key", "store.key.previous"};
constexpr const char* kManifest = "backup.json";

std::string utcNow(const char* format) {
    // The buffer holds 39 characters and the terminator; the two formats used here need 20 and 16.
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[40];
    std::strftime(text, sizeof(text), format, &utc);
    return text;
}

// SQLite's online backup: the copy is one consistent state of the database, taken while the
// server goes on writing (a write meanwhile makes the copy start again).
bool copyDatabase(const fs::path& from, const fs::path& to, std::string* error) {
    BackendStore::configureSqlite();
    sqlite3* source = nullptr;
    sqlite3* target = nullptr;
    bool done = false;
    if (sqlite3_open_v2(from.c_str(), &source, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_open_v2(to.c_str(), &target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) ==
            SQLITE_OK) {
        sqlite3_busy_timeout(source, 5000);
        if (sqlite3_backup* backup = sqlite3_backup_init(target, "main", source, "main")) {
            int step = SQLITE_OK;
            // A step of -1 copies all remaining pages in one go. Busy and locked are passing
            // states and are tried again after 50 ms; any other code ends the loop.
            while ((step = sqlite3_backup_step(backup, -1)) == SQLITE_BUSY || step == SQLITE_LOCKED)
                sqlite3_sleep(50);
            // The finish call stands first so that it runs whatever the last step gave, as it
            // frees the backup object. It can return OK for a copy that is not complete, hence the
            // second test for SQLITE_DONE.
            done = sqlite3_backup_finish(backup) == SQLITE_OK && step == SQLITE_DONE;
        }
        // The copy stands alone, with no write-ahead log beside it (the server turns that back
        // on when it opens a restored file).
        done = done && sqlite3_exec(target, "PRAGMA journal_mode = DELETE", nullptr, nullptr,
                                    nullptr) == SQLITE_OK;
        // Errors of a backup are recorded on the target connection, and the text must be read
        // before that is closed.
        if (!done && error) *error = to.string() + ": " + sqlite3_errmsg(target);
    } else if (error) {
        *error = from.string() + ": " + sqlite3_errmsg(source ? source : target);
    }
    // A handle may exist even when opening failed, so both are closed on every path; closing a
    // null one does nothing.
    sqlite3_close(source);
    sqlite3_close(target);
    return done;
}

// SQLite's own check of every page of the file.
bool soundDatabase(const fs::path& file, std::string* error) {
    BackendStore::configureSqlite();
    sqlite3* db = nullptr;
    bool sound = false;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* check = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &check, nullptr) == SQLITE_OK &&
            sqlite3_step(check) == SQLITE_ROW) {
            // The check gives a single row "ok" or rows describing problems, so the first row
            // decides. Its text belongs to the statement and is compared before the finalize
            // below.
            const auto* answer = reinterpret_cast<const char*>(sqlite3_column_text(check, 0));
            sound = answer && std::string(answer) == "ok";
        }
        sqlite3_finalize(check);
    }
    if (!sound && error)
        *error = file.string() + ": not a sound SQLite database (" + sqlite3_errmsg(db) + ")";
    sqlite3_close(db);
    return sound;
}

}  // namespace

// Pass a fresh result: the test for "no database" relies on its file list starting empty. After a
// failure the list may name files that have been removed again.
bool backupDataFolder(const fs::path& dataDir, const fs::path& target, BackupResult* result,
                      std::string* error) {
    std::error_code code;
    // Since the folder must be new, abandon() below can delete it whole without touching anything
    // that was there before.
    if (fs::exists(target, code)) {
        *error = target.string() + ": already exists; a backup goes into a new folder";
        return false;
    }
    if (!fs::create_directories(target, code)) {
        *error = target.string() + ": cannot be made: " + code.message();
        return false;
    }
    auto abandon = [&](const std::string& why) {
        *error = why;
        fs::remove_all(target, code);
        return false;
    };
    for (const std::string& name : kDatabases) {
        if (!fs::exists(dataDir / name, code)) continue;
        std::string why;
        if (!copyDatabase(dataDir / name, target / name, &why)) return abandon(why);
        result->files.push_back(name);
    }
    // Tested before the keys are added, so a folder with keys alone does not count as a backup.
    if (result->files.empty()) return abandon(dataDir.string() + ": no database in this folder");
    for (const std::string& name : kKeys) {
        if (!fs::exists(dataDir / name, code)) continue;
        if (!fs::copy_file(dataDir / name, target / name, code))
            return abandon(name + ": " + code.message());
        result->files.push_back(name);
    }
    if (fs::exists(target / "bonbon.sqlite3", code)) {
        std::string why;
        // Read from the copy rather than the live database, so the manifest describes what the
        // backup holds.
        const auto version = sqliteSchemaVersion(target / "bonbon.sqlite3", &why);
        if (!version) return abandon(why);
        result->schemaVersion = *version;
    }
    picojson::object about;
    about["made_at"] = picojson::value(utcNow("%Y-%m-%dT%H:%M:%SZ"));
    about["by"] = picojson::value(versionLine());
    about["schema_version"] = picojson::value(static_cast<double>(result->schemaVersion));
    about["from"] = picojson::value(fs::absolute(dataDir, code).string());
    // Written last, so a backup cut off midway has no manifest and restoreDataFolder() turns it
    // down.
    std::ofstream manifest(target / kManifest);
    manifest << picojson::value(about).serialize(true);
    // Closing flushes the buffer, so a write that fails only then still shows in the test below.
    manifest.close();
    if (!manifest) return abandon(target.string() + ": cannot write " + kManifest);
    return true;
}

// No process may have the databases in `dataDir` open meanwhile, as their files are renamed and
// replaced. Until the folder for the old files is made, a failure leaves `dataDir` as it was.
bool restoreDataFolder(const fs::path& source, const fs::path& dataDir, RestoreResult* result,
                       std::string* error) {
    std::error_code code;
    if (!fs::is_regular_file(source / kManifest, code)) {
        *error = source.string() + ": not a backup folder (no " + kManifest + ")";
        return false;
    }
    std::vector<std::string> files;
    for (const std::string& name : kDatabases) {
        if (!fs::exists(source / name, code)) continue;
        if (!soundDatabase(source / name, error)) return false;
        files.push_back(name);
    }
    if (fs::exists(source / "bonbon.sqlite3", code)) {
        const auto version = sqliteSchemaVersion(source / "bonbon.sqlite3", error);
        if (!version) return false;
        // An equal or older version passes; only tables newer than this server knows are refused.
        if (*version > kSchemaVersion) {
            *error = source.string() + ": its tables are of version " + std::to_string(*version) +
                     ", newer than this server's " + std::to_string(kSchemaVersion);
            return false;
        }
    }
    for (const std::string& name : kKeys)
        if (fs::exists(source / name, code)) files.push_back(name);
    if (files.empty()) {
        *error = source.string() + ": the backup holds no database";
        return false;
    }

    // What the folder holds now is kept: a restore of the wrong backup can be undone.
    result->keptAside = dataDir / ("before-restore-" + utcNow("%Y%m%dT%H%M%SZ"));
    fs::create_directories(result->keptAside, code);
    if (code) {
        *error = result->keptAside.string() + ": " + code.message();
        return false;
    }
    for (const std::string& database : kDatabases) {
        // The "-wal" file may hold committed writes not yet in the main file, so it has to travel
        // with its database; left behind, it would lie beside the restored file, which it does not
        // belong to. Both databases are moved even when the backup holds just one.
        for (const std::string& name : {database, database + "-wal", database + "-shm"}) {
            if (!fs::exists(dataDir / name, code)) continue;
            fs::rename(dataDir / name, result->keptAside / name, code);
            if (code) {
                *error = (dataDir / name).string() + ": cannot be moved aside: " + code.message();
                return false;
            }
        }
    }
    for (const std::string& name : kKeys) {
        if (fs::exists(dataDir / name, code))
            fs::rename(dataDir / name, result->keptAside / name, code);
    }
    for (const std::string& name : files) {
        // Without options copy_file() refuses to overwrite, so the old file must be out of the way
        // by now. The backup is copied, not moved, and can be restored again.
        if (!fs::copy_file(source / name, dataDir / name, code)) {
            *error = (dataDir / name).string() + ": " + code.message() +
                     " (the files before the restore are in " + result->keptAside.string() + ")";
            return false;
        }
        result->files.push_back(name);
    }
    return true;
}

}  // namespace server
