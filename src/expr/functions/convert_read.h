// The readers CONVERT uses to turn a text into a number, a date, a time or a timestamp. Numbers
// may have white space around them; anything else around or inside them, and a number beyond its
// type's range, refuses the text, so a bad text is reported instead of read as zero. A text of
// white space only reads as zero. Date and time texts go through the shared calendar readers and
// give the no-date value when they are not valid.
//
// Threads: pure functions.
#pragma once

#include <cstdint>

#include "engine/util/xtime.h"

// A decimal int in the 32-bit range; false when the text is anything else.
bool convert_read_int(const char* text, int32_t* out);
// A number as strtod reads it in the "C" locale; false for any other text and on a range error.
bool convert_read_double(const char* text, double* out);
// Midnight of a date text (trailing white space allowed), else XTIME_NULL.
xtime_t convert_read_date(const char* text);
// Seconds since midnight of a time text, else XTIME_NULL.
xtime_t convert_read_time(const char* text);
// A date text, optionally followed by a time text; else XTIME_NULL.
xtime_t convert_read_timestamp(const char* text);
