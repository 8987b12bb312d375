// make_time (refusals, folding of months and days) and is_leap_year on both year forms.
#include <gtest/gtest.h>

#include <climits>

#include "calendar/calendar.h"

namespace {

// Checks make_time against fixed second counts and is_leap_year against known years. The make_time
// table mixes dates that fold into a neighbouring month or year with ones that must be refused,
// where both the result and the stored time are compared.
struct MakeTimeCase {
    const char* name;
    int year, month, day, hour, minute, second;
    bool ok;
    xtime_t want;
};

// The range applies to the folded date: month 26 of 3000 is February 3002 and is refused, although
// year 3000 itself is accepted. The INT_MIN and INT_MAX rows must be refused as well, not wrapped
// into a valid year.
const MakeTimeCase kMakeTime[] = {
    {"epoch", 1970, 1, 1, 0, 0, 0, true, 0},
    {"first_second", 1900, 1, 1, 0, 0, 0, true, XTIME_MIN},
    {"last_day_of_3000", 3000, 12, 31, 23, 59, 59, true, 32535215999},
    {"month_13_folds_into_next_year", 2024, 13, 1, 0, 0, 0, true, 1735689600},  // 2025-01-01
    {"month_0_is_december_before", 2024, 0, 1, 0, 0, 0, true, 1701388800},      // 2023-12-01
    {"day_0_is_last_of_previous_month", 2024, 3, 0, 0, 0, 0, true, 1709164800}, // 2024-02-29
    {"day_32_carries", 2024, 1, 32, 0, 0, 0, true, 1706745600},                 // 2024-02-01
    {"hour_24_is_next_midnight", 2024, 1, 1, 24, 0, 0, true, 1704153600},       // 2024-01-02
    {"seconds_carry", 1970, 1, 1, 0, 0, 86400, true, 86400},
    {"year_3001", 3001, 1, 1, 0, 0, 0, false, XTIME_NULL},
    {"year_1899", 1899, 12, 31, 0, 0, 0, false, XTIME_NULL},
    {"december_3000_folded_past_3001", 3000, 26, 1, 0, 0, 0, false, XTIME_NULL},
    {"year_int_min", INT_MIN, 1, 1, 0, 0, 0, false, XTIME_NULL},
    {"year_int_max", INT_MAX, 1, 1, 0, 0, 0, false, XTIME_NULL},
    {"month_int_min", 2000, INT_MIN, 1, 0, 0, 0, false, XTIME_NULL},
    {"month_int_max", 2000, INT_MAX, 1, 0, 0, 0, false, XTIME_NULL},
};

TEST(MakeTime, RefusalsAndFolding) {
    for (const MakeTimeCase& c : kMakeTime) {
        SCOPED_TRACE(c.name);
        // No row expects 12345, so a refusal that leaves t untouched fails the comparison with
        // XTIME_NULL.
        xtime_t t = 12345;
        EXPECT_EQ(make_time(&t, c.year, c.month, c.day, c.hour, c.minute, c.second), c.ok);
        EXPECT_EQ(t, c.want);
    }
}

TEST(IsLeapYear, CalendarYearsAndYearsSince1900) {
    struct Case {
        int year;
        bool leap;
    };
    // Small numbers count from 1900: 124 is 2024, 200 is 2100 and so no leap year, and -4 is 1896.
    const Case cases[] = {
        {2024, true}, {2023, false}, {2000, true}, {1900, false}, {2100, false}, {2400, true},
        {124, true},  {123, false},  {100, true},  {0, false},    {200, false},  {-1, false}, // 1899
        {-4, true},                                                                           // 1896
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.year);
        EXPECT_EQ(is_leap_year(c.year), c.leap);
    }
}

} // namespace
