// The widest texts of the strftime conversions of format_date, for measuring without a date, and
// the names a formatting call uses: the locale that writes them and their widths.
//
// Threads: the "C" locale's widths are measured once per process (thread-safe static
// initialisation); a DateNameWidths measured for another locale belongs to its caller.
#pragma once

#include <locale.h>

// The widest text of each name conversion over fixed days of 1999.
struct DateNameWidths {
    int a = 0;
    int A = 0;
    int b = 0;
    int B = 0;
    int c = 0;
    int x = 0;
    int p = 0;
    int X = 0;
    int Z = 0;

    // The width of letter's conversion; -1 for a letter that is none of these.
    int of(char letter) const;
};

// Measures the widths in locale, or in the process's current LC_TIME locale when locale is null.
DateNameWidths measure_date_name_widths(locale_t locale);

// The "C" locale's widths.
const DateNameWidths& c_date_name_widths();

// Where a formatting call takes its names from.
struct DateFormatNames {
    locale_t locale = nullptr;              // null: the process's current LC_TIME locale
    const DateNameWidths* widths = nullptr; // read only when measuring without a date
};
