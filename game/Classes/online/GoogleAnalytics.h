// Google Analytics reports: screen views, events and custom dimensions, sent to the app's Java
// class GoogleAnalytics through the Java bridge.
#pragma once

#include <string>

#include "engine/core/Singleton.h"

// Remembers the current screen so that a dialog covering it can report its own screen
// (pushTrackView) and, on closing, report the one underneath again (popTrackView).
// Main thread only. A Java side that is missing makes every report a no-op.
class GoogleAnalytics : public Singleton<GoogleAnalytics> {
public:
    static inline const std::string JavaClassName = "GoogleAnalytics";

    static void setup(std::string trackingId);
    // Stores the name as the current screen and reports it.
    static void trackView(std::string name);
    // Reports the name without storing it.
    static void pushTrackView(std::string name);
    // Reports the stored screen again, if there is one.
    static void popTrackView();
    static void trackEvent(std::string category, std::string action, std::string label, int value);
    // index: a GACDIndex::Type (1 to 8).
    static void customDimension(int index, std::string value);

    // The stored current screen ("" before the first trackView).
    static std::string getCurrentScreenName();

private:
    friend class Singleton<GoogleAnalytics>;
    GoogleAnalytics() = default;
    static void send(std::string name);

    std::string currentScreenName_;
};
