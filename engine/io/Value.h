#pragma once

// A small dynamic value: what value-list files hold and what game code reads out of them.

#include <concepts>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace engine {

class Value;
using ValueVector = std::vector<Value>;
using ValueMap = std::map<std::string, Value, std::less<>>;

// Null, bool, integer (64-bit), real (double), string, vector or map. Integers and reals stay
// apart (a file's <integer> reads back as an integer, <real> as a real), but the as...()
// accessors convert between all scalar kinds, so game code can ask for the type it wants.
class Value {
public:
    enum class Type { Null, Bool, Integer, Real, String, Vector, Map };

    Value() = default;
    // Out of line on purpose: inlined, GCC 12 reports false "may be used uninitialized" warnings
    // in every caller that moves a Value into a container.
    Value(const Value& other);
    Value(Value&& other) noexcept;
    Value& operator=(const Value& other);
    Value& operator=(Value&& other) noexcept;
    ~Value();
    Value(std::nullptr_t) {}
    Value(bool value) : data_(value) {}
    template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char>) Value(T value)
        : data_(static_cast<std::int64_t>(value)) {}
    template <std::floating_point T>
    Value(T value) : data_(static_cast<double>(value)) {}
    Value(const char* value) : data_(std::string(value ? value : "")) {}
    Value(std::string_view value) : data_(std::string(value)) {}
    Value(std::string value) : data_(std::move(value)) {}
    Value(ValueVector value) : data_(std::move(value)) {}
    Value(ValueMap value) : data_(std::move(value)) {}

    Type type() const { return static_cast<Type>(data_.index()); }
    bool isNull() const { return type() == Type::Null; }
    bool isBool() const { return type() == Type::Bool; }
    bool isInteger() const { return type() == Type::Integer; }
    bool isReal() const { return type() == Type::Real; }
    bool isNumber() const { return isInteger() || isReal(); }
    bool isString() const { return type() == Type::String; }
    bool isVector() const { return type() == Type::Vector; }
    bool isMap() const { return type() == Type::Map; }

    // Conversions. Numbers and bools convert into one another; a string is read as a number
    // from its leading digits (as atoi/atof do; "yes" gives 0) and as a bool by being neither
    // empty, "0" nor "false"; a vector or map converts to the fallback.
    bool asBool(bool fallback = false) const;
    int asInt(int fallback = 0) const;
    std::int64_t asInt64(std::int64_t fallback = 0) const;
    float asFloat(float fallback = 0) const;
    double asDouble(double fallback = 0) const;
    // Numbers give their decimal text ("%g" style with full precision for reals), bools
    // "true"/"false", null "".
    std::string asString() const;

    // The container itself, or an empty one when the value holds something else.
    const ValueVector& asVector() const;
    const ValueMap& asMap() const;
    // Mutable access: a null value becomes an empty container first; any other kind is
    // replaced by an empty container.
    ValueVector& vector();
    ValueMap& map();

    // Map lookup. The const form gives a null value when the key is missing or this is no map;
    // the mutable form turns this into a map when needed and inserts a null value.
    const Value& operator[](std::string_view key) const;
    Value& operator[](std::string_view key);
    bool contains(std::string_view key) const;
    // Vector element, or a null value when out of range or this is no vector.
    const Value& at(std::size_t index) const;
    // Elements of a vector or map, 0 for anything else.
    std::size_t size() const;
    bool empty() const { return size() == 0; }
    // Appends to a vector (a null value becomes one first).
    void push(Value element);

    // Exact structural equality: an integer 1 and a real 1.0 are different values.
    friend bool operator==(const Value& a, const Value& b) { return a.data_ == b.data_; }

    // A compact JSON-like text, for logs and test messages.
    std::string describe() const;

    static const Value& null();

private:
    std::variant<std::monostate, bool, std::int64_t, double, std::string, ValueVector, ValueMap>
        data_;
};

}  // namespace engine
