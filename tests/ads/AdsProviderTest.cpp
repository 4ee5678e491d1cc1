// The providers reach exactly the Java methods and signatures the app's Java side offers, and do
// nothing at all when it offers none.
#include <functional>

#include "AdsTestSupport.h"
#include "deployment/DeploymentSettings.h"
#include "online/Admob.h"
#include "online/Ads.h"
#include "online/AdsManager.h"
#include "online/HouseAd.h"
#include "online/NativeLauncher.h"

using adstest::JavaRecorder;
using Argument = JavaBridge::Argument;

namespace {

// These names serve twice: for registering methods and for comparing recorded calls. They are
// built before main runs, so appClass must not depend on anything a test sets up.
const std::string kAdMob = JavaBridge::appClass("AdMob");
const std::string kHouseAd = JavaBridge::appClass("HouseAd");
const std::string kAppActivity = JavaBridge::appClass("AppActivity");

// One row ties an operation to the single Java call it must produce. Class, method and signature
// are used both to offer the method to the recorder and to check what arrived, so a row cannot
// offer one thing and expect another.
struct Case {
    // Printed when an expectation fails. The house rows carry a prefix because AdMob has methods
    // of the same names.
    const char* label;
    // Refers to the providers given to providerCases, so those must outlive the row. Operations
    // that return a value check it inside the closure.
    std::function<void()> operation;
    std::string className;
    std::string method;
    // A JNI descriptor: argument types in parentheses, then the return type. "(F)V" takes a float
    // and returns nothing, "()Z" returns a boolean.
    std::string signature;
    // Compared as variants, so the held type counts as well as the value. An int must be written
    // std::int32_t{1}, and 12.5f would not equal 12.5.
    std::vector<Argument> arguments;
};

// Builds the table shared by the tests below. The closures capture both providers by reference, so
// the caller declares them before the table. The rows for isInterstitialAvailable,
// isMovieAvailable and createUUID expect the recorder's answers, true and "recorded", and cannot
// run without it.
std::vector<Case> providerCases(SDK::Admob& admob, SDK::HouseAd& houseAd) {
    const std::string text = "(Ljava/lang/String;)V";
    return {
        {"initBanner",
         [&] { admob.initBanner("unit-b"); },
         kAdMob,
         "initBanner",
         text,
         {std::string("unit-b")}},
        {"showBanner", [&] { admob.showBanner(); }, kAdMob, "showBanner", "()V", {}},
        {"hideBanner", [&] { admob.hideBanner(); }, kAdMob, "hideBanner", "()V", {}},
        {"setBannerTop", [&] { admob.setBannerTop(); }, kAdMob, "setBannerTop", "()V", {}},
        {"setBannerBottom", [&] { admob.setBannerBottom(); }, kAdMob, "setBannerBottom", "()V", {}},
        {"initInterstitial",
         [&] { admob.initInterstitial("unit-i"); },
         kAdMob,
         "initInterstitial",
         text,
         {std::string("unit-i")}},
        {"showInterstitial",
         [&] { admob.showInterstitial(); },
         kAdMob,
         "showInterstitial",
         "()V",
         {}},
        {"isInterstitialAvailable",
         [&] { EXPECT_TRUE(admob.isInterstitialAvailable()); },
         kAdMob,
         "isInterstitialAvailable",
         "()Z",
         {}},
        {"initRectangle",
         [&] { admob.initRectangle("unit-r"); },
         kAdMob,
         "initRectangle",
         text,
         {std::string("unit-r")}},
        {"showRectangle", [&] { admob.showRectangle(); }, kAdMob, "showRectangle", "()V", {}},
        {"hideRectangle", [&] { admob.hideRectangle(); }, kAdMob, "hideRectangle", "()V", {}},
        {"setRectangleBottomMargin",
         [&] { admob.setRectangleBottomMargin(12.5f); },
         kAdMob,
         "setRectangleBottomMargin",
         "(F)V",
         {12.5f}},
        {"initMovieReward",
         [&] { admob.initMovieReward("unit-m"); },
         kAdMob,
         "initMovieReward",
         text,
         {std::string("unit-m")}},
        {"loadMovieReward", [&] { admob.loadMovieReward(); }, kAdMob, "loadMovieReward", "()V", {}},
        {"showMovieReward", [&] { admob.showMovieReward(); }, kAdMob, "showMovieReward", "()V", {}},
        {"isMovieAvailable",
         [&] { EXPECT_TRUE(admob.isMovieAvailable()); },
         kAdMob,
         "isMovieAvailable",
         "()Z",
         {}},
        {"house initInterstitial",
         [&] { houseAd.initInterstitial("http://127.0.0.1/h", "k32"); },
         kHouseAd,
         "initInterstitial",
         "(Ljava/lang/String;Ljava/lang/String;)V",
         {std::string("http://127.0.0.1/h"), std::string("k32")}},
        {"house showInterstitial",
         [&] { houseAd.showInterstitial(); },
         kHouseAd,
         "showInterstitial",
         "()V",
         {}},
        {"house cancelInterstitial",
         [&] { houseAd.cancelInterstitial(); },
         kHouseAd,
         "cancelInterstitial",
         "()V",
         {}},
        {"launchBrowser",
         [] { NativeLauncher::launchBrowser("https://example.com/"); },
         kAppActivity,
         "launchBrowser_NativeLauncher",
         text,
         {std::string("https://example.com/")}},
        {"createUUID",
         [] { EXPECT_EQ(NativeLauncher::createUUID(), "recorded"); },
         kAppActivity,
         "createUUID_NativeLauncher",
         "()Ljava/lang/String;",
         {}},
        {"sendAdBrixPurchase",
         [] {
             // The neighbouring doubles differ, 0.0 and 120.0, and so do the three leading
             // strings, so two arguments swapped on the way would show up in the comparison.
             NativeLauncher::sendAdBrixPurchase("o-1", "coin100", "Coins", 0.0, 120.0, 1, "coin");
         },
         kAppActivity,
         "sendAdBrixPurchase_NativeLauncher",
         "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;DDILjava/lang/String;)V",
         {std::string("o-1"), std::string("coin100"), std::string("Coins"), 0.0, 120.0,
          std::int32_t{1}, std::string("coin")}},
        {"addPushData",
         [] { NativeLauncher::addPushData(2, 86400, "see you"); },
         kAppActivity,
         "addPushData_NativeLauncher",
         "(IILjava/lang/String;)V",
         {std::int32_t{2}, std::int32_t{86400}, std::string("see you")}},
    };
}

// Gives one method per row, in table order, in the form the recorder takes.
std::vector<JavaRecorder::Method> methodsOf(const std::vector<Case>& cases) {
    std::vector<JavaRecorder::Method> methods;
    for (const Case& c : cases) methods.push_back({c.className, c.method, c.signature});
    return methods;
}

}  // namespace

// Runs the rows one at a time, so a stray or doubled call is blamed on the operation that made it.
TEST(AdsProviderTest, EachOperationCallsExactlyItsJavaMethod) {
    SDK::Admob admob;
    SDK::HouseAd houseAd;
    const auto cases = providerCases(admob, houseAd);
    // Must exist before the first operation runs. It offers every method in the table at once, so
    // an operation that reached a neighbour's method would be seen too.
    JavaRecorder java(methodsOf(cases));
    for (const Case& c : cases) {
        c.operation();
        // Expecting exactly one call on every row relies on take() handing over the calls and
        // leaving none for the next row.
        const auto calls = java.take();
        // Stops the test here, because calls[0] does not exist when nothing was recorded.
        ASSERT_EQ(calls.size(), 1u) << c.label;
        EXPECT_EQ(calls[0].className, c.className) << c.label;
        EXPECT_EQ(calls[0].method, c.method) << c.label;
        EXPECT_EQ(calls[0].signature, c.signature) << c.label;
        EXPECT_EQ(calls[0].arguments, c.arguments) << c.label;
    }
}

// Checks silence: operations a provider does not support must make no call, even while the
// recorder offers the whole table. The base class showing a banner must not reach
// AdMob.showBanner, for example.
TEST(AdsProviderTest, OperationsAProviderDoesNotOfferReachNoJavaMethod) {
    SDK::Ads base;
    SDK::Admob admob;
    SDK::HouseAd houseAd;
    const auto cases = providerCases(admob, houseAd);
    JavaRecorder java(methodsOf(cases));

    std::vector<SDK::Ads*> providers = {&base, &admob, &houseAd};
    // Native video is supported by none of the three, so all of them get the same calls.
    for (SDK::Ads* ads : providers) {
        ads->initMovieNaitve("unit-n");
        ads->loadMovieNative();
        ads->showMovieNative();
        ads->hideMovieNative();
        EXPECT_FALSE(ads->isMovieNativeAvailable());
    }
    // Of the two providers, only the house advertisement has a table row for cancelling an
    // interstitial.
    admob.cancelInterstitial();
    // The base class and the house advertisement answer no for everything they do not show.
    for (SDK::Ads* ads : {&base, static_cast<SDK::Ads*>(&houseAd)}) {
        ads->initBanner("b");
        ads->showBanner();
        ads->hideBanner();
        ads->setBannerTop();
        ads->setBannerBottom();
        ads->initRectangle("r");
        ads->showRectangle();
        ads->hideRectangle();
        ads->setRectangleBottomMargin(3.0f);
        ads->initMovieReward("m");
        ads->loadMovieReward();
        ads->showMovieReward();
        EXPECT_FALSE(ads->isMovieAvailable());
        // The house advertisement answers no here although it does show interstitials: the table
        // has no availability method for it.
        EXPECT_FALSE(ads->isInterstitialAvailable());
    }
    // These three run on the base class alone, since on the house advertisement each of them does
    // reach Java.
    base.initInterstitial("i");
    base.showInterstitial();
    base.cancelInterstitial();
    // One look at the end covers everything above, because nothing has been taken from the
    // recorder before.
    EXPECT_TRUE(java.take().empty());
}

// No recorder is created here, so the operations find no Java method. They must return quietly,
// and the queries must fall back to false or an empty string.
TEST(AdsProviderTest, MissingJavaMethodIsASilentNoOp) {
    SDK::Admob admob;
    SDK::HouseAd houseAd;
    // The loop keeps the returned table alive until it ends, and the providers its closures refer
    // to are declared outside it.
    for (const Case& c : providerCases(admob, houseAd)) {
        // The skipped rows contain expectations that hold only with a recorder answering. The last
        // character of a signature is its return type, so 'Z' picks out the boolean queries. Their
        // fallbacks are checked after the loop.
        if (c.signature.back() == 'Z' || c.method == "createUUID_NativeLauncher") continue;
        c.operation();
    }
    EXPECT_FALSE(admob.isInterstitialAvailable());
    EXPECT_FALSE(admob.isMovieAvailable());
    EXPECT_EQ(NativeLauncher::createUUID(), "");

    // A method offered under another signature, or answering another type, is not the one asked.
    JavaBridge::registerStaticMethod(kAdMob, "isMovieAvailable", "()I", [](const auto&) {
        // Taken as a boolean, 1 would mean yes. The expected answer stays false because the query
        // asks for "()Z" and this method is registered as "()I".
        return JavaBridge::Result{std::int32_t{1}};
    });
    // Here the signature does match, but the answer is a default Result instead of a string, so
    // createUUID must still give an empty string.
    JavaBridge::registerStaticMethod(kAppActivity, "createUUID_NativeLauncher",
                                     "()Ljava/lang/String;",
                                     [](const auto&) { return JavaBridge::Result{}; });
    EXPECT_FALSE(admob.isMovieAvailable());
    EXPECT_EQ(NativeLauncher::createUUID(), "");
    // Registrations outlive the test that made them, so they are removed with the same class,
    // method and signature. Left in place, they would answer calls made by later tests.
    JavaBridge::unregisterStaticMethod(kAdMob, "isMovieAvailable", "()I");
    JavaBridge::unregisterStaticMethod(kAppActivity, "createUUID_NativeLauncher",
                                       "()Ljava/lang/String;");
}

// Uses a plain SDK::Ads with no Java side, since the flag and the callbacks are kept in the object
// itself.
TEST(AdsProviderTest, BaseHoldsTheRewardFlagAndCallbacks) {
    SDK::Ads ads;
    EXPECT_FALSE(ads.getIsReward());
    ads.setRewarded(true);
    EXPECT_TRUE(ads.getIsReward());
    ads.setRewarded(false);
    EXPECT_FALSE(ads.getIsReward());
    // An unset callback tests as false, so code that wants to call it can check first.
    EXPECT_FALSE(ads.movieClosedCallback());
    bool closedWith = false;
    ads.setMovieClosedCallback([&](bool rewarded) { closedWith = rewarded; });
    ads.setMovieShowdedCallback([] {});
    // Fatal on failure, because the callback is invoked two lines further on.
    ASSERT_TRUE(ads.movieClosedCallback());
    EXPECT_TRUE(ads.movieShowedCallback());
    ads.movieClosedCallback()(true);
    EXPECT_TRUE(closedWith);
}

// Follows the settings through init to the Java calls: each value set here must come back as the
// argument of the matching call, and the calls must come in a fixed order.
TEST(AdsManagerTest, InitSetsUpBothProvidersInOrder) {
    // Set before init, which passes these values on to the providers.
    DeploymentSettings::set(DeploymentSettingsKey::AdMobBannerUnitId, "ban");
    DeploymentSettings::set(DeploymentSettingsKey::AdMobInterstitialUnitId, "int");
    DeploymentSettings::set(DeploymentSettingsKey::AdMobMovieRewardUnitId, "mov");
    DeploymentSettings::set(DeploymentSettingsKey::HouseAdUrl, "http://127.0.0.1:1/house");
    DeploymentSettings::set(DeploymentSettingsKey::HouseAdAccessKey,
                            "0123456789abcdef0123456789abcdef");
    SDK::Admob admob;
    SDK::HouseAd houseAd;
    // The two local providers only serve to build the table. Its operations are never run, and the
    // calls recorded below come from the manager's own providers.
    JavaRecorder java(methodsOf(providerCases(admob, houseAd)));

    auto* manager = SDK::AdsManager::getInstance();
    manager->init();
    std::vector<std::string> sequence;
    for (const auto& call : java.take()) {
        // Flattens a call into one string: initBanner with "ban" becomes "initBanner ban". House
        // calls get a prefix because both classes have an initInterstitial.
        std::string entry = (call.className == kHouseAd ? "house." : "") + call.method;
        // std::get throws if an argument is not a string, so this holds only while init passes
        // nothing but strings.
        for (const auto& argument : call.arguments) entry += " " + std::get<std::string>(argument);
        sequence.push_back(entry);
    }
    // Comparing the whole list catches a missing, extra or reordered call. The banner ends up
    // placed at the bottom and hidden, so init alone shows no advertisement.
    EXPECT_EQ(sequence,
              (std::vector<std::string>{"initBanner ban", "initInterstitial int",
                                        "initMovieReward mov", "setBannerBottom", "hideBanner",
                                        "house.initInterstitial http://127.0.0.1:1/house "
                                        "0123456789abcdef0123456789abcdef"}));
    // The cast gives null both for a missing provider and for one of the wrong class.
    EXPECT_NE(dynamic_cast<SDK::Admob*>(manager->getAds(SDK::kAdType::AdMob)), nullptr);
    EXPECT_NE(dynamic_cast<SDK::HouseAd*>(manager->getAds(SDK::kAdType::HouseAd)), nullptr);
    // The value 2 names neither provider, and the answer is null rather than one of the two.
    EXPECT_EQ(manager->getAds(static_cast<SDK::kAdType::Type>(2)), nullptr);
    // The settings are shared by the whole program, so they are put back for later tests.
    DeploymentSettings::reset();
}
