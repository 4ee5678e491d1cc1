/*
 * Converts property list text to engine Value trees and back, both ways by recursion. For reading,
 * libplist builds a node tree, toValue copies it into a Value, and the tree is freed. For writing,
 * toPlist builds a node tree and libplist prints it as XML. Both recursions share one depth limit,
 * and a failure at any level abandons the whole conversion, so callers get a complete result or
 * none.
 */
#include "engine/io/ValueList.h"

#include <plist/plist.h>

#include <cstdlib>
#include <limits>
#include <memory>

#include "engine/io/Log.h"

namespace engine {

namespace {

// Deeper nesting than this is no settings or history file of ours; refusing it keeps a hostile
// file from exhausting the stack.
constexpr int kMaxDepth = 256;

// plist_free releases a node with its children, so a PlistNode may own only a node that no
// container has taken yet.
struct PlistFree {
    void operator()(void* node) const { plist_free(node); }
};
using PlistNode = std::unique_ptr<void, PlistFree>;

// The node is borrowed. The root has depth 0, so depth 256 still passes and 257 fails. On failure
// this level leaves out unassigned.
bool toValue(plist_t node, Value& out, int depth) {
    if (depth > kMaxDepth) return false;
    switch (plist_get_node_type(node)) {
        case PLIST_BOOLEAN: {
            std::uint8_t flag = 0;
            plist_get_bool_val(node, &flag);
            out = Value(flag != 0);
            return true;
        }
        case PLIST_UINT: {
            std::uint64_t number = 0;
            plist_get_uint_val(node, &number);
            // The library keeps every integer in 64 unsigned bits; negative numbers come back in
            // two's complement.
            out = Value(static_cast<std::int64_t>(number));
            return true;
        }
        case PLIST_UID: {
            std::uint64_t number = 0;
            plist_get_uid_val(node, &number);
            out = Value(static_cast<std::int64_t>(number));
            return true;
        }
        case PLIST_REAL: {
            double number = 0;
            plist_get_real_val(node, &number);
            out = Value(number);
            return true;
        }
        case PLIST_STRING:
        case PLIST_KEY: {
            std::uint64_t length = 0;
            // The pointer leads into the node's own buffer: nothing to free here, but the text
            // must be copied before the tree goes.
            const char* text = plist_get_string_ptr(node, &length);
            out = Value(std::string(text ? text : "", text ? length : 0));
            return true;
        }
        case PLIST_DATA: {
            std::uint64_t length = 0;
            const char* bytes = plist_get_data_ptr(node, &length);
            // The explicit length keeps zero bytes inside the data. Written again, the value
            // becomes a string element, and toPlist refuses it if it holds a zero byte.
            out = Value(std::string(bytes ? bytes : "", bytes ? length : 0));
            return true;
        }
        case PLIST_DATE: {
            std::int32_t seconds = 0, microseconds = 0;
            plist_get_date_val(node, &seconds, &microseconds);
            // 10 seconds and 500000 microseconds give 10.5.
            out = Value(seconds + microseconds / 1e6);
            return true;
        }
        case PLIST_ARRAY: {
            ValueVector elements;
            std::uint32_t count = plist_array_get_size(node);
            elements.reserve(count);
            for (std::uint32_t index = 0; index < count; ++index) {
                Value element;
                if (!toValue(plist_array_get_item(node, index), element, depth + 1)) return false;
                elements.push_back(std::move(element));
            }
            out = Value(std::move(elements));
            return true;
        }
        case PLIST_DICT: {
            ValueMap entries;
            plist_dict_iter iterator = nullptr;
            plist_dict_new_iter(node, &iterator);
            if (!iterator) return false;
            bool ok = true;
            while (ok) {
                char* key = nullptr;
                plist_t item = nullptr;
                // A null item marks the end. The key is allocated for the caller, so both the
                // ending branch and the normal path free it.
                plist_dict_next_item(node, iterator, &key, &item);
                if (!item) {
                    std::free(key);
                    break;
                }
                Value element;
                ok = toValue(item, element, depth + 1);
                if (ok) entries.insert_or_assign(std::string(key ? key : ""), std::move(element));
                std::free(key);
            }
            // A finished loop and a failed item both pass here, so the iterator is freed before
            // the failure is returned.
            std::free(iterator);
            if (!ok) return false;
            out = Value(std::move(entries));
            return true;
        }
        default:
            // Other node types become null and still count as read, so one of them does not lose
            // the file. formatValueList would refuse the result, though.
            out = Value();
            return true;
    }
}

// The caller owns the returned tree. When a value is refused, fault is set at the level that met
// it and outer levels pass it on unchanged. Containers in progress are held by PlistNode, so an
// early return frees the part already built.
PlistNode toPlist(const Value& value, int depth, std::string& fault) {
    if (depth > kMaxDepth) {
        fault = "nested too deeply";
        return nullptr;
    }
    switch (value.type()) {
        case Value::Type::Null:
            fault = "a null value (property lists have none)";
            return nullptr;
        case Value::Type::Bool:
            return PlistNode(plist_new_bool(value.asBool() ? 1 : 0));
        case Value::Type::Integer:
            // The cast keeps the bit pattern: -1 goes in as 18446744073709551615, which the cast
            // in toValue maps back to -1.
            return PlistNode(plist_new_uint(static_cast<std::uint64_t>(value.asInt64())));
        case Value::Type::Real:
            return PlistNode(plist_new_real(value.asDouble()));
        case Value::Type::String: {
            std::string text = value.asString();
            // plist_new_string takes a C string, so anything after a zero byte would be dropped
            // silently.
            if (text.find('\0') != std::string::npos) {
                fault = "a string holding a zero byte";
                return nullptr;
            }
            return PlistNode(plist_new_string(text.c_str()));
        }
        case Value::Type::Vector: {
            PlistNode array(plist_new_array());
            for (const auto& element : value.asVector()) {
                PlistNode item = toPlist(element, depth + 1, fault);
                if (!item) return nullptr;
                // The array takes over the item and frees it with the tree; without release it
                // would be freed twice.
                plist_array_append_item(array.get(), item.release());
            }
            return array;
        }
        case Value::Type::Map: {
            PlistNode dict(plist_new_dict());
            for (const auto& [key, element] : value.asMap()) {
                if (key.find('\0') != std::string::npos) {
                    fault = "a key holding a zero byte";
                    return nullptr;
                }
                PlistNode item = toPlist(element, depth + 1, fault);
                if (!item) return nullptr;
                plist_dict_set_item(dict.get(), key.c_str(), item.release());
            }
            return dict;
        }
    }
    fault = "an unknown value type";
    return nullptr;
}

}  // namespace

std::optional<Value> parseValueList(std::string_view text) {
    // The library takes a 32-bit length, and the cast below would cut a larger size.
    if (text.empty() || text.size() > std::numeric_limits<std::uint32_t>::max()) return {};
    plist_t raw = nullptr;
    plist_from_memory(text.data(), static_cast<std::uint32_t>(text.size()), &raw);
    // Owning the tree before the checks frees it on both the failing and the successful return.
    PlistNode root(raw);
    if (!root) return {};
    Value value;
    if (!toValue(root.get(), value, 0)) return {};
    return value;
}

std::optional<std::string> formatValueList(const Value& value) {
    if (!value.isMap() && !value.isVector()) {
        Log::error("value list: the root must be a map or a vector, not %s",
                   value.describe().substr(0, 40).c_str());
        return {};
    }
    std::string fault;
    PlistNode root = toPlist(value, 0, fault);
    if (!root) {
        Log::error("value list: cannot write %s", fault.c_str());
        return {};
    }
    char* xml = nullptr;
    std::uint32_t length = 0;
    plist_to_xml(root.get(), &xml, &length);
    if (!xml) {
        Log::error("value list: the property list library produced no text");
        return {};
    }
    // Copied first, because the buffer belongs to the library and goes back through its own free
    // function.
    std::string text(xml, length);
    plist_to_xml_free(xml);
    return text;
}

}  // namespace engine
