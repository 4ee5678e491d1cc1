#pragma once

// The plain key-value settings store: small typed values (sound switches, install times) kept
// in one value-list file in the writable directory.

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "engine/io/Value.h"

namespace engine {

// Values live in memory and reach the disk on flush() (atomically: the old file stays whole until
// the new one is complete), and at the latest when the store is destroyed. A file that cannot be
// read as a settings file is renamed aside ("<name>.damaged", then ".damaged-2", ...) and logged,
// and the store starts empty, so the damaged data can still be looked at.
//
// A getter of one type reads a value stored as another type by converting it (see Value), so an
// integer stored by an older build still reads as a float. Thread-safe.
class UserSettings {
public:
    static constexpr const char* kFileName = "UserSettings.plist";

    // The store of the current writable directory (FileUtils::writablePath() + kFileName). When
    // the writable directory has changed since the last call, the old store is flushed and the
    // one of the new directory is opened.
    static UserSettings& shared();

    // A store kept in the given file; it is read on the first access.
    explicit UserSettings(std::string path);
    ~UserSettings();
    UserSettings(const UserSettings&) = delete;
    UserSettings& operator=(const UserSettings&) = delete;

    bool getBool(std::string_view key, bool fallback = false);
    int getInt(std::string_view key, int fallback = 0);
    float getFloat(std::string_view key, float fallback = 0);
    double getDouble(std::string_view key, double fallback = 0);
    std::string getString(std::string_view key, std::string_view fallback = {});

    void setBool(std::string_view key, bool value);
    void setInt(std::string_view key, int value);
    void setFloat(std::string_view key, float value);
    void setDouble(std::string_view key, double value);
    void setString(std::string_view key, std::string_view value);

    bool has(std::string_view key);
    void remove(std::string_view key);

    // Writes the store when it has changed since it was read or last written. False when the
    // write failed (the values stay in memory and the next flush tries again).
    bool flush();

    const std::string& path() const { return path_; }

private:
    void loadLocked();
    void setLocked(std::string_view key, Value value);

    std::mutex mutex_;
    std::string path_;
    bool loaded_ = false;
    bool dirty_ = false;
    ValueMap values_;
};

}  // namespace engine
