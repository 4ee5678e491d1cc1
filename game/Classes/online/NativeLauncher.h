// Other services of the app's Java side, reached through static methods of its class
// AppActivity: the system browser, an install identifier, purchase tracking and local push data.
#pragma once

#include <string>

// Main thread. Without the Java side every call does nothing and createUUID answers "".
class NativeLauncher {
public:
    static inline const std::string JavaClassName = "AppActivity";

    // "launchBrowser_NativeLauncher" "(Ljava/lang/String;)V"
    static void launchBrowser(const std::string& url);
    // "createUUID_NativeLauncher" "()Ljava/lang/String;"
    static std::string createUUID();
    // "sendAdBrixPurchase_NativeLauncher"
    // "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;DDILjava/lang/String;)V"
    static void sendAdBrixPurchase(const std::string& orderId, const std::string& productId,
                                   const std::string& productName, double amount1, double amount2,
                                   int quantity, const std::string& category);
    // "addPushData_NativeLauncher" "(IILjava/lang/String;)V": one local reminder, `seconds` from
    // now.
    static void addPushData(int id, int seconds, const std::string& text);
    // Neither has anything to do on this platform.
    static void registPushNotification();
    static void changeIcon();
};
