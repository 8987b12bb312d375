// strftime under a given locale object: the "C" locale for the SQL engine whatever the process
// locale is, so that names and the lengths cached from them never depend on a later locale
// change, or the process's current LC_TIME locale for callers that follow it (the report engine).
//
// Threads: the "C" locale object is created once per process (thread-safe static
// initialisation); strftime_l itself is safe for concurrent use.
#pragma once

#include <locale.h>

#include <cstddef>
#include <ctime>

#include "engine/util/xtime.h"

// strftime with locale, or with the process's current LC_TIME locale when locale is null: the
// length written, 0 when the text (and its terminator) did not fit or is empty.
size_t strftime_in(locale_t locale, char* out, size_t size, const char* format, const struct tm* tm);

// strftime_in with the "C" locale.
size_t strftime_c(char* out, size_t size, const char* format, const struct tm* tm);

// The greatest strftime_in length of format over the given seconds (each broken down with
// time_to_tm), in an 80-byte buffer.
int widest_strftime_in(locale_t locale, const char* format, const xtime_t* seconds, int count);

// The fixed days that name widths are measured over: the seven days from 1999-01-01.
int widest_over_week_1999(locale_t locale, const char* format);

// The first day of each month of 1999.
int widest_over_months_1999(locale_t locale, const char* format);
