/*
 * Turns plain bytes into enciphered Base64 text, using a word buffer and a string that keep their
 * room between calls. The cipher works in place on the words, so Base64 must come after it.
 */
#include "data/DocumentEncoder.h"

#include <bit>
#include <cstring>

#include "data/Base64.h"

std::string_view DocumentEncoder::encode(std::string_view plain, const Xxtea::Key& key) {
    if constexpr (std::endian::native != std::endian::little) {
        text_ = Base64::encode(Xxtea::encrypt(plain, key));
        return text_;
    }
    // The layout of Xxtea::encrypt: the plain bytes zero-padded to whole words, then the length.
    const std::size_t dataWords = (plain.size() + 3) / 4;
    const std::size_t count = dataWords + 1;
    words_.resize(count);
    // The reused buffer may hold old words, so the last data word is cleared before the copy fills
    // part of it. Five bytes take two words, and the length makes three: 12 bytes, 16 characters.
    if (dataWords > 0) words_[dataWords - 1] = 0;
    if (!plain.empty()) std::memcpy(words_.data(), plain.data(), plain.size());
    words_[dataWords] = static_cast<std::uint32_t>(plain.size());

    Xxtea::encipherWords(words_.data(), count, key);
    text_.resize((count * 4 + 2) / 3 * 4);
    Base64::encodeTo(std::string_view(reinterpret_cast<const char*>(words_.data()), count * 4),
                     text_.data());
    return text_;
}
