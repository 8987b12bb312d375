// xtime_fields and xtime_of_year_day, the direct conversions that result values of dates, times and
// timestamps and stored day numbers take: a table of dates across leap years, century rules and
// the ends of the range, and every day of the range against time_to_tm and tm_to_time.
#include <gtest/gtest.h>

#include <ctime>

#include "engine/util/xtime.h"

namespace {

struct FieldsCase {
    xtime_t t;
    int year, month, day, hour, minute, second;
};

const FieldsCase kFields[] = {
    {0, 1970, 1, 1, 0, 0, 0},
    {-1, 1969, 12, 31, 23, 59, 59},
    {XTIME_MIN, 1900, 1, 1, 0, 0, 0},
    {XTIME_MAX, 3001, 1, 1, 7, 59, 59},
    {-2203977600LL, 1900, 2, 28, 0, 0, 0}, // 1900 is no leap year (century rule)
    {-2203891200LL, 1900, 3, 1, 0, 0, 0},
    {951782400, 2000, 2, 29, 0, 0, 0}, // 2000 is one (400-year rule)
    {951868800, 2000, 3, 1, 0, 0, 0},
    {4107456000LL, 2100, 2, 28, 0, 0, 0}, // 2100 is none
    {4107542400LL, 2100, 3, 1, 0, 0, 0},
    {13574563200LL, 2400, 2, 29, 0, 0, 0}, // 2400 is one
    {68169600, 1972, 2, 29, 0, 0, 0},      // an ordinary leap year
    {978307199, 2000, 12, 31, 23, 59, 59},
    {32503680000LL, 3000, 1, 1, 0, 0, 0},
    {32535215999LL, 3000, 12, 31, 23, 59, 59}, // 3000 is no leap year
    {694224000 + 45296, 1992, 1, 1, 12, 34, 56},
};

TEST(XtimeFields, DatesAcrossLeapYearsAndTheEnds) {
    for (const FieldsCase& c : kFields) {
        SCOPED_TRACE(c.t);
        XtimeFields f;
        ASSERT_TRUE(xtime_fields(c.t, &f));
        EXPECT_EQ(f.year, c.year);
        EXPECT_EQ(f.month, c.month);
        EXPECT_EQ(f.day, c.day);
        EXPECT_EQ(f.hour, c.hour);
        EXPECT_EQ(f.minute, c.minute);
        EXPECT_EQ(f.second, c.second);
    }
}

TEST(XtimeFields, OutsideTheRangeIsRefused) {
    for (xtime_t t : {XTIME_MIN - 1, XTIME_MAX + 1, XTIME_NULL, INT64_MIN, INT64_MAX}) {
        SCOPED_TRACE(t);
        XtimeFields f;
        EXPECT_FALSE(xtime_fields(t, &f));
    }
}

// Every day of the range, each at a different time of day, gives the fields of time_to_tm, and
// the fields give the value back through tm_to_time, whose calendar arithmetic is its own.
TEST(XtimeFields, AgreesWithTheBrokenDownTimeOverTheWholeRange) {
    int checked = 0;
    for (xtime_t t = XTIME_MIN; t <= XTIME_MAX; t += 86400 + 7) {
        XtimeFields f;
        ASSERT_TRUE(xtime_fields(t, &f)) << t;
        const struct tm* tm = time_to_tm(&t);
        ASSERT_NE(tm, nullptr) << t;
        ASSERT_TRUE(f.year == tm->tm_year + 1900 && f.month == tm->tm_mon + 1 && f.day == tm->tm_mday &&
                    f.hour == tm->tm_hour && f.minute == tm->tm_min && f.second == tm->tm_sec)
            << t;
        struct tm back {};
        back.tm_year = f.year - 1900;
        back.tm_mon = f.month - 1;
        back.tm_mday = f.day;
        back.tm_hour = f.hour;
        back.tm_min = f.minute;
        back.tm_sec = f.second;
        ASSERT_EQ(tm_to_time(&back), t);
        ++checked;
    }
    EXPECT_GT(checked, 400000);
}

// The day-th day of a year: the seconds tm_to_time gives for January the day-th of that year.
TEST(XtimeOfYearDay, AgreesWithTheBrokenDownTime) {
    for (int year : {1900, 1901, 1904, 1970, 1999, 2000, 2100, 2400, 2999, 3000}) {
        for (int64_t day = -440000; day <= 440000; day += 997) {
            struct tm tm {};
            tm.tm_year = year - 1900;
            tm.tm_mday = static_cast<int>(day);
            ASSERT_EQ(xtime_of_year_day(year, day), tm_to_time(&tm)) << year << " day " << day;
        }
    }
    EXPECT_EQ(xtime_of_year_day(1970, 1), 0);
    EXPECT_EQ(xtime_of_year_day(2000, 60), 951782400);     // 29 February 2000
    EXPECT_EQ(xtime_of_year_day(1900, 60), -2203891200LL); // 1 March 1900
    EXPECT_EQ(xtime_of_year_day(1970, 0), -86400);         // day 0: the last of the year before
}

TEST(XtimeOfYearDay, YearsAndDaysOutsideTheRangeGiveNull) {
    const struct {
        int year;
        int64_t day;
    } kBad[] = {{1899, 1},      {3001, 1},       {0, 1},          {INT32_MIN, 1},
                {INT32_MAX, 1}, {1970, 1000001}, {1970, -1000001}};
    for (const auto& b : kBad) {
        SCOPED_TRACE(testing::Message() << b.year << " day " << b.day);
        EXPECT_EQ(xtime_of_year_day(b.year, b.day), XTIME_NULL);
    }
}

} // namespace
