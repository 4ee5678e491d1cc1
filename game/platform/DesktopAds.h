// The desktop "Java side" of the app's classes AdMob and HouseAd: a simulated ad provider, so
// that every advertising flow can be played and tested without an ad network.
#pragma once

#include <string>

// Like the real SDKs, the simulation loads on a thread of its own (the "Java" thread), shows its
// advertisements as cards in the game window (DesktopSheets) and reports back through the native
// methods of the class AdMob on the bridge:
//   - interstitial: loaded loadSeconds after initInterstitial (and after each close); shown by
//     showInterstitial when loaded, as a card the player can close after closeAfterSeconds;
//     the close reports DidHideInterstitial;
//   - rewarded movie: loaded loadSeconds after initMovieReward or loadMovieReward, reported
//     with DidLoadMovieReward; showMovieReward clears the reward (setRewarded(false)), reports
//     OnMovieRewardShowed and plays a "video" of videoSeconds with a progress bar; at its end
//     setRewarded(true). The player may close it at any time: OnMovieRewardClosed, with the
//     reward only when the video had reached its end; then the next movie starts loading;
//   - with no window to show a card in, an advertisement closes at once, without a reward;
//   - banner and rectangle: shown and hidden at once (a banner shows as soon as it is set up);
//     the game never shows them, so they are kept as state only;
//   - house advertisement: showInterstitial fetches the house-advertisement list from the
//     service address given to initInterstitial (bonbon-server serves it as a content file),
//     sending the access key as the "X-House-Ad-Key" header; a list that arrives is shown for
//     videoSeconds; cancelInterstitial drops a fetch in progress or closes the one shown.
class DesktopAds {
public:
    struct Timing {
        double loadSeconds = 1.0;
        double videoSeconds = 10.0;
        double closeAfterSeconds = 3.0;
    };

    // What the simulated player sees (the key is never part of it).
    struct State {
        std::string bannerUnitId;
        bool bannerShown = false;
        bool bannerTop = false;
        std::string rectangleUnitId;
        bool rectangleShown = false;
        float rectangleBottomMargin = 0.0f;
        std::string interstitialUnitId;
        bool interstitialLoaded = false;
        bool interstitialShown = false;
        int interstitialShows = 0;
        std::string movieUnitId;
        bool movieLoaded = false;
        bool movieShown = false;
        // Whether the last movie closed had played to its end.
        bool movieWatched = false;
        int movieShows = 0;
        std::string houseAdUrl;
        bool houseAdShown = false;
        int houseAdShows = 0;
        // The list last fetched, and why the last fetch failed ("" when it did not).
        std::string houseAdList;
        std::string houseAdError;
    };

    // Provides the static methods of AdMob and HouseAd on the bridge; starts afresh.
    static void registerJavaMethods();
    // Removes them, stops the simulated thread and drops what it had still to do.
    static void unregisterJavaMethods();

    static void setTiming(Timing timing);

    static State state();
    // Blocks until the simulated thread has nothing left to do (with short timings in tests).
    static void waitUntilIdle();
};
