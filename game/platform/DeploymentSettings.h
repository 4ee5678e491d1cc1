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
inline constexpr std::string_view TermsUrl = "termsUrl";
inline constexpr std::string_view HelpUrl = "helpUrl";
inline constexpr std::string_view GoogleAnalyticsTrackingId = "googleAnalyticsTrackingId";
}  // namespace DeploymentSettingsKey

class DeploymentSettings {
public:
    // The value for the key: from the settings file, else the built-in default, else "".
    static std::string get(std::string_view key);
    static int getInt(std::string_view key, int fallback = 0);

    // For tests and tools: replaces one value for the rest of the process (or until reset()).
    static void set(std::string_view key, std::string value);
    // Forgets overrides and reads the settings file again on next use.
    static void reset();

    // Whether a key holds a secret (never to be logged or printed).
    static bool isSecret(std::string_view key);
};
