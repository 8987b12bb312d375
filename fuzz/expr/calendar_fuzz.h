// Fuzz entries of the calendar toolkit and format_date (libFuzzer signature; see fuzz_check.h).
//
// Threads: one thread at a time (the calendar conversion returns a static broken-down time).
#pragma once

#include <cstddef>
#include <cstdint>

// The input is a date text: parse_date never reads past it, and an accepted date gives back its
// fields through make_time and time_to_tm; with an end position the same text is accepted and
// the end lies inside the text.
int fuzz_parse_date(const uint8_t* data, size_t size);

// The input is a time text: parse_time never reads past it, and an accepted time is a time of
// day.
int fuzz_parse_time(const uint8_t* data, size_t size);

// The input is a format: for dates across the range, the text written into a buffer of exactly
// the measured size has the measured length, a buffer one byte short fails with a shorter text,
// and the width measured without a date holds every dated text.
int fuzz_format_date(const uint8_t* data, size_t size);
