// The cipher and text layers of the player document (XXTEA, then Base64) made in one pass over
// buffers kept from one set to the next.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/Xxtea.h"

// Gives the same text as ExtensionUserDefault::encrypteData(plain, key), with less work: the plain
// bytes are copied once into the reused word buffer, enciphered in place, and each word is put
// into Base64 as the cipher's last round finishes it, while the cipher's chain of dependent
// steps leaves the processor idle. The text is written into a reused string.
class DocumentEncoder {
public:
    // The file text; valid until the next call.
    std::string_view encode(std::string_view plain, const Xxtea::Key& key);

private:
    std::vector<std::uint32_t> words_;
    std::string text_;
};
