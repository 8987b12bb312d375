// ISO 8601 week numbers (Monday weeks, week 1 holds 4 January) with the week-based year.
//
// Threads: pure function.
#pragma once

#include <ctime>

// The week of tm (tm_wday, tm_yday and tm_year are read, as time_to_tm fills them).
// Without week_year: 0 for the days before the year's first ISO week, up to 53 for the last
// days of December even where they belong to week 1 of the next year.
// With week_year: the ISO week 1-53, and *week_year receives the year the week belongs to, in
// years since 1900 like tm_year.
int iso_week(const struct tm* tm, int* week_year = nullptr);
