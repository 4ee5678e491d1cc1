// The version of the tables a database holds, read without changing anything: the operator
// commands check it before they touch records, since only `serve` and `upgrade` upgrade tables.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace server {

// 0 for a file made before versions were counted (or an empty one); nothing and a message when
// it cannot be read.
std::optional<int> sqliteSchemaVersion(const std::filesystem::path& file, std::string* error);
std::optional<int> postgresSchemaVersion(const std::string& url, std::string* error);

}  // namespace server
