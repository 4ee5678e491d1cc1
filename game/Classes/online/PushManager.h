// Local push reminders: which ones are handed to the Java side, with which texts and delays, and
// the player's switches for them.
#pragma once

#include <string>
#include <vector>

// One reminder for the Java side to schedule.
struct PushData {
    int type = 0;  // a PushManager::PushType, or 0 for the fixed reminders
    std::string text;
    int second = 0;  // from now
};

// A bonus the Java side handed over with a notification the player opened.
struct PushBonusData {
    std::string key;
    int value = 0;
};

// Static operations only. Every value lives in the encrypted player document. Main thread only.
class PushManager {
public:
    enum PushType {
        HeartMax = 1,    // the lives are full again
        MapScratch = 2,  // the map scratch card can be used again
    };

    // "push_enable_%d" with the push type.
    static std::string getEnableKey(int type);
    static inline const std::string KeyPushBonus = "push_notification_bonus";
    // The fixed reminders: a day and three days after the app was last left.
    static inline const std::string KeyTextOneDay = "push_text_0";
    static inline const std::string KeyTextThreeDays = "push_text_1";
    static constexpr int kOneDaySecond = 86400;
    static constexpr int kThreeDaysSecond = 259200;

    // On until the player switches the type off.
    static bool getEnable(int type);
    static void setEnable(int type, bool on);

    // The settings list's title and the notification's text of the type; "" for unknown types.
    static std::string getTitle(int type);
    static std::string getText(int type);

    static void savePushBonusString(const std::string& text);
    static void deletePushBonusString();
    // The empty record unless the stored text is a JSON object with a string "key" and an
    // integer "value".
    static PushBonusData getPushBonus();

    static bool alreadyShowPromoteModal();
    static void setAlreadyShowPromoteModal();
    static bool alreadyOsPromoteModal();
    static void setAlreadyOsPromoteModal();

    // The reminders to schedule now, in order: full lives and the map scratch card (each when
    // switched on and still ahead), then the one-day and three-day reminders.
    static std::vector<PushData> getPushDatas();
    // Hands every reminder of getPushDatas() to the Java side, numbered 1, 2, ... in list order.
    static void doSetPushData_android();

    // The native methods of the Java class AppActivity, bound on the Java bridge as the app's
    // native library does when Java loads it: "doSetPushData" "()V" (runs doSetPushData_android)
    // and "savePushBonusString" "(Ljava/lang/String;)V". The Java side may call them on any of its
    // threads; both take effect on the main thread.
    static void registerNatives();
    static void unregisterNatives();
};
