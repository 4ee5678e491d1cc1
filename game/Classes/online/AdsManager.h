// Owns the ad providers, one per SDK::kAdType.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "engine/core/Singleton.h"
#include "online/Ads.h"

namespace SDK {

// Posted on the main thread when the Java side reports them (no data).
class AdsManagerNotificationKey {
public:
    static inline const std::string DidHideInterstitial = "did_hide_interstitial";
    static inline const std::string DidLoadMovieReward = "did_load_movie_reward";
};

// Main thread only.
class AdsManager : public Singleton<AdsManager> {
public:
    // Once at launch: prepares AdMob (banner at the bottom, hidden; interstitial; rewarded movie)
    // and the house advertisement with the deployment's unit ids, service address and key, and
    // binds the native callbacks of the Java class AdMob. Calling it again starts afresh.
    void init();
    // The provider of that type, or nullptr (before init).
    Ads* getAds(kAdType::Type type);

private:
    friend class Singleton<AdsManager>;
    AdsManager() = default;

    std::map<kAdType::Type, std::unique_ptr<Ads>> ads_;
};

}  // namespace SDK
