/*
 * Records analytics calls as lines of JSON in a local file under the writable path.
 * registerJavaMethods binds a handler to each method in the table, and a call through JavaBridge
 * then reaches append, which writes the time, service, call and arguments as one object. readLines
 * gives the complete lines back as raw text. Appending and reading share one mutex, so neither
 * sees the other's work half done within this process.
 */
#include "platform/AnalyticsDelivery.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdio>
#include <mutex>

#include "engine/core/Clock.h"
#include "engine/io/FileUtils.h"
#include "engine/io/Log.h"

namespace {

std::mutex fileMutex;
// Read and written under fileMutex. It is not reset, so a lasting failure is logged once per run
// instead of once per event.
bool failureLogged = false;

struct JavaMethod {
    const char* className;
    const char* name;
    const char* signature;
};

// Registering and unregistering both walk this table with the same class, name and signature, so a
// method added here is covered by both. Each signature must agree with the arguments the caller
// passes; all of them return void.
constexpr JavaMethod kMethods[] = {
    {"GoogleAnalytics", "setup", "(Ljava/lang/String;)V"},
    {"GoogleAnalytics", "trackView", "(Ljava/lang/String;)V"},
    {"GoogleAnalytics", "trackEvent", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;I)V"},
    {"GoogleAnalytics", "customDimension", "(ILjava/lang/String;)V"},
    {"Tenjin", "sendEvent", "(Ljava/lang/String;I)V"},
    {"Tenjin", "sendPurchase", "(Ljava/lang/String;Ljava/lang/String;FI)V"},
};

void writeArgument(rapidjson::Writer<rapidjson::StringBuffer>& writer,
                   const JavaBridge::Argument& argument) {
    std::visit(
        [&](const auto& value) {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, bool>) {
                writer.Bool(value);
            } else if constexpr (std::is_same_v<T, std::int32_t>) {
                writer.Int(value);
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                writer.Int64(value);
            } else if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double>) {
                // A float is widened first, so 0.1f is written with the digits of its double
                // value, about 0.10000000149, not as 0.1.
                writer.Double(static_cast<double>(value));
            } else {
                // The remaining alternatives are strings, written by length so that an embedded
                // zero byte does not cut them short.
                writer.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
            }
        },
        argument);
}

}  // namespace

std::string AnalyticsDelivery::filePath() {
    return engine::FileUtils::shared().writablePath() + kFileName;
}

bool AnalyticsDelivery::append(std::string_view service, std::string_view call,
                               const std::vector<JavaBridge::Argument>& arguments) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("time");
    writer.Int64(engine::Clock::time());
    writer.Key("service");
    writer.String(service.data(), static_cast<rapidjson::SizeType>(service.size()));
    writer.Key("call");
    writer.String(call.data(), static_cast<rapidjson::SizeType>(call.size()));
    writer.Key("args");
    writer.StartArray();
    for (const auto& argument : arguments) writeArgument(writer, argument);
    writer.EndArray();
    writer.EndObject();
    std::string line(buffer.GetString(), buffer.GetSize());
    // The writer escapes line breaks inside strings, so this is the sole raw newline in the record
    // and readLines can split on it.
    line += '\n';

    const std::string path = filePath();
    std::lock_guard lock(fileMutex);
    // One write of the whole line in append mode, so lines of a crashed run stay whole but the
    // last.
    std::FILE* file = std::fopen(path.c_str(), "ab");
    // The null test comes first in both conditions, so a failed open reaches neither fwrite nor
    // fclose. The file is closed even after a short write.
    const bool written = file && std::fwrite(line.data(), 1, line.size(), file) == line.size();
    // Buffered bytes may reach the disk only at the close, so a failure here counts as a failed
    // append.
    const bool closed = file && std::fclose(file) == 0;
    if (!(written && closed)) {
        if (!failureLogged) engine::Log::error("analytics: cannot append to %s", path.c_str());
        failureLogged = true;
        return false;
    }
    return true;
}

std::vector<std::string> AnalyticsDelivery::readLines() {
    std::lock_guard lock(fileMutex);
    const std::string text = engine::FileUtils::shared().readText(filePath());
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Text after the last newline is left out: "a\nb" gives just "a", which drops a record cut off
    // in mid-write. Empty text gives no lines.
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

void AnalyticsDelivery::registerJavaMethods() {
    for (const JavaMethod& method : kMethods) {
        const std::string service = method.className;
        const std::string call = method.name;
        // The handler holds its own copies of both names, as it runs long after this loop has
        // ended. Its empty result suits the void signatures, and the outcome of append does not
        // reach the caller.
        JavaBridge::registerStaticMethod(
            JavaBridge::appClass(method.className), method.name, method.signature,
            [service, call](const std::vector<JavaBridge::Argument>& arguments) {
                append(service, call, arguments);
                return JavaBridge::Result{};
            });
    }
}

void AnalyticsDelivery::unregisterJavaMethods() {
    for (const JavaMethod& method : kMethods) {
        JavaBridge::unregisterStaticMethod(JavaBridge::appClass(method.className), method.name,
                                           method.signature);
    }
}
