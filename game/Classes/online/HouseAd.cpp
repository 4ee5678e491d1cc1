/*
 * Passes the interstitial operations straight through to static void methods of the same names on
 * the Java class, and keeps no state of its own.
 */
#include "online/HouseAd.h"

#include "platform/JavaBridge.h"

namespace SDK {

void HouseAd::initInterstitial(const std::string& url, const std::string& key) {
    // The descriptor names two strings, so key is passed even when the caller left it empty.
    JavaBridge::callStaticVoidMethod(JavaBridge::appClass(JavaClassName), "initInterstitial",
                                     "(Ljava/lang/String;Ljava/lang/String;)V", url, key);
}

void HouseAd::showInterstitial() {
    JavaBridge::callStaticVoidMethod(JavaBridge::appClass(JavaClassName), "showInterstitial",
                                     "()V");
}

void HouseAd::cancelInterstitial() {
    JavaBridge::callStaticVoidMethod(JavaBridge::appClass(JavaClassName), "cancelInterstitial",
                                     "()V");
}

}  // namespace SDK
