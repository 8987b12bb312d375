// format_date: the engine's date formatter, for DATEFMT, the day and month names and the
// standard texts of date values ("%Y-%m-%d", "%H:%M:%S", "%Y-%m-%d %H:%M:%S").
//
// Format language: plain text is copied; "%%" writes "%"; escapes \a \b \f \n \r \t \v, a
// backslash and up to four octal digits, \x and one or two hex digits, a backslash and any other
// character writes that character (an escaped zero byte ends the text). A directive is "%",
// an optional "-" (left-align), an optional "0" or " ", a width, an optional "." precision and
// one of the letters a A b B c d e H I j m M p S U W w x X y Y Z; %U and %W both give the ISO
// week. Any other letter is written as it stands. Names and %c %x %X %p %Z come from strftime
// under the "C" locale (format_date) or the locale the caller names (format_date_in).
//
// In a format that holds %U or %W, one %Y or %y prints the ISO week-based year, the others the
// calendar year: the first one directly after the first %U/%W (other %U/%W aside); when another
// directive follows the week first, the one standing directly before it (none if something else
// does); when nothing follows the week, the last one before it. "%Y-W%W", "%W/%Y" and
// "%Y %d %W" show the week-based year, "%Y %d %W %H" the calendar year.
//
// Threads: the width caches for measuring without a date are filled once per process
// (thread-safe static initialisation); otherwise no shared state.
#pragma once

#include <cstddef>
#include <ctime>

#include "calendar/date_format_directive.h"
#include "calendar/date_format_widths.h"

// Modes:
//   out and tm given:      formats into out (size bytes, terminator included);
//   out null, tm given:    size must be 0; measures the text with that date;
//   out null, tm null:     size must be 0; measures the widest text any date can give, with
//                          "?" placeholders;
//   out given, tm null:    a broken invariant: panic "string == NULL".
// A size other than 0 without out panics "maxlen == 0". Measuring uses a 1024-byte area.
// Returns the length of the text, or -1 on failure: a field out of range for its directive, a
// width above 1023, a directive longer than 1023 characters with its fill, an output that does
// not fit (size 0 included). On failure out holds the text that fitted, terminated (when size
// is not 0).
int format_date(char* out, size_t size, const char* format, const struct tm* tm);

// format_date with the names of names: its locale writes them, and without a date they count as
// wide as its widths (which must then be given; a missing one is a broken invariant). Under
// DateFormatBound::Cut a text that passes 1023 characters is cut there in every mode: measured,
// it answers 1023; into a buffer of 1024 bytes or more, the first 1023 characters; into a smaller
// one, a failure as for any text that does not fit. A conversion that fails still fails the call,
// before or after the cut.
int format_date_in(const DateFormatNames& names, DateFormatBound bound, char* out, size_t size,
                   const char* format, const struct tm* tm);
