/*
 * Each operation goes straight to a static method of the app's Java class, and this code keeps no
 * state and runs no checks of its own. Three helpers cover the JNI shapes in use, namely no
 * argument, one string and a boolean answer, while the rectangle margin makes its own call with a
 * float. Operations not overridden here, such as cancelInterstitial and the native movie group,
 * keep the empty behaviour of Ads.
 */
#include "online/Admob.h"

#include "platform/JavaBridge.h"

namespace SDK {

namespace {

std::string javaClass() {
    return JavaBridge::appClass(Admob::JavaClassName);
}

// "()V" is the JNI signature for no arguments and no result. JNI finds a method by name and
// signature together, so a change on the Java side has to be mirrored here.
void callVoid(const char* method) {
    JavaBridge::callStaticVoidMethod(javaClass(), method, "()V");
}

void callWithText(const char* method, const std::string& text) {
    JavaBridge::callStaticVoidMethod(javaClass(), method, "(Ljava/lang/String;)V", text);
}

bool askBool(const char* method) {
    const auto result = JavaBridge::callStaticMethod(javaClass(), method, "()Z", {});
    // The answer is true only when a result came back, it holds a bool and that bool is true. An
    // empty result or another type in the variant gives false, not an exception.
    const bool* answer = result ? std::get_if<bool>(&*result) : nullptr;
    return answer && *answer;
}

}  // namespace

// The option text is left unnamed and dropped, as in the other init operations here; only the unit
// id reaches Java.
void Admob::initBanner(const std::string& unitId, const std::string&) {
    callWithText("initBanner", unitId);
}
void Admob::showBanner() {
    callVoid("showBanner");
}
void Admob::hideBanner() {
    callVoid("hideBanner");
}
void Admob::setBannerTop() {
    callVoid("setBannerTop");
}
void Admob::setBannerBottom() {
    callVoid("setBannerBottom");
}

void Admob::initInterstitial(const std::string& unitId, const std::string&) {
    callWithText("initInterstitial", unitId);
}
void Admob::showInterstitial() {
    callVoid("showInterstitial");
}
bool Admob::isInterstitialAvailable() {
    return askBool("isInterstitialAvailable");
}

void Admob::initRectangle(const std::string& unitId, const std::string&) {
    callWithText("initRectangle", unitId);
}
void Admob::showRectangle() {
    callVoid("showRectangle");
}
void Admob::hideRectangle() {
    callVoid("hideRectangle");
}
void Admob::setRectangleBottomMargin(float margin) {
    // "(F)V" takes a Java float, so the margin must stay a float to match.
    JavaBridge::callStaticVoidMethod(javaClass(), "setRectangleBottomMargin", "(F)V", margin);
}

void Admob::initMovieReward(const std::string& unitId, const std::string&) {
    callWithText("initMovieReward", unitId);
}
void Admob::loadMovieReward() {
    callVoid("loadMovieReward");
}
void Admob::showMovieReward() {
    callVoid("showMovieReward");
}
bool Admob::isMovieAvailable() {
    return askBool("isMovieAvailable");
}

}  // namespace SDK
