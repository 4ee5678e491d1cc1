/*
 * Gives the release and build constants as strings, and joins them with kSchemaVersion into one
 * line naming all three.
 */
#include "ServerVersion.h"

#include "BackendStore.h"

namespace server {

std::string serverVersion() {
    return BONBON_SERVER_VERSION;
}

std::string serverBuild() {
    return BONBON_SERVER_BUILD;
}

std::string versionLine() {
    return serverVersion() + " (build " + serverBuild() + ", tables of version " +
           std::to_string(kSchemaVersion) + ")";
}

}  // namespace server
