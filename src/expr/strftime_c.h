// strftime under the "C" locale whatever the process locale is, so that names and the lengths
// cached from them never depend on a later locale change.
//
// Threads: the locale object is created once per process (thread-safe static initialisation);
// strftime_l itself is safe for concurrent use.
#pragma once

#include <cstddef>
#include <ctime>

#include "engine/util/xtime.h"

// strftime with the "C" locale: the length written, 0 when the text (and its terminator) did
// not fit or is empty.
size_t strftime_c(char* out, size_t size, const char* format, const struct tm* tm);

// The greatest strftime_c length of format over the given seconds (each broken down with
// time_to_tm), in an 80-byte buffer.
int widest_strftime_c(const char* format, const xtime_t* seconds, int count);

// The fixed days that name widths are measured over: the seven days from 1999-01-01.
int widest_over_week_1999(const char* format);

// The first day of each month of 1999.
int widest_over_months_1999(const char* format);
