// Colours as the engine's JSON files write them: [r, g, b], [r, g, b, a] (0..255), "#RRGGBB" or
// "#RRGGBBAA".
#pragma once

#include <rapidjson/document.h>

#include "engine/core/Color.h"

namespace engine {

// False (and `out` untouched) when the value is no colour of those forms.
bool parseJsonColor(const rapidjson::Value& value, Rgba8* out);

}  // namespace engine
