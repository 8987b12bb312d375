// Fuzz entry of the report's date formatter (libFuzzer signature; see fuzz_check.h), run under
// whatever LC_TIME locale the process has.
//
// Threads: one thread at a time (the calendar conversion returns a static broken-down time).
#pragma once

#include <cstddef>
#include <cstdint>

// The input is a pattern: for dates across the range, the text written into a buffer of exactly
// the measured size has the measured length, a buffer one byte short answers 0 with an empty
// text, the width measured without a date holds every dated text, and the pattern prints at
// every date or at none.
int fuzz_report_strftime(const uint8_t* data, size_t size);
