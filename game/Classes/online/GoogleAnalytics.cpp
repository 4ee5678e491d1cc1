/*
 * Passes screen views, events and custom dimensions on to one Java class as static void calls, so
 * no result comes back to the caller. The only state held here is the singleton's current screen
 * name: trackView writes it, pushTrackView leaves it alone and popTrackView sends it again.
 */
#include "online/GoogleAnalytics.h"

#include "platform/JavaBridge.h"

namespace {

std::string javaClass() {
    return JavaBridge::appClass(GoogleAnalytics::JavaClassName);
}

}  // namespace

void GoogleAnalytics::setup(std::string trackingId) {
    JavaBridge::callStaticVoidMethod(javaClass(), "setup", "(Ljava/lang/String;)V",
                                     std::move(trackingId));
}

void GoogleAnalytics::trackView(std::string name) {
    // Copied before the next line moves name away; in the other order a moved-from string would be
    // stored.
    getInstance()->currentScreenName_ = name;
    send(std::move(name));
}

void GoogleAnalytics::pushTrackView(std::string name) {
    send(std::move(name));
}

void GoogleAnalytics::popTrackView() {
    const std::string& current = getInstance()->currentScreenName_;
    // One name is kept, not a stack: trackView A, pushTrackView B, pushTrackView C, then
    // popTrackView sends A, not B.
    if (!current.empty()) send(current);
}

void GoogleAnalytics::send(std::string name) {
    JavaBridge::callStaticVoidMethod(javaClass(), "trackView", "(Ljava/lang/String;)V",
                                     std::move(name));
}

void GoogleAnalytics::trackEvent(std::string category, std::string action, std::string label,
                                 int value) {
    JavaBridge::callStaticVoidMethod(
        javaClass(), "trackEvent", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;I)V",
        std::move(category), std::move(action), std::move(label), static_cast<std::int32_t>(value));
}

void GoogleAnalytics::customDimension(int index, std::string value) {
    JavaBridge::callStaticVoidMethod(javaClass(), "customDimension", "(ILjava/lang/String;)V",
                                     static_cast<std::int32_t>(index), std::move(value));
}

std::string GoogleAnalytics::getCurrentScreenName() {
    return getInstance()->currentScreenName_;
}
