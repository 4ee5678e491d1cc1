/*
 * Looks settings up in the rows of the cached table and decides from two of them whether the app
 * is out of date. Each look-up parses the cache file again, so a new download counts from the next
 * call on.
 */
#include "data/ConfigDataManager.h"

#include <cstdlib>

void ConfigDataManager::load(Callback onSuccess, Callback onFailure) {
    _load("data", FileName, CacheName, std::move(onSuccess), std::move(onFailure));
}

std::string ConfigDataManager::getString(std::string name, std::string defaultValue) {
    rapidjson::Document document;
    if (!readRows(CacheName, document)) return defaultValue;
    for (const auto& row : document["data"].GetArray()) {
        if (MasterDataField::getString(row, "type") == name)
            return MasterDataField::getString(row, "value", defaultValue);
    }
    return defaultValue;
}

int ConfigDataManager::getInt(std::string name, int defaultValue) {
    rapidjson::Document document;
    if (!readRows(CacheName, document)) return defaultValue;
    for (const auto& row : document["data"].GetArray()) {
        // The first row with the name decides: if its value is no int, the default is returned and
        // later rows are not tried.
        if (MasterDataField::getString(row, "type") == name)
            return MasterDataField::getInt(row, "value", defaultValue);
    }
    return defaultValue;
}

std::vector<std::string> ConfigDataManager::splitString(std::string text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    // Empty parts are kept: "1..2" gives "1", "" and "2", and an empty text gives one empty part.
    for (std::size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + 1)
        parts.push_back(text.substr(start, at - start));
    parts.push_back(text.substr(start));
    return parts;
}

int ConfigDataManager::compareVersionName(std::string a, std::string b, char separator) {
    const auto partsA = splitString(std::move(a), separator);
    const auto partsB = splitString(std::move(b), separator);
    const std::size_t count = std::max(partsA.size(), partsB.size());
    for (std::size_t i = 0; i < count; ++i) {
        // As numbers 1.10 is newer than 1.9, which a text comparison would reverse. A part without
        // leading digits counts as 0.
        const long numberA = i < partsA.size() ? std::strtol(partsA[i].c_str(), nullptr, 10) : 0;
        const long numberB = i < partsB.size() ? std::strtol(partsB[i].c_str(), nullptr, 10) : 0;
        if (numberA > numberB) return 1;
        if (numberA < numberB) return -1;
    }
    return 0;
}

int ConfigDataManager::needVersionUp(std::string appVersion) {
    // Release 1.3.0 against app 1.2.9 compares as 1, and the force setting then picks 0 or 1.
    if (compareVersionName(getString(KeyReleaseVersion, "1.0.0"), std::move(appVersion), '.') == 1)
        return getInt(KeyForceUpdate, 0) != 0 ? 0 : 1;
    return 2;
}
