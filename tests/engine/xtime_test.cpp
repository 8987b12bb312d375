// time_to_tm and tm_to_time: the documented dates, the range edges, leap years, month folding,
// and a round trip across the whole range checked against the C library's UTC conversion.
#include <gtest/gtest.h>

#include <cerrno>
#include <ctime>

#include "engine/util/xtime.h"

namespace {

struct Civil {
    int year, mon, mday, hour, min, sec, wday, yday; // full year, month 1-12
};

struct ToTmCase {
    xtime_t t;
    Civil want;
};

const ToTmCase kToTm[] = {
    {0, {1970, 1, 1, 0, 0, 0, 4, 0}},
    {-1, {1969, 12, 31, 23, 59, 59, 3, 364}},
    {XTIME_MIN, {1900, 1, 1, 0, 0, 0, 1, 0}},
    {XTIME_MAX, {3001, 1, 1, 7, 59, 59, 4, 0}},
    {951782400, {2000, 2, 29, 0, 0, 0, 2, 59}},
    {-2203891200, {1900, 3, 1, 0, 0, 0, 4, 59}}, // 1900 has no 29 February
    {978307199, {2000, 12, 31, 23, 59, 59, 0, 365}},
};

TEST(TimeToTm, DocumentedDates) {
    for (const ToTmCase& c : kToTm) {
        SCOPED_TRACE(c.t);
        struct tm* tm = time_to_tm(&c.t);
        ASSERT_NE(tm, nullptr);
        EXPECT_EQ(tm->tm_year + 1900, c.want.year);
        EXPECT_EQ(tm->tm_mon + 1, c.want.mon);
        EXPECT_EQ(tm->tm_mday, c.want.mday);
        EXPECT_EQ(tm->tm_hour, c.want.hour);
        EXPECT_EQ(tm->tm_min, c.want.min);
        EXPECT_EQ(tm->tm_sec, c.want.sec);
        EXPECT_EQ(tm->tm_wday, c.want.wday);
        EXPECT_EQ(tm->tm_yday, c.want.yday);
        EXPECT_EQ(tm->tm_isdst, 0);
    }
}

TEST(TimeToTm, OutsideRangeIsEinval) {
    const xtime_t kBad[] = {XTIME_MIN - 1, XTIME_MAX + 1, 32535244800LL, XTIME_NULL, INT64_MAX, INT64_MIN};
    for (xtime_t t : kBad) {
        SCOPED_TRACE(t);
        errno = 0;
        EXPECT_EQ(time_to_tm(&t), nullptr);
        EXPECT_EQ(errno, EINVAL);
    }
    errno = 0;
    EXPECT_EQ(time_to_tm(nullptr), nullptr);
    EXPECT_EQ(errno, EINVAL);
}

// Every ~day across the whole range (with a drifting time of day), and the exact edges: the
// fields agree with gmtime_r and convert back to the same seconds. Year 3001 (years since 1900
// 1101) is reachable only by folding months into year 1100, so its fields convert back only so.
TEST(TimeToTm, RoundTripWholeRange) {
    auto check = [](xtime_t t) {
        struct tm ref {};
        time_t tt = static_cast<time_t>(t);
        ASSERT_NE(gmtime_r(&tt, &ref), nullptr);
        struct tm* got = time_to_tm(&t);
        ASSERT_NE(got, nullptr) << t;
        ASSERT_TRUE(got->tm_year == ref.tm_year && got->tm_mon == ref.tm_mon && got->tm_mday == ref.tm_mday &&
                    got->tm_hour == ref.tm_hour && got->tm_min == ref.tm_min && got->tm_sec == ref.tm_sec &&
                    got->tm_wday == ref.tm_wday && got->tm_yday == ref.tm_yday)
            << t;
        struct tm copy = *got;
        if (copy.tm_year == 1101) {
            ASSERT_EQ(tm_to_time(&copy), XTIME_NULL) << t;
            copy.tm_year = 1100;
            copy.tm_mon += 12;
        }
        ASSERT_EQ(tm_to_time(&copy), t);
    };
    for (xtime_t t = XTIME_MIN; t <= XTIME_MAX; t += 86400 + 997)
        check(t);
    for (xtime_t t : {XTIME_MIN, XTIME_MIN + 1, xtime_t{-86401}, xtime_t{-86400}, xtime_t{-1}, xtime_t{0},
                      XTIME_MAX - 1, XTIME_MAX})
        check(t);
}

struct ToTimeCase {
    int year, mon, mday, hour, min, sec; // tm fields as given
    xtime_t want;
};

const ToTimeCase kToTime[] = {
    {70, 0, 1, 0, 0, 0, 0},
    {70, 12, 1, 0, 0, 0, 31536000},           // 1971-01-01
    {70, -1, 1, 0, 0, 0, -2678400},           // 1969-12-01
    {1100, 12, 1, 0, 0, 0, 32535216000LL},    // 3001-01-01, folded year 1101
    {100, 2, 0, 0, 0, 0, 951782400},          // day 0 of March 2000: 2000-02-29
    {100, 0, 1, 24, 0, 0, 946684800 + 86400}, // hour 24: next midnight
    {70, 0, 1, 0, 0, -1, -1},
    {0, 0, 1, 0, 0, 0, XTIME_MIN},
    {70, 25, 1, 0, 0, 0, 65750400},   // 1972-02-01
    {70, -13, 1, 0, 0, 0, -34214400}, // 1968-12-01
};

TEST(TmToTime, FieldsCarryOverAndMonthsFold) {
    for (const ToTimeCase& c : kToTime) {
        SCOPED_TRACE(testing::Message() << c.year << "/" << c.mon << "/" << c.mday);
        struct tm tm {};
        tm.tm_year = c.year;
        tm.tm_mon = c.mon;
        tm.tm_mday = c.mday;
        tm.tm_hour = c.hour;
        tm.tm_min = c.min;
        tm.tm_sec = c.sec;
        tm.tm_wday = 6; // ignored
        tm.tm_yday = 300;
        errno = 1234;
        EXPECT_EQ(tm_to_time(&tm), c.want);
        EXPECT_EQ(errno, 1234); // untouched on success
        // The month is folded into the year in the record itself.
        int folded = (c.mon % 12 + 12) % 12;
        EXPECT_EQ(tm.tm_mon, folded);
        EXPECT_EQ(tm.tm_year * 12 + tm.tm_mon, c.year * 12 + c.mon);
    }
}

TEST(TmToTime, YearsOutsideRangeAreEinval) {
    const int kBad[][2] = {{-1, 0}, {1101, 0}, {0, -1}, {1100, 24}, {INT32_MIN, 0}, {0, INT32_MIN}};
    for (const auto& b : kBad) {
        SCOPED_TRACE(testing::Message() << b[0] << "/" << b[1]);
        struct tm tm {};
        tm.tm_year = b[0];
        tm.tm_mon = b[1];
        tm.tm_mday = 1;
        errno = 0;
        EXPECT_EQ(tm_to_time(&tm), XTIME_NULL);
        EXPECT_EQ(errno, EINVAL);
    }
    errno = 0;
    EXPECT_EQ(tm_to_time(nullptr), XTIME_NULL);
    EXPECT_EQ(errno, EINVAL);
}

TEST(TmToTime, LeapYears) {
    struct LeapCase {
        int year;
        bool leap;
    };
    const LeapCase kYears[] = {{1900, false}, {1904, true}, {1970, false}, {1972, true},  {2000, true},
                               {2100, false}, {2400, true}, {2023, false}, {3000, false}, {2800, true}};
    for (const LeapCase& c : kYears) {
        SCOPED_TRACE(c.year);
        struct tm jan {
        }, next{};
        jan.tm_year = c.year - 1900;
        jan.tm_mday = 1;
        next = jan;
        next.tm_mon = 12; // January of the next year, 3001 included
        EXPECT_EQ(tm_to_time(&next) - tm_to_time(&jan), (c.leap ? 366 : 365) * 86400LL);
        struct tm feb29 = jan;
        feb29.tm_mon = 1;
        feb29.tm_mday = 29;
        xtime_t t = tm_to_time(&feb29);
        struct tm* back = time_to_tm(&t);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->tm_mon, c.leap ? 1 : 2); // 29 February, or 1 March
        EXPECT_EQ(back->tm_mday, c.leap ? 29 : 1);
    }
}

} // namespace
