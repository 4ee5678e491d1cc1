#pragma once

// The window and the review sheet of `bonbon-tool skeleton`.

#include <memory>
#include <string>

#include "engine/ui/SkeletonData.h"

namespace skeletontool {

// Opens a window playing the skeleton's animations (the named one first, else the first) until
// it is closed; prints each event as a JSON line. False with the reason when no window opens.
bool view(std::shared_ptr<const engine::SkeletonData> data, const std::string& animation,
          std::string* error);

// Renders each animation (or only the named one) as a row of five moments, from its start to its
// end, into a PNG. Needs a display (xvfb-run works).
bool writeSheet(std::shared_ptr<const engine::SkeletonData> data, const std::string& animation,
                const std::string& path, std::string* error);

}  // namespace skeletontool
