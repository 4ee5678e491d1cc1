// Colours written the way the designers hand them over: 0xRRGGBB.
#pragma once

#include <cstdint>

#include "engine/core/Color.h"

class UtilColor {
public:
    static engine::Rgb8 getColorForHex(std::uint32_t rgb);
    static engine::Rgba8 getColorForHex(std::uint32_t rgb, std::uint8_t alpha);
};
