#include "data/Base64.h"

#include <array>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

using base64detail::kAlphabet;

// Six bits per character; 0xFF marks a character outside the alphabet.
constexpr std::array<std::uint8_t, 256> makeDecodeTable() {
    std::array<std::uint8_t, 256> table{};
    for (auto& entry : table) entry = 0xFF;
    for (int i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::uint8_t>(i);
    return table;
}

constexpr auto kDecode = makeDecodeTable();

// Without the cast a byte above 0x7F could turn negative and its sign bits would spill over the
// rest of the group.
inline std::uint32_t byteAt(std::string_view bytes, std::size_t at) {
    return static_cast<unsigned char>(bytes[at]);
}

inline std::uint8_t sixBits(std::string_view text, std::size_t at) {
    return kDecode[static_cast<unsigned char>(text[at])];
}

#if defined(__x86_64__) || defined(__i386__)
// Twelve bytes at a time into sixteen characters with SSSE3's byte shuffles (the method of
// Wojciech Muła's vectorised Base64). Reads sixteen bytes for every twelve it takes, so it stops
// with at least four bytes left; returns how many bytes it took.
__attribute__((target("ssse3"))) std::size_t encodeBlocks(const unsigned char* bytes,
                                                          std::size_t size, char* out) {
    // Each group of three bytes b0 b1 b2 becomes a 32-bit lane b1 b0 b2 b1, in which the four
    // six-bit values lie at fixed places.
    const __m128i spread = _mm_set_epi8(10, 11, 9, 10, 7, 8, 6, 7, 4, 5, 3, 4, 1, 2, 0, 1);
    const __m128i firstAndThird = _mm_set1_epi32(0x0FC0FC00);
    const __m128i firstAndThirdShift = _mm_set1_epi32(0x04000040);
    const __m128i secondAndFourth = _mm_set1_epi32(0x003F03F0);
    const __m128i secondAndFourthShift = _mm_set1_epi32(0x01000010);
    // The alphabet's runs: the offset from a value to its character, chosen by a small index.
    const __m128i offsets =
        _mm_setr_epi8('a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                      '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0);
    std::size_t taken = 0;
    for (; taken + 16 <= size; taken += 12, out += 16) {
        __m128i lanes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + taken));
        lanes = _mm_shuffle_epi8(lanes, spread);
        const __m128i high =
            _mm_mulhi_epu16(_mm_and_si128(lanes, firstAndThird), firstAndThirdShift);
        const __m128i low =
            _mm_mullo_epi16(_mm_and_si128(lanes, secondAndFourth), secondAndFourthShift);
        const __m128i values = _mm_or_si128(high, low);
        // 0 for values 26 to 51, 1 to 12 for 52 to 63, and 13 for 0 to 25.
        __m128i run = _mm_subs_epu8(values, _mm_set1_epi8(51));
        const __m128i capital = _mm_cmpgt_epi8(_mm_set1_epi8(26), values);
        run = _mm_or_si128(run, _mm_and_si128(capital, _mm_set1_epi8(13)));
        const __m128i text = _mm_add_epi8(values, _mm_shuffle_epi8(offsets, run));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), text);
    }
    return taken;
}

const bool kHasShuffles = __builtin_cpu_supports("ssse3");
#endif

}  // namespace

std::string Base64::encode(std::string_view bytes) {
    std::string text((bytes.size() + 2) / 3 * 4, '=');
    encodeTo(bytes, text.data());
    return text;
}

void Base64::encodeTo(std::string_view bytes, char* out) {
    std::size_t i = 0;
#if defined(__x86_64__) || defined(__i386__)
    if (kHasShuffles) {
        i = encodeBlocks(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), out);
        out += i / 3 * 4;
    }
#endif
    for (; i + 3 <= bytes.size(); i += 3) {
        encodeGroup((byteAt(bytes, i) << 16) | (byteAt(bytes, i + 1) << 8) | byteAt(bytes, i + 2),
                    out);
        out += 4;
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        const std::uint32_t group =
            (byteAt(bytes, i) << 16) | (rest == 2 ? byteAt(bytes, i + 1) << 8 : 0);
        out[0] = kAlphabet[(group >> 18) & 63];
        out[1] = kAlphabet[(group >> 12) & 63];
        out[2] = rest == 2 ? kAlphabet[(group >> 6) & 63] : '=';
        out[3] = '=';
    }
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
