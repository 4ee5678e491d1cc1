/*
 * Finds a picture's width and height from its header without decoding any pixels. readPictureSize
 * tells the format by its signature, then reads the two numbers itself or hands JPEG and WebP to
 * their own parsers; pictureRefusal turns the result into a reason or an empty string. The
 * byte-order helpers check no bounds, so each read relies on a length check made before it.
 */
#include "engine/render/PictureSize.h"

#include <cstdint>

namespace engine {

namespace {

// The first byte counts most: 01 2C gives 0x012C, which is 300. At most 4 bytes fit the result.
std::uint32_t bigEndian(std::string_view bytes, std::size_t at, int count) {
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i)
        value = (value << 8) | static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

std::uint32_t littleEndian(std::string_view bytes, std::size_t at, int count) {
    std::uint32_t value = 0;
    // Goes from the last byte to the first, so 2C 01 gives 300.
    for (int i = count - 1; i >= 0; --i)
        value = (value << 8) | static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

std::optional<PictureSize> jpegSize(std::string_view bytes) {
    // Walk the segments to the frame header, which holds the size.
    std::size_t at = 2;
    // Nine bytes reach from the 0xFF to the end of the width: marker 2, length 2, precision 1,
    // height 2, width 2.
    while (at + 9 <= bytes.size()) {
        if (static_cast<std::uint8_t>(bytes[at]) != 0xFF) return {};
        const unsigned marker = static_cast<std::uint8_t>(bytes[at + 1]);
        // Extra 0xFF bytes may pad the space before a marker.
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        const std::uint32_t length = bigEndian(bytes, at + 2, 2);
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) return PictureSize{bigEndian(bytes, at + 7, 2), bigEndian(bytes, at + 5, 2)};
        if (length < 2) return {};
        // The length counts its own two bytes but not the marker's: a segment at 2 with length 16
        // puts the next marker at 20.
        at += 2 + length;
    }
    return {};
}

std::optional<PictureSize> webpSize(std::string_view bytes) {
    // The farthest fields read below end at byte 30.
    if (bytes.size() < 30) return {};
    const std::string_view chunk = bytes.substr(12, 4);
    if (chunk == "VP8 ") {
        return PictureSize{littleEndian(bytes, 26, 2) & 0x3FFF,
                           littleEndian(bytes, 28, 2) & 0x3FFF};
    }
    if (chunk == "VP8L") {
        const std::uint32_t bits = littleEndian(bytes, 21, 4);
        // Both sides are stored less one in 14 bits each: 100x50 is 99 + (49 << 14).
        return PictureSize{(bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1};
    }
    if (chunk == "VP8X") {
        return PictureSize{littleEndian(bytes, 24, 3) + 1, littleEndian(bytes, 27, 3) + 1};
    }
    return {};
}

}  // namespace

std::optional<PictureSize> readPictureSize(std::string_view bytes) {
    if (bytes.size() >= 24 && bytes.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8) &&
        bytes.substr(12, 4) == "IHDR")
        return PictureSize{bigEndian(bytes, 16, 4), bigEndian(bytes, 20, 4)};
    if (bytes.size() >= 4 && static_cast<std::uint8_t>(bytes[0]) == 0xFF &&
        static_cast<std::uint8_t>(bytes[1]) == 0xD8)
        return jpegSize(bytes);
    if (bytes.size() >= 12 && bytes.substr(0, 4) == "RIFF" && bytes.substr(8, 4) == "WEBP")
        return webpSize(bytes);
    if (bytes.size() >= 10 && (bytes.substr(0, 6) == "GIF87a" || bytes.substr(0, 6) == "GIF89a"))
        return PictureSize{littleEndian(bytes, 6, 2), littleEndian(bytes, 8, 2)};
    if (bytes.size() >= 26 && bytes.substr(0, 2) == "BM") {
        // Rows stored top-down give a negative height.
        const auto height = static_cast<std::int32_t>(littleEndian(bytes, 22, 4));
        // Widened before negating, because the lowest 32-bit value has no positive counterpart in
        // 32 bits.
        return PictureSize{
            littleEndian(bytes, 18, 4),
            static_cast<std::uint32_t>(height < 0 ? -static_cast<std::int64_t>(height) : height)};
    }
    return {};
}

std::string pictureRefusal(std::string_view bytes, unsigned maxSide) {
    const std::optional<PictureSize> size = readPictureSize(bytes);
    if (!size) return "not a picture whose size can be read (PNG, JPEG, WebP, GIF or BMP)";
    const std::string described = std::to_string(size->width) + "x" + std::to_string(size->height);
    if (size->width == 0 || size->height == 0) return "a " + described + " picture has no pixels";
    if (size->width > maxSide || size->height > maxSide)
        return "a " + described + " picture is larger than " + std::to_string(maxSide) +
               " pixels a side";
    return {};
}

}  // namespace engine
