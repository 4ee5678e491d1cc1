// The settings table (config.json): the newest released app version and whether updating to it
// is forced.
#pragma once

#include <string>
#include <vector>

#include "data/BaseLoadDataManager.h"
#include "engine/core/Singleton.h"

class ConfigDataManager : public Singleton<ConfigDataManager>, public BaseLoadDataManager {
public:
    static inline const std::string FileName = "config.json";
    static inline const std::string CacheName = "figcon";
    static inline const std::string KeyReleaseVersion = "release_version_android";
    static inline const std::string KeyForceUpdate = "force_update_android";

    void load(Callback onSuccess, Callback onFailure) override;

    // The "value" of the first row whose "type" is the name; the default when there is none.
    std::string getString(std::string name, std::string defaultValue);
    int getInt(std::string name, int defaultValue);

    // 1 when a is the newer version, -1 when b is, 0 when they are equal. Parts are compared as
    // numbers from the left; a missing part counts as 0 (so 1.2 equals 1.2.0).
    static int compareVersionName(std::string a, std::string b, char separator);
    static std::vector<std::string> splitString(std::string text, char separator);

    // 0: a newer version must be installed; 1: a newer version may be installed; 2: up to date.
    int needVersionUp(std::string appVersion);

private:
    friend class Singleton<ConfigDataManager>;
    ConfigDataManager() = default;
};
