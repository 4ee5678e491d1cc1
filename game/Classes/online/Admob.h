// Google's AdMob, shown by the app's Java class AdMob.
#pragma once

#include "online/Ads.h"

namespace SDK {

// Banner, interstitial, rectangle and rewarded movie; each operation calls the Java static
// method of the same name. Without the Java side a call does nothing and a query answers false.
class Admob : public Ads {
public:
    static inline const std::string JavaClassName = "AdMob";

    void initBanner(const std::string& unitId, const std::string& option = "") override;
    void showBanner() override;
    void hideBanner() override;
    void setBannerTop() override;
    void setBannerBottom() override;
    void initInterstitial(const std::string& unitId, const std::string& option = "") override;
    void showInterstitial() override;
    bool isInterstitialAvailable() override;
    void initRectangle(const std::string& unitId, const std::string& option = "") override;
    void showRectangle() override;
    void hideRectangle() override;
    void setRectangleBottomMargin(float margin) override;
    void initMovieReward(const std::string& unitId, const std::string& option = "") override;
    void loadMovieReward() override;
    void showMovieReward() override;
    bool isMovieAvailable() override;
};

}  // namespace SDK
