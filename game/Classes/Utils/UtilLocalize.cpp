/*
 * Keeps the player's language in the user defaults and derives from it the file names, image
 * folders, fonts and texts. A text lookup fills one shared table when it finds it empty: the
 * language picks the file, parseStrings cuts its content into entries, and split and trim clean
 * both sides of each. Storing a language empties the table, which makes the next lookup load
 * again.
 */
#include "Utils/UtilLocalize.h"

#include "Libs/Const.h"
#include "data/ExtensionUserDefault.h"
#include "engine/io/FileUtils.h"

namespace {

constexpr const char* kLanguageKey = "user_language";
constexpr const char* kTrimmed = " \t\v\r\n\"'";

}  // namespace

// Built on the first call and handed out by reference, so getString fills and setLangage empties
// the same map.
std::map<std::string, std::string>& UtilLocalize::table() {
    static std::map<std::string, std::string> strings;
    return strings;
}

int UtilLocalize::getLanguage() {
    return ExtensionUserDefault::getInstance()->getIntegerForKey(kLanguageKey, None);
}

void UtilLocalize::setLangage(int language) {
    ExtensionUserDefault::getInstance()->setIntegerForKey(kLanguageKey, language);
    // getString reloads only an empty table; without this the old language's texts would stay in
    // use.
    table().clear();
}

std::string UtilLocalize::convertLaunageCode(int language) {
    switch (language) {
        case Japanese:
            return "jp";
        case Korean:
            return "kr";
        case TraditionalChinese:
            return "zh-tw";
        case SimplifiedChinese:
            return "zh-cn";
        default:
            return "";
    }
}

std::string UtilLocalize::getFontName() {
    switch (getLanguage()) {
        case Korean:
        case TraditionalChinese:
        case SimplifiedChinese:
            return "";
        default:
            return Const::FontNameWideBold;
    }
}

std::string UtilLocalize::getDisplayFontName() {
    const int language = getLanguage();
    // None shares the English face, just as it shares the file and folder names without a code.
    return language == English || language == None ? Const::FontNameNumberBold
                                                   : Const::FontNameWideBold;
}

std::string UtilLocalize::getStringFileName(int language) {
    const std::string code = convertLaunageCode(language);
    return "Localizable" + (code.empty() ? std::string() : "_" + code) + ".strings";
}

std::map<std::string, std::string> UtilLocalize::parseStrings(const std::string& text) {
    std::map<std::string, std::string> strings;
    // The entries are cut at ";" as they stand; only the parts around "=" are trimmed, so an
    // entry with an empty text ("key" = "";) still defines the key.
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t end = text.find(';', from);
        if (end == std::string::npos) end = text.size();
        const std::vector<std::string> parts = split(text.substr(from, end - from), '=');
        // The entry "ok" = "Go" gives the pieces ok and Go. A line break after the last ";" trims
        // to a single empty piece, so it adds nothing.
        if (parts.size() >= 2) strings.emplace(parts[0], parts[1]);
        from = end + 1;
    }
    return strings;
}

std::string UtilLocalize::getString(const std::string& key) {
    auto& strings = table();
    if (strings.empty()) {
        // A missing or empty file leaves the table empty, so the next call tries again.
        strings =
            parseStrings(engine::FileUtils::shared().readText(getStringFileName(getLanguage())));
    }
    auto found = strings.find(key);
    if (found == strings.end()) return key;
    // A copy, so the table keeps the text as it was loaded.
    std::string text = found->second;
    for (std::size_t at = text.find("\\n"); at != std::string::npos;
         at = text.find("\\n", at + 1)) {
        text.replace(at, 2, "\n");
    }
    return text;
}

std::string UtilLocalize::getImagePath(const std::string& name) {
    const std::string code = convertLaunageCode(getLanguage());
    return "image" + (code.empty() ? std::string() : "_" + code) + "/" + name;
}

std::vector<std::string> UtilLocalize::split(const std::string& text, char separator) {
    std::vector<std::string> pieces;
    std::size_t from = 0;
    while (from <= text.size()) {
        std::size_t at = text.find(separator, from);
        if (at == std::string::npos) at = text.size();
        // Emptiness is tested before trimming: adjacent separators give no piece, but a quoted
        // empty text gives an empty one, which parseStrings needs to count two parts.
        if (at > from) pieces.push_back(trim(text.substr(from, at - from), kTrimmed));
        from = at + 1;
    }
    return pieces;
}

std::string UtilLocalize::trim(const std::string& text, const std::string& characters) {
    const std::size_t first = text.find_first_not_of(characters);
    // Without this, a text made only of such characters would pass npos to substr, which throws.
    if (first == std::string::npos) return "";
    const std::size_t last = text.find_last_not_of(characters);
    return text.substr(first, last - first + 1);
}
