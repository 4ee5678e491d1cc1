#pragma once

// The size a picture file says it has, read from its header alone, so that a picture can be
// refused before decoding allocates its pixels.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

struct PictureSize {
    unsigned width = 0;
    unsigned height = 0;
};

// PNG, JPEG, WebP, GIF and BMP; nothing for other formats or a header that is cut short.
std::optional<PictureSize> readPictureSize(std::string_view bytes);

// The largest picture the engine decodes: 8192 pixels a side, as the GPUs we draw on take.
constexpr unsigned kMaxPictureSide = 8192;

// Why the picture may not be decoded, or empty when it may: its format must tell its size and
// neither side may be zero or larger than `maxSide`.
std::string pictureRefusal(std::string_view bytes, unsigned maxSide = kMaxPictureSide);

}  // namespace engine
