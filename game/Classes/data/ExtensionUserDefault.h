// The player's encrypted key-value document "pmud" in the writable directory.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "data/Xxtea.h"

// The same typed get/set operations as the engine's plain settings store, but every value lands
// in one file that a text editor can neither read nor change: a compact JSON object of strings,
// enciphered with XXTEA and written as one line of Base64.
//
// The file is the truth: each setter rewrites it at once (atomically and durably, so a crash
// leaves either the old or the new document). The parsed document of the last read or write is
// kept and used for as long as the file has the same identity, size and modification time; a
// file changed by anyone else is read again.
//
// Members keep the order in which they were first added; deleting one moves the last member into
// its place. Typed values are stored as text: integers "%i", booleans "1"/"0", floats and doubles
// "%f". A missing key gives the default; so does a missing, undecipherable or unparsable file.
// Before a setter replaces a file that exists but cannot be deciphered, that file is kept aside as
// "pmud.damaged-<date>-<time>" and the fact is logged, so support can still recover it.
//
// Main thread only (the online services' helpers use it from there too). Each set and delete holds
// an advisory lock on "pmud.lock" beside the document for its read-modify-write, so that a tool
// writing the same document at the same time loses no update of the game's, nor the game of its.
class ExtensionUserDefault {
public:
    static constexpr const char* kFileName = "pmud";

    static ExtensionUserDefault* getInstance();

    std::string getStringForKey(std::string key, std::string defaultValue = "");
    int getIntegerForKey(std::string key, int defaultValue = 0);
    bool getBoolForKey(std::string key, bool defaultValue = false);
    float getFloatForKey(std::string key, float defaultValue = 0.0f);
    double getDoubleForKey(std::string key, double defaultValue = 0.0);

    // Each returns whether the file was written; false when the document deciphers but is no JSON
    // object (it is then left alone) or when the write itself failed.
    bool setStringForKey(std::string key, std::string value);
    bool setIntegerForKey(std::string key, int value);
    bool setBoolForKey(std::string key, bool value);
    bool setFloatForKey(std::string key, float value);
    bool setDoubleForKey(std::string key, double value);

    // Returns whether the member was removed (the file is untouched otherwise).
    bool deleteValueForKey(std::string key);

    // Base64 of the XXTEA cipher of the text, with the deployment's cipher key.
    std::string encrypteData(std::string text);
    // The plain text, or "" when the Base64 or the cipher check fails.
    std::string decrypteData(std::string text);
    // False only for the text "0".
    static bool to_bool(std::string text);

    // The same layers with an explicit key (tools, tests).
    static std::string encrypteData(std::string_view text, const Xxtea::Key& key);
    static std::string decrypteData(std::string_view text, const Xxtea::Key& key);

    // The key made from the deployment setting "userDataCipherKey" (read at every call, so a tool
    // may override it).
    static Xxtea::Key cipherKey();

    // Every string member in one read, for callers that need many values at once (the star total
    // over all stages). Empty when the document is missing or unreadable.
    std::map<std::string, std::string> getAllStrings();

    // The writable directory + "pmud".
    std::string getFilePath() const;
    // The plain JSON text of the document; nothing when the file is missing or undecipherable.
    std::optional<std::string> readPlainText();

    // The text forms of typed values.
    static std::string formatInteger(int value);
    static std::string formatBool(bool value);
    static std::string formatFloat(float value);
    static std::string formatDouble(double value);
    static int parseInteger(const std::string& text);
    static bool parseBool(const std::string& text);
    static float parseFloat(const std::string& text);
    static double parseDouble(const std::string& text);

    ExtensionUserDefault(const ExtensionUserDefault&) = delete;
    ExtensionUserDefault& operator=(const ExtensionUserDefault&) = delete;

private:
    ExtensionUserDefault() = default;
};
