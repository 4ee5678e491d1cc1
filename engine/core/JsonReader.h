#pragma once

// Reading JSON that comes from outside (replies, packages, files a player can edit) with a bound
// on how deeply it nests. Both parsers we use recurse once per level, picojson while it parses and
// RapidJSON's recursive reader as well, and so does our own code that walks what they built: a
// text of a few hundred kilobytes of "[[[[" or {"a":{"a":... would otherwise overflow the stack.
// Deeper input is refused as a syntax error. The bound lies far above any document of ours (stage
// files and replies nest four or five levels, layouts a few dozen).

#include <picojson.h>
#include <rapidjson/document.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace engine::json {

inline constexpr unsigned kMaxDepth = 512;

// picojson: "" on success, else the parser's message ("syntax error at line N near: ...", cut to
// a line's length). Input
// nested deeper than kMaxDepth, and numbers beyond the range of a double (which picojson would
// throw for), are syntax errors too. Like picojson::parse, text after the first value is ignored.
std::string parse(picojson::value& out, std::string_view text);

// Passes the reader's events on to a handler (the document being built) and stops the parse
// once the input opens its (kMaxDepth + 1)-th level.
template <class Handler>
class DepthLimit {
public:
    explicit DepthLimit(Handler& handler) : handler_(handler) {}

    bool Null() { return handler_.Null(); }
    bool Bool(bool value) { return handler_.Bool(value); }
    bool Int(int value) { return handler_.Int(value); }
    bool Uint(unsigned value) { return handler_.Uint(value); }
    bool Int64(std::int64_t value) { return handler_.Int64(value); }
    bool Uint64(std::uint64_t value) { return handler_.Uint64(value); }
    bool Double(double value) { return handler_.Double(value); }
    bool RawNumber(const char* text, rapidjson::SizeType length, bool copy) {
        return handler_.RawNumber(text, length, copy);
    }
    bool String(const char* text, rapidjson::SizeType length, bool copy) {
        return handler_.String(text, length, copy);
    }
    bool Key(const char* text, rapidjson::SizeType length, bool copy) {
        return handler_.Key(text, length, copy);
    }
    bool StartObject() { return enter() && handler_.StartObject(); }
    bool EndObject(rapidjson::SizeType count) {
        --depth_;
        return handler_.EndObject(count);
    }
    bool StartArray() { return enter() && handler_.StartArray(); }
    bool EndArray(rapidjson::SizeType count) {
        --depth_;
        return handler_.EndArray(count);
    }

    bool tooDeep() const { return tooDeep_; }

private:
    bool enter() {
        if (depth_ >= kMaxDepth) {
            tooDeep_ = true;
            return false;
        }
        ++depth_;
        return true;
    }

    Handler& handler_;
    unsigned depth_ = 0;
    bool tooDeep_ = false;
};

// RapidJSON into `document`, with the parse flags given (insitu parsing needs parseInsitu). The
// result tells success or the error; describe() words it. On failure the document is left as it
// was, so callers must look at the result, not at document.HasParseError().
template <unsigned Flags = rapidjson::kParseDefaultFlags, class Stream>
rapidjson::ParseResult parseStream(rapidjson::Document& document, Stream& stream) {
    rapidjson::ParseResult result;
    auto generate = [&](rapidjson::Document& handler) {
        DepthLimit<rapidjson::Document> limit(handler);
        rapidjson::Reader reader;
        result = reader.Parse<Flags>(stream, limit);
        return !result.IsError();
    };
    document.Populate(generate);
    return result;
}

// A text may begin with a UTF-8 byte order mark, which is passed over (whole, never in part, so
// that both forms below read the same texts the same way).
inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

template <unsigned Flags = rapidjson::kParseDefaultFlags>
rapidjson::ParseResult parse(rapidjson::Document& document, std::string_view text) {
    if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    // The reader stops at the first NUL, like Document::Parse of a C string; a length-bounded
    // stream keeps it from reading past the end of a view that is not terminated.
    rapidjson::MemoryStream stream(text.data(), text.size());
    return parseStream<Flags>(document, stream);
}

// In place: the document's strings point into `text` (NUL-terminated), which must outlive it.
template <unsigned Flags = rapidjson::kParseDefaultFlags>
rapidjson::ParseResult parseInsitu(rapidjson::Document& document, char* text) {
    if (std::string_view(text).starts_with(kByteOrderMark)) text += kByteOrderMark.size();
    rapidjson::InsituStringStream stream(text);
    return parseStream<Flags | rapidjson::kParseInsituFlag>(document, stream);
}

// "Invalid value. at offset 12", or "nested deeper than 512 levels at offset 12".
std::string describe(const rapidjson::ParseResult& result);

}  // namespace engine::json
