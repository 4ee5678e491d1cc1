/*
 * Supplies the default behaviour that providers inherit: operations do nothing and availability
 * queries answer false. Only the two movie callbacks and the reward flag are real state, kept here
 * so that a provider need not store them itself.
 */
#include "online/Ads.h"

namespace SDK {

void Ads::initBanner(const std::string&, const std::string&) {}
void Ads::showBanner() {}
void Ads::hideBanner() {}
void Ads::setBannerTop() {}
void Ads::setBannerBottom() {}
void Ads::initInterstitial(const std::string&, const std::string&) {}
void Ads::showInterstitial() {}
void Ads::cancelInterstitial() {}
bool Ads::isInterstitialAvailable() {
    return false;
}
void Ads::initRectangle(const std::string&, const std::string&) {}
void Ads::showRectangle() {}
void Ads::hideRectangle() {}
void Ads::setRectangleBottomMargin(float) {}
void Ads::initMovieReward(const std::string&, const std::string&) {}
void Ads::loadMovieReward() {}
void Ads::showMovieReward() {}
bool Ads::isMovieAvailable() {
    return false;
}
void Ads::initMovieNaitve(const std::string&, const std::string&) {}
void Ads::loadMovieNative() {}
void Ads::showMovieNative() {}
void Ads::hideMovieNative() {}
bool Ads::isMovieNativeAvailable() {
    return false;
}

// Replaces any earlier callback; passing an empty function clears it, so whoever runs it has to
// test it first.
void Ads::setMovieClosedCallback(MovieClosedCallback callback) {
    movieClosedCallback_ = std::move(callback);
}

void Ads::setMovieShowdedCallback(MovieShowedCallback callback) {
    movieShowedCallback_ = std::move(callback);
}

// Reading does not reset the flag: a reward stays set until setRewarded(false) is called.
bool Ads::getIsReward() {
    return isReward_.load();
}
void Ads::setRewarded(bool rewarded) {
    isReward_.store(rewarded);
}

}  // namespace SDK
