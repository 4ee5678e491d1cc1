#pragma once

#include <string>
#include <string_view>

// Where this installation of the game talks to and with which identities: content and backend
// base addresses, the backend application number and secret, the player-data cipher key, the
// analytics and advertising identifiers, the store and terms addresses. One JSON file of string
// members overrides the built-in defaults, which point at a local bonbon-server.
//
// The file is the one named by the environment variable BONBON_SETTINGS, else
// "bonbon-settings.json" in the current directory, else $XDG_CONFIG_HOME/bonbon/settings.json
// (~/.config/bonbon/settings.json). A missing file means the defaults; a broken one is reported
// once through the log hook and ignored. Secret values are never logged.
namespace DeploymentSettingsKey {
inline constexpr std::string_view ContentBaseUrl = "contentBaseUrl";
inline constexpr std::string_view BackendBaseUrl = "backendBaseUrl";
inline constexpr std::string_view BackendAppId = "backendAppId";
inline constexpr std::string_view BackendAppSecret = "backendAppSecret";
inline constexpr std::string_view UserDataCipherKey = "userDataCipherKey";
inline constexpr std::string_view StoreUrl = "storeUrl";
// The maker's web host, below which the terms of use live.
inline constexpr std::string_view WebBaseUrl = "webBaseUrl";
inline constexpr std::string_view GoogleAnalyticsTrackingId = "googleAnalyticsTrackingId";
inline constexpr std::string_view AdMobBannerUnitId = "adMobBannerUnitId";
inline constexpr std::string_view AdMobInterstitialUnitId = "adMobInterstitialUnitId";
inline constexpr std::string_view AdMobMovieRewardUnitId = "adMobMovieRewardUnitId";
// The house-advertisement service and its 32-character access key.
inline constexpr std::string_view HouseAdUrl = "houseAdUrl";
inline constexpr std::string_view HouseAdAccessKey = "houseAdAccessKey";
}  // namespace DeploymentSettingsKey

class DeploymentSettings {
public:
    // The value for the key: from the settings file, else the built-in default, else "".
    static std::string get(std::string_view key);
    static int getInt(std::string_view key, int fallback = 0);
    // Whether the settings file (or set()) gives the key, rather than the built-in default.
    static bool isNamed(std::string_view key);

    // For tests and tools: replaces one value for the rest of the process (or until reset()).
    static void set(std::string_view key, std::string value);
    // Forgets overrides and reads the settings file again on next use.
    static void reset();

    // Whether a key holds a secret (never to be logged or printed).
    static bool isSecret(std::string_view key);

    // What is wrong with the settings file that BONBON_SETTINGS names ("PATH: no such file"), or
    // "" when it is fine or none is named. A named file that cannot be used is an error for the
    // programs, not a reason to fall back on the defaults in silence.
    static std::string fault();
};
