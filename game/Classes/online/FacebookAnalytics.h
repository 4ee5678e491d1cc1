// The Facebook analytics façade: user properties and events are assembled here and dropped, as no
// Facebook analytics service is connected. Keeping the calls in place means connecting one later
// touches only the two delivery operations.
#pragma once

#include <string>

#include "engine/io/Value.h"

// Safe to call from any thread (the remote settings worker sets properties).
class FacebookAnalytics {
public:
    static void setUserId(std::string userId);

    static void updateUserProperties(std::string name, int value);
    static void updateUserProperties(std::string name, float value);
    static void updateUserProperties(std::string name, std::string value);
    static void updateUserProperties(std::string name, const char* value);
    static void updateUserProperties(const engine::ValueMap& properties);

    static void sendEvent(std::string name, std::string parameterName, int value);
    static void sendEvent(std::string name, const engine::ValueMap& parameters);

private:
    static void _updateUserProperties(const engine::ValueMap& properties);
    static void _sendEvent(const std::string& name, const engine::ValueMap& parameters);
};
