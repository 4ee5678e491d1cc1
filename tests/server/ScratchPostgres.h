// The PostgreSQL database of a test, when the suite runs on the shared store: ctest starts a
// throw-away server (scripts/pg-scratch) and names its folder in BONBON_TEST_POSTGRES. Each test
// gets a schema of its own in that database, so tests running at once never see each other's
// players.
#pragma once

#include <libpq-fe.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

namespace servertest {

// The URL of the scratch server, or "" when the suite runs on SQLite.
inline std::string scratchPostgresUrl() {
    const char* dir = std::getenv("BONBON_TEST_POSTGRES");
    if (!dir || !*dir) return "";
    std::ifstream file(std::string(dir) + "/url");
    std::string url;
    std::getline(file, url);
    return url;
}

// A fresh, empty schema on the scratch server; returns the URL whose connections work in it, or
// "" with the reason in `error`.
inline std::string freshPostgresSchema(const std::string& url, std::string* error) {
    PGconn* db = PQconnectdb(url.c_str());
    if (PQstatus(db) != CONNECTION_OK) {
        *error = std::string("cannot reach the scratch PostgreSQL: ") + PQerrorMessage(db);
        PQfinish(db);
        return "";
    }
    std::random_device random;
    const std::string schema = "test_" + std::to_string(random()) + "_" + std::to_string(random());
    PGresult* result = PQexec(db, ("CREATE SCHEMA " + schema).c_str());
    const bool made = PQresultStatus(result) == PGRES_COMMAND_OK;
    if (!made) *error = PQresultErrorMessage(result);
    PQclear(result);
    PQfinish(db);
    if (!made) return "";
    return url + (url.find('?') == std::string::npos ? "?" : "&") + "options=-csearch_path%3D" +
           schema;
}

}  // namespace servertest
