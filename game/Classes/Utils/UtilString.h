// Text helpers used throughout the screens.
#pragma once

#include <string>
#include <vector>

class UtilString {
public:
    // The text without leading and trailing characters from the set ("" when nothing else is
    // left).
    static std::string trim(const std::string& text, const std::string& characters);
    // Every occurrence of `from` replaced by `to`; the search goes on after the inserted text, so
    // a replacement is never replaced again. An empty `from` leaves the text as it is.
    static std::string replace(const std::string& text, const std::string& from,
                               const std::string& to);
    // The number of characters of a UTF-8 text, counted by their lead bytes.
    static int getUTF8StringLength(const std::string& text);
    // The non-empty pieces between separators, each trimmed of white space and quotes; the same
    // rule as the string-table loader's.
    static std::vector<std::string> split(const std::string& text, char separator);
    // The text with its "%d" marks, in order, replaced by the numbers; a table text is data, so
    // nothing else in it is read as a format (a mark with no number left stays as it is).
    static std::string fillNumbers(const std::string& text, const std::vector<int>& numbers);
};
