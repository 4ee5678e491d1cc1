/*
 * Reads the version number out of a SQLite file or a PostgreSQL database over a connection of its
 * own, which it closes before returning. Both functions first ask whether the schema_version table
 * exists, then take its highest number, and tell "no such table" (0) apart from "could not read"
 * (nullopt and a message).
 */
#include "SchemaVersion.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <cstdlib>
#include <string>

#include "BackendStore.h"

namespace server {

std::optional<int> sqliteSchemaVersion(const std::filesystem::path& file, std::string* error) {
    // Has to come before the open below, which initialises SQLite and so fixes its global
    // configuration.
    BackendStore::configureSqlite();
    sqlite3* db = nullptr;
    // Read-only without the create flag: a missing file is an error here and is not made as an
    // empty database.
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        if (error) *error = file.string() + ": " + (db ? sqlite3_errmsg(db) : "cannot open");
        sqlite3_close(db);
        return std::nullopt;
    }
    sqlite3_busy_timeout(db, 5000);
    std::optional<int> version;
    sqlite3_stmt* statement = nullptr;
    const char* sql =
        "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'schema_version'";
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
        const bool counted = sqlite3_column_int(statement, 0) > 0;
        sqlite3_finalize(statement);
        // Cleared so that the finalize at the end, a no-op on null, does not free the same
        // statement twice.
        statement = nullptr;
        if (!counted) {
            version = 0;
        } else if (sqlite3_prepare_v2(db, "SELECT COALESCE(MAX(version), 0) FROM schema_version",
                                      -1, &statement, nullptr) == SQLITE_OK &&
                   sqlite3_step(statement) == SQLITE_ROW) {
            version = sqlite3_column_int(statement, 0);
        }
    }
    // The message belongs to the connection, so it is copied before the close.
    if (!version && error) *error = file.string() + ": " + sqlite3_errmsg(db);
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return version;
}

std::optional<int> postgresSchemaVersion(const std::string& url, std::string* error) {
    PGconn* db = PQconnectdb(url.c_str());
    std::optional<int> version;
    auto fault = [&](const std::string& what) {
        // The URL may hold a password: the message names the database by its host only.
        if (error) {
            *error = what + (db && PQhost(db) ? std::string(" on ") + PQhost(db) : "") + ": " +
                     (db ? PQerrorMessage(db) : "out of memory");
            while (!error->empty() && (error->back() == '\n' || error->back() == ' '))
                error->pop_back();
        }
    };
    if (!db || PQstatus(db) != CONNECTION_OK) {
        fault("cannot connect to the PostgreSQL database");
        PQfinish(db);
        return std::nullopt;
    }
    // A database made before versions were counted has no table of them.
    PGresult* result = PQexec(db, "SELECT to_regclass('schema_version') IS NOT NULL");
    if (PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) == 1) {
        // PostgreSQL sends a boolean as the text "t" or "f".
        const bool counted = std::string(PQgetvalue(result, 0, 0)) == "t";
        PQclear(result);
        result =
            counted ? PQexec(db, "SELECT COALESCE(MAX(version), 0) FROM schema_version") : nullptr;
        if (!counted)
            version = 0;
        else if (PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) == 1)
            version = std::atoi(PQgetvalue(result, 0, 0));
    }
    // Still empty when either query failed; an uncounted database has 0 by now and passes.
    if (!version) fault("cannot read the tables' version");
    PQclear(result);
    PQfinish(db);
    return version;
}

}  // namespace server
