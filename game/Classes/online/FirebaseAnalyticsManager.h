// Firebase Analytics reports: events with one integer parameter.
#pragma once

#include <string>

class FirebaseApp;

class FirebaseAnalyticsManager {
public:
    // With the Firebase app object created at launch (after the Remote Config set-up).
    static void setup(FirebaseApp* app);
    static void sendEvent(std::string name, std::string parameterName, int value);
};
