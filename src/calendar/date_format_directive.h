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

// What a text that passes the 1023-character bound does. The SQL engine's DATEFMT fails it; the
// report's formatter cuts it, so that a date column's width, measured without a date, holds every
// date's text, and no date's text is empty while another date's is printed.
enum class DateFormatBound {
    // A directive whose text with its width's fill passes the work area fails, and so does a
    // measurement whose text passes the measuring area.
    Fail,
    // The width's fill gives way to the text (justification drops it anyway), and the output,
    // measured or formatted, is cut at 1023 characters; what follows the cut is still checked, so
    // a conversion that fails fails the call wherever it stands.
    Cut,
};

// What a directive needs beyond the broken-down time: the ISO week for %U and %W, and the year
// that %Y and %y print (the calendar year or the week-based year).
struct DateFormatWeek {
    int week = 0;
    long long year = 0;
};

// Writes the justified text of d into area (kDateFormatWorkArea + 1 bytes, not terminated) and
// returns its length; -1 when a field is out of range for the letter, the width exceeds the
// work area, or the text (with its fill, under DateFormatBound::Fail) does not fit there. Names
// are written in names.locale. tm null: the "?" placeholders, as wide as names.widths says for the
// names.
int date_directive_text(const DateDirective& d, const struct tm* tm, const DateFormatWeek& week,
                        const DateFormatNames& names, DateFormatBound bound, char* area);
