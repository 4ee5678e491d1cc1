/*
 * Turns a tree of Value into XML property list text by way of libplist. formatValueList refuses a
 * root that is no container, lets toPlist build a matching tree of library nodes, then has the
 * library print it and copies the text out. The work is all or nothing: the first element that
 * cannot be written sets the fault, the nodes built so far are freed on the way out, and no text
 * is returned.
 */
#include "engine/io/ValueList.h"

#include <plist/plist.h>

#include <memory>

#include "engine/io/Log.h"

namespace engine {

namespace {

// The reader refuses deeper nesting, so nothing deeper is written either.
constexpr int kMaxDepth = ValueListLimits{}.maxDepth;

// Freeing a container node frees its children too, so one owner at the top of a tree is enough.
struct PlistFree {
    void operator()(void* node) const { plist_free(node); }
};
using PlistNode = std::unique_ptr<void, PlistFree>;

// Recursive; a null result means failure, with the reason in `fault`. The root has depth 0, so
// depth 256 is still written and 257 is refused.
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
            // A negative number goes out as its two's complement: -1 is written as
            // 18446744073709551615, which parseInteger in the reader turns back into -1.
            return PlistNode(plist_new_uint(static_cast<std::uint64_t>(value.asInt64())));
        case Value::Type::Real:
            return PlistNode(plist_new_real(value.asDouble()));
        case Value::Type::String: {
            std::string text = value.asString();
            // The library takes a C string, which would end at the first zero byte and lose the
            // rest without notice.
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
                // The container owns the node from here on, hence release(): keeping it in `item`
                // as well would free it twice.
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
    std::string text(xml, length);
    // The library allocated this buffer, so the library's own call frees it, after the copy is
    // made.
    plist_to_xml_free(xml);
    return text;
}

}  // namespace engine
