// Fuzzes the property-list reader (XML and binary): nothing it is given may crash it or run away
// with memory, and what it accepts, once written back out, must read again.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "engine/io/ValueList.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!engine::parseValueList(text)) return 0;
    // The round trip is tried on values of a settings file's size: a list that references one
    // object many times is within the limits as read, but its text written out need not be.
    engine::ValueListLimits small;
    small.maxValues = 20000;
    small.maxBytes = 1u << 20;
    std::optional<engine::Value> value = engine::parseValueList(text, nullptr, small);
    if (!value || (!value->isMap() && !value->isVector())) return 0;
    // A value the format cannot hold (a null, a zero byte in a string) may fail to write; one that
    // writes must read back.
    std::optional<std::string> written = engine::formatValueList(*value);
    if (!written || written->size() > engine::ValueListLimits{}.maxBytes) return 0;
    if (!engine::parseValueList(*written)) std::abort();
    return 0;
}
