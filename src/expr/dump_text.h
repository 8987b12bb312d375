// The append helper of the expression texts (Dump) and the texts of numbers in the "C"
// conventions, whatever the process locale.
//
// Threads: no shared state.
#pragma once

#include <cstdint>

// Formats one piece with the printf conventions and, when buffer is not null, copies it with its
// terminator to buffer + *length; in both cases *length grows by the piece's length. A piece of
// any length is appended whole. Numbers with a decimal point go through double_text, not "%g".
void dump_append(char* buffer, int* length, const char* fmt, ...) __attribute__((format(printf, 3, 4)));

// Room for the text of any int or double, terminator included.
inline constexpr int NUMBER_TEXT_SIZE = 32;

// "%d" of v.
void int_text(int32_t v, char (&buf)[NUMBER_TEXT_SIZE]);
// "%.14g" of x with "." as decimal point ("nan", "inf" and "-inf" for the special values).
void double_text(double x, char (&buf)[NUMBER_TEXT_SIZE]);
