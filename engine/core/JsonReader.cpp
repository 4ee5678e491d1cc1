#include "engine/core/JsonReader.h"

#include <rapidjson/error/en.h>

#include <exception>

namespace engine::json {
namespace {

// picojson's own context counts arrays against its limit but not objects; this one counts both.
class BoundedContext : public picojson::default_parse_context {
public:
    BoundedContext(picojson::value* out, std::size_t depthLeft)
        : picojson::default_parse_context(out, depthLeft) {}

    bool parse_array_start() {
        if (depths_ == 0) return false;
        --depths_;
        *out_ = picojson::value(picojson::array_type, false);
        return true;
    }
    template <typename Iter>
    bool parse_array_item(picojson::input<Iter>& in, std::size_t) {
        picojson::array& array = out_->get<picojson::array>();
        array.push_back(picojson::value());
        BoundedContext inner(&array.back(), depths_);
        return picojson::_parse(inner, in);
    }
    bool parse_array_stop(std::size_t) {
        ++depths_;
        return true;
    }
    bool parse_object_start() {
        if (depths_ == 0) return false;
        --depths_;
        *out_ = picojson::value(picojson::object_type, false);
        return true;
    }
    template <typename Iter>
    bool parse_object_item(picojson::input<Iter>& in, const std::string& key) {
        picojson::object& object = out_->get<picojson::object>();
        BoundedContext inner(&object[key], depths_);
        return picojson::_parse(inner, in);
    }
    bool parse_object_stop() {
        ++depths_;
        return true;
    }
};

}  // namespace

std::string parse(picojson::value& out, std::string_view text) {
    if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    std::string error;
    try {
        BoundedContext context(&out, kMaxDepth);
        picojson::_parse(context, text.begin(), text.end(), &error);
    } catch (const std::exception& fault) {
        // picojson throws (std::overflow_error) for a number too large for a double, "1e999".
        error = std::string("syntax error: number out of range: ") + fault.what();
    }
    // picojson quotes the rest of the line after the fault, which for a hostile one-line text
    // is most of it; the log needs only its start.
    constexpr std::size_t kMaxMessage = 160;
    if (error.size() > kMaxMessage) error = error.substr(0, kMaxMessage) + "...";
    return error;
}

std::string describe(const rapidjson::ParseResult& result) {
    // Only DepthLimit stops a parse of ours from inside the handler.
    const std::string what = result.Code() == rapidjson::kParseErrorTermination
                                 ? "nested deeper than " + std::to_string(kMaxDepth) + " levels"
                                 : std::string(rapidjson::GetParseError_En(result.Code()));
    return what + " at offset " + std::to_string(result.Offset());
}

}  // namespace engine::json
