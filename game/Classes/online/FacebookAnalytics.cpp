/*
 * Funnels the typed overloads into the two map forms, which hand over to the private delivery
 * operations. Those have empty bodies, so nothing is stored or sent.
 */
#include "online/FacebookAnalytics.h"

void FacebookAnalytics::setUserId(std::string) {}

// Wraps the pair in a one-entry map and so picks the map overload. A double argument fits int and
// float equally well and does not compile; write 1.5f.
void FacebookAnalytics::updateUserProperties(std::string name, int value) {
    updateUserProperties(engine::ValueMap{{std::move(name), engine::Value(value)}});
}

void FacebookAnalytics::updateUserProperties(std::string name, float value) {
    updateUserProperties(engine::ValueMap{{std::move(name), engine::Value(value)}});
}

void FacebookAnalytics::updateUserProperties(std::string name, std::string value) {
    updateUserProperties(engine::ValueMap{{std::move(name), engine::Value(std::move(value))}});
}

// Null becomes an empty text, since building a std::string from a null pointer is undefined. The
// explicit std::string then selects the overload above, not this one again.
void FacebookAnalytics::updateUserProperties(std::string name, const char* value) {
    updateUserProperties(std::move(name), std::string(value ? value : ""));
}

void FacebookAnalytics::updateUserProperties(const engine::ValueMap& properties) {
    _updateUserProperties(properties);
}

void FacebookAnalytics::sendEvent(std::string name, std::string parameterName, int value) {
    sendEvent(std::move(name), engine::ValueMap{{std::move(parameterName), engine::Value(value)}});
}

void FacebookAnalytics::sendEvent(std::string name, const engine::ValueMap& parameters) {
    _sendEvent(name, parameters);
}

// No Facebook analytics service is connected: the reports end here.
void FacebookAnalytics::_updateUserProperties(const engine::ValueMap&) {}

void FacebookAnalytics::_sendEvent(const std::string&, const engine::ValueMap&) {}
