#pragma once

#include <string>

#include "AssetWriter.h"

namespace assetgen {

// Every generated picture on one labelled grid, over a checkerboard so transparency shows.
bool writeContactSheet(const AssetWriter& writer, const std::string& path);
// A sample board put together from the generated pictures as the game lays them out.
bool writeBoardPreview(const AssetWriter& writer, const std::string& path);

// Each particle file replayed at a few moments after it starts.
bool writeParticleSheet(const AssetWriter& writer, const std::string& path);

}  // namespace assetgen
