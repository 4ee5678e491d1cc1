/*
 * Builds the texts the desktop plug-ins send and report: service addresses from the deployment
 * settings, form bodies and JSON error objects. formText encodes both halves of each pair, so a
 * '&' or '=' inside a value cannot split it.
 */
#include "platform/PlatformHttp.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdio>

#include "deployment/DeploymentSettings.h"

namespace PlatformHttp {

std::string serviceUrl(std::string_view settingKey, std::string_view path) {
    std::string url = DeploymentSettings::get(settingKey);
    if (url.empty()) {
        url = DeploymentSettings::get(DeploymentSettingsKey::BackendBaseUrl);
        // Without this slash the last part of the base address would run into the path.
        if (!url.empty() && url.back() != '/') url += '/';
        url += path;
    }
    if (!url.empty() && url.back() != '/') url += '/';
    return url;
}

std::string encode(std::string_view text) {
    std::string out;
    // Bytes are read unsigned: 0xC3 must print as "%C3", while a negative char would widen to
    // "FFFFFFC3". The four-byte buffer holds '%', two digits and the terminator.
    for (const unsigned char c : text) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            out += escaped;
        }
    }
    return out;
}

std::string formText(const std::map<std::string, std::string>& pairs) {
    std::string out;
    for (const auto& [key, value] : pairs) {
        if (!out.empty()) out += '&';
        out += encode(key) + "=" + encode(value);
    }
    return out;
}

std::string errorObject(std::string_view message) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("message");
    writer.String(message.data(), static_cast<rapidjson::SizeType>(message.size()));
    writer.EndObject();
    return buffer.GetString();
}

}  // namespace PlatformHttp
