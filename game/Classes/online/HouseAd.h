// The maker's own full-screen advertisement, shown by the app's Java class HouseAd.
#pragma once

#include "online/Ads.h"

namespace SDK {

class HouseAd : public Ads {
public:
    static inline const std::string JavaClassName = "HouseAd";

    // url: the house-advertisement service; key: its access key.
    void initInterstitial(const std::string& url, const std::string& key = "") override;
    void showInterstitial() override;
    void cancelInterstitial() override;
};

}  // namespace SDK
