// The text of one format_date directive: its conversion (or "?" placeholder without a date) and
// the justification by its flags, width and precision, in a 1023-character work area.
//
// Threads: pure apart from the process-wide width caches (see date_format_widths.h).
#pragma once

#include <ctime>

#include "calendar/date_format_lex.h"
#include "calendar/date_format_widths.h"

// Characters a directive's text, its fill included, may take.
inline constexpr int kDateFormatWorkArea = 1023;

// What a directive needs beyond the broken-down time: the ISO week for %U and %W, and the year
// that %Y and %y print (the calendar year or the week-based year).
struct DateFormatWeek {
    int week = 0;
    long long year = 0;
};

// Writes the justified text of d into area (kDateFormatWorkArea + 1 bytes, not terminated) and
// returns its length; -1 when a field is out of range for the letter, the width exceeds the
// work area, or the text with its fill does not fit there. Names are written in names.locale.
// tm null: the "?" placeholders, as wide as names.widths says for the names.
int date_directive_text(const DateDirective& d, const struct tm* tm, const DateFormatWeek& week,
                        const DateFormatNames& names, char* area);
