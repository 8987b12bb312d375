// item_dates: stored numbers of dates and times and their values.
#include "engine/image/item_dates.h"

#include <ctime>

#include "calendar/calendar.h"

namespace {

constexpr int64_t kSecondsPerDay = 86400;
// Day numbers beyond this many days from the base year name no date the engine holds.
constexpr int64_t kMaxDayOffset = 1200 * 366;

xtime_t midnight(int year, int month, int day) {
    xtime_t t;
    return make_time(&t, year, month, day, 0, 0, 0) ? t : XTIME_NULL;
}

// The stored number of s before the read-back check.
bool raw_date_number(int kind, int base, xtime_t s, int64_t* out) {
    if (kind == DateKind_UNIX) {
        *out = s;
        return true;
    }
    const struct tm* tm = time_to_tm(&s);
    if (tm == nullptr)
        return false;
    int year = tm->tm_year + 1900, month = tm->tm_mon + 1, day = tm->tm_mday;
    switch (kind) {
    case DateKind_GREG: {
        xtime_t first = midnight(base, 1, 1);
        xtime_t date = midnight(year, month, day);
        if (first == XTIME_NULL || date == XTIME_NULL)
            return false;
        *out = (date - first) / kSecondsPerDay + 1;
        return true;
    }
    case DateKind_YMD:
        // Two digits of years: a third would read back, but no YYMMDD item holds it.
        if (year - 1900 - base < 0 || year - 1900 - base > 99)
            return false;
        *out = (static_cast<int64_t>(year - 1900 - base) * 100 + month) * 100 + day;
        return true;
    case DateKind_Y2MD: {
        int yy = year - 1900;
        if (yy >= 100)
            yy -= 100;
        *out = (static_cast<int64_t>(yy) * 100 + month) * 100 + day;
        return true;
    }
    case DateKind_YYMD:
        *out = (static_cast<int64_t>(year) * 100 + month) * 100 + day;
        return true;
    default:
        return false;
    }
}

} // namespace

int date_to_db(int kind, int base, xtime_t s, int64_t* out) {
    *out = 0;
    if (s == XTIME_NULL)
        return 0;
    int64_t n;
    if (!raw_date_number(kind, base, s, &n))
        return -1;
    // A number that reads back as another date (or as NULL) would store a different value than
    // the one written: refuse it instead.
    xtime_t day = kind == DateKind_UNIX ? s : s - ((s % kSecondsPerDay) + kSecondsPerDay) % kSecondsPerDay;
    if (n == 0 || db_to_date(kind, base, n) != day)
        return -1;
    *out = n;
    return 0;
}

xtime_t db_to_date(int kind, int base, int64_t n) {
    if (n == 0)
        return XTIME_NULL;
    if (kind == DateKind_UNIX)
        return n >= XTIME_MIN && n <= XTIME_MAX ? n : XTIME_NULL;
    if (kind == DateKind_GREG) {
        // Every row of a set with date items comes through here: the day number goes straight
        // to seconds, with no broken-down time between.
        if (n < -kMaxDayOffset || n > kMaxDayOffset)
            return XTIME_NULL;
        return xtime_of_year_day(base, n);
    }
    int64_t y = n / 10000;
    int month = static_cast<int>((n / 100) % 100), day = static_cast<int>(n % 100);
    int64_t year;
    switch (kind) {
    case DateKind_YMD:
        year = 1900 + base + (y > 1900 ? y - 1900 : y);
        break;
    case DateKind_Y2MD:
        year = 1900 + y + (y < Y2MD_PIVOT ? 100 : 0);
        break;
    case DateKind_YYMD:
        year = y > 1900 ? y : 1900 + y;
        break;
    default:
        return XTIME_NULL;
    }
    if (year < 0 || year > 9999)
        return XTIME_NULL;
    return midnight(static_cast<int>(year), month, day);
}

int time_to_db(int kind, xtime_t s, int64_t* out) {
    switch (kind) {
    case TimeKind_HM:
        *out = (s / 3600) * 100 + (s / 60) % 60;
        return 0;
    case TimeKind_HM60:
        *out = s / 60;
        return 0;
    case TimeKind_HMS:
        *out = (s / 3600) * 10000 + ((s / 60) % 60) * 100 + s % 60;
        return 0;
    case TimeKind_HMS60:
        *out = s;
        return 0;
    default:
        *out = 0;
        return -1;
    }
}

xtime_t db_to_time(int kind, int n) {
    xtime_t h = 0, m = 0, s = 0;
    switch (kind) {
    case TimeKind_HM:
        h = n / 100, m = n % 100;
        break;
    case TimeKind_HM60:
        h = n / 60, m = n % 60;
        break;
    case TimeKind_HMS:
        h = n / 10000, m = (n / 100) % 100, s = n % 100;
        break;
    case TimeKind_HMS60:
        h = n / 3600, m = (n / 60) % 60, s = n % 60;
        break;
    default:
        break;
    }
    return h * 3600 + m * 60 + s;
}
