// Fuzz entries of the string literal conversions and the LIKE matcher (libFuzzer signature; see
// fuzz_check.h).
//
// Threads: one thread at a time (the engine status and the calendar conversion are process-wide).
#pragma once

#include <cstddef>
#include <cstdint>

// The input is the text of a String literal: the conversion succeeds, and either leaves the text
// exactly as it was or gives an Int or Double described by the info, whose value reads back from
// the text.
int fuzz_convert_literal_number(const uint8_t* data, size_t size);

// The input is the text of a String literal: the conversion succeeds and either leaves the text
// as it was, or gives Int 0 for the empty text, a Date at midnight, a Time of day or a Timestamp
// inside the calendar's range, described by the info.
int fuzz_convert_literal_datetime(const uint8_t* data, size_t size);

// The input is an escape choice byte, then subject and pattern separated by the first NUL byte:
// like_match never reads past either; the subject matches itself with every byte escaped and
// does not match it with a byte more; short inputs agree with the recursive definition.
int fuzz_like_match(const uint8_t* data, size_t size);

// LIKE by its recursive definition (time exponential in the '%' runs: short inputs only), the
// reference that like_match is checked against.
bool like_match_reference(const char* subject, const char* pattern, char escape);
