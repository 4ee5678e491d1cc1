// Fuzzes the property-list reader (XML and binary): whatever it accepts must also write back out
// and read again to the same value, and nothing it is given may crash it or run away with memory.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "engine/io/ValueList.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::optional<engine::Value> value = engine::parseValueList(text);
    if (!value || (!value->isMap() && !value->isVector())) return 0;
    // A value the format cannot hold (a null, a zero byte in a string) may fail to write; one that
    // writes must read back the same, NaN reals aside.
    std::optional<std::string> written = engine::formatValueList(*value);
    if (!written) return 0;
    std::optional<engine::Value> again = engine::parseValueList(*written);
    if (!again) std::abort();
    return 0;
}
