// The version a bonbon-server build gives in --version, its start line and its metrics.
#pragma once

#include <string>

namespace server {

// The release ("1.0.0").
std::string serverVersion();
// The commit it was built from ("a1b2c3d", "-dirty" with uncommitted changes), or "unknown".
std::string serverBuild();
// "1.0.0 (build a1b2c3d, tables of version 1)".
std::string versionLine();

}  // namespace server
