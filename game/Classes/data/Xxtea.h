// XXTEA, the corrected block TEA, in the byte layout of the player document.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The layout: the plain bytes padded with zeros to whole little-endian 32-bit words, then one word
// holding the plain length; all words enciphered in place, written back little-endian. The length
// word lets the reader strip the padding and reject a text enciphered with another key.
class Xxtea {
public:
    using Key = std::array<std::uint32_t, 4>;

    // The 128-bit key from a text key: its bytes up to the first zero byte (at most 16), followed
    // by zero bytes. An 8-character key thus gives 8 key bytes and 8 zero bytes.
    static Key makeKey(std::string_view text);

    static std::string encrypt(std::string_view plain, const Key& key);
    // Nothing when the input is empty or the length word does not fit the data.
    static std::optional<std::string> decrypt(std::string_view cipher, const Key& key);

    // The block cipher on whole words (n > 1; a single word is left as it is, as the cipher is
    // only defined on two words or more).
    static void encipherWords(std::uint32_t* words, std::size_t count, const Key& key);
    static void decipherWords(std::uint32_t* words, std::size_t count, const Key& key);
};
