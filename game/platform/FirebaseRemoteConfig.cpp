/*
 * Keeps three maps of text behind one mutex: in-app defaults, active values and fetched values
 * still waiting. A detached thread downloads and parses the remote object, parks it as fetched,
 * and only then marks its Fetch as finished. Activation moves the parked map over the active one
 * and writes it to disk, where initialize() picks it up in the next run. Reads look in the active
 * map first, then in the defaults.
 */
#include "platform/FirebaseRemoteConfig.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdlib>
#include <thread>

#include "deployment/DeploymentSettings.h"
#include "engine/core/JsonReader.h"
#include "engine/io/FileUtils.h"
#include "engine/io/HttpClient.h"
#include "engine/io/Log.h"

namespace {

// A JSON object of scalars as key to text; nothing when the text is not such an object.
std::optional<std::map<std::string, std::string>> parseValues(const std::string& text) {
    rapidjson::Document document;
    if (!engine::json::parse(document, text) || !document.IsObject()) return std::nullopt;
    std::map<std::string, std::string> values;
    for (auto member = document.MemberBegin(); member != document.MemberEnd(); ++member) {
        const auto& value = member->value;
        // Built with its length, so a name holding a NUL character is not cut short. If a name
        // occurs twice, the later scalar wins.
        std::string key(member->name.GetString(), member->name.GetStringLength());
        if (value.IsString()) {
            values[key] = std::string(value.GetString(), value.GetStringLength());
        } else if (value.IsBool()) {
            values[key] = value.GetBool() ? "true" : "false";
        } else if (value.IsInt64()) {
            values[key] = std::to_string(value.GetInt64());
        } else if (value.IsNumber()) {
            // Fractions and integers beyond the signed 64-bit range get here and keep their JSON
            // spelling: 0.5 becomes "0.5".
            rapidjson::StringBuffer buffer;
            rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
            value.Accept(writer);
            values[key] = buffer.GetString();
        }
        // Arrays, objects and null carry no remote setting; they are skipped.
    }
    return values;
}

// Every value is written as a JSON string, so parseValues() gives back exactly the same texts.
std::string serialiseValues(const std::map<std::string, std::string>& values) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    for (const auto& [key, value] : values) {
        writer.Key(key.data(), static_cast<rapidjson::SizeType>(key.size()));
        writer.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
    }
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

std::string activeFilePath() {
    return engine::FileUtils::shared().writablePath() + FirebaseRemoteConfig::kActiveFileName;
}

}  // namespace

FirebaseRemoteConfig::FetchStatus FirebaseRemoteConfig::Fetch::status() const {
    std::lock_guard lock(mutex_);
    return status_;
}

FirebaseRemoteConfig::FetchStatus FirebaseRemoteConfig::Fetch::waitFor(
    std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    // The predicate is checked before sleeping, so a fetch that finished earlier returns at once.
    // On a timeout the status is still Pending.
    changed_.wait_for(lock, timeout, [this] { return status_ != FetchStatus::Pending; });
    return status_;
}

void FirebaseRemoteConfig::Fetch::finish(FetchStatus status) {
    {
        std::lock_guard lock(mutex_);
        status_ = status;
    }
    changed_.notify_all();
}

FirebaseRemoteConfig& FirebaseRemoteConfig::shared() {
    // Never deleted, so the detached fetch threads can go on using it while the process exits.
    static auto* config = new FirebaseRemoteConfig();
    return *config;
}

std::string FirebaseRemoteConfig::serverUrl() {
    std::string base = DeploymentSettings::get(DeploymentSettingsKey::ContentBaseUrl);
    if (!base.empty() && base.back() != '/') base += '/';
    return base + kServerPath;
}

void FirebaseRemoteConfig::initialize(FirebaseApp*) {
    const std::string path = activeFilePath();
    std::optional<std::map<std::string, std::string>> kept;
    if (auto text = engine::FileUtils::shared().tryReadText(path)) {
        kept = parseValues(*text);
        if (!kept)
            engine::Log::warning("remote config: %s is not a JSON object, ignored", path.c_str());
    }
    // The file is read before the lock is taken, so readers do not wait for the disk. With no
    // usable file the active map becomes empty and reads fall back to the defaults.
    std::lock_guard lock(mutex_);
    active_ = kept.value_or(std::map<std::string, std::string>{});
    fetched_.reset();
}

void FirebaseRemoteConfig::setDefaults(std::vector<std::pair<std::string, std::string>> defaults) {
    std::lock_guard lock(mutex_);
    defaults_.clear();
    for (auto& [key, value] : defaults) defaults_[std::move(key)] = std::move(value);
}

std::shared_ptr<const FirebaseRemoteConfig::Fetch> FirebaseRemoteConfig::fetch() {
    auto pending = std::make_shared<Fetch>();
    // The thread shares ownership of the Fetch, so the caller may drop its pointer before the
    // reply comes.
    std::thread([this, pending] {
        engine::HttpRequest request = engine::HttpRequest::get(serverUrl());
        request.connectTimeout = std::chrono::seconds(10);
        request.readTimeout = std::chrono::seconds(10);
        std::optional<std::map<std::string, std::string>> values;
        try {
            const engine::HttpResponse response = engine::HttpClient::shared().sendAndWait(request);
            if (response.succeeded) {
                values = parseValues(response.body);
                if (!values)
                    engine::Log::warning("remote config: %s: not a JSON object",
                                         response.url.c_str());
            }
        } catch (const std::exception& error) {
            // The HTTP client going away at exit abandons the reply; the fetch has then failed.
            engine::Log::warning("remote config: fetch abandoned: %s", error.what());
        }
        finishFetch(pending, std::move(values));
    }).detach();
    return pending;
}

void FirebaseRemoteConfig::finishFetch(const std::shared_ptr<Fetch>& fetch,
                                       std::optional<std::map<std::string, std::string>> values) {
    const bool succeeded = values.has_value();
    // The values are stored before the status changes, so whoever sees Succeeded can activate
    // them. A failed fetch leaves earlier fetched values in place.
    if (succeeded) {
        std::lock_guard lock(mutex_);
        fetched_ = std::move(values);
    }
    fetch->finish(succeeded ? FetchStatus::Succeeded : FetchStatus::Failed);
}

bool FirebaseRemoteConfig::activateFetched() {
    std::string text;
    {
        std::lock_guard lock(mutex_);
        if (!fetched_) return false;
        // The whole map is replaced: a key missing from the new values reads as its default again.
        active_ = std::move(*fetched_);
        // A moved-from optional still counts as filled; without the reset the next call would
        // activate it again.
        fetched_.reset();
        text = serialiseValues(active_);
    }
    engine::FileUtils::shared().writeText(activeFilePath(), text);
    return true;
}

std::string FirebaseRemoteConfig::getString(const std::string& key) const {
    std::lock_guard lock(mutex_);
    // An active value that is an empty string still hides the default.
    if (auto found = active_.find(key); found != active_.end()) return found->second;
    if (auto found = defaults_.find(key); found != defaults_.end()) return found->second;
    return {};
}

std::int64_t FirebaseRemoteConfig::getLong(const std::string& key) const {
    // Text such as "12.7" gives 12 and "true" gives 0; a number out of range is clamped to the
    // nearest 64-bit limit.
    return std::strtoll(getString(key).c_str(), nullptr, 10);
}
