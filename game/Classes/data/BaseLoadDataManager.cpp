/*
 * Downloads a JSON table, checks it and stores the reply unchanged in the writable directory, from
 * where later reads take it. The two halves meet only in the cache file: _load writes it when a
 * reply arrives, and readRows opens and parses it anew at each call. The MasterDataField readers
 * then take single values from a parsed row. A failed download therefore leaves readRows with the
 * table of an earlier success, if there is one.
 */
#include "data/BaseLoadDataManager.h"

#include <chrono>
#include <cstdio>

#include "deployment/DeploymentSettings.h"
#include "engine/core/Clock.h"
#include "engine/core/JsonReader.h"
#include "engine/io/FileUtils.h"
#include "engine/io/HttpClient.h"
#include "engine/io/Log.h"

void BaseLoadDataManager::load(Callback, Callback) {}

std::string BaseLoadDataManager::getContentUrl(const std::string& directory,
                                               const std::string& fileName) {
    // Trailing slashes are dropped, so a base with or without them gives exactly one slash before
    // "pomvale".
    std::string base = DeploymentSettings::get(DeploymentSettingsKey::ContentBaseUrl);
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base + "/pomvale/" + directory + "/" + fileName;
}

void BaseLoadDataManager::_load(std::string directory, std::string fileName, std::string cacheName,
                                Callback onSuccess, Callback onFailure) {
    char query[32];
    // The time changes the address from one second to the next, so an HTTP cache on the way has no
    // stored reply for it. The text fits: 9 characters, at most 20 for a 64-bit number, and the
    // closing null.
    std::snprintf(query, sizeof query, "?nocache=%ld", static_cast<long>(engine::Clock::time()));
    engine::HttpRequest request =
        engine::HttpRequest::get(getContentUrl(directory, fileName) + query);
    request.connectTimeout = std::chrono::seconds(30);
    request.readTimeout = std::chrono::seconds(30);
    request.useCookies = true;

    const std::string cachePath = getFileFullPath(cacheName);
    // The reply comes later, so the lambda owns the path and both callbacks and does not hold the
    // manager itself.
    engine::HttpClient::shared().send(
        std::move(request), [cachePath, onSuccess = std::move(onSuccess),
                             onFailure = std::move(onFailure)](engine::HttpResponse response) {
            auto fail = [&] {
                if (onFailure) onFailure();
            };
            if (!response.succeeded) return fail();
            rapidjson::Document document;
            if (!engine::json::parse(document, response.body)) {
                engine::Log::error("parse error!!");
                return fail();
            }
            // IsObject must come first, since rapidjson allows member look-ups only on objects.
            // The document serves just for these checks; the raw body is what gets stored.
            if (!document.IsObject() || !document.HasMember("data")) {
                engine::Log::error("data error!!");
                return fail();
            }
            // A cache that could not be written would leave the old table in force while the
            // loading screen goes on as if the new one were in place.
            if (!engine::FileUtils::shared().writeText(cachePath, response.body)) return fail();
            if (onSuccess) onSuccess();
        });
}

std::string BaseLoadDataManager::getFileFullPath(std::string name) {
    return engine::FileUtils::shared().writablePath() + name;
}

std::string BaseLoadDataManager::getStringFromFile(std::string path) {
    return engine::FileUtils::shared().readText(path);
}

// The rows stay inside `document`, so the caller must keep it alive while using them. A missing
// file and an empty one both end at the empty text.
bool BaseLoadDataManager::readRows(const std::string& cacheName, rapidjson::Document& document) {
    const std::string text = getStringFromFile(getFileFullPath(cacheName));
    if (text.empty()) return false;
    if (!engine::json::parse(document, text) || !document.IsObject()) return false;
    const auto data = document.FindMember("data");
    return data != document.MemberEnd() && data->value.IsArray();
}

namespace MasterDataField {

namespace {
const rapidjson::Value* find(const rapidjson::Value& row, const char* name) {
    // An array may hold rows that are not objects, and FindMember must not be called on those;
    // null makes each reader use its fallback.
    if (!row.IsObject()) return nullptr;
    const auto member = row.FindMember(name);
    return member == row.MemberEnd() ? nullptr : &member->value;
}
}  // namespace

int getInt(const rapidjson::Value& row, const char* name, int fallback) {
    const auto* value = find(row, name);
    // IsInt takes only whole numbers that fit an int: 5 is read, while 5.0, "5" and 3000000000
    // give the fallback.
    return value && value->IsInt() ? value->GetInt() : fallback;
}

// Tells a stored number from a fallback of the same value, which getInt alone cannot.
bool hasInt(const rapidjson::Value& row, const char* name) {
    const auto* value = find(row, name);
    return value && value->IsInt();
}

float getFloat(const rapidjson::Value& row, const char* name, float fallback) {
    const auto* value = find(row, name);
    // IsNumber also accepts whole numbers, so a row with 2 reads as 2.0.
    return value && value->IsNumber() ? static_cast<float>(value->GetDouble()) : fallback;
}

std::string getString(const rapidjson::Value& row, const char* name, const std::string& fallback) {
    const auto* value = find(row, name);
    return value && value->IsString() ? std::string(value->GetString(), value->GetStringLength())
                                      : fallback;
}

}  // namespace MasterDataField
