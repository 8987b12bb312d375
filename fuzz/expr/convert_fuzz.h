// Fuzz entry of CONVERT from a text (libFuzzer signature; see fuzz_check.h).
//
// Threads: one thread at a time (the engine status and the calendar conversion are process-wide).
#pragma once

#include <cstddef>
#include <cstdint>

// The first byte chooses the target (its value modulo 5: Int, Double, Date, Time, Timestamp), the
// rest up to the first NUL is the text. Int: an accepted text is a signed run of digits with
// blanks around it whose value is the result (the empty text 0); a refused one is anything else
// or out of range and gives "CONVERT: invalid number '<text>'". Double: an accepted text reads
// back to the result, a refused one gives the same message. Date, Time, Timestamp: never an
// error; NULL or a value in the calendar range (a date at midnight, a time of day).
int fuzz_convert_text(const uint8_t* data, size_t size);
