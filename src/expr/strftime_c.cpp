// strftime_c: strftime_l with one "C" locale object kept for the life of the process.
#include "expr/strftime_c.h"

#include <locale.h>

#include <algorithm>

#include "engine/util/panic.h"
#include "expr/c_number.h"
#include "expr/calendar.h"

size_t strftime_c(char* out, size_t size, const char* format, const struct tm* tm) {
    return strftime_l(out, size, format, tm, c_locale());
}

// With count 0 the answer is 0.
int widest_strftime_c(const char* format, const xtime_t* seconds, int count) {
    int widest = 0;
    for (int i = 0; i < count; ++i) {
        const struct tm* tm = time_to_tm(&seconds[i]);
        if (tm == nullptr)
            PANIC("widest_strftime_c: date out of range");
        char text[80];
        // A text that does not fit with its terminator counts as length 0, so it never raises the
        // maximum; the greatest measurable width is 79.
        widest = std::max(widest, static_cast<int>(strftime_c(text, sizeof text, format, tm)));
    }
    return widest;
}

// Seven days in a row, January 1 to 7, meet each weekday once, so the widest weekday name is among
// them.
int widest_over_week_1999(const char* format) {
    xtime_t days[7];
    for (int i = 0; i < 7; ++i)
        make_time(&days[i], 1999, 1, 1 + i, 0, 0, 0);
    return widest_strftime_c(format, days, 7);
}

// The day stays at 1 while i = 0 to 11 gives months 1 to 12, so each month name is measured once.
int widest_over_months_1999(const char* format) {
    xtime_t months[12];
    for (int i = 0; i < 12; ++i)
        make_time(&months[i], 1999, 1 + i, 1, 0, 0, 0);
    return widest_strftime_c(format, months, 12);
}
