// Our stand-in for the Firebase app object and its Analytics service.
#pragma once

#include <cstdint>
#include <string>

// The application creates one at launch and hands it to the Remote Config and Analytics set-ups.
// It carries nothing on the desktop; it exists so those set-ups keep their shape.
class FirebaseApp {
public:
    static FirebaseApp* create();
};

// Firebase Analytics: events with one integer parameter, delivered as lines of the analytics file
// (service "FirebaseAnalytics", call "logEvent", args [name, parameter, value]). Events logged
// before initialize() are dropped, as the SDK drops them.
class FirebaseAnalytics {
public:
    static void initialize(FirebaseApp* app);
    static bool isInitialized();
    static void logEvent(const std::string& name, const std::string& parameterName,
                         std::int64_t value);
    // Back to the state before initialize() (tests).
    static void terminate();
};
