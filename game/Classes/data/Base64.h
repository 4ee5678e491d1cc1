// Standard Base64 (RFC 4648 alphabet with "+" and "/", "=" padding, no line breaks).
#pragma once

#include <optional>
#include <string>
#include <string_view>

class Base64 {
public:
    static std::string encode(std::string_view bytes);
    // Nothing when the text is not padded Base64: a length that is no multiple of 4, a character
    // outside the alphabet (line breaks included) or "=" anywhere but in the last two places.
    // Unused bits of the last group are ignored. The empty text decodes to no bytes.
    static std::optional<std::string> decode(std::string_view text);
};
