#include "Utils/UtilLocalize.h"
#include "data/RemoteConfigManager.h"
#include "data/ScratchDataManager.h"

namespace {

// The text is localisation data: the value goes in only where the text holds exactly one
// conversion and it is the expected one ("%d" or "%s"); any other text is shown as it stands.
std::string fillIn(const std::string& format, char conversion, const std::string& value) {
    std::string out;
    int conversions = 0;
    bool expected = true;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            out += format[i];
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        ++conversions;
        if (i + 1 >= format.size() || format[i + 1] != conversion) {
            expected = false;
            break;
        }
        out += value;
        ++i;
    }
    return conversions == 1 && expected ? out : format;
}

}  // namespace

std::string ScratchData::getName() const {
    const std::string text = UtilLocalize::getString("item_" + item_key);
    if (item_key == "coin") return fillIn(text, 'd', std::to_string(count));
    if (item_key == "heart_one_hour")
        return fillIn(text, 's', RemoteConfigManager::stringHourFreeHeart());
    return text;
}
