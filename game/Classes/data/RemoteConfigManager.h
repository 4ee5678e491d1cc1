// Tuning values and test-group switches that the operators change remotely, with in-app defaults.
#pragma once

#include <chrono>
#include <string>

class FirebaseApp;

// setup() registers the defaults and fetches the remote values once on a detached thread, which
// waits at most 10 s for them and activates what it got; from then on every getter answers the
// new value. Without a server (or before the values arrive) every getter answers its default.
// The getters are called from the main thread; the values are kept by the Remote Config service.
class RemoteConfigManager {
public:
    static inline const std::string KeyLaunchOrder = "launch_order";
    static inline const std::string KeyRateScratch = "rate_scratch";
    static inline const std::string KeySecondFreeHeart = "second_free_heart";
    static inline const std::string KeySecondRecoveryHeart = "second_recovery_heart";
    static inline const std::string KeySecondScratch = "second_scratch";
    static inline const std::string KeyDesignPushAlert = "design_push_alert";
    static inline const std::string KeyCountSkipStage = "count_skip_stage";
    static inline const std::string KeySoonLastBonus = "soon_last_bonus";
    static inline const std::string KeyIntervalShowInterstitial = "interval_show_interstitial";
    static inline const std::string KeyCanShowInterstitialStage = "can_show_interstitial_stage";
    static inline const std::string KeyLoginFacebookBonusCoin = "login_facebook_bonus_coin";
    static inline const std::string KeyIntervalReviewAlert = "interval_review_alert";
    static inline const std::string KeyDesignReviewAlert = "design_review_alert";
    static inline const std::string KeyCanShowReviewAlertStage = "can_show_review_alert_stage";

    static void setup(FirebaseApp* app);

    static int secondFreeHeart();
    static int secondRecoveryHeart();
    static int secondScratch();
    static int countSkipStage();
    static int intervalShowInterstitial();
    static int getCanShowInterstitialStageNo();
    static int coinLoginFacebookBonus();
    static int intervalReviewAlert();
    static int getCanShowReviewAlertStageNo();

    // 0 for group "a", 1 for any other value.
    static int testTypeLaunchOrder();
    static int testTypeRateScratch();
    static int testTypeDesignPushAlert();
    static int testTypeDesignReviewAlert();

    // Whether "soon_last_bonus" is "on".
    static bool isSoonLastBonus();
    // The unlimited-lives length in hours: "1" for 3600 s, "1.5" for 5400 s.
    static std::string stringHourFreeHeart();

    // setup() with another limit on the wait for the remote values (tests).
    static void _setup(FirebaseApp* app, std::chrono::milliseconds waitLimit);
    // Blocks until the fetch started by the last setup has been activated, has failed or has been
    // given up, or the timeout has passed; true when it has settled. For tools and tests.
    static bool waitForFetch(std::chrono::milliseconds timeout);

private:
    static int testType(const std::string& key);
};
