// Small pieces the desktop plug-ins share: the address of a service below the backend host, form
// and query texts, and the JSON error object a plug-in hands over when a reply cannot be used.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace PlatformHttp {

// The setting's value when it is set; else the backend base address followed by `path`. Always
// ends in "/".
std::string serviceUrl(std::string_view settingKey, std::string_view path);
// Percent-encodes everything but letters, digits and "-._~".
std::string encode(std::string_view text);
// "a=1&b=x%20y" in key order.
std::string formText(const std::map<std::string, std::string>& pairs);
// {"message": text} with the text escaped as JSON requires.
std::string errorObject(std::string_view message);

}  // namespace PlatformHttp
