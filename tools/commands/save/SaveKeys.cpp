/*
 * Finds the form a document key's value must have and checks a text against that form. A key is
 * compared with the fixed names first and then with the numbered patterns, and it is Unknown when
 * neither matches. The form found is what the value check and the message wording work from. Text
 * and Unknown accept any value, so a caller that wants to catch an unknown key must look at the
 * form itself. Nothing is kept between calls.
 */
#include "SaveKeys.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "data/UserDataManagerKey.h"
#include "online/PushManager.h"
#include "online/ZenoConst.h"

namespace save {

namespace {

struct KeyForm {
    std::string_view pattern;  // "#" stands for a whole number: "stage_star_#"
    ValueForm form;
};

// Written out rather than built from the key classes' functions, because a pattern stands for
// every stage and item; the fixed names come from the classes so that a renamed key is caught.
const KeyForm kNumberedKeys[] = {
    {"stage_normal_best_score_#", ValueForm::Integer},
    {"stage_star_#", ValueForm::Integer},
    {"has_item_#", ValueForm::Integer},
    {"use_item_#_count", ValueForm::Integer},
    {"already_buy_item_#", ValueForm::Flag},
    {"push_enable_#", ValueForm::Flag},
    {"tutorial_#", ValueForm::Flag},  // a lesson seen (TutorialManager::getClearKey)
};

// The pattern must hold exactly one "#", which splits it into head and tail. For
// "use_item_#_count" and the key "use_item_5_count" the head takes 9 characters, the tail 6, and
// the "5" between them is the number.
bool matchesPattern(std::string_view key, std::string_view pattern) {
    const auto mark = pattern.find('#');
    const std::string_view head = pattern.substr(0, mark), tail = pattern.substr(mark + 1);
    // The size test demands at least one character for the number and keeps head and tail from
    // overlapping: "use_item_count" begins with "use_item_" and ends with "_count" by sharing an
    // underscore, but its 14 characters are fewer than 9 + 6.
    if (key.size() <= head.size() + tail.size() || key.substr(0, head.size()) != head ||
        key.substr(key.size() - tail.size()) != tail)
        return false;
    const std::string_view digits = key.substr(head.size(), key.size() - head.size() - tail.size());
    return digits.find_first_not_of("0123456789") == std::string_view::npos;
}

ValueForm fixedKeyForm(const std::string& key) {
    using K = UserDataManagerKey;
    using C = UserDataManagerCountKey;
    using A = UserDataManagerAlreadyKey;
    // Pointers avoid copying the names; the comparison is still by content. A new fixed key
    // belongs in the list of its form, otherwise the tool warns about it as unknown.
    for (const std::string* name :
         {&K::Heart, &K::FreeHeartSecond, &K::LaunchOrder, &K::UseCoinForAnalytics, &C::Play,
          &C::Clear, &C::GameOver, &C::ContinuingGameOver, &C::Launch, &C::UseItem, &C::ViewMovie})
        if (key == *name) return ValueForm::Integer;
    if (key == K::getProgress(K::ProgressStageName) || key == "user_language")
        return ValueForm::Integer;
    for (const std::string* name :
         {&K::LastUseHeartTime, &K::LastMapScratchTime, &K::LastSaveNeighborhoodsTime,
          &K::LastGivenLoginBonusTime, &K::LastUseFreeContinueTime, &K::StartFreeHeartTime})
        if (key == *name) return ValueForm::Seconds;
    for (const std::string* name :
         {&K::NeedUseHeartAtLaunch, &A::FirstLaunch, &A::GivenFirstLoginBonus, &A::AgreeRule,
          &A::InviteFacebookLogin, &A::ConfirmBirthday, &A::ShowPromotePushModal,
          &A::ShowOsPushModal, &A::Review})
        if (key == *name) return ValueForm::Flag;
    using Z = Zeno::ZenoUserDataKey;
    for (const std::string* name : {&Z::USER_ID, &Z::USER_NAME, &Z::FACEBOOK_ID, &Z::TAKEOVER_ID,
                                    &Z::TAKEOVER_PASS, &PushManager::KeyPushBonus})
        if (key == *name) return ValueForm::Text;
    return ValueForm::Unknown;
}

}  // namespace

ValueForm formOfKey(const std::string& key) {
    if (const ValueForm form = fixedKeyForm(key); form != ValueForm::Unknown) return form;
    for (const KeyForm& numbered : kNumberedKeys)
        if (matchesPattern(key, numbered.pattern)) return numbered.form;
    return ValueForm::Unknown;
}

const char* formName(ValueForm form) {
    // A new form needs a case here and in valueFits; without one it would be described as any text
    // and accept every value.
    switch (form) {
        case ValueForm::Integer:
            return "a whole number";
        case ValueForm::Flag:
            return "0 or 1";
        case ValueForm::Seconds:
            return "a number of seconds";
        case ValueForm::Text:
        case ValueForm::Unknown:
            break;
    }
    return "any text";
}

bool valueFits(ValueForm form, const std::string& value) {
    switch (form) {
        case ValueForm::Integer: {
            // strtoll stops at once on an empty text, where the end test below would hold and let
            // it pass as 0.
            if (value.empty()) return false;
            char* end = nullptr;
            // strtoll sets errno on overflow but never clears it, so an older error would
            // otherwise refuse a good number.
            errno = 0;
            const long long number = std::strtoll(value.c_str(), &end, 10);
            // The whole text must be used up, so "12abc" fails, and the number must fit 32 bits:
            // "2147483648" parses but is one too large.
            return *end == '\0' && errno == 0 && number >= INT32_MIN && number <= INT32_MAX;
        }
        case ValueForm::Flag:
            return value == "0" || value == "1";
        case ValueForm::Seconds: {
            if (value.empty()) return false;
            char* end = nullptr;
            const double number = std::strtod(value.c_str(), &end);
            // strtod also reads "inf" and "nan", and turns "1e999" into infinity; the finite test
            // refuses all three.
            return *end == '\0' && std::isfinite(number);
        }
        case ValueForm::Text:
        case ValueForm::Unknown:
            break;
    }
    return true;
}

}  // namespace save
