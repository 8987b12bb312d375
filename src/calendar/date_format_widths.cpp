// Widths over fixed days of 1999: the seven days from 1 January for %a and %A, the first of each
// month for %b and %B, the seven days from the first of each month for %c and %x, 06:00 and
// 12:00 of 1 January for %p and %X, and midnight of 1 January and 1 August for %Z.
#include "calendar/date_format_widths.h"

#include "calendar/c_number.h"
#include "calendar/calendar.h"
#include "calendar/strftime_c.h"

namespace {

xtime_t at(int month, int day, int hour) {
    xtime_t t = XTIME_NULL;
    make_time(&t, 1999, month, day, hour, 0, 0);
    return t;
}

int widest_over_first_weeks(locale_t locale, const char* format) {
    xtime_t days[84];
    for (int m = 0; m < 12; ++m)
        for (int i = 0; i < 7; ++i)
            days[m * 7 + i] = at(1 + m, 1 + i, 0);
    return widest_strftime_in(locale, format, days, 84);
}

int widest_over_two(locale_t locale, const char* format, xtime_t a, xtime_t b) {
    const xtime_t days[2] = {a, b};
    return widest_strftime_in(locale, format, days, 2);
}

} // namespace

int DateNameWidths::of(char letter) const {
    switch (letter) {
    case 'a':
        return a;
    case 'A':
        return A;
    case 'b':
        return b;
    case 'B':
        return B;
    case 'c':
        return c;
    case 'x':
        return x;
    case 'p':
        return p;
    case 'X':
        return X;
    case 'Z':
        return Z;
    default:
        return -1;
    }
}

DateNameWidths measure_date_name_widths(locale_t locale) {
    DateNameWidths w;
    w.a = widest_over_week_1999(locale, "%a");
    w.A = widest_over_week_1999(locale, "%A");
    w.b = widest_over_months_1999(locale, "%b");
    w.B = widest_over_months_1999(locale, "%B");
    w.c = widest_over_first_weeks(locale, "%c");
    w.x = widest_over_first_weeks(locale, "%x");
    w.p = widest_over_two(locale, "%p", at(1, 1, 6), at(1, 1, 12));
    w.X = widest_over_two(locale, "%X", at(1, 1, 6), at(1, 1, 12));
    w.Z = widest_over_two(locale, "%Z", at(1, 1, 0), at(8, 1, 0));
    return w;
}

const DateNameWidths& c_date_name_widths() {
    static const DateNameWidths widths = measure_date_name_widths(c_locale());
    return widths;
}
