// Our own calendar arithmetic for xtime_t: days since 1970-01-01 to and from year, month, day
// on the proleptic Gregorian calendar (400-year eras), with floor division for days before 1970.
#include "engine/util/xtime.h"

#include <cerrno>

namespace {

constexpr int64_t kSecondsPerDay = 86400;

int64_t floor_div(int64_t a, int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

bool is_leap(int64_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Days before the first of each month (0-11) in a common year.
constexpr int kDaysBeforeMonth[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

// Days from 1970-01-01 to January 1st of year.
int64_t days_to_year(int64_t year) {
    int64_t y = year - 1;
    return 365 * (year - 1970) + (floor_div(y, 4) - floor_div(y, 100) + floor_div(y, 400)) -
           (1969 / 4 - 1969 / 100 + 1969 / 400);
}

} // namespace

struct tm* time_to_tm(const xtime_t* t) {
    static struct tm result;
    XtimeFields f;
    if (t == nullptr || !xtime_fields(*t, &f)) {
        errno = EINVAL;
        return nullptr;
    }
    const int64_t days = floor_div(*t, kSecondsPerDay);
    result = {};
    result.tm_sec = f.second;
    result.tm_min = f.minute;
    result.tm_hour = f.hour;
    result.tm_mday = f.day;
    result.tm_mon = f.month - 1;
    result.tm_year = f.year - 1900;
    result.tm_wday = static_cast<int>(days + 4 - floor_div(days + 4, 7) * 7); // 1970-01-01: Thursday
    result.tm_yday = static_cast<int>(days - days_to_year(f.year));
    result.tm_isdst = 0;
    return &result;
}

xtime_t tm_to_time(struct tm* tm) {
    if (tm == nullptr || tm->tm_year < 0 || tm->tm_year > 1100) {
        errno = EINVAL;
        return XTIME_NULL;
    }
    int64_t year = tm->tm_year + floor_div(tm->tm_mon, 12);
    int64_t month = tm->tm_mon - floor_div(tm->tm_mon, 12) * 12;
    if (year < 0 || year > 1101) {
        errno = EINVAL;
        return XTIME_NULL;
    }
    tm->tm_year = static_cast<int>(year);
    tm->tm_mon = static_cast<int>(month);
    int64_t full_year = year + 1900;
    int64_t days = kDaysBeforeMonth[month] + (month > 1 && is_leap(full_year) ? 1 : 0) +
                   (int64_t{tm->tm_mday} - 1) + days_to_year(full_year);
    return ((days * 24 + tm->tm_hour) * 60 + tm->tm_min) * 60 + tm->tm_sec;
}

bool xtime_fields(xtime_t t, XtimeFields* out) {
    if (t < XTIME_MIN || t > XTIME_MAX)
        return false;
    const int64_t days = floor_div(t, kSecondsPerDay);
    const int64_t secs = t - days * kSecondsPerDay;
    // Days counted from 0000-03-01 in 400-year eras of 146097 days, with years starting in March
    // so that the leap day ends the year; the range is after that date, so no era is negative.
    const int64_t z = days + 719468;
    const int64_t era = z / 146097;
    const int64_t doe = z - era * 146097;                                      // 0..146096
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365; // 0..399
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);               // 0..365, from March 1st
    const int64_t mp = (5 * doy + 2) / 153;                                    // 0..11, March first
    out->day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    out->month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    out->year = static_cast<int>(yoe + era * 400 + (out->month <= 2 ? 1 : 0));
    out->hour = static_cast<int>(secs / 3600);
    out->minute = static_cast<int>(secs / 60 % 60);
    out->second = static_cast<int>(secs % 60);
    return true;
}

xtime_t xtime_of_year_day(int year, int64_t day) {
    if (year < 1900 || year > 3000 || day < -1000000 || day > 1000000)
        return XTIME_NULL;
    return (days_to_year(year) + day - 1) * kSecondsPerDay;
}
