/*
 * Builds the two ad providers at launch, sets each up from the deployment settings and keeps them
 * in a map by type. Callers borrow raw pointers through getAds while the map keeps ownership.
 * Running init again destroys the earlier providers, so a borrowed pointer must not be held across
 * it.
 */
#include "online/AdsManager.h"

#include "deployment/DeploymentSettings.h"
#include "online/AdMobNativeCallbacks.h"
#include "online/Admob.h"
#include "online/HouseAd.h"

namespace SDK {

void AdsManager::init() {
    AdMobNativeCallbacks::registerNatives();

    auto admob = std::make_unique<Admob>();
    admob->initBanner(DeploymentSettings::get(DeploymentSettingsKey::AdMobBannerUnitId));
    admob->initInterstitial(
        DeploymentSettings::get(DeploymentSettingsKey::AdMobInterstitialUnitId));
    admob->initMovieReward(DeploymentSettings::get(DeploymentSettingsKey::AdMobMovieRewardUnitId));
    admob->setBannerBottom();
    // The assignment returns the map's own unique_ptr, so stored stays usable after admob is moved
    // from.
    Ads* stored = (ads_[kAdType::AdMob] = std::move(admob)).get();
    stored->hideBanner();

    auto houseAd = std::make_unique<HouseAd>();
    houseAd->initInterstitial(DeploymentSettings::get(DeploymentSettingsKey::HouseAdUrl),
                              DeploymentSettings::get(DeploymentSettingsKey::HouseAdAccessKey));
    ads_[kAdType::HouseAd] = std::move(houseAd);
}

Ads* AdsManager::getAds(kAdType::Type type) {
    const auto found = ads_.find(type);
    return found == ads_.end() ? nullptr : found->second.get();
}

}  // namespace SDK
