// Hashing and secure random values for the reference backend (OpenSSL's libcrypto).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace server::crypto {

// SHA-1 of the bytes, as 40 lowercase hexadecimal digits: the form of every "hash_key".
std::string sha1Hex(std::string_view bytes);

// A text of `length` characters drawn uniformly from `alphabet` with the system's secure random
// source (rejection sampling, so no character is favoured).
std::string randomText(std::size_t length, std::string_view alphabet);

// `byteCount` secure random bytes as lowercase hexadecimal digits.
std::string randomHex(std::size_t byteCount);

// A slow salted hash of a take-over password (PBKDF2-HMAC-SHA256), as hexadecimal digits, so
// that the database never holds a password in the clear.
std::string passwordHash(std::string_view password, std::string_view salt);

// Compares two texts in time that depends only on their lengths, so a signature cannot be
// guessed one character at a time.
bool constantTimeEquals(std::string_view a, std::string_view b);

}  // namespace server::crypto
