/*
 * Turns text into enciphered bytes and back with a key of four words. encrypt packs the bytes into
 * 32-bit words, appends the length and lets encipherWords change the array in place; decrypt takes
 * the same path backwards and uses the recovered length to accept or reject the result. Both
 * directions share mix and have to agree on the round count and the running sum, so a change to
 * one needs its counterpart in the other.
 */
#include "data/Xxtea.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

namespace {

constexpr std::uint32_t kDelta = 0x9E3779B9u;

// e is 0 to 3, so (p & 3) ^ e stays within the four key words: p = 6 and e = 3 pick key[1].
inline std::uint32_t mix(std::uint32_t y, std::uint32_t z, std::uint32_t sum, std::size_t p,
                         std::uint32_t e, const Xxtea::Key& key) {
    return (((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^ ((sum ^ y) + (key[(p & 3) ^ e] ^ z));
}

// Little-endian words from bytes (zero-padded) and back; a plain copy on little-endian machines.
std::vector<std::uint32_t> toWords(std::string_view bytes, std::size_t wordCount) {
    std::vector<std::uint32_t> words(wordCount, 0);
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(words.data(), bytes.data(), std::min(bytes.size(), wordCount * 4));
    } else {
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            words[i >> 2] |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i]))
                             << ((i & 3) * 8);
        }
    }
    return words;
}

// byteCount must not exceed four bytes per word. decrypt checks the length before it calls, and
// its smaller count leaves out the padding and the length word.
std::string toBytes(const std::vector<std::uint32_t>& words, std::size_t byteCount) {
    std::string bytes(byteCount, '\0');
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(bytes.data(), words.data(), byteCount);
    } else {
        for (std::size_t i = 0; i < byteCount; ++i) {
            bytes[i] = static_cast<char>((words[i >> 2] >> ((i & 3) * 8)) & 0xFF);
        }
    }
    return bytes;
}

}  // namespace

Xxtea::Key Xxtea::makeKey(std::string_view text) {
    Key key{0, 0, 0, 0};
    for (std::size_t i = 0; i < text.size() && i < 16; ++i) {
        // Taken as unsigned, so that a byte of 0x80 or more does not spread its sign bit over the
        // higher key bytes.
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == 0) break;
        key[i >> 2] |= static_cast<std::uint32_t>(byte) << ((i & 3) * 8);
    }
    return key;
}

void Xxtea::encipherWords(std::uint32_t* v, std::size_t n, const Key& key) {
    if (n < 2) return;
    // Short arrays get more rounds: 32 for 2 words, 11 for 10 words, 6 from 53 words on.
    std::size_t rounds = 6 + 52 / n;
    std::uint32_t sum = 0;
    std::uint32_t z = v[n - 1];
    while (rounds-- > 0) {
        sum += kDelta;
        const std::uint32_t e = (sum >> 2) & 3;
        std::size_t p = 0;
        for (; p < n - 1; ++p) {
            // y is the next word, not yet changed in this round; z is the word written just
            // before. decipherWords depends on this order.
            const std::uint32_t y = v[p + 1];
            z = v[p] += mix(y, z, sum, p, e, key);
        }
        // The last word wraps round to v[0], which this round has already changed; p is n - 1
        // here.
        const std::uint32_t y = v[0];
        z = v[n - 1] += mix(y, z, sum, p, e, key);
    }
}

void Xxtea::decipherWords(std::uint32_t* v, std::size_t n, const Key& key) {
    if (n < 2) return;
    const std::size_t rounds = 6 + 52 / n;
    // Starts from the sum encipherWords ends on, wrapped to 32 bits. kDelta is odd, so within
    // these 6 to 32 rounds the sum reaches 0 just after the last one.
    std::uint32_t sum = static_cast<std::uint32_t>(rounds * kDelta);
    std::uint32_t y = v[0];
    while (sum != 0) {
        const std::uint32_t e = (sum >> 2) & 3;
        std::size_t p = n - 1;
        // Going from the last word down leaves v[p - 1] as it was when v[p] was enciphered, so mix
        // gives the same value again and the subtraction cancels it.
        for (; p > 0; --p) {
            const std::uint32_t z = v[p - 1];
            y = v[p] -= mix(y, z, sum, p, e, key);
        }
        const std::uint32_t z = v[n - 1];
        y = v[0] -= mix(y, z, sum, p, e, key);
        sum -= kDelta;
    }
}

std::string Xxtea::encrypt(std::string_view plain, const Key& key) {
    const std::size_t dataWords = (plain.size() + 3) / 4;
    // Five plain bytes take two data words and the length word, 12 bytes in total. Empty text
    // gives the length word alone, which stays unenciphered as four zero bytes and decrypts to an
    // empty string.
    std::vector<std::uint32_t> words = toWords(plain, dataWords + 1);
    words[dataWords] = static_cast<std::uint32_t>(plain.size());
    encipherWords(words.data(), words.size(), key);
    return toBytes(words, words.size() * 4);
}

std::optional<std::string> Xxtea::decrypt(std::string_view cipher, const Key& key) {
    if (cipher.empty()) return std::nullopt;
    // A tail that is no whole word is read zero-padded, like the plain bytes on the way in; the
    // length check below then decides.
    std::vector<std::uint32_t> words = toWords(cipher, (cipher.size() + 3) / 4);
    decipherWords(words.data(), words.size(), key);
    // In 64 bits, so adding 3 to a garbage length near the 32-bit limit cannot wrap. With three
    // words dataLength is 8, and lengths 5 to 8 pass: padding is at most three bytes.
    const std::uint64_t dataLength = 4 * static_cast<std::uint64_t>(words.size() - 1);
    const std::uint64_t plainLength = words.back();
    if (plainLength > dataLength || plainLength + 3 < dataLength) return std::nullopt;
    return toBytes(words, static_cast<std::size_t>(plainLength));
}
