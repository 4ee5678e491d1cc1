/*
 * Holds settings in a map in memory, backed by one file per store. Getters and setters lock the
 * store and go through loadLocked(), which reads the file on first use. A change marks the store
 * dirty, and flush() writes the whole map only then. shared() keeps a table of stores by path and
 * flushes the current one before switching to another directory's store.
 */
#include "engine/io/UserSettings.h"

#include <map>
#include <memory>

#include "engine/io/FileUtils.h"
#include "engine/io/Log.h"
#include "engine/io/ValueList.h"

namespace engine {

namespace {

// Keeps the damaged file for a person to look at, under a name no later damage overwrites.
void setAside(const std::string& path) {
    auto& files = FileUtils::shared();
    std::string target = path + ".damaged";
    // The limit keeps the search finite; the last name tried ends in ".damaged-999".
    for (int number = 2; files.exists(target) && number < 1000; ++number) {
        target = path + ".damaged-" + std::to_string(number);
    }
    if (files.renameFile(path, target)) {
        Log::error("settings %s is damaged; it was set aside as %s and the settings start empty",
                   path.c_str(), target.c_str());
    } else {
        Log::error("settings %s is damaged and cannot be set aside; the settings start empty",
                   path.c_str());
    }
}

}  // namespace

UserSettings& UserSettings::shared() {
    FileUtils& files = FileUtils::shared();
    // Stores are never destroyed before exit, so a reference handed out stays valid even after
    // the writable directory has changed.
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<UserSettings>> stores;
    static UserSettings* current = nullptr;
    std::string path = files.writablePath() + kFileName;
    std::lock_guard lock(mutex);
    if (current && current->path() == path) return *current;
    // The old store is flushed but stays in the table, so returning to its directory finds the
    // same object with its values still in memory.
    if (current) current->flush();
    auto& store = stores[path];
    if (!store) store = std::make_unique<UserSettings>(path);
    current = store.get();
    return *current;
}

UserSettings::UserSettings(std::string path) : path_(std::move(path)) {}

UserSettings::~UserSettings() {
    flush();
}

// The caller must hold mutex_, which is not recursive; that is why the public methods share these
// Locked helpers and do not call one another.
void UserSettings::loadLocked() {
    if (loaded_) return;
    // Set before reading, so a missing or damaged file is handled once and not tried again on each
    // access.
    loaded_ = true;
    auto& files = FileUtils::shared();
    std::optional<std::string> text = files.tryReadText(path_);
    if (!text) {
        // Tells an unreadable file from a missing one. A missing file is normal on a first run and
        // leaves the store empty without a log entry.
        if (files.exists(path_)) setAside(path_);
        return;
    }
    std::optional<Value> root = parseValueList(*text);
    if (!root || !root->isMap()) {
        setAside(path_);
        return;
    }
    values_ = std::move(root->map());
}

void UserSettings::setLocked(std::string_view key, Value value) {
    // Loading must come first: a load after the change would replace the whole map and lose the
    // new value.
    loadLocked();
    auto found = values_.find(key);
    if (found != values_.end()) {
        // An equal value leaves the store clean and saves a write. Equality includes the type, so
        // setFloat() with 1 over a stored integer 1 does count as a change.
        if (found->second == value) return;
        found->second = std::move(value);
    } else {
        values_.emplace(std::string(key), std::move(value));
    }
    dirty_ = true;
}

// The fallback covers two cases: the key is missing, or its value is null, a vector or a map and
// has no scalar form.
#define BONBON_SETTINGS_GETTER(Name, Type, Accessor)               \
    Type UserSettings::Name(std::string_view key, Type fallback) { \
        std::lock_guard lock(mutex_);                              \
        loadLocked();                                              \
        auto found = values_.find(key);                            \
        if (found == values_.end()) return fallback;               \
        return found->second.Accessor(fallback);                   \
    }
BONBON_SETTINGS_GETTER(getBool, bool, asBool)
BONBON_SETTINGS_GETTER(getInt, int, asInt)
BONBON_SETTINGS_GETTER(getFloat, float, asFloat)
BONBON_SETTINGS_GETTER(getDouble, double, asDouble)
#undef BONBON_SETTINGS_GETTER

std::string UserSettings::getString(std::string_view key, std::string_view fallback) {
    std::lock_guard lock(mutex_);
    loadLocked();
    auto found = values_.find(key);
    // asString() takes no fallback, so containers are sorted out here. A stored integer 5 reads as
    // "5", and a stored null reads as an empty string, not as the fallback.
    if (found == values_.end() || found->second.isVector() || found->second.isMap()) {
        return std::string(fallback);
    }
    return found->second.asString();
}

void UserSettings::setBool(std::string_view key, bool value) {
    std::lock_guard lock(mutex_);
    setLocked(key, Value(value));
}

void UserSettings::setInt(std::string_view key, int value) {
    std::lock_guard lock(mutex_);
    setLocked(key, Value(value));
}

// The value is kept as a double: 0.1f is stored as about 0.10000000149, and getFloat() narrows it
// back to exactly the same float.
void UserSettings::setFloat(std::string_view key, float value) {
    std::lock_guard lock(mutex_);
    setLocked(key, Value(value));
}

void UserSettings::setDouble(std::string_view key, double value) {
    std::lock_guard lock(mutex_);
    setLocked(key, Value(value));
}

void UserSettings::setString(std::string_view key, std::string_view value) {
    std::lock_guard lock(mutex_);
    setLocked(key, Value(value));
}

bool UserSettings::has(std::string_view key) {
    std::lock_guard lock(mutex_);
    loadLocked();
    return values_.find(key) != values_.end();
}

void UserSettings::remove(std::string_view key) {
    std::lock_guard lock(mutex_);
    loadLocked();
    auto found = values_.find(key);
    // Removing an unknown key changes nothing, so it does not cause a write.
    if (found == values_.end()) return;
    values_.erase(found);
    dirty_ = true;
}

bool UserSettings::flush() {
    std::lock_guard lock(mutex_);
    if (!dirty_) return true;
    // The lock is held during the write, so no setter can slip in a change that clearing dirty_
    // would then hide.
    if (!FileUtils::shared().writeValueList(path_, Value(values_))) return false;
    dirty_ = false;
    return true;
}

}  // namespace engine
