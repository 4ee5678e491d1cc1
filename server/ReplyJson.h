// JSON text written byte for byte as picojson writes it (the escapes, the numbers, no spaces), for
// the replies the server answers most often: building them as picojson objects costs a map node
// and a string per member, and the envelope used to copy the whole result once more.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace server::replyjson {

// The text in quotes, with picojson's escapes ("\/" for a slash, "\u00xx" for control bytes).
void appendString(std::string& out, std::string_view text);
// A whole number as picojson writes the double it becomes.
void appendNumber(std::string& out, std::int64_t number);

// `"name":` followed by the value; names are plain words that need no escapes.
void appendStringMember(std::string& out, std::string_view name, std::string_view text);
void appendNumberMember(std::string& out, std::string_view name, std::int64_t number);

}  // namespace server::replyjson
