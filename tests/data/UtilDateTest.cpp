// Backend date texts and the calendar-day test of the daily markers, in a fixed time zone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "DataTestSupport.h"
#include "Utils/UtilDate.h"
#include "data/ExtensionUserDefault.h"
#include "engine/io/Log.h"

namespace {

// Japan has no daylight saving time, so local times are UTC + 9 h all year.
class LocalTimeZone : public ::testing::Test {
protected:
    // A POSIX zone text states what is added to local time to reach UTC, so JST-9 lies nine hours
    // ahead of it. tzset makes the C library take up the changed variable. TZ belongs to the whole
    // process, which is why the destructor puts it back.
    LocalTimeZone() {
        // The text is copied before setenv runs, which may invalidate the pointer getenv returned.
        if (const char* zone = std::getenv("TZ")) saved_ = zone, hadZone_ = true;
        ::setenv("TZ", "JST-9", 1);
        ::tzset();
    }
    ~LocalTimeZone() override {
        // A TZ that was set but empty is not the same as an unset one, so the flag decides here
        // and not the text.
        if (hadZone_) {
            ::setenv("TZ", saved_.c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }
    // mktime reads the fields in the zone set above. Months count from 0 and years from 1900
    // there, so local(2017, 12, 20) fills in 117, 11 and 20.
    static int local(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
        std::tm fields{};
        fields.tm_year = year - 1900;
        fields.tm_mon = month - 1;
        fields.tm_mday = day;
        fields.tm_hour = hour;
        fields.tm_min = minute;
        fields.tm_sec = second;
        fields.tm_isdst = -1;
        return static_cast<int>(std::mktime(&fields));
    }

private:
    std::string saved_;
    bool hadZone_ = false;
};

using UtilDateTest = LocalTimeZone;

TEST_F(UtilDateTest, ReadsBackendDateTextsInLocalTime) {
    const int midnight = local(2017, 12, 20);
    // Pins the helper itself to a fixed number, since the expected values below come from it: day
    // 17520 since 1970 begins at 1513728000 UTC, less 32400 for nine hours.
    EXPECT_EQ(midnight, 1513695600);  // 2017-12-19 15:00 UTC
    const std::pair<const char*, int> cases[] = {
        {"2017-12-20", midnight},
        {"2017-12-20 00:00:00", midnight},
        {"2017/12/20 10:00:00", midnight + 36000},
        {"2017/12/20", midnight},
        {"2017-12-20 23:59:59", midnight + 86399},
        {"2017-1-2 03:04:05", local(2017, 1, 2, 3, 4, 5)},
        {"2017-12-20T10:00:00Z", midnight},  // a time of another form counts from midnight
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(UtilDate::stringToTime(text), expected) << text;
}

TEST_F(UtilDateTest, OtherFormsAreLoggedAndReadAsZero) {
    for (const char* text :
         {"20.12.2017", "", "2017-12", "2017-12/20", "December 20, 2017", "-2017-12-20"}) {
        // Zero is also a real time, so the log message is what tells a refusal apart; each text
        // gets a capture of its own.
        engine::LogCapture log;
        EXPECT_EQ(UtilDate::stringToTime(text), 0) << text;
        EXPECT_TRUE(log.contains("日付のフォーマットを確認してください: ")) << text;
    }
}

TEST_F(UtilDateTest, ChangeDateComparesCalendarDays) {
    struct Case {
        int a;
        int b;
        bool changed;
    };
    // The first pair lies 60 seconds apart and counts as changed, the second 86340 seconds and
    // does not: the calendar day decides, not the time elapsed. The pair a year apart shares month
    // and day, so the year has to count too.
    const Case cases[] = {
        {local(2018, 1, 1), local(2017, 12, 31, 23, 59), true},        // year end
        {local(2017, 12, 20, 23, 59), local(2017, 12, 20), false},     // same day
        {local(2017, 12, 21), local(2017, 12, 20, 23, 59, 59), true},  // midnight
        {local(2017, 12, 1), local(2017, 11, 30, 12), true},           // month end
        {local(2019, 1, 1), local(2018, 1, 1), true},                  // a year later
        {local(2017, 12, 20, 8), local(2017, 12, 20, 9), false},
        {local(2017, 12, 20), 0, true},  // never given
    };
    for (const Case& c : cases)
        EXPECT_EQ(UtilDate::isChangeDate(c.a, c.b), c.changed) << c.a << " " << c.b;
}

class DailyMarkerTest : public LocalTimeZone {
protected:
    datatest::WritableDirectory directory;
};

TEST_F(DailyMarkerTest, LoginBonusAndFreeContinueOncePerCalendarDay) {
    auto profile = datatest::newProfile();
    EXPECT_TRUE(profile->canGivenLoginBonus("2017-12-31 23:50:00"));
    profile->setAlreadyGivenLoginBonus("2017-12-31 23:50:00");
    // The marker is stored as seconds in text with six decimals, here 1514731800.000000, the form
    // std::to_string gives a double.
    EXPECT_EQ(ExtensionUserDefault::getInstance()->getStringForKey(
                  UserDataManagerKey::LastGivenLoginBonusTime, ""),
              std::to_string(local(2017, 12, 31, 23, 50)) + ".000000");
    EXPECT_FALSE(profile->canGivenLoginBonus("2017-12-31 23:59:59"));
    EXPECT_TRUE(profile->canGivenLoginBonus("2018-01-01 00:00:00"));
    EXPECT_TRUE(profile->canGivenLoginBonus("2018/01/01"));

    // The free continue has a marker of its own.
    EXPECT_TRUE(profile->canUseFreeContinue("2017-12-31 23:55:00"));
    profile->setAlreadyUseFreeContinue("2017-12-31 23:55:00");
    EXPECT_FALSE(profile->canUseFreeContinue("2017/12/31 23:59:00"));
    EXPECT_TRUE(profile->canUseFreeContinue("2018-01-01 00:00:01"));
    // Asked again after the free continue was marked, to show that the login bonus marker still
    // holds.
    EXPECT_FALSE(profile->canGivenLoginBonus("2017-12-31 23:58:00"));
}

}  // namespace
