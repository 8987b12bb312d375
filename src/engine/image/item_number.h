// The numeric encodings of one item element: host-order integers of 2, 4, 6 and 8 bytes, IEEE
// single and double, packed decimal and zoned decimal; and the single-precision read through its
// text rounded to six significant digits.
//
// Threads: pure functions.
#pragma once

#include <cstdint>

// Writes the integral magnitude mag (>= 0, finite) with the given sign as packed decimal into n
// bytes (sign nibble 0xD negative, 0xF positive; unused bytes 0). False when the digits do not
// fit; dst is then unspecified.
bool packed_put(double mag, bool negative, unsigned char* dst, int n);
// The value of n packed bytes; false when a digit nibble is not 0-9.
bool packed_get(const unsigned char* src, int n, double* out);

// Writes mag with the sign as n zoned characters ('0' fill on the left; a negative value ends in
// '}' for 0 or 'J'-'R' for 1-9). False when the digits do not fit.
bool zoned_put(double mag, bool negative, unsigned char* dst, int n);
// The value of n zoned characters; false when a character is neither a digit nor, in the last
// place, a sign character.
bool zoned_get(const unsigned char* src, int n, double* out);

// A two's complement integer of size 2, 4, 6 (low 32 bits, then high 16) or 8 bytes in host
// order. The caller has checked the size and, for store, the range.
int64_t host_int_get(const unsigned char* src, int size);
void host_int_put(int64_t v, unsigned char* dst, int size);
// Whether v fits a two's complement integer of size bytes.
bool host_int_fits(int64_t v, int size);

// A single-precision value as the engine reads it: formatted with 14 significant digits, then
// rounded half-up to 6 significant digits. 0.1f reads as 0.1, 1234567 as 1234570.
double round_single(float f);
