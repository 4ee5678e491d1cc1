// Our stand-in for Firebase Remote Config: in-app defaults, one fetch of remote values from the
// content server, activation, and typed reads.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class FirebaseApp;

// The remote values are one JSON object of key to value (strings, numbers or booleans), served
// as "remote_config.json" right below the content base address (the deployment setting
// "contentBaseUrl"), e.g. http://127.0.0.1:8080/remote_config.json.
//
// As with the SDK, fetched values do nothing until activated, and activated values are kept
// across runs (in "remote_config_active.json" in the writable directory), so a later run without
// network starts from the last activated values rather than from the defaults. A value reads as
// the activated remote value, else the in-app default, else "" / 0.
//
// Thread-safe: the fetch is waited for and activated on a worker thread while the main thread
// reads.
class FirebaseRemoteConfig {
public:
    static constexpr const char* kServerPath = "remote_config.json";
    static constexpr const char* kActiveFileName = "remote_config_active.json";

    enum class FetchStatus { Pending, Succeeded, Failed };

    // The outcome of one fetch, filled in by its own thread.
    class Fetch {
    public:
        FetchStatus status() const;
        // Waits until the fetch is no longer pending or the time is up; returns the status.
        FetchStatus waitFor(std::chrono::milliseconds timeout) const;

    private:
        friend class FirebaseRemoteConfig;
        void finish(FetchStatus status);
        mutable std::mutex mutex_;
        mutable std::condition_variable changed_;
        FetchStatus status_ = FetchStatus::Pending;
    };

    static FirebaseRemoteConfig& shared();

    // Reads the values activated in an earlier run (from the current writable directory).
    void initialize(FirebaseApp* app);
    // Replaces the in-app defaults; values are given as text.
    void setDefaults(std::vector<std::pair<std::string, std::string>> defaults);

    // Starts fetching the remote values on a thread of its own and returns at once.
    std::shared_ptr<const Fetch> fetch();
    // Makes the last fetched values the active ones (and keeps them for later runs). False when
    // nothing new was fetched since the last activation.
    bool activateFetched();

    std::string getString(const std::string& key) const;
    // The value read as a decimal integer (leading digits; 0 when there are none).
    std::int64_t getLong(const std::string& key) const;

    // The address fetched from.
    static std::string serverUrl();

private:
    FirebaseRemoteConfig() = default;
    void finishFetch(const std::shared_ptr<Fetch>& fetch,
                     std::optional<std::map<std::string, std::string>> values);

    mutable std::mutex mutex_;
    std::map<std::string, std::string> defaults_;
    std::map<std::string, std::string> active_;
    std::optional<std::map<std::string, std::string>> fetched_;
};
