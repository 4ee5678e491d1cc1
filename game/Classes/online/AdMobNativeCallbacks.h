// The native methods of the app's Java class AdMob: how the Java side reports back.
#pragma once

namespace SDK {

// The Java side may call these on any of its threads. Each takes effect on the main thread: the
// notifications are posted there and the movie callbacks run there. The reward flag is stored at
// once and read when the closed report arrives, so a close always carries the reward earned
// during the movie that closed.
namespace AdMobNativeCallbacks {

// Posts AdsManagerNotificationKey::DidHideInterstitial.
void DidHideInterstitial();
// Posts AdsManagerNotificationKey::DidLoadMovieReward.
void DidLoadMovieReward();
// Sets the AdMob provider's reward flag.
void setRewarded(bool rewarded);
// Passes the reward flag to the AdMob provider's movie-closed callback, if it has one.
void OnMovieRewardClosed();
// Calls the AdMob provider's movie-showed callback, if it has one.
void OnMovieRewardShowed();

// Binds the five as native methods of the class AdMob on the Java bridge (as the app's native
// library does when Java loads it): "DidHideInterstitial" "()V", "DidLoadMovieReward" "()V",
// "setRewarded" "(Z)V", "OnMovieRewardClosed" "()V", "OnMovieRewardShowed" "()V".
void registerNatives();
void unregisterNatives();

}  // namespace AdMobNativeCallbacks

}  // namespace SDK
