/*
 * Decodes a colour by checking the whole value first and writing the result last, with alpha 255
 * when none is given.
 */
#include "engine/ui/JsonColor.h"

#include <string>

namespace engine {

bool parseJsonColor(const rapidjson::Value& value, Rgba8* out) {
    if (value.IsString()) {
        const std::string text = value.GetString();
        if ((text.size() != 7 && text.size() != 9) || text[0] != '#') return false;
        // std::stoul would also take a sign, leading spaces or a 0x prefix, and throws when it
        // finds no digits, so only pure hex digits may reach it.
        if (text.find_first_not_of("0123456789abcdefABCDEF", 1) != std::string::npos) return false;
        const unsigned long bits = std::stoul(text.substr(1), nullptr, 16);
        // "#FF8000" gives the bits 0xFF8000, hence 255, 128, 0; with an alpha pair, each colour
        // byte sits 8 bits higher.
        if (text.size() == 7) {
            *out = Rgba8((bits >> 16) & 0xff, (bits >> 8) & 0xff, bits & 0xff, 255);
        } else {
            *out = Rgba8((bits >> 24) & 0xff, (bits >> 16) & 0xff, (bits >> 8) & 0xff, bits & 0xff);
        }
        return true;
    }
    if (!value.IsArray() || (value.Size() != 3 && value.Size() != 4)) return false;
    int parts[4] = {255, 255, 255, 255};
    for (rapidjson::SizeType i = 0; i < value.Size(); ++i) {
        if (!value[i].IsInt() || value[i].GetInt() < 0 || value[i].GetInt() > 255) return false;
        parts[i] = value[i].GetInt();
    }
    *out = Rgba8(parts[0], parts[1], parts[2], parts[3]);
    return true;
}

}  // namespace engine
