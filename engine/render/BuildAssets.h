#pragma once

#include <string>

namespace engine {

// The asset folder the build fills (fonts linked from the system's font packages, the string
// tables under "localizable"). Games and tests running from the build tree add it as a search
// path; an installed game ships its own.
std::string buildAssetsPath();
// Appends it to the file search paths (once).
void addBuildAssetsSearchPath();

}  // namespace engine
