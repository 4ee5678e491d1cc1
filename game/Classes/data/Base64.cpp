/*
 * Turns bytes into padded Base64 text and back, with look-up tables built at compile time. Both
 * directions run through the full groups of three bytes or four characters first and then treat a
 * short last group apart. Decoding gathers the marks of bad characters while it writes and tests
 * them after the loop, so its output counts only once that test has passed.
 */
#include "data/Base64.h"

#include <array>
#include <cstdint>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Six bits per character; 0xFF marks a character outside the alphabet.
constexpr std::array<std::uint8_t, 256> makeDecodeTable() {
    std::array<std::uint8_t, 256> table{};
    for (auto& entry : table) entry = 0xFF;
    for (int i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::uint8_t>(i);
    return table;
}

constexpr auto kDecode = makeDecodeTable();

// Both characters of every twelve bits, so a group of three bytes takes two look-ups.
constexpr std::array<char, 2 * 4096> makePairTable() {
    std::array<char, 2 * 4096> table{};
    for (int i = 0; i < 4096; ++i) {
        // The upper six bits choose the first character, the lower six the second: 1234 is 19 * 64
        // + 18 and gives "TS".
        table[2 * i] = kAlphabet[i >> 6];
        table[2 * i + 1] = kAlphabet[i & 63];
    }
    return table;
}

constexpr auto kPairs = makePairTable();

// Without the cast a byte above 0x7F could turn negative and its sign bits would spill over the
// rest of the group.
inline std::uint32_t byteAt(std::string_view bytes, std::size_t at) {
    return static_cast<unsigned char>(bytes[at]);
}

inline std::uint8_t sixBits(std::string_view text, std::size_t at) {
    return kDecode[static_cast<unsigned char>(text[at])];
}

}  // namespace

std::string Base64::encode(std::string_view bytes) {
    // Rounded up to whole groups, so 5 bytes take 8 characters. Filling with "=" first means the
    // padding never has to be written.
    std::string text((bytes.size() + 2) / 3 * 4, '=');
    char* out = text.data();
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // "Man" is 0x4D616E: the upper half 0x4D6 gives "TW", the lower half 0x16E gives "Fu".
        const std::uint32_t group =
            (byteAt(bytes, i) << 16) | (byteAt(bytes, i + 1) << 8) | byteAt(bytes, i + 2);
        const char* high = &kPairs[2 * (group >> 12)];
        const char* low = &kPairs[2 * (group & 4095)];
        out[0] = high[0];
        out[1] = high[1];
        out[2] = low[0];
        out[3] = low[1];
        out += 4;
    }
    const std::size_t rest = bytes.size() - i;
    // One byte left over writes two characters and two bytes write three: "M" becomes "TQ==".
    if (rest > 0) {
        const std::uint32_t group =
            (byteAt(bytes, i) << 16) | (rest == 2 ? byteAt(bytes, i + 1) << 8 : 0);
        *out++ = kAlphabet[(group >> 18) & 63];
        *out++ = kAlphabet[(group >> 12) & 63];
        if (rest == 2) *out++ = kAlphabet[(group >> 6) & 63];
    }
    return text;
}

std::optional<std::string> Base64::decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    if (text.empty()) return std::string();
    // The text has at least four characters here, so looking at the last but one is in range. A
    // "=" further left is not counted and fails later as a character outside the alphabet.
    const std::size_t padding = text.back() != '=' ? 0 : text[text.size() - 2] == '=' ? 2 : 1;

    std::string bytes(text.size() / 4 * 3 - padding, '\0');
    char* out = bytes.data();
    const std::size_t fullGroups = text.size() / 4 - (padding > 0 ? 1 : 0);
    std::uint8_t invalid = 0;
    for (std::size_t group = 0; group < fullGroups; ++group) {
        const std::size_t at = group * 4;
        const std::uint8_t a = sixBits(text, at), b = sixBits(text, at + 1),
                           c = sixBits(text, at + 2), d = sixBits(text, at + 3);
        invalid |= a | b | c | d;
        const std::uint32_t value =
            (std::uint32_t{a} << 18) | (std::uint32_t{b} << 12) | (std::uint32_t{c} << 6) | d;
        *out++ = static_cast<char>((value >> 16) & 0xFF);
        *out++ = static_cast<char>((value >> 8) & 0xFF);
        *out++ = static_cast<char>(value & 0xFF);
    }
    // Characters outside the alphabet have the top bits set, which no valid one has.
    if (invalid & 0xC0) return std::nullopt;
    // The padded group yields one or two bytes: in "TQ==" the values 19 and 16 give 19 * 4 + 1 =
    // 77, which is "M".
    if (padding > 0) {
        const std::size_t at = fullGroups * 4;
        const std::uint8_t a = sixBits(text, at), b = sixBits(text, at + 1);
        const std::uint8_t c = padding == 1 ? sixBits(text, at + 2) : 0;
        if ((a | b | c) & 0xC0) return std::nullopt;
        const std::uint32_t value =
            (std::uint32_t{a} << 18) | (std::uint32_t{b} << 12) | (std::uint32_t{c} << 6);
        *out++ = static_cast<char>((value >> 16) & 0xFF);
        if (padding == 1) *out++ = static_cast<char>((value >> 8) & 0xFF);
    }
    return bytes;
}
