// Standard Base64 (RFC 4648 alphabet with "+" and "/", "=" padding, no line breaks).
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace base64detail {

inline constexpr char kAlphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Both characters of every twelve bits, so a group of three bytes takes two look-ups.
constexpr std::array<char, 2 * 4096> makePairTable() {
    std::array<char, 2 * 4096> table{};
    for (int i = 0; i < 4096; ++i) {
        table[2 * i] = kAlphabet[i >> 6];
        table[2 * i + 1] = kAlphabet[i & 63];
    }
    return table;
}

inline constexpr auto kPairs = makePairTable();

}  // namespace base64detail

class Base64 {
public:
    static std::string encode(std::string_view bytes);
    // The same text written to `out`, which has room for (bytes.size() + 2) / 3 * 4 characters.
    static void encodeTo(std::string_view bytes, char* out);
    // The four characters of three bytes given as one 24-bit number, the first byte highest.
    static void encodeGroup(std::uint32_t group, char* out) {
        std::memcpy(out, &base64detail::kPairs[2 * (group >> 12)], 2);
        std::memcpy(out + 2, &base64detail::kPairs[2 * (group & 4095)], 2);
    }
    // Nothing when the text is not padded Base64: a length that is no multiple of 4, a character
    // outside the alphabet (line breaks included) or "=" anywhere but in the last two places.
    // Unused bits of the last group are ignored. The empty text decodes to no bytes.
    static std::optional<std::string> decode(std::string_view text);
};
