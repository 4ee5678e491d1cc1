/*
 * Turns OpenSSL primitives into printable text: digests and derived keys come out as lowercase
 * hex, and random bytes as hex or as characters of a chosen alphabet. The functions keep no state
 * between calls. An OpenSSL failure in hashing or random generation is thrown as
 * std::runtime_error, so no partial result reaches the caller.
 */
#include "ServerCrypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <stdexcept>

namespace server::crypto {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";
// Part of every derived key: a changed count gives another hash for the same password and salt, so
// hashes made earlier no longer match.
constexpr int kPasswordIterations = 20000;

std::string toHex(const unsigned char* bytes, std::size_t size) {
    std::string text;
    text.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        // High nibble first, so byte 0x3a becomes "3a".
        text.push_back(kHexDigits[bytes[i] >> 4]);
        text.push_back(kHexDigits[bytes[i] & 0x0f]);
    }
    return text;
}

void fillRandom(unsigned char* bytes, std::size_t size) {
    if (RAND_bytes(bytes, static_cast<int>(size)) != 1)
        throw std::runtime_error("the secure random source failed");
}

}  // namespace

std::string sha1Hex(std::string_view bytes) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int digestSize = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &digestSize, EVP_sha1(), nullptr) !=
        1)
        throw std::runtime_error("SHA-1 failed");
    return toHex(digest.data(), digestSize);
}

// The alphabet must hold 1 to 256 characters: zero would divide by zero, and more would make the
// limit 0 and the loop endless.
std::string randomText(std::size_t length, std::string_view alphabet) {
    // Bytes at or above the largest multiple of the alphabet size are thrown away: taking them
    // modulo the size would favour the first characters.
    const unsigned limit = 256 - 256 % static_cast<unsigned>(alphabet.size());
    std::string text;
    text.reserve(length);
    while (text.size() < length) {
        std::array<unsigned char, 32> pool{};
        fillRandom(pool.data(), pool.size());
        for (unsigned char byte : pool) {
            // With 62 characters the limit is 248, so bytes 248 to 255 are skipped and each
            // character keeps four byte values.
            if (byte >= limit) continue;
            text.push_back(alphabet[byte % alphabet.size()]);
            if (text.size() == length) break;
        }
    }
    return text;
}

std::string randomHex(std::size_t byteCount) {
    std::string bytes(byteCount, '\0');
    fillRandom(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size());
    return toHex(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

std::string passwordHash(std::string_view password, std::string_view salt) {
    std::array<unsigned char, 32> key{};
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                          reinterpret_cast<const unsigned char*>(salt.data()),
                          static_cast<int>(salt.size()), kPasswordIterations, EVP_sha256(),
                          static_cast<int>(key.size()), key.data()) != 1)
        throw std::runtime_error("password hashing failed");
    return toHex(key.data(), key.size());
}

bool constantTimeEquals(std::string_view a, std::string_view b) {
    // CRYPTO_memcmp reads the same number of bytes from both sides, so the lengths must already
    // agree.
    if (a.size() != b.size()) return false;
    return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace server::crypto
