/*
 * Thin pass-through to FirebaseAnalytics; call setup with the app object before sending events.
 */
#include "online/FirebaseAnalyticsManager.h"

#include "platform/FirebaseApp.h"

void FirebaseAnalyticsManager::setup(FirebaseApp* app) {
    FirebaseAnalytics::initialize(app);
}

void FirebaseAnalyticsManager::sendEvent(std::string name, std::string parameterName, int value) {
    FirebaseAnalytics::logEvent(name, parameterName, value);
}
