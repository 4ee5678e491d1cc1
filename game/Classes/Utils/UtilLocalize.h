// The player's language, the string tables and the language's image folders and font.
#pragma once

#include <map>
#include <string>
#include <vector>

class UtilLocalize {
public:
    enum kLanguage {
        None = -1,
        English = 0,
        Japanese = 1,
        Korean = 2,
        TraditionalChinese = 3,
        SimplifiedChinese = 4,
    };

    // The stored "user_language" of the player document; None when no language was chosen yet.
    static int getLanguage();
    // Stores the language and drops the loaded string table, so the next text comes from the
    // new language's file. Texts already on screen keep their old language.
    static void setLangage(int language);
    // "" (English, none, unknown), "jp", "kr", "zh-tw" or "zh-cn".
    static std::string convertLaunageCode(int language);
    // The font file for the current language's texts; "" means the system font.
    static std::string getFontName();
    // The face for big display words (banners, headings, the loading text): the round Latin face
    // in English, a bold face with the language's letters otherwise.
    static std::string getDisplayFontName();

    // The text of the key in the current language, with every backslash-n made a line break;
    // the key itself when there is no such text (or no string file).
    static std::string getString(const std::string& key);
    // "image/" + name, or "image_<code>/" + name for a language with a code.
    static std::string getImagePath(const std::string& name);

    // The pieces between the separators that are not empty, each trimmed of spaces, tabs,
    // vertical tabs, carriage returns, line feeds and both kinds of quote.
    static std::vector<std::string> split(const std::string& text, char separator);
    // The text without leading and trailing characters from the set.
    static std::string trim(const std::string& text, const std::string& characters);

    // The string file name of a language: "Localizable.strings", "Localizable_jp.strings", ...
    static std::string getStringFileName(int language);
    // Parses the text of a string file into key -> text (the first text of a key wins).
    static std::map<std::string, std::string> parseStrings(const std::string& text);

private:
    static std::map<std::string, std::string>& table();
};
