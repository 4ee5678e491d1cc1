#include "online/AdMobNativeCallbacks.h"

#include "engine/core/Director.h"
#include "engine/core/Scheduler.h"
#include "online/Admob.h"
#include "online/AdsManager.h"
#include "platform/JavaBridge.h"

namespace SDK::AdMobNativeCallbacks {

namespace {

// Looked up when needed rather than captured, so a report that is still on its way when the
// providers are set up again finds the current one.
Ads* admob() {
    return AdsManager::getInstance()->getAds(kAdType::AdMob);
}

void postNotification(const std::string& name) {
    engine::Scheduler::runOnMainThread(
        [name] { engine::Director::shared().eventDispatcher().dispatchCustomEvent(name); });
}

JavaBridge::Method withoutArguments(void (*callback)()) {
    return [callback](const std::vector<JavaBridge::Argument>&) {
        callback();
        return JavaBridge::Result{};
    };
}

}  // namespace

void DidHideInterstitial() {
    postNotification(AdsManagerNotificationKey::DidHideInterstitial);
}

void DidLoadMovieReward() {
    postNotification(AdsManagerNotificationKey::DidLoadMovieReward);
}

void setRewarded(bool rewarded) {
    // The provider map is only changed by init on the main thread at launch; the flag itself is
    // atomic, so the Java side may set it while the main thread reads it.
    if (Ads* ads = admob()) ads->setRewarded(rewarded);
}

void OnMovieRewardClosed() {
    Ads* ads = admob();
    if (!ads) return;
    const bool rewarded = ads->getIsReward();
    // Whether a callback is set is asked on the main thread too: scenes set it there.
    engine::Scheduler::runOnMainThread([rewarded] {
        Ads* current = admob();
        if (current && current->movieClosedCallback()) {
            const auto callback = current->movieClosedCallback();
            callback(rewarded);
        }
    });
}

void OnMovieRewardShowed() {
    engine::Scheduler::runOnMainThread([] {
        Ads* current = admob();
        if (current && current->movieShowedCallback()) {
            const auto callback = current->movieShowedCallback();
            callback();
        }
    });
}

void registerNatives() {
    const std::string javaClass = JavaBridge::appClass(Admob::JavaClassName);
    JavaBridge::registerStaticMethod(javaClass, "DidHideInterstitial", "()V",
                                     withoutArguments(&DidHideInterstitial));
    JavaBridge::registerStaticMethod(javaClass, "DidLoadMovieReward", "()V",
                                     withoutArguments(&DidLoadMovieReward));
    JavaBridge::registerStaticMethod(javaClass, "OnMovieRewardClosed", "()V",
                                     withoutArguments(&OnMovieRewardClosed));
    JavaBridge::registerStaticMethod(javaClass, "OnMovieRewardShowed", "()V",
                                     withoutArguments(&OnMovieRewardShowed));
    JavaBridge::registerStaticMethod(javaClass, "setRewarded", "(Z)V",
                                     [](const std::vector<JavaBridge::Argument>& arguments) {
                                         // The bridge has checked the arguments against the
                                         // signature.
                                         setRewarded(std::get<bool>(arguments.at(0)));
                                         return JavaBridge::Result{};
                                     });
}

void unregisterNatives() {
    const std::string javaClass = JavaBridge::appClass(Admob::JavaClassName);
    for (const char* name : {"DidHideInterstitial", "DidLoadMovieReward", "OnMovieRewardClosed",
                             "OnMovieRewardShowed"})
        JavaBridge::unregisterStaticMethod(javaClass, name, "()V");
    JavaBridge::unregisterStaticMethod(javaClass, "setRewarded", "(Z)V");
}

}  // namespace SDK::AdMobNativeCallbacks
