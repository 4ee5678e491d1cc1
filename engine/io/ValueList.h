#pragma once

// Value-list texts: XML property lists (arrays, dictionaries, integers, reals, strings, bools),
// converted to and from engine::Value. File access lives in FileUtils.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "engine/io/Value.h"

namespace engine {

// What reading one property list may cost. Our files are far below these; a damaged or hostile
// file past any of them is refused before it can exhaust the stack or memory. Values count once
// per reference, so a binary list that lists one object many times counts it each time.
struct ValueListLimits {
    std::size_t maxBytes = 16u << 20;  // of the text, and of all strings and data read from it
    std::size_t maxValues = 1u << 20;
    int maxDepth = 256;
};

// Parses an XML (or binary) property list. Returns nothing when the text is no property list or
// is past the limits, with the reason in `fault` when given; <data> reads as a string of its
// bytes, <date> as a real (seconds since 2001-01-01, the format's own epoch), unknown elements
// and binary nulls as null.
std::optional<Value> parseValueList(std::string_view text, std::string* fault = nullptr,
                                    const ValueListLimits& limits = {});

// Writes an XML property list. Returns nothing when the value holds a null anywhere (the
// format has no null) or when the root is no map or vector.
std::optional<std::string> formatValueList(const Value& value);

}  // namespace engine
