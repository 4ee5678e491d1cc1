/*
 * Appends JSON text directly to a caller's string, with no tree of values in between. The member
 * functions write a quoted name and a colon, then hand the value to the string or number writer.
 * Nothing here adds commas or braces, so the caller must put them between the calls.
 */
#include "ReplyJson.h"

#include <picojson.h>

#include <charconv>

namespace server::replyjson {

// Copies runs of plain bytes in one go: plainFrom marks the first byte not yet written. For a/b
// the slash at index 1 flushes "a", sets plainFrom to 2 and writes \/, and the tail "b" follows
// after the loop.
void appendString(std::string& out, std::string_view text) {
    out.push_back('"');
    std::size_t plainFrom = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const char* escape = nullptr;
        switch (c) {
            case '"':
                escape = "\\\"";
                break;
            case '\\':
                escape = "\\\\";
                break;
            case '/':
                escape = "\\/";
                break;
            case '\b':
                escape = "\\b";
                break;
            case '\f':
                escape = "\\f";
                break;
            case '\n':
                escape = "\\n";
                break;
            case '\r':
                escape = "\\r";
                break;
            case '\t':
                escape = "\\t";
                break;
            default:
                // This continues the for loop, leaving the byte in the current run. Bytes from
                // 0x80 up pass too, so UTF-8 stays unchanged.
                if (c >= 0x20 && c != 0x7f) continue;
        }
        out.append(text.data() + plainFrom, i - plainFrom);
        plainFrom = i + 1;
        if (escape) {
            out.append(escape);
        } else {
            constexpr char kHex[] = "0123456789abcdef";
            const char code[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
            out.append(code, sizeof code);
        }
    }
    out.append(text.data() + plainFrom, text.size() - plainFrom);
    out.push_back('"');
}

void appendNumber(std::string& out, std::int64_t number) {
    // picojson keeps numbers as doubles: whole ones below 2^53 are written as integers, the rest
    // as "%.17g" of the rounded double.
    constexpr std::int64_t kExact = std::int64_t{1} << 53;
    if (number <= -kExact || number >= kExact) {
        out += picojson::value(static_cast<double>(number)).serialize();
        return;
    }
    // Within the bounds above a number takes at most 16 digits and a sign, so to_chars cannot run
    // out of room. It writes no terminating null, hence the length taken from end.
    char digits[24];
    const char* end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    out.append(digits, static_cast<std::size_t>(end - digits));
}

void appendStringMember(std::string& out, std::string_view name, std::string_view text) {
    out.push_back('"');
    out.append(name);
    out.append("\":");
    appendString(out, text);
}

void appendNumberMember(std::string& out, std::string_view name, std::int64_t number) {
    out.push_back('"');
    out.append(name);
    out.append("\":");
    appendNumber(out, number);
}

}  // namespace server::replyjson
