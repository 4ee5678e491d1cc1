/*
 * Stores the reminder switches and the pending bonus, and exchanges push data with the Java side
 * in both directions. When Java calls doSetPushData, the bound callback moves to the main thread,
 * where the reminder list is built from the player's current state and handed over one by one. A
 * bonus arrives as text, is stored unchecked and is parsed only when getPushBonus is asked for it.
 * registerNatives has to run before Java's calls can reach this code.
 */
#include "online/PushManager.h"

#include <rapidjson/document.h>

#include <cstdio>

#include "Utils/UtilLocalize.h"
#include "data/ExtensionUserDefault.h"
#include "data/UserDataManager.h"
#include "engine/core/JsonReader.h"
#include "engine/core/Scheduler.h"
#include "online/NativeLauncher.h"
#include "platform/JavaBridge.h"

namespace {

// Method names and JNI signatures must match the Java declarations exactly. Binding and unbinding
// share these constants so that both address the same method.
const char* kDoSetPushData = "doSetPushData";
const char* kDoSetPushDataSignature = "()V";
const char* kSavePushBonusString = "savePushBonusString";
const char* kSavePushBonusStringSignature = "(Ljava/lang/String;)V";

std::string javaClass() {
    return JavaBridge::appClass(NativeLauncher::JavaClassName);
}

}  // namespace

std::string PushManager::getEnableKey(int type) {
    // The prefix takes 12 characters, an int at most 11 and the terminator 1, so 24 of the 32
    // bytes are the most ever used.
    char key[32];
    std::snprintf(key, sizeof key, "push_enable_%d", type);
    return key;
}

bool PushManager::getEnable(int type) {
    return ExtensionUserDefault::getInstance()->getBoolForKey(getEnableKey(type), true);
}

void PushManager::setEnable(int type, bool on) {
    ExtensionUserDefault::getInstance()->setBoolForKey(getEnableKey(type), on);
}

std::string PushManager::getTitle(int type) {
    switch (type) {
        case HeartMax:
            return UtilLocalize::getString("push_title_heart_max");
        case MapScratch:
            return UtilLocalize::getString("push_title_map_scratch");
        default:
            return "";
    }
}

std::string PushManager::getText(int type) {
    switch (type) {
        case HeartMax:
            return UtilLocalize::getString("push_text_heart_max");
        case MapScratch:
            return UtilLocalize::getString("push_text_map_scratch");
        default:
            return "";
    }
}

void PushManager::savePushBonusString(const std::string& text) {
    ExtensionUserDefault::getInstance()->setStringForKey(KeyPushBonus, text);
}

void PushManager::deletePushBonusString() {
    ExtensionUserDefault::getInstance()->deleteValueForKey(KeyPushBonus);
}

// Reading does not consume the bonus: it is returned again until deletePushBonusString is called.
// For example, {"key":"gift","value":3} gives "gift" and 3, while a value of 3.5 or "3" gives the
// empty record.
PushBonusData PushManager::getPushBonus() {
    const std::string text = ExtensionUserDefault::getInstance()->getStringForKey(KeyPushBonus);
    if (text.empty()) return {};
    rapidjson::Document document;
    // The object check must come before FindMember, which rapidjson allows only on objects.
    if (!engine::json::parse(document, text) || !document.IsObject()) return {};
    const auto key = document.FindMember("key");
    const auto value = document.FindMember("value");
    if (key == document.MemberEnd() || !key->value.IsString()) return {};
    // Only a value that fits the record's int; a fraction or a huge number is no bonus.
    if (value == document.MemberEnd() || !value->value.IsInt()) return {};
    // Passing the length keeps a key that contains a null character whole.
    return {std::string(key->value.GetString(), key->value.GetStringLength()),
            value->value.GetInt()};
}

bool PushManager::alreadyShowPromoteModal() {
    return UserDataManager::getInstance()->already(UserDataManagerAlreadyKey::ShowPromotePushModal);
}

void PushManager::setAlreadyShowPromoteModal() {
    UserDataManager::getInstance()->setAlready(UserDataManagerAlreadyKey::ShowPromotePushModal);
}

bool PushManager::alreadyOsPromoteModal() {
    return UserDataManager::getInstance()->already(UserDataManagerAlreadyKey::ShowOsPushModal);
}

void PushManager::setAlreadyOsPromoteModal() {
    UserDataManager::getInstance()->setAlready(UserDataManagerAlreadyKey::ShowOsPushModal);
}

std::vector<PushData> PushManager::getPushDatas() {
    std::vector<PushData> list;
    auto* user = UserDataManager::getInstance();
    if (getEnable(HeartMax)) {
        const int second = user->getRestRecoveryMaxHeartSecond();
        // Zero or less means there is no wait left to announce, so the reminder is left out.
        if (second > 0) list.push_back({HeartMax, getText(HeartMax), second});
    }
    if (getEnable(MapScratch)) {
        const int second = user->getRestRecoveryMapScratchSecond();
        if (second > 0) list.push_back({MapScratch, getText(MapScratch), second});
    }
    // The fixed reminders have no switch and are added every time, so the list holds two to four
    // entries.
    list.push_back({0, UtilLocalize::getString(KeyTextOneDay), kOneDaySecond});
    list.push_back({0, UtilLocalize::getString(KeyTextThreeDays), kThreeDaysSecond});
    return list;
}

void PushManager::doSetPushData_android() {
    // The number is the position in the list, not the push type: with HeartMax left out,
    // MapScratch becomes 1 and the one-day reminder 2.
    int id = 0;
    for (const PushData& data : getPushDatas())
        NativeLauncher::addPushData(++id, data.second, data.text);
}

void PushManager::registerNatives() {
    JavaBridge::registerStaticMethod(
        javaClass(), kDoSetPushData, kDoSetPushDataSignature,
        [](const std::vector<JavaBridge::Argument>&) {
            // Building the list reads player data, so it must not happen on the calling Java
            // thread. The callback returns without waiting for it.
            engine::Scheduler::runOnMainThread([] { doSetPushData_android(); });
            return JavaBridge::Result{};
        });
    JavaBridge::registerStaticMethod(
        javaClass(), kSavePushBonusString, kSavePushBonusStringSignature,
        [](const std::vector<JavaBridge::Argument>& arguments) {
            // A missing argument or one that is not a string gives a null pointer, and the call is
            // then ignored.
            const auto* text =
                arguments.empty() ? nullptr : std::get_if<std::string>(&arguments.front());
            // The text is captured by value because the arguments may be gone by the time the main
            // thread runs the work.
            if (text)
                engine::Scheduler::runOnMainThread([copy = *text] { savePushBonusString(copy); });
            return JavaBridge::Result{};
        });
}

void PushManager::unregisterNatives() {
    JavaBridge::unregisterStaticMethod(javaClass(), kDoSetPushData, kDoSetPushDataSignature);
    JavaBridge::unregisterStaticMethod(javaClass(), kSavePushBonusString,
                                       kSavePushBonusStringSignature);
}
