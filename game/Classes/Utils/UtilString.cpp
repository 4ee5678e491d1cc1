/*
 * Stateless text helpers that work on bytes and leave their input unchanged; split hands over to
 * UtilLocalize, so both keep one rule for pieces.
 */
#include "Utils/UtilString.h"

#include "Utils/UtilLocalize.h"

std::string UtilString::trim(const std::string& text, const std::string& characters) {
    const std::size_t first = text.find_first_not_of(characters);
    if (first == std::string::npos) return "";
    const std::size_t last = text.find_last_not_of(characters);
    return text.substr(first, last - first + 1);
}

std::string UtilString::replace(const std::string& text, const std::string& from,
                                const std::string& to) {
    // An empty pattern matches at every position, so the loop below would never end.
    if (from.empty()) return text;
    std::string result = text;
    std::size_t at = 0;
    while ((at = result.find(from, at)) != std::string::npos) {
        result.replace(at, from.size(), to);
        at += to.size();
    }
    return result;
}

int UtilString::getUTF8StringLength(const std::string& text) {
    int count = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        // The lead byte gives the length of the sequence: "aé" takes steps of 1 and 2 bytes and
        // counts 2.
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80)
            i += 1;
        else if (lead < 0xE0)
            i += 2;
        else if (lead < 0xF0)
            i += 3;
        else
            i += 4;
        ++count;
    }
    return count;
}

std::vector<std::string> UtilString::split(const std::string& text, char separator) {
    return UtilLocalize::split(text, separator);
}

std::string UtilString::fillNumbers(const std::string& text, const std::vector<int>& numbers) {
    std::string out;
    std::size_t next = 0, from = 0;
    while (true) {
        const std::size_t at = text.find("%d", from);
        // Leaving before from moves keeps an unfilled mark in the tail: "%d/%d" with only the
        // number 3 gives "3/%d". Surplus numbers are ignored.
        if (at == std::string::npos || next >= numbers.size()) break;
        out += text.substr(from, at - from) + std::to_string(numbers[next++]);
        from = at + 2;
    }
    return out + text.substr(from);
}
