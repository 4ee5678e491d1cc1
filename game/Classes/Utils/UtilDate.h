// Dates as the backend reports them, and the calendar-day test behind the daily markers.
#pragma once

#include <string>

class UtilDate {
public:
    // Seconds since the epoch of a text "year-month-day" or "year/month/day", optionally followed
    // by " hour:minute:second", read in the device's local time zone. A date alone means its
    // midnight. Any other text is logged and gives 0.
    static int stringToTime(std::string text);

    // Whether a lies on a later calendar day than b (both in local time). The fields are compared
    // one at a time: a later day of the month, else a later month, else a later year.
    static bool isChangeDate(int a, int b);
};
