// Widths over fixed days of 1999: the seven days from 1 January for %a, the first of each month
// for %b, the seven days from the first of each month for %c and %x, 06:00 and 12:00 of
// 1 January for %p and %X, and midnight of 1 January and 1 August for %Z.
#include "expr/date_format_widths.h"

#include "expr/calendar.h"
#include "expr/calendar_names.h"
#include "expr/strftime_c.h"

namespace {

xtime_t at(int month, int day, int hour) {
    xtime_t t = XTIME_NULL;
    make_time(&t, 1999, month, day, hour, 0, 0);
    return t;
}

int widest_over_first_weeks(const char* format) {
    xtime_t days[84];
    for (int m = 0; m < 12; ++m)
        for (int i = 0; i < 7; ++i)
            days[m * 7 + i] = at(1 + m, 1 + i, 0);
    return widest_strftime_c(format, days, 84);
}

int widest_over_two(const char* format, xtime_t a, xtime_t b) {
    const xtime_t days[2] = {a, b};
    return widest_strftime_c(format, days, 2);
}

} // namespace

int date_format_widest(char letter) {
    switch (letter) {
    case 'a': {
        static const int width = widest_over_week_1999("%a");
        return width;
    }
    case 'A':
        return longest_day_name();
    case 'b': {
        static const int width = widest_over_months_1999("%b");
        return width;
    }
    case 'B':
        return longest_month_name();
    case 'c': {
        static const int width = widest_over_first_weeks("%c");
        return width;
    }
    case 'x': {
        static const int width = widest_over_first_weeks("%x");
        return width;
    }
    case 'p': {
        static const int width = widest_over_two("%p", at(1, 1, 6), at(1, 1, 12));
        return width;
    }
    case 'X': {
        static const int width = widest_over_two("%X", at(1, 1, 6), at(1, 1, 12));
        return width;
    }
    case 'Z': {
        static const int width = widest_over_two("%Z", at(1, 1, 0), at(8, 1, 0));
        return width;
    }
    default:
        return -1;
    }
}
