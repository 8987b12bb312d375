// Conversion between xtime_t seconds and a broken-down calendar time, for date and time values.
//
// The seconds count from 1970-01-01 00:00:00 on the proleptic Gregorian calendar with no time
// zone applied; the C library's time-zone functions are never involved. The range is 1900-01-01
// 00:00:00 to 3001-01-01 07:59:59.
//
// Threads: time_to_tm returns one static object; one thread at a time uses the engine. The other
// functions keep no state.
#pragma once

#include <cstdint>
#include <ctime>

// Seconds since 1970-01-01 00:00:00, no time zone; XTIME_NULL is the null and failure value.
using xtime_t = int64_t;
inline constexpr xtime_t XTIME_NULL = -9999999999LL;

inline constexpr xtime_t XTIME_MIN = -2208988800LL; // 1900-01-01 00:00:00
inline constexpr xtime_t XTIME_MAX = 32535244799LL; // 3001-01-01 07:59:59

// The broken-down time of *t (day of week and day of year filled, daylight-saving flag 0) in a
// static object that the next call overwrites; null with errno EINVAL for a null pointer or a
// value outside XTIME_MIN..XTIME_MAX.
struct tm* time_to_tm(const xtime_t* t);

// The seconds of a broken-down time. Years since 1900 must lie in 0..1100; a month outside
// 0..11 is folded into the year (tm_mon and tm_year are rewritten to the folded date), which
// must then lie in 0..1101. Day, hours, minutes and seconds carry over arithmetically; day of
// week, day of year and the daylight-saving flag are ignored. XTIME_NULL with errno EINVAL on
// failure; errno is untouched on success.
xtime_t tm_to_time(struct tm* tm);

// The calendar fields of a value, as result values of dates, times and timestamps carry them.
struct XtimeFields {
    int year = 0;  // full year
    int month = 0; // 1-12
    int day = 0;   // 1-31
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// The fields of t computed straight from its day number and its seconds of the day, without a
// broken-down time (time_to_tm is built on it). False for a value outside XTIME_MIN..XTIME_MAX.
bool xtime_fields(xtime_t t, XtimeFields* out);

// Midnight of the day-th day of year (1 is January 1st; other numbers carry over into the years
// around it), the same seconds as tm_to_time of that day: XTIME_NULL when year lies outside
// 1900..3000 or day outside +-1,000,000.
xtime_t xtime_of_year_day(int year, int64_t day);
