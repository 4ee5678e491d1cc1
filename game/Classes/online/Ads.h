// The advertising abstraction: one object per ad provider, each reaching its Java class through
// the Java bridge.
#pragma once

#include <atomic>
#include <functional>
#include <string>

namespace SDK {

namespace kAdType {
enum Type : int {
    AdMob = 0,
    // The maker's own full-screen advertisement.
    HouseAd = 1,
};
}  // namespace kAdType

// Every operation does nothing and every query answers false unless a provider overrides it, so
// a scene may ask any provider for anything. The second text of the init operations is a
// provider's extra parameter (the house advertisement's access key); providers that need none
// ignore it.
class Ads {
public:
    using MovieClosedCallback = std::function<void(bool rewarded)>;
    using MovieShowedCallback = std::function<void()>;

    virtual ~Ads() = default;

    virtual void initBanner(const std::string& unitId, const std::string& option = "");
    virtual void showBanner();
    virtual void hideBanner();
    virtual void setBannerTop();
    virtual void setBannerBottom();
    virtual void initInterstitial(const std::string& unitId, const std::string& option = "");
    virtual void showInterstitial();
    virtual void cancelInterstitial();
    virtual bool isInterstitialAvailable();
    virtual void initRectangle(const std::string& unitId, const std::string& option = "");
    virtual void showRectangle();
    virtual void hideRectangle();
    virtual void setRectangleBottomMargin(float margin);
    virtual void initMovieReward(const std::string& unitId, const std::string& option = "");
    virtual void loadMovieReward();
    virtual void showMovieReward();
    virtual bool isMovieAvailable();
    virtual void initMovieNaitve(const std::string& unitId, const std::string& option = "");
    virtual void loadMovieNative();
    virtual void showMovieNative();
    virtual void hideMovieNative();
    virtual bool isMovieNativeAvailable();
    virtual void setMovieClosedCallback(MovieClosedCallback callback);
    virtual void setMovieShowdedCallback(MovieShowedCallback callback);
    virtual bool getIsReward();
    virtual void setRewarded(bool rewarded);

    // For the native callbacks, which run the callbacks on the main thread. Main thread only.
    const MovieClosedCallback& movieClosedCallback() const { return movieClosedCallback_; }
    const MovieShowedCallback& movieShowedCallback() const { return movieShowedCallback_; }

protected:
    MovieClosedCallback movieClosedCallback_;
    MovieShowedCallback movieShowedCallback_;
    // Written by the Java side's thread while a movie plays, read on the main thread.
    std::atomic<bool> isReward_{false};
};

}  // namespace SDK
