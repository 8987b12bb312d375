// iso_week with and without the week-based year, against weeks counted through time_to_tm, for
// the first and last days of every year 1900-3000; and the documented days.
#include <gtest/gtest.h>

#include "calendar/calendar.h"
#include "calendar/calendar_week.h"

namespace {

constexpr xtime_t kDay = 86400;

struct IsoWeek {
    int week;
    int year; // since 1900
};

// The ISO week of t counted: its week's Thursday decides the year, and the week number is one
// more than the Thursdays of that year before it, counted a week at a time.
IsoWeek counted_iso_week(xtime_t t) {
    int wday = time_to_tm(&t)->tm_wday;
    int monday_based = wday == 0 ? 6 : wday - 1;
    xtime_t thursday = t + (3 - monday_based) * kDay;
    if (thursday > XTIME_MAX) // beyond the range only in the first days of 3001: week 1 of 3001
        return {1, 1101};
    int year = time_to_tm(&thursday)->tm_year;
    int week = 1;
    for (xtime_t earlier = thursday - 7 * kDay; earlier >= XTIME_MIN; earlier -= 7 * kDay) {
        if (time_to_tm(&earlier)->tm_year != year)
            break;
        ++week;
    }
    return {week, year};
}

void check_day(int year, int month, int day) {
    xtime_t t;
    ASSERT_TRUE(make_time(&t, year, month, day, 12, 0, 0));
    // Thursdays before 1900-01-01 are not reachable through time_to_tm; 1900-01-01 is a Monday,
    // so no day of the range belongs to a week of 1899.
    IsoWeek want = counted_iso_week(t);
    struct tm tm = *time_to_tm(&t);
    int plain_want = want.week;
    if (want.year < tm.tm_year)
        plain_want = 0;
    else if (want.year > tm.tm_year)
        plain_want = counted_iso_week(t - 7 * kDay).week + 1;

    int week_year = -12345;
    ASSERT_EQ(iso_week(&tm, &week_year), want.week) << year << "-" << month << "-" << day;
    ASSERT_EQ(week_year, want.year) << year << "-" << month << "-" << day;
    ASSERT_EQ(iso_week(&tm), plain_want) << year << "-" << month << "-" << day;
}

TEST(IsoWeek, FirstAndLastDaysOfEveryYearAgainstCountedWeeks) {
    for (int year = 1900; year <= 3000; ++year) {
        for (int day = 1; day <= 7; ++day)
            check_day(year, 1, day);
        for (int day = 25; day <= 31; ++day)
            check_day(year, 12, day);
    }
}

struct DocumentedCase {
    int year, month, day;
    int plain;     // without the week-based year
    int week;      // with it
    int week_year; // calendar year
};

const DocumentedCase kDocumented[] = {
    {2021, 1, 1, 0, 53, 2020},   {2018, 12, 31, 53, 1, 2019}, {2020, 12, 31, 53, 53, 2020},
    {2016, 1, 1, 0, 53, 2015},   {2024, 12, 30, 53, 1, 2025}, {1900, 1, 1, 1, 1, 1900},
    {3000, 12, 31, 53, 1, 3001}, {2024, 6, 15, 24, 24, 2024},
};

TEST(IsoWeek, DocumentedDays) {
    for (const DocumentedCase& c : kDocumented) {
        SCOPED_TRACE(c.year * 10000 + c.month * 100 + c.day);
        xtime_t t;
        ASSERT_TRUE(make_time(&t, c.year, c.month, c.day, 0, 0, 0));
        struct tm tm = *time_to_tm(&t);
        EXPECT_EQ(iso_week(&tm), c.plain);
        int week_year = 0;
        EXPECT_EQ(iso_week(&tm, &week_year), c.week);
        EXPECT_EQ(week_year + 1900, c.week_year);
    }
}

} // namespace
