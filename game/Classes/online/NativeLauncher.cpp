/*
 * Wraps static methods of the Java class AppActivity in C++ calls. The Java names carry the suffix
 * _NativeLauncher, and each descriptor has to match the arguments in type and order. Only
 * createUUID brings a value back; the other bridge calls are void.
 */
#include "online/NativeLauncher.h"

#include <cstdint>

#include "platform/JavaBridge.h"

namespace {

std::string javaClass() {
    return JavaBridge::appClass(NativeLauncher::JavaClassName);
}

}  // namespace

void NativeLauncher::launchBrowser(const std::string& url) {
    JavaBridge::callStaticVoidMethod(javaClass(), "launchBrowser_NativeLauncher",
                                     "(Ljava/lang/String;)V", url);
}

std::string NativeLauncher::createUUID() {
    const auto result = JavaBridge::callStaticMethod(javaClass(), "createUUID_NativeLauncher",
                                                     "()Ljava/lang/String;", {});
    // The result may be missing or hold another type; get_if gives null for a wrong type, so both
    // cases end in the empty string below.
    const std::string* uuid = result ? std::get_if<std::string>(&*result) : nullptr;
    return uuid ? *uuid : std::string();
}

void NativeLauncher::sendAdBrixPurchase(const std::string& orderId, const std::string& productId,
                                        const std::string& productName, double amount1,
                                        double amount2, int quantity, const std::string& category) {
    // The descriptor reads three strings, two doubles (DD), an int (I) and a string; swapping the
    // two amounts would still match it, so their order matters.
    JavaBridge::callStaticVoidMethod(
        javaClass(), "sendAdBrixPurchase_NativeLauncher",
        "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;DDILjava/lang/String;)V", orderId,
        productId, productName, amount1, amount2, static_cast<std::int32_t>(quantity), category);
}

void NativeLauncher::addPushData(int id, int seconds, const std::string& text) {
    JavaBridge::callStaticVoidMethod(javaClass(), "addPushData_NativeLauncher",
                                     "(IILjava/lang/String;)V", static_cast<std::int32_t>(id),
                                     static_cast<std::int32_t>(seconds), text);
}

void NativeLauncher::registPushNotification() {}

void NativeLauncher::changeIcon() {}
