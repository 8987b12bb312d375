// Numbers read and written in the "C" locale whatever the process locale is: a decimal point is
// always '.', so texts that travel between the engine, the database and the client mean the
// same number everywhere.
//
// Threads: the locale object is created once per process (thread-safe static initialisation);
// snprintf_c switches the calling thread's locale only for the length of the call.
#pragma once

#include <locale.h>

#include <cstddef>

// '0'..'9' only, whatever the locale says a digit is.
inline bool is_c_digit(char c) {
    return c >= '0' && c <= '9';
}

// The process-wide "C" locale object.
locale_t c_locale();

// strtod under the "C" locale.
double strtod_c(const char* text, char** end);

// snprintf under the "C" locale.
int snprintf_c(char* out, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
