// Where analytics reports go on the desktop: one JSON line each in a file of the writable
// directory, so a play session's reports can be read back and tested.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/JavaBridge.h"

// A line is {"time": seconds, "service": "GoogleAnalytics" | "Tenjin" | "FirebaseAnalytics",
// "call": the method's name, "args": [its arguments in order]}, e.g.
//   {"time":1513752000,"service":"Tenjin","call":"sendEvent","args":["ステージ10クリア",1]}
// Lines are appended whole; a reader skips a last line cut short by a crash.
class AnalyticsDelivery {
public:
    static constexpr const char* kFileName = "analytics.jsonl";

    // Provides the desktop "Java" side of the GoogleAnalytics and Tenjin classes on the bridge:
    // setup, trackView, trackEvent, customDimension; sendEvent, sendPurchase. The application
    // calls it once at launch, before the first report.
    static void registerJavaMethods();
    static void unregisterJavaMethods();

    // Appends one report (thread-safe). False when the file cannot be written (logged once).
    static bool append(std::string_view service, std::string_view call,
                       const std::vector<JavaBridge::Argument>& arguments);

    // The writable directory + kFileName.
    static std::string filePath();
    // The complete lines of the file, in order (for tests and tools).
    static std::vector<std::string> readLines();
};
