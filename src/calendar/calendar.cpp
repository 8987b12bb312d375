// make_time and is_leap_year on top of the engine's calendar conversion.
#include "calendar/calendar.h"

#include <cerrno>
#include <climits>
#include <ctime>

#include "common/calendar_day.h"

bool make_time(xtime_t* out, int year, int month, int day, int hour, int minute, int second) {
    struct tm tm = {};
    tm.tm_sec = second;
    tm.tm_min = minute;
    tm.tm_hour = hour;
    tm.tm_mday = day;
    // Year and month as tm counts them; a caller's field at the end of the int range would wrap,
    // and such a field can never give a date the conversion accepts.
    if (year < INT_MIN + 1900 || month == INT_MIN) {
        *out = XTIME_NULL;
        return false;
    }
    tm.tm_mon = month - 1;
    tm.tm_year = year - 1900;
    tm.tm_isdst = 0;
    errno = 0;
    *out = tm_to_time(&tm);
    if (errno != 0 && *out == XTIME_NULL)
        return false;
    return true;
}

bool is_leap_year(int year) {
    return gregorian_leap_year(year < 1900 ? year + 1900 : year);
}
