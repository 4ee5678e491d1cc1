#include "Utils/UtilDate.h"

#include <cctype>
#include <ctime>

#include "engine/core/Clock.h"
#include "engine/io/Log.h"

namespace {

// Whether the text starts with digits, separator, digits, separator, digits; `whole` tells
// whether that is all there is.
bool startsWithDate(const std::string& text, char separator, bool& whole) {
    std::size_t at = 0;
    for (int part = 0; part < 3; ++part) {
        if (part > 0) {
            if (at >= text.size() || text[at] != separator) return false;
            ++at;
        }
        const std::size_t digits = at;
        while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) ++at;
        if (at == digits) return false;
    }
    whole = at == text.size();
    return true;
}

std::string currentZoneAbbreviation() {
    const std::time_t now = static_cast<std::time_t>(engine::Clock::time());
    std::tm local{};
    localtime_r(&now, &local);
    char zone[64] = "";
    std::strftime(zone, sizeof zone, "%Z", &local);
    return zone;
}

int parseLocal(std::string text, bool dateOnly, const char* format) {
    if (dateOnly) text += " 00:00:00";
    text += " " + currentZoneAbbreviation();
    std::tm fields{};
    fields.tm_mday = 1;
    // A text that stops matching part-way keeps the fields read so far (a date with a time of an
    // unexpected form counts from its midnight).
    ::strptime(text.c_str(), format, &fields);
    fields.tm_isdst = -1;
    return static_cast<int>(std::mktime(&fields));
}

std::tm localFields(int time) {
    const std::time_t value = time;
    std::tm fields{};
    localtime_r(&value, &fields);
    return fields;
}

}  // namespace

int UtilDate::stringToTime(std::string text) {
    bool whole = false;
    if (startsWithDate(text, '-', whole)) return parseLocal(text, whole, "%Y-%m-%d %H:%M:%S %Z");
    if (startsWithDate(text, '/', whole)) return parseLocal(text, whole, "%Y/%m/%d %H:%M:%S %Z");
    engine::Log::write(engine::LogLevel::Warning, "日付のフォーマットを確認してください: " + text);
    return 0;
}

bool UtilDate::isChangeDate(int a, int b) {
    const std::tm later = localFields(a);
    const std::tm earlier = localFields(b);
    if (later.tm_mday > earlier.tm_mday) return true;
    if (later.tm_mon > earlier.tm_mon) return true;
    return later.tm_year > earlier.tm_year;
}
