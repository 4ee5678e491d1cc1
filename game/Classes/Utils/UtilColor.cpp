/*
 * Splits packed numbers by shift and mask: 0xFF8000 gives red 255, green 128, blue 0.
 */
#include "Utils/UtilColor.h"

engine::Rgb8 UtilColor::getColorForHex(std::uint32_t rgb) {
    return engine::Rgb8((rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff);
}

engine::Rgba8 UtilColor::getColorForHex(std::uint32_t rgb, std::uint8_t alpha) {
    return engine::Rgba8(getColorForHex(rgb), alpha);
}
