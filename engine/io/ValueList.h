#pragma once

// Value-list texts: XML property lists (arrays, dictionaries, integers, reals, strings, bools),
// converted to and from engine::Value. File access lives in FileUtils.

#include <optional>
#include <string>
#include <string_view>

#include "engine/io/Value.h"

namespace engine {

// Parses an XML (or binary) property list. Returns nothing when the text is no property list;
// <data> reads as a string of its bytes, <date> as a real (seconds since 2001-01-01, the
// format's own epoch), anything else the format may hold as null.
std::optional<Value> parseValueList(std::string_view text);

// Writes an XML property list. Returns nothing when the value holds a null anywhere (the
// format has no null) or when the root is no map or vector.
std::optional<std::string> formatValueList(const Value& value);

}  // namespace engine
