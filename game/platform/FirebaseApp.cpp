/*
 * Gates analytics events behind one process-wide flag: logEvent appends a record only between
 * initialize and terminate.
 */
#include "platform/FirebaseApp.h"

#include <atomic>

#include "platform/AnalyticsDelivery.h"

namespace {
// Atomic, so threads can test and change it without a lock.
std::atomic<bool> analyticsInitialized{false};
}  // namespace

FirebaseApp* FirebaseApp::create() {
    static auto* app = new FirebaseApp();
    return app;
}

void FirebaseAnalytics::initialize(FirebaseApp* app) {
    // A null app leaves the flag as it was.
    if (app) analyticsInitialized = true;
}

bool FirebaseAnalytics::isInitialized() {
    return analyticsInitialized;
}

void FirebaseAnalytics::logEvent(const std::string& name, const std::string& parameterName,
                                 std::int64_t value) {
    if (!analyticsInitialized) return;
    AnalyticsDelivery::append("FirebaseAnalytics", "logEvent", {name, parameterName, value});
}

void FirebaseAnalytics::terminate() {
    analyticsInitialized = false;
}
