/*
 * Keeps the settings as one process-wide map from key to text, filled on first use with the
 * built-in defaults and then overlaid with the members of a JSON file. The accessors that touch
 * this state take the mutex and call loadLocked() before they look, so no explicit start-up call
 * is needed. set() writes into the same map, and reset() drops everything so that the next access
 * loads afresh.
 */
#include "deployment/DeploymentSettings.h"

#include <rapidjson/document.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>

#include "engine/core/JsonReader.h"

namespace {

struct Default {
    std::string_view key;
    std::string_view value;
    bool secret;
};

// Built-in defaults: a local bonbon-server started with `bonbon-server --port 8080`.
constexpr Default kDefaults[] = {
    {DeploymentSettingsKey::ContentBaseUrl, "http://127.0.0.1:8080/", false},
    {DeploymentSettingsKey::BackendBaseUrl, "http://127.0.0.1:8080/", false},
    {DeploymentSettingsKey::BackendAppId, "12", false},
    {DeploymentSettingsKey::BackendAppSecret, "bonbon-local-secret", true},
    {DeploymentSettingsKey::UserDataCipherKey, "bonbon00", true},
    {DeploymentSettingsKey::StoreUrl, "http://127.0.0.1:8080/store", false},
    {DeploymentSettingsKey::WebBaseUrl, "http://127.0.0.1:8080/", false},
    {DeploymentSettingsKey::GoogleAnalyticsTrackingId, "UA-00000000-1", false},
    {DeploymentSettingsKey::AdMobBannerUnitId, "bonbon-local-banner", false},
    {DeploymentSettingsKey::AdMobInterstitialUnitId, "bonbon-local-interstitial", false},
    {DeploymentSettingsKey::AdMobMovieRewardUnitId, "bonbon-local-movie-reward", false},
    {DeploymentSettingsKey::HouseAdUrl, "http://127.0.0.1:8080/ads/house_ad.json", false},
    {DeploymentSettingsKey::HouseAdAccessKey, "bonbonlocalhouseadaccesskey00000", true},
};

// Guards the four variables below. It is not recursive, so code that holds it must not call get()
// or another locking accessor.
std::mutex settingsMutex;
bool loaded = false;
// The transparent comparison lets find() take a string_view without building a string.
std::map<std::string, std::string, std::less<>> values;
// The keys the settings file or a set() gave, as against the built-in defaults.
std::set<std::string, std::less<>> namedKeys;
std::string settingsFault;

// A path from BONBON_SETTINGS is returned without checking that the file exists, so that
// loadLocked() can report it as a fault instead of moving on to the next place. The result is
// empty when neither a configuration directory nor a home directory is known.
std::string settingsPath() {
    if (const char* path = std::getenv("BONBON_SETTINGS"); path && *path) return path;
    if (std::ifstream("bonbon-settings.json").good()) return "bonbon-settings.json";
    std::string configHome;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) {
        configHome = xdg;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        configHome = std::string(home) + "/.config";
    }
    return configHome.empty() ? std::string() : configHome + "/bonbon/settings.json";
}

// The caller must hold settingsMutex.
void loadLocked() {
    if (loaded) return;
    // Set before the file is read, so a missing or broken file is not tried again, nor its message
    // repeated, until reset().
    loaded = true;
    values.clear();
    namedKeys.clear();
    settingsFault.clear();
    const char* named = std::getenv("BONBON_SETTINGS");
    const bool explicitlyNamed = named && *named;
    // The defaults go in first: a file that names only some keys leaves the others at their
    // built-in values, and every early return below still leaves a usable map.
    for (const auto& entry : kDefaults) values[std::string(entry.key)] = std::string(entry.value);

    const std::string path = settingsPath();
    if (path.empty()) return;
    std::ifstream file(path);
    if (!file) {
        // Only a file named explicitly has to exist; for the other places, absence is the normal
        // case and stays silent.
        if (explicitlyNamed)
            settingsFault = path + ": no such settings file (named by BONBON_SETTINGS)";
        return;
    }
    std::stringstream text;
    text << file.rdbuf();
    rapidjson::Document document;
    if (!engine::json::parse(document, text.str()) || !document.IsObject()) {
        if (explicitlyNamed) {
            settingsFault = path + ": not a JSON object (named by BONBON_SETTINGS)";
            return;
        }
        std::cerr << "settings: " << path << ": not a JSON object, using built-in defaults\n";
        return;
    }
    for (auto member = document.MemberBegin(); member != document.MemberEnd(); ++member) {
        if (member->value.IsString()) {
            values[member->name.GetString()] = member->value.GetString();
            namedKeys.insert(member->name.GetString());
        } else if (member->value.IsInt64()) {
            // Whole numbers are stored as text, so 12 and "12" in the file give the same setting.
            values[member->name.GetString()] = std::to_string(member->value.GetInt64());
            namedKeys.insert(member->name.GetString());
        } else {
            std::cerr << "settings: " << path << ": member \"" << member->name.GetString()
                      << "\" is not a string, ignored\n";
        }
    }
}

}  // namespace

std::string DeploymentSettings::get(std::string_view key) {
    std::lock_guard lock(settingsMutex);
    loadLocked();
    auto it = values.find(key);
    return it == values.end() ? std::string() : it->second;
}

// Takes no lock itself, because get() does. The whole text must be a decimal number: "12" gives
// 12, while "12a" and an empty or unknown setting give the fallback.
int DeploymentSettings::getInt(std::string_view key, int fallback) {
    const std::string text = get(key);
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    return (text.empty() || *end != '\0') ? fallback : static_cast<int>(value);
}

void DeploymentSettings::set(std::string_view key, std::string value) {
    std::lock_guard lock(settingsMutex);
    // Loading must come first: a load after the assignment would clear the map and lose the new
    // value.
    loadLocked();
    values[std::string(key)] = std::move(value);
    namedKeys.insert(std::string(key));
}

bool DeploymentSettings::isNamed(std::string_view key) {
    std::lock_guard lock(settingsMutex);
    loadLocked();
    return namedKeys.find(key) != namedKeys.end();
}

void DeploymentSettings::reset() {
    std::lock_guard lock(settingsMutex);
    // The next accessor reads the environment again as well, so a changed BONBON_SETTINGS takes
    // effect then.
    loaded = false;
    values.clear();
    namedKeys.clear();
}

std::string DeploymentSettings::fault() {
    std::lock_guard lock(settingsMutex);
    // Loads if needed, so the fault can be asked for before any setting has been read.
    loadLocked();
    return settingsFault;
}

// Needs neither lock nor load, since it reads only the constant table.
bool DeploymentSettings::isSecret(std::string_view key) {
    for (const auto& entry : kDefaults)
        if (entry.key == key) return entry.secret;
    return false;
}
