/*
 * Sends attribution events and purchases to the Java class as static void calls, keeping nothing
 * on the C++ side.
 */
#include "online/Tenjin.h"

#include "platform/JavaBridge.h"

void Tenjin::sendEvent(std::string name, int value) {
    JavaBridge::callStaticVoidMethod(JavaBridge::appClass(JavaClassName), "sendEvent",
                                     "(Ljava/lang/String;I)V", std::move(name),
                                     static_cast<std::int32_t>(value));
}

void Tenjin::sendPurchase(std::string productName, std::string currencyCode, float unitPrice,
                          int quantity) {
    // The descriptor ends in FI: the price goes over as a 32-bit float and the quantity as a
    // 32-bit int, so widening unitPrice to double would need a D there.
    JavaBridge::callStaticVoidMethod(JavaBridge::appClass(JavaClassName), "sendPurchase",
                                     "(Ljava/lang/String;Ljava/lang/String;FI)V",
                                     std::move(productName), std::move(currencyCode), unitPrice,
                                     static_cast<std::int32_t>(quantity));
}
