/*
 * Hashes, percent-encodes and splits text, draws take-over passwords and builds the client's file
 * paths. Each digest uses one Sha1 object: update fills blocks and compresses the full ones, then
 * finish pads the remainder and reads the state out. The path helpers nest, file on directory and
 * cache on save directory, so one create flag travels down the chain. Nothing is kept between
 * calls except directories made on disk.
 */
#include "online/ZenoTool.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "engine/io/FileUtils.h"

namespace Zeno {
namespace {

// A published algorithm (FIPS 180-4), written out here so the client needs no crypto library.
class Sha1 {
public:
    // Bytes collect in block_ until 64 are there, so a message may come in pieces of any size and
    // gives the same digest.
    void update(const unsigned char* data, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i) {
            block_[blockSize_++] = data[i];
            if (blockSize_ == 64) {
                compress();
                blockSize_ = 0;
            }
        }
        length_ += static_cast<std::uint64_t>(size) * 8;
    }

    std::array<unsigned char, 20> finish() {
        // Taken before padding, because the update calls below go on adding to length_ and the
        // stored length must count the message alone.
        const std::uint64_t bitLength = length_;
        const unsigned char one = 0x80;
        update(&one, 1);
        // Zeros run up to position 56, leaving room for exactly the 8 length bytes. A 55-byte
        // message plus 0x80 needs no zeros; a 60-byte one fills its block with 3 zeros, is
        // compressed, and takes 56 more in the next block.
        const unsigned char zero = 0;
        while (blockSize_ != 56) update(&zero, 1);
        unsigned char lengthBytes[8];
        for (int i = 0; i < 8; ++i)
            lengthBytes[i] = static_cast<unsigned char>(bitLength >> (56 - 8 * i));
        // These 8 bytes complete the block, so the last compress runs here and state_ is final
        // before it is read below.
        update(lengthBytes, 8);
        std::array<unsigned char, 20> digest{};
        for (int i = 0; i < 5; ++i)
            for (int j = 0; j < 4; ++j)
                digest[static_cast<std::size_t>(i * 4 + j)] =
                    static_cast<unsigned char>(state_[i] >> (24 - 8 * j));
        return digest;
    }

private:
    // The bit count must lie from 1 to 31, as a shift by 32 is undefined for a 32-bit value.
    static std::uint32_t rotate(std::uint32_t value, int bits) {
        return (value << bits) | (value >> (32 - bits));
    }

    void compress() {
        std::uint32_t words[80];
        for (int i = 0; i < 16; ++i) {
            words[i] = static_cast<std::uint32_t>(block_[i * 4]) << 24 |
                       static_cast<std::uint32_t>(block_[i * 4 + 1]) << 16 |
                       static_cast<std::uint32_t>(block_[i * 4 + 2]) << 8 |
                       static_cast<std::uint32_t>(block_[i * 4 + 3]);
        }
        for (int i = 16; i < 80; ++i)
            words[i] = rotate(words[i - 3] ^ words[i - 8] ^ words[i - 14] ^ words[i - 16], 1);
        std::uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3], e = state_[4];
        for (int i = 0; i < 80; ++i) {
            std::uint32_t f, k;
            if (i < 20) {
                f = (b & c) | (~b & d);
                k = 0x5a827999;
            } else if (i < 40) {
                f = b ^ c ^ d;
                k = 0x6ed9eba1;
            } else if (i < 60) {
                f = (b & c) | (b & d) | (c & d);
                k = 0x8f1bbcdc;
            } else {
                f = b ^ c ^ d;
                k = 0xca62c1d6;
            }
            const std::uint32_t next = rotate(a, 5) + f + e + k + words[i];
            // Moved from the last to the first, so each value is copied before it is overwritten.
            e = d;
            d = c;
            c = rotate(b, 30);
            b = a;
            a = next;
        }
        // Added to the old state, not stored over it, which links each block to the ones before.
        state_[0] += a;
        state_[1] += b;
        state_[2] += c;
        state_[3] += d;
        state_[4] += e;
    }

    std::uint32_t state_[5] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476, 0xc3d2e1f0};
    unsigned char block_[64] = {};
    std::size_t blockSize_ = 0;
    std::uint64_t length_ = 0;
};

constexpr char kHexDigits[] = "0123456789abcdef";

// As the game has always had it: "a" twice, no "z", "0" or "1".
constexpr char kPasswordAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxya23456789";
constexpr unsigned kPasswordAlphabetSize = sizeof(kPasswordAlphabet) - 1;
static_assert(kPasswordAlphabetSize == 60);

// The kernel's secure random source; getrandom blocks only until the pool is first seeded.
bool secureRandomBytes(unsigned char* bytes, std::size_t size) {
    // getrandom may deliver fewer bytes than asked, so the loop goes on behind those already
    // filled; an interrupting signal (EINTR) means a retry, not a failure.
    std::size_t filled = 0;
    while (filled < size) {
        const ssize_t got = getrandom(bytes + filled, size - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        filled += static_cast<std::size_t>(got);
    }
    return true;
}

}  // namespace

void ZenoTool::EncryptToSHA1(const char* text, char* out) {
    Sha1 sha;
    sha.update(reinterpret_cast<const unsigned char*>(text), std::strlen(text));
    const auto digest = sha.finish();
    for (std::size_t i = 0; i < digest.size(); ++i) {
        out[i * 2] = kHexDigits[digest[i] >> 4];
        out[i * 2 + 1] = kHexDigits[digest[i] & 0x0f];
    }
    out[40] = '\0';
}

std::string ZenoTool::EncryptToSHA1(const std::string& text) {
    // Room for 40 digits and the terminating zero. Text is hashed only up to its first zero byte,
    // since the other overload measures it with strlen.
    char out[41];
    EncryptToSHA1(text.c_str(), out);
    return out;
}

std::string ZenoTool::makeRandomPassword() {
    // Bytes at or above the largest multiple of 60 are drawn again, so each of the 60 positions
    // is equally likely.
    constexpr unsigned limit = 256 - 256 % kPasswordAlphabetSize;
    // The limit works out to 240, so 4 byte values fall on each position: 125 gives 125 - 120 = 5,
    // which is "F", while 250 is skipped. If skips leave a pool short of five characters, another
    // is drawn.
    std::string password;
    while (password.size() < 5) {
        unsigned char pool[16];
        // Without a secure source there is no password at all rather than a guessable one; the
        // backend refuses an empty one.
        if (!secureRandomBytes(pool, sizeof(pool))) return std::string();
        for (unsigned char byte : pool) {
            if (byte >= limit) continue;
            password.push_back(kPasswordAlphabet[byte % kPasswordAlphabetSize]);
            if (password.size() == 5) break;
        }
    }
    return password;
}

std::string ZenoTool::urlEncode(const std::string& text) {
    std::string out;
    out.reserve(text.size() * 3);
    // Read as unsigned: as a signed char, a byte from 0x80 up would be negative and c >> 4 would
    // index outside kHexDigits. A slash becomes "%2f".
    for (unsigned char c : text) {
        const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                          (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
        if (kept) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHexDigits[c >> 4]);
            out.push_back(kHexDigits[c & 0x0f]);
        }
    }
    return out;
}

std::string ZenoTool::getSaveDirPath(bool create) {
    const std::string path = engine::FileUtils::shared().writablePath() + "zeno";
    if (create && !engine::FileUtils::shared().isDirectoryExist(path))
        engine::FileUtils::shared().createDirectory(path);
    return path;
}

std::string ZenoTool::getCacheDirPath(bool create) {
    const std::string path = getSaveDirPath(create) + "/c";
    if (create && !engine::FileUtils::shared().isDirectoryExist(path))
        engine::FileUtils::shared().createDirectory(path);
    return path;
}

std::string ZenoTool::getSaveFilePath(const std::string& name, bool create) {
    return getSaveDirPath(create) + "/" + name;
}

std::string ZenoTool::getCacheFilePath(const std::string& name, bool create) {
    return getCacheDirPath(create) + "/" + name;
}

std::vector<std::string> ZenoTool::split(const std::string& text, const std::string& separator) {
    std::vector<std::string> pieces;
    // Searching for an empty separator matches at start every time and would never advance, so the
    // text comes back as one piece.
    if (separator.empty()) {
        pieces.push_back(text);
        return pieces;
    }
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(separator, start);
        if (end == std::string::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        // Splitting "a,,b" at "," gives "a", "" and "b"; an empty text gives one empty piece, so
        // the result always has an element.
        pieces.push_back(text.substr(start, end - start));
        start = end + separator.size();
    }
}

}  // namespace Zeno
