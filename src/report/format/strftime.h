// The report engine's date and time formatter: every date and time text of a report (date and time
// columns, page header dates, form dates) and the default width of a date column. It is the SQL
// engine's date formatter (calendar/date_format.h) with the report's conventions: names and the
// locale's forms come from the current LC_TIME locale, and a failure answers 0.
//
// Pattern language: text is copied; "%%" writes "%"; backslash escapes \a \b \f \n \r \t \v, up
// to four octal digits, \x and one or two hex digits, a backslash before any other character
// writes that character. A conversion is "%", an optional "-", an optional "0" or blank, a width,
// an optional "." precision and a letter of a A b B c d e H I j m M p S U W w x X y Y Z; any other
// letter is copied with its flags. %U and %W both give the ISO 8601 week; in a pattern with %U or
// %W one %Y or %y prints the week-based year, chosen as calendar/date_format.h says.
//
// Threads: single-threaded, like the engine (the name widths are cached per LC_TIME locale in
// unguarded process state).
#pragma once

#include <cstddef>
#include <ctime>

namespace rpt {

// Formats tm by pattern into buf (at most size - 1 characters and a terminator) and returns the
// number of characters written, or 0 on failure: a field out of range for its conversion, an
// empty name from the locale, a width above 1023, a text that does not fit, size 0. On failure
// buf holds an empty text (when size is not 0).
// Sizing mode, (nullptr, 0, pattern, nullptr): the width the pattern needs for any date, every
// conversion counted as its widest text in the current LC_TIME locale. With tm and no buffer the
// text is measured with that date. A buffer without tm, or a size without a buffer, is a broken
// invariant.
// The bound: a text longer than 1023 characters is cut to its first 1023 in every mode (sizing,
// measuring, and formatting into a buffer of 1024 bytes or more; a smaller buffer fails as for
// any text that does not fit), and a conversion's width is filled around its text, never in its
// way. So the sizing mode's width holds every date's text, and a pattern that prints at one date
// prints at all of them.
int format_strftime(char* buf, size_t size, const char* pattern, const struct tm* tm);

// Seconds west of UTC of the local time zone as TZ gives it now.
long timezone_offset();

} // namespace rpt
