// iso_week: the week from the weekday and the day of the year alone, so it needs no calendar
// conversion; a day before the year's first week is counted in the previous year.
#include "calendar/calendar_week.h"

#include "calendar/calendar.h"

int iso_week(const struct tm* tm, int* week_year) {
    int monday_based = tm->tm_wday == 0 ? 6 : tm->tm_wday - 1;
    int jan1 = tm->tm_wday - tm->tm_yday % 7;
    if (jan1 < 0)
        jan1 += 7;
    int week = (tm->tm_yday - monday_based + 7) / 7;
    if (jan1 >= 2 && jan1 <= 4) // 1 January on Tuesday to Thursday: its week is week 1
        ++week;
    if (week_year == nullptr)
        return week;
    if (week == 0) {
        // The last week of the previous year: its Monday counted in that year.
        struct tm monday = {};
        monday.tm_year = tm->tm_year - 1;
        monday.tm_wday = 1;
        monday.tm_yday = tm->tm_yday - monday_based + (is_leap_year(monday.tm_year) ? 366 : 365);
        return iso_week(&monday, week_year);
    }
    int days_in_year = is_leap_year(tm->tm_year) ? 366 : 365;
    if (days_in_year - tm->tm_yday + monday_based < 4) {
        *week_year = tm->tm_year + 1;
        return 1;
    }
    *week_year = tm->tm_year;
    return week;
}
