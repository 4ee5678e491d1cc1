/*
 * Implements conversion, container access and text output for a value held in a variant. The type
 * comes from the variant's index, so each switch case may call std::get for its own kind without a
 * mismatch. Const access never changes the value: a failed lookup returns a reference to a shared
 * static null or empty container. Mutable access may change the kind, turning whatever was there
 * into an empty vector or map. describe() walks nested values recursively and appends to a single
 * string.
 */
#include "engine/io/Value.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace engine {

namespace {

const ValueVector& emptyVector() {
    static const ValueVector empty;
    return empty;
}

const ValueMap& emptyMap() {
    static const ValueMap empty;
    return empty;
}

// Casting a double outside the target's range is undefined behaviour, so such values are pinned to
// the limits and NaN becomes 0. Values in range lose their fraction: -2.7 gives -2.
std::int64_t clampToInt64(double value) {
    if (std::isnan(value)) return 0;
    // This constant rounds to 2^63 as a double, one more than the largest int64, so the comparison
    // must include equality.
    if (value >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
    if (value <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

std::string realText(double value) {
    char text[64];
    auto result = std::to_chars(text, text + sizeof text, value);
    std::string out(text, result.ptr);
    // Keep reals recognisable as reals in texts ("2.0", not "2").
    if (std::isfinite(value) && out.find_first_of(".e") == std::string::npos) out += ".0";
    return out;
}

void appendQuoted(std::string& out, const std::string& text) {
    out += '"';
    // Read as unsigned, since bytes of UTF-8 text above 0x7f could be negative as plain char and
    // would then pass the control character test.
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
}

// Maps are visited in key order, so equal maps give equal text. A map with a = 1 and b = [true,
// null] gives {"a":1,"b":[true,null]}.
void describeInto(std::string& out, const Value& value) {
    switch (value.type()) {
        case Value::Type::Null:
            out += "null";
            break;
        case Value::Type::Bool:
        case Value::Type::Integer:
        case Value::Type::Real:
            out += value.asString();
            break;
        case Value::Type::String:
            appendQuoted(out, value.asString());
            break;
        case Value::Type::Vector: {
            out += '[';
            bool first = true;
            for (const auto& element : value.asVector()) {
                if (!first) out += ',';
                first = false;
                describeInto(out, element);
            }
            out += ']';
            break;
        }
        case Value::Type::Map: {
            out += '{';
            bool first = true;
            for (const auto& [key, element] : value.asMap()) {
                if (!first) out += ',';
                first = false;
                appendQuoted(out, key);
                out += ':';
                describeInto(out, element);
            }
            out += '}';
            break;
        }
    }
}

}  // namespace

Value::Value(const Value& other) = default;
Value::Value(Value&& other) noexcept = default;
Value& Value::operator=(const Value& other) = default;
Value& Value::operator=(Value&& other) noexcept = default;
Value::~Value() = default;

bool Value::asBool(bool fallback) const {
    switch (type()) {
        case Type::Bool:
            return std::get<bool>(data_);
        case Type::Integer:
            return std::get<std::int64_t>(data_) != 0;
        case Type::Real:
            return std::get<double>(data_) != 0;
        case Type::String: {
            const auto& text = std::get<std::string>(data_);
            // The comparison is on exact text, so "0.0", "no" and "False" all count as true.
            return !(text.empty() || text == "0" || text == "false");
        }
        default:
            return fallback;
    }
}

std::int64_t Value::asInt64(std::int64_t fallback) const {
    switch (type()) {
        case Type::Bool:
            return std::get<bool>(data_) ? 1 : 0;
        case Type::Integer:
            return std::get<std::int64_t>(data_);
        case Type::Real:
            return clampToInt64(std::get<double>(data_));
        case Type::String:
            // Text without leading digits gives 0, not the fallback; "12px" gives 12 and "3.9"
            // gives 3. Numbers too large for 64 bits stop at the limit.
            return std::strtoll(std::get<std::string>(data_).c_str(), nullptr, 10);
        default:
            return fallback;
    }
}

int Value::asInt(int fallback) const {
    // The kinds without a number are handled here because asInt64() below is called without the
    // fallback.
    if (isNull() || isVector() || isMap()) return fallback;
    std::int64_t wide = asInt64();
    // Clamps instead of wrapping: 3000000000 gives 2147483647.
    if (wide > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (wide < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(wide);
}

double Value::asDouble(double fallback) const {
    switch (type()) {
        case Type::Bool:
            return std::get<bool>(data_) ? 1 : 0;
        case Type::Integer:
            // Integers beyond 2^53 may be rounded: 9007199254740993 becomes 9007199254740992.
            return static_cast<double>(std::get<std::int64_t>(data_));
        case Type::Real:
            return std::get<double>(data_);
        case Type::String:
            return std::strtod(std::get<std::string>(data_).c_str(), nullptr);
        default:
            return fallback;
    }
}

float Value::asFloat(float fallback) const {
    if (isNull() || isVector() || isMap()) return fallback;
    return static_cast<float>(asDouble());
}

std::string Value::asString() const {
    switch (type()) {
        case Type::Bool:
            return std::get<bool>(data_) ? "true" : "false";
        case Type::Integer:
            return std::to_string(std::get<std::int64_t>(data_));
        case Type::Real:
            return realText(std::get<double>(data_));
        case Type::String:
            return std::get<std::string>(data_);
        default:
            return {};
    }
}

const ValueVector& Value::asVector() const {
    if (auto* vector = std::get_if<ValueVector>(&data_)) return *vector;
    return emptyVector();
}

const ValueMap& Value::asMap() const {
    if (auto* map = std::get_if<ValueMap>(&data_)) return *map;
    return emptyMap();
}

// Calling this on a map or scalar discards what it held; asVector() is the way to look without
// changing anything.
ValueVector& Value::vector() {
    if (!isVector()) data_ = ValueVector();
    return std::get<ValueVector>(data_);
}

ValueMap& Value::map() {
    if (!isMap()) data_ = ValueMap();
    return std::get<ValueMap>(data_);
}

// A miss returns a null value that can itself be indexed, so chained lookups on const values need
// no check at each level.
const Value& Value::operator[](std::string_view key) const {
    if (auto* map = std::get_if<ValueMap>(&data_)) {
        auto found = map->find(key);
        if (found != map->end()) return found->second;
    }
    return null();
}

// Overload choice depends on constness, so even a plain read through a non-const Value lands here
// and inserts a null for a missing key. The reference stays valid while other keys are added, as
// std::map does not move its entries.
Value& Value::operator[](std::string_view key) {
    auto& entries = map();
    auto found = entries.find(key);
    if (found != entries.end()) return found->second;
    return entries.emplace(std::string(key), Value()).first->second;
}

// A key holding null counts as present, which operator[] alone cannot tell from a missing one.
bool Value::contains(std::string_view key) const {
    auto* map = std::get_if<ValueMap>(&data_);
    return map && map->find(key) != map->end();
}

const Value& Value::at(std::size_t index) const {
    auto* vector = std::get_if<ValueVector>(&data_);
    if (vector && index < vector->size()) return (*vector)[index];
    return null();
}

// A string counts as 0 whatever its length, so empty() is true for it as well.
std::size_t Value::size() const {
    if (auto* vector = std::get_if<ValueVector>(&data_)) return vector->size();
    if (auto* map = std::get_if<ValueMap>(&data_)) return map->size();
    return 0;
}

// The element arrives by value, so pushing one of this vector's own elements works: the copy
// exists before the vector grows.
void Value::push(Value element) {
    vector().push_back(std::move(element));
}

std::string Value::describe() const {
    std::string out;
    describeInto(out, *this);
    return out;
}

const Value& Value::null() {
    static const Value nothing;
    return nothing;
}

}  // namespace engine
