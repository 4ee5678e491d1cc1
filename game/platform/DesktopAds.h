// The desktop "Java side" of the app's classes AdMob and HouseAd: a simulated ad provider, so
// that every advertising flow can be played and tested without an ad network.
#pragma once

#include <string>

// Like the real SDKs, the simulation works on a thread of its own (the "Java" thread) and
// reports back from there through the native methods of the class AdMob on the bridge:
//   - interstitial: loaded loadSeconds after initInterstitial (and after each close); shown by
//     showInterstitial when loaded; closed viewSeconds later with DidHideInterstitial;
//   - rewarded movie: loaded loadSeconds after initMovieReward or loadMovieReward, reported
//     with DidLoadMovieReward; showMovieReward clears the reward (setRewarded(false)) and
//     reports OnMovieRewardShowed; viewSeconds later, when the player watches to the end,
//     setRewarded(true); then OnMovieRewardClosed, and the next movie starts loading;
//   - banner and rectangle: shown and hidden at once (a banner shows as soon as it is set up);
//   - house advertisement: showInterstitial fetches the house-advertisement list from the
//     service address given to initInterstitial (bonbon-server serves it as a content file),
//     sending the access key as the "X-House-Ad-Key" header; a list that arrives is shown for
//     viewSeconds; cancelInterstitial drops a fetch in progress or closes the one shown.
class DesktopAds {
public:
    struct Timing {
        double loadSeconds = 1.0;
        double viewSeconds = 5.0;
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
    // Whether the simulated player watches rewarded movies to the end (default true); one who
    // does not gets no reward.
    static void setWatchesMovieToEnd(bool watches);

    static State state();
    // Blocks until the simulated thread has nothing left to do (with short timings in tests).
    static void waitUntilIdle();
};
