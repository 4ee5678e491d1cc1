/*
 * Answers tuning numbers and test groups from Firebase Remote Config, with each getter asking the
 * service again instead of a copy held here. The getters go through config(), which registers the
 * defaults first, so they work before any setup. _setup leaves the fetch to a detached thread,
 * which activates the values and then copies some of them to analytics. FetchState is shared
 * between that thread and waitForFetch, which blocks on it until the latest fetch has settled.
 */
#include "data/RemoteConfigManager.h"

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "online/FAConst.h"
#include "online/FacebookAnalytics.h"
#include "platform/FirebaseRemoteConfig.h"

namespace {

// The keys and in-app defaults, in the order they are registered.
const std::vector<std::pair<std::string, std::string>>& defaults() {
    // Numbers are held as text like the rest; readInt gets them back through getLong.
    static const std::vector<std::pair<std::string, std::string>> values = {
        {RemoteConfigManager::KeyLaunchOrder, "a"},
        {RemoteConfigManager::KeyRateScratch, "a"},
        {RemoteConfigManager::KeySecondFreeHeart, "3600"},
        {RemoteConfigManager::KeySecondRecoveryHeart, "900"},
        {RemoteConfigManager::KeySecondScratch, "300"},
        {RemoteConfigManager::KeyDesignPushAlert, "a"},
        {RemoteConfigManager::KeyCountSkipStage, "10"},
        {RemoteConfigManager::KeySoonLastBonus, "on"},
        {RemoteConfigManager::KeyIntervalShowInterstitial, "3"},
        {RemoteConfigManager::KeyCanShowInterstitialStage, "10"},
        {RemoteConfigManager::KeyLoginFacebookBonusCoin, "500"},
        {RemoteConfigManager::KeyIntervalReviewAlert, "5"},
        {RemoteConfigManager::KeyDesignReviewAlert, "a"},
        {RemoteConfigManager::KeyCanShowReviewAlertStage, "5"},
    };
    return values;
}

// Whether the fetch of the latest setup has settled, for waitForFetch.
struct FetchState {
    // Guards both counters below.
    std::mutex mutex;
    std::condition_variable changed;
    // Number of the latest setup; settled holds the highest number whose thread has finished
    // waiting, so the two are equal when nothing is outstanding.
    unsigned started = 0;
    unsigned settled = 0;
};

FetchState& fetchState() {
    // Never deleted on purpose: the detached thread may still lock the mutex while the process
    // exits and static objects are being destroyed.
    static auto* state = new FetchState();
    return *state;
}

// The defaults hold from the first query on, even in a tool or test that never calls setup().
FirebaseRemoteConfig& config() {
    static std::once_flag registered;
    std::call_once(registered, [] { FirebaseRemoteConfig::shared().setDefaults(defaults()); });
    return FirebaseRemoteConfig::shared();
}

int readInt(const std::string& key) {
    return static_cast<int>(config().getLong(key));
}

void copyToAnalyticsProperties() {
    // The leading :: is required, because the local variable hides the function of the same name
    // already in its own initialiser.
    auto& config = ::config();
    FacebookAnalytics::updateUserProperties(FAPropertyName::TestTypeLaunchOrder,
                                            config.getString(RemoteConfigManager::KeyLaunchOrder));
    FacebookAnalytics::updateUserProperties(FAPropertyName::TestTypeRateScratch,
                                            config.getString(RemoteConfigManager::KeyRateScratch));
    FacebookAnalytics::updateUserProperties(FAPropertyName::SecondFreeHeart,
                                            RemoteConfigManager::secondFreeHeart());
    FacebookAnalytics::updateUserProperties(FAPropertyName::SecondRecoveryHeart,
                                            RemoteConfigManager::secondRecoveryHeart());
    FacebookAnalytics::updateUserProperties(FAPropertyName::SecondScratch,
                                            RemoteConfigManager::secondScratch());
    FacebookAnalytics::updateUserProperties(
        FAPropertyName::TestTypeDesignPushAlert,
        config.getString(RemoteConfigManager::KeyDesignPushAlert));
    FacebookAnalytics::updateUserProperties(
        FAPropertyName::TestTypeDesignReviewAlert,
        config.getString(RemoteConfigManager::KeyDesignReviewAlert));
}

}  // namespace

void RemoteConfigManager::setup(FirebaseApp* app) {
    _setup(app, std::chrono::seconds(10));
}

void RemoteConfigManager::_setup(FirebaseApp* app, std::chrono::milliseconds waitLimit) {
    auto& config = ::config();
    config.initialize(app);

    auto& state = fetchState();
    unsigned generation;
    {
        std::lock_guard lock(state.mutex);
        // Counted before the thread starts, so a waitForFetch right after setup already sees a
        // fetch outstanding.
        generation = ++state.started;
    }
    // Captures by value, since _setup returns while the thread is still running.
    std::thread([waitLimit, generation] {
        auto& config = FirebaseRemoteConfig::shared();
        auto fetch = config.fetch();
        // Wait in steps of a second, as long as the fetch is pending and the limit allows.
        const auto step = std::min<std::chrono::milliseconds>(std::chrono::seconds(1), waitLimit);
        auto waited = std::chrono::milliseconds(0);
        auto status = fetch->status();
        // The limit is checked between steps and counts steps, not clock time: 10 s allows ten
        // waits of 1 s, 250 ms a single wait of 250 ms, and 2500 ms three waits of 1 s.
        while (status == FirebaseRemoteConfig::FetchStatus::Pending && waited < waitLimit) {
            status = fetch->waitFor(step);
            waited += step;
        }
        // A fetch that failed or is still pending at the limit activates nothing here, and
        // analytics gets no update. The copy has to follow the activation, or it would report the
        // previous values.
        if (status == FirebaseRemoteConfig::FetchStatus::Succeeded && config.activateFetched()) {
            copyToAnalyticsProperties();
        }
        auto& state = fetchState();
        {
            std::lock_guard lock(state.mutex);
            // Setups may overlap: if the second finishes first, settled becomes 2, and max keeps
            // the late first one from setting it back to 1.
            state.settled = std::max(state.settled, generation);
        }
        state.changed.notify_all();
    }).detach();
}

bool RemoteConfigManager::waitForFetch(std::chrono::milliseconds timeout) {
    auto& state = fetchState();
    std::unique_lock lock(state.mutex);
    // Both counters are read again at each wake-up, so a setup made during the wait prolongs it.
    // Without any setup 0 >= 0 holds and the answer is true at once.
    return state.changed.wait_for(lock, timeout, [&] { return state.settled >= state.started; });
}

int RemoteConfigManager::secondFreeHeart() {
    return readInt(KeySecondFreeHeart);
}
int RemoteConfigManager::secondRecoveryHeart() {
    return readInt(KeySecondRecoveryHeart);
}
int RemoteConfigManager::secondScratch() {
    return readInt(KeySecondScratch);
}
int RemoteConfigManager::countSkipStage() {
    return readInt(KeyCountSkipStage);
}
int RemoteConfigManager::intervalShowInterstitial() {
    return readInt(KeyIntervalShowInterstitial);
}
int RemoteConfigManager::getCanShowInterstitialStageNo() {
    return readInt(KeyCanShowInterstitialStage);
}
int RemoteConfigManager::coinLoginFacebookBonus() {
    return readInt(KeyLoginFacebookBonusCoin);
}
int RemoteConfigManager::intervalReviewAlert() {
    return readInt(KeyIntervalReviewAlert);
}
int RemoteConfigManager::getCanShowReviewAlertStageNo() {
    return readInt(KeyCanShowReviewAlertStage);
}

int RemoteConfigManager::testType(const std::string& key) {
    // The comparison is exact, so "A" counts as group 1; the registered default "a" gives 0.
    return config().getString(key) == "a" ? 0 : 1;
}

int RemoteConfigManager::testTypeLaunchOrder() {
    return testType(KeyLaunchOrder);
}
int RemoteConfigManager::testTypeRateScratch() {
    return testType(KeyRateScratch);
}
int RemoteConfigManager::testTypeDesignPushAlert() {
    return testType(KeyDesignPushAlert);
}
int RemoteConfigManager::testTypeDesignReviewAlert() {
    return testType(KeyDesignReviewAlert);
}

bool RemoteConfigManager::isSoonLastBonus() {
    return config().getString(KeySoonLastBonus) == "on";
}

std::string RemoteConfigManager::stringHourFreeHeart() {
    const float hours = static_cast<float>(secondFreeHeart()) / 60 / 60;
    char text[64];
    // Tests the unrounded value, so only whole hours lose the decimal: 7200 s gives "2", while
    // 7190 s is about 1.997 hours and gives "2.0".
    if (hours == static_cast<float>(static_cast<int>(hours))) {
        std::snprintf(text, sizeof text, "%d", static_cast<int>(hours));
    } else {
        std::snprintf(text, sizeof text, "%.1f", static_cast<double>(hours));
    }
    return text;
}
