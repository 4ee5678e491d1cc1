/*
 * Holds the player's texts and point balance on the device. The texts go straight to and from
 * ExtensionUserDefault, while the balance lives in two counts, freePoint_ and paidPoint_. addPoint
 * and usePoint change the counts and append the change to a history file; savePoints sets the
 * counts to given ones and replays that file over them. ZenoUserData_extention reports a spend to
 * analytics before passing it on.
 */
#include "online/ZenoUserData.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "data/ExtensionUserDefault.h"
#include "data/UserDataManager.h"
#include "engine/io/FileUtils.h"
#include "engine/io/Log.h"
#include "online/FAConst.h"
#include "online/FacebookAnalytics.h"
#include "online/GAConst.h"
#include "online/GoogleAnalytics.h"
#include "online/ZenoConst.h"
#include "online/ZenoTool.h"

namespace Zeno {
namespace {

std::string storedText(const std::string& key) {
    return ExtensionUserDefault::getInstance()->getStringForKey(key, "");
}

// A failed store is only logged, with the key and not the value; the setters tell their callers
// nothing.
void storeText(const std::string& key, const std::string& value) {
    if (!ExtensionUserDefault::getInstance()->setStringForKey(key, value))
        engine::Log::error("Zeno: could not store %s", key.c_str());
}

// Sums stay within the 32-bit counts however large the amounts (a history file may hold any
// number).
int clampedSum(long long a, long long b) {
    // Both amounts are cut to 2^40 first, so their sum cannot overflow 64 bits; 2147483647 plus 5
    // then ends at 2147483647.
    constexpr long long bound = 1LL << 40;
    const long long sum = std::clamp(a, -bound, bound) + std::clamp(b, -bound, bound);
    return static_cast<int>(
        std::clamp(sum, static_cast<long long>(INT_MIN), static_cast<long long>(INT_MAX)));
}

long long magnitude(int n) {
    // Widened first, since the magnitude of INT_MIN does not fit an int.
    return std::llabs(static_cast<long long>(n));
}

}  // namespace

ZenoUserData* ZenoUserData::getInstance() {
    static ZenoUserData* instance = new ZenoUserData();
    return instance;
}

std::string ZenoUserData::getUserId() {
    return storedText(ZenoUserDataKey::USER_ID);
}
void ZenoUserData::setUserId(const std::string& id) {
    storeText(ZenoUserDataKey::USER_ID, id);
}
bool ZenoUserData::alreadyRegister() {
    return !getUserId().empty();
}
std::string ZenoUserData::getUserName() {
    return storedText(ZenoUserDataKey::USER_NAME);
}
void ZenoUserData::setUserName(const std::string& name) {
    storeText(ZenoUserDataKey::USER_NAME, name);
}
std::string ZenoUserData::getFacebookId() {
    return storedText(ZenoUserDataKey::FACEBOOK_ID);
}
void ZenoUserData::setFacebookId(const std::string& id) {
    storeText(ZenoUserDataKey::FACEBOOK_ID, id);
}
bool ZenoUserData::existFacebookId() {
    return !getFacebookId().empty();
}
std::string ZenoUserData::getTakeOverId() {
    return storedText(ZenoUserDataKey::TAKEOVER_ID);
}
void ZenoUserData::setTakeOverId(const std::string& code) {
    storeText(ZenoUserDataKey::TAKEOVER_ID, code);
}
bool ZenoUserData::alreadyIssue() {
    return !getTakeOverId().empty();
}
std::string ZenoUserData::getTakeOverPass() {
    return storedText(ZenoUserDataKey::TAKEOVER_PASS);
}
void ZenoUserData::setTakeOverPass(const std::string& password) {
    storeText(ZenoUserDataKey::TAKEOVER_PASS, password);
}

int ZenoUserData::getTotalPoint() const {
    return clampedSum(freePoint_, paidPoint_);
}

void ZenoUserData::_addPoint(int n) {
    gain(magnitude(n));
}

void ZenoUserData::_usePoint(int n) {
    spend(magnitude(n));
}

void ZenoUserData::gain(long long amount) {
    freePoint_ = clampedSum(freePoint_, amount);
}

// Free points go first and paid points cover the rest, stopping at 0. With 30 free and 100 paid,
// spending 50 gives rest = -20, so free becomes 0 and paid 100 - 20 = 80.
void ZenoUserData::spend(long long amount) {
    const long long rest = static_cast<long long>(freePoint_) - amount;
    if (rest >= 0) {
        freePoint_ = static_cast<int>(rest);
    } else {
        freePoint_ = 0;
        paidPoint_ = std::max(0, clampedSum(paidPoint_, rest));
    }
}

void ZenoUserData::addPoint(int n) {
    // A change of zero leaves no entry in the history.
    if (n == 0) return;
    _addPoint(n);
    appendPointHistory(n);
}

void ZenoUserData::usePoint(int n) {
    if (n == 0) return;
    _usePoint(n);
    // Recorded as negative, the sign by which savePoints tells a spend from a gain; widened before
    // negating because -INT_MIN overflows an int.
    appendPointHistory(-static_cast<long long>(n));
}

// Changes still in the history are applied on top in their order, through gain and spend so that
// they are not recorded again. Given 100 free and 50 paid with +20 and -130 on file, it ends at 0
// free and 40 paid. The given counts must not include those changes yet, or they count twice.
void ZenoUserData::savePoints(int freePoint, int paidPoint) {
    freePoint_ = freePoint;
    paidPoint_ = paidPoint;
    for (const engine::Value& entry : getPointHistory()) {
        const long long change = entry.asInt64();
        // LLONG_MIN has no positive counterpart in 64 bits, so LLONG_MAX is spent instead.
        if (change < 0)
            spend(change == LLONG_MIN ? LLONG_MAX : -change);
        else
            gain(change);
    }
}

engine::ValueVector ZenoUserData::getPointHistory() {
    return engine::FileUtils::shared().readValueVector(
        ZenoTool::getSaveFilePath(ZenoFileName::POINT_HISTORY, false));
}

void ZenoUserData::resetPointHistory() {
    engine::FileUtils::shared().removeFile(
        ZenoTool::getSaveFilePath(ZenoFileName::POINT_HISTORY, false));
}

// The whole list is read and written back for each change. The write path asks for the directory
// to be created, which the read path does not.
void ZenoUserData::appendPointHistory(long long change) {
    engine::ValueVector history = getPointHistory();
    history.emplace_back(change);
    const std::string path = ZenoTool::getSaveFilePath(ZenoFileName::POINT_HISTORY, true);
    if (!engine::FileUtils::shared().writeValueList(path, engine::Value(std::move(history))))
        engine::Log::error("Zeno: could not write the point history %s", path.c_str());
}

void ZenoUserData_extention::usePoint(int n) {
    UserDataManager* profile = UserDataManager::getInstance();
    // Added before the total is read, so that the reported figure includes this spend.
    profile->addUseCoinForAnalytics(n);
    const int total = profile->getUseCoinForAnalytics();
    GoogleAnalytics::customDimension(GACDIndex::UseCoin, GACDValue::Coin(total));
    FacebookAnalytics::updateUserProperties(FAPropertyName::UseCoin, FAPropertyValue::Coin(total));
    if (profile->isFirstLaunch())
        FacebookAnalytics::sendEvent(FAEventName::FirstLaunch, FAEventParamName::UseCoin, total);
    ZenoUserData::getInstance()->usePoint(n);
}

}  // namespace Zeno
