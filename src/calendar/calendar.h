// Calendar fields to seconds, and the leap-year rule, for every date value of the engine.
//
// Threads: make_time uses errno and the calendar conversion of engine/util/xtime.h; one thread
// at a time uses the engine.
#pragma once

#include "engine/util/xtime.h"

// The seconds of year (calendar year), month (1-12), day, hour, minute and second. The fields
// are not checked: a month outside 1-12 folds into the year, day, hour, minute and second carry
// over (day 0 is the last day of the previous month). False, with *out = XTIME_NULL, when the
// (folded) year lies outside 1900-3000 (3001 after folding a month).
bool make_time(xtime_t* out, int year, int month, int day, int hour, int minute, int second);

// Gregorian leap year. A year below 1900 gets 1900 added first, so both calendar years and
// years since 1900 (tm_year) work.
bool is_leap_year(int year);
