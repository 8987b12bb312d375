// The stored forms of dates and times in database items: day numbers from a base year, YYMMDD
// with a base or a pivot, YYYYMMDD, seconds; and hours-minutes(-seconds) or minutes or seconds
// since midnight. A stored 0 is a NULL date.
//
// Threads: time_to_tm returns a static object; one thread at a time uses the engine.
#pragma once

#include <cstdint>

#include "engine/util/xtime.h"

// Date storage kinds (a column's date_format).
enum DateKind {
    DateKind_GREG = 1, // day number, 1 is January 1 of the base year
    DateKind_YMD = 2,  // YYMMDD, YY = year - 1900 - base
    DateKind_Y2MD = 3, // YYMMDD, YY read back below the pivot as 20YY
    DateKind_YYMD = 4, // YYYYMMDD
    DateKind_UNIX = 5, // seconds
};

// Time storage kinds (the date_format of a Time column).
enum TimeKind {
    TimeKind_HM = 1,    // hh * 100 + mm
    TimeKind_HM60 = 2,  // minutes since midnight
    TimeKind_HMS = 3,   // hh * 10000 + mm * 100 + ss
    TimeKind_HMS60 = 4, // seconds since midnight
};

inline constexpr int GREG_DEFAULT_BASE = 1972;
inline constexpr int Y2MD_PIVOT = 70;

// The stored number of date s (seconds) in kind with base: 0 for a NULL s. -1 when s cannot be
// stored so that it reads back as the same date (before a GREG base, outside the hundred years of
// YMD or Y2MD, an unknown kind); *out is then 0.
int date_to_db(int kind, int base, xtime_t s, int64_t* out);

// The date a stored number stands for: XTIME_NULL for 0, for an unknown kind and for a number
// that is no calendar date. Kinds 1-4 give midnight; UNIX gives the seconds themselves.
xtime_t db_to_date(int kind, int base, int64_t n);

// The stored number of time s (seconds of the day); -1 for an unknown kind.
int time_to_db(int kind, xtime_t s, int64_t* out);

// The seconds of the day a stored number stands for (0 for an unknown kind); truncating
// division, so a negative number gives a negative time.
xtime_t db_to_time(int kind, int n);
