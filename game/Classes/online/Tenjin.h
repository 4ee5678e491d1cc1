// Tenjin install-attribution reports, sent to the app's Java class Tenjin through the Java bridge.
#pragma once

#include <string>

class Tenjin {
public:
    static inline const std::string JavaClassName = "Tenjin";

    static void sendEvent(std::string name, int value);
    static void sendPurchase(std::string productName, std::string currencyCode, float unitPrice,
                             int quantity);
};
